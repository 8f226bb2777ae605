#!/usr/bin/env bash
# Makes the Debian package from the build tree, unpacks it, checks what is in
# it, runs the unpacked program without a display and runs lintian on it.
#   check_package.sh CPACK CPACK_CONFIG SCRATCH_DIR VERSION
set -euo pipefail
cpack=$1
config=$2
scratch=$3
version=$4

rm -rf "$scratch"
mkdir -p "$scratch"
if ! "$cpack" -G DEB --config "$config" -B "$scratch/cpack" >"$scratch/cpack.log" 2>&1; then
    cat "$scratch/cpack.log"
    exit 1
fi
deb=$scratch/cpack/zorvek_${version}_$(dpkg --print-architecture).deb
root=$scratch/root
dpkg-deb -x "$deb" "$root"
program=$root/usr/bin/zorvek

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

for file in usr/bin/zorvek \
    usr/share/applications/zorvek.desktop \
    usr/share/mime/packages/zorvek.xml \
    usr/share/icons/hicolor/scalable/apps/zorvek.svg \
    usr/share/metainfo/io.github.zorvek.zorvek.metainfo.xml \
    usr/share/man/man1/zorvek.1.gz \
    usr/share/doc/zorvek/copyright \
    usr/share/doc/zorvek/changelog.gz; do
    [ -s "$root/$file" ] || fail "$file is not in the package"
done

# The metadata and the manual page are made with the project's version; the
# changelog's newest entry is written by hand for each release, and must name it too.
grep -Fq "<release version=\"$version\"" "$root/usr/share/metainfo/io.github.zorvek.zorvek.metainfo.xml" ||
    fail "the metainfo's release is not $version"
manual_title=$(zcat "$root/usr/share/man/man1/zorvek.1.gz" | sed -n 1p)
[[ $manual_title == *"\"Zorvek $version\""* ]] || fail "the manual page's title does not name Zorvek $version: $manual_title"
changelog_top=$(zcat "$root/usr/share/doc/zorvek/changelog.gz" | sed -n 1p)
[[ $changelog_top == "zorvek ($version) "* ]] || fail "the changelog's newest entry is not $version: $changelog_top"

# The values files' type: the MIME database built from the package's XML
# alone gives *.zorvek that type, and the desktop entry opens it with the file.
mime=$scratch/mime
mkdir -p "$mime/packages"
cp "$root/usr/share/mime/packages/zorvek.xml" "$mime/packages/"
if ! update-mime-database "$mime" >"$scratch/mime.log" 2>&1; then
    fail "update-mime-database refuses the package's MIME type: $(cat "$scratch/mime.log")"
fi
grep -Eq '^[0-9]+:application/x-zorvek:\*\.zorvek$' "$mime/globs2" 2>/dev/null ||
    fail "the MIME database does not map *.zorvek to application/x-zorvek: $(cat "$mime/globs2" 2>/dev/null)"
desktop=$root/usr/share/applications/zorvek.desktop
grep -qx 'MimeType=application/x-zorvek;' "$desktop" || fail "the desktop entry does not open application/x-zorvek"
grep -Eqx 'Exec=zorvek %[fF]' "$desktop" || fail "the desktop entry's Exec takes no file: $(grep '^Exec=' "$desktop")"
grep -Fq '<mediatype>application/x-zorvek</mediatype>' "$root/usr/share/metainfo/io.github.zorvek.zorvek.metainfo.xml" ||
    fail "the metainfo does not list the values files' type"

# What the program loads at run time without linking it: dpkg-shlibdeps
# cannot see these, and the program starts without them but looks wrong.
depends=$(dpkg-deb -f "$deb" Depends)
for package in libqt6svg6 qt6-translations-l10n fonts-liberation fonts-dejavu-core; do
    [[ ", $depends," == *", $package"[\ ,]* ]] || fail "Depends lacks $package: $depends"
done

# lintian accepts an $ORIGIN search path, Debian does not want one.
if readelf -d "$program" | grep -Eq 'RPATH|RUNPATH'; then
    fail "the program has a library search path: $(readelf -d "$program" | grep -E 'RPATH|RUNPATH')"
fi

# Runs the unpacked program with the given arguments in a folder of its own,
# with no display, and matches the pattern (extended, per line) against what
# it printed and what it wrote into that folder.
expect() {
    local pattern=$1
    shift
    local work
    work=$(mktemp -d "$scratch/run.XXXXXX")
    if ! (cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" "$@") \
        >"$work.out" 2>"$work.err"; then
        fail "zorvek $* failed: $(cat "$work.err")"
        return
    fi
    local written=()
    shopt -s nullglob
    written=("$work"/*)
    shopt -u nullglob
    # grep reads the files itself: behind a pipe, its early exit at the first
    # match would fail the pipeline.
    if ! grep -Eqa -- "$pattern" "$work.out" "${written[@]}"; then
        fail "zorvek $*: nothing matches '$pattern' in: $(head -c 300 "$work.out" "${written[@]}")"
    fi
}

# The unpacked program's commands, one line each. A command that writes a
# file names it in its arguments and the pattern is matched against the file
# too.
expect "^zorvek ${version//./\\.}\$" --version
expect '^\{"A":\[\[.*"steadyState":\{"IL6":.*\}$' --analysis
expect '^t \(s\)[,;]IL6 \(A\)' --csv run.csv --time 0.01
expect 'PNG' --picture scope.png

# The manual page names every option that --help lists, except Qt's own
# --help-all, which only repeats --help with Qt's options.
manual=$(zcat "$root/usr/share/man/man1/zorvek.1.gz" | sed 's/\\-/-/g')
while read -r option; do
    grep -Eq -- "(^|[^-[:alnum:]])$option([^-[:alnum:]]|\$)" <<<"$manual" || fail "the manual page lacks $option"
done < <(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --help |
    grep -Eo -- '(^|[ ,])--[[:alnum:]][-[:alnum:]]*' | sed 's/^[ ,]*//' | grep -vx -- '--help-all' | sort -u)

lintian_output=$(lintian -I --fail-on none "$deb" 2>&1) || fail "lintian did not run: $lintian_output"
echo "$lintian_output"
if grep -Eq '^[EW]: ' <<<"$lintian_output"; then
    fail "lintian reports errors or warnings"
fi

if [ "$failures" -gt 0 ]; then
    echo "$failures package check(s) failed"
    exit 1
fi
echo "The package $(basename "$deb") passes"
