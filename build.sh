#!/usr/bin/env bash
# Sets up, builds and starts Zorvek (./build.sh run), or builds and runs every
# test, once plainly and once under AddressSanitizer and UBSan (./build.sh test).
set -euo pipefail
cd "$(dirname "$0")"

mode=${1:-}
case "$mode" in
run | test) ;;
*)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac

# MPFR in both modes: the model computes with it where long double is not the
# x87 type (64-bit ARM), and on x86-64 the tests and the bench, which every
# build compiles, hold it to the x87 path; the program itself links it only
# where it computes with it.
packages=(cmake make g++ pkg-config qt6-base-dev qt6-svg-dev qt6-translations-l10n libeigen3-dev libgl-dev libmpfr-dev fonts-liberation fonts-dejavu-core)
if [ "$mode" = test ]; then
    packages+=(xvfb xauth xdotool x11-utils openbox imagemagick librsvg2-bin clang-format clang-tidy cppcheck clang-14 libclang-rt-14-dev appstream desktop-file-utils lintian dpkg-dev shared-mime-info poppler-utils)
    # The model cross-built for 64-bit ARM and run under qemu.
    if [ "$(uname -m)" = x86_64 ]; then
        packages+=(g++-aarch64-linux-gnu qemu-user libmpfr-dev:arm64)
    fi
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    if ! command -v apt-get >/dev/null 2>&1 || ! command -v dpkg-query >/dev/null 2>&1; then
        echo "apt-get is not available here. Please install these Debian packages (or your system's" >&2
        echo "equivalents) and run this command again:" >&2
        echo "  ${missing[*]}" >&2
        exit 1
    fi
    sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null 2>&1; then
            echo "Installing packages needs root, and sudo is not available. As root, run:" >&2
            echo "  apt-get install --no-install-recommends ${missing[*]}" >&2
            exit 1
        fi
        sudo=(sudo)
    fi
    echo "Installing: ${missing[*]}"
    # An arm64 package is found only once dpkg knows the architecture.
    for package in "${missing[@]}"; do
        if [[ $package == *:arm64 ]] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
            "${sudo[@]}" dpkg --add-architecture arm64
        fi
    done
    "${sudo[@]}" apt-get update -q
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# A font cache made before the faces were installed can hide them: our
# numbers need DejaVu's superscripts and narrow spaces.
if command -v fc-list >/dev/null 2>&1 && [ -z "$(fc-list 'DejaVu Sans')" ]; then
    echo "Refreshing the font cache, which does not list DejaVu Sans"
    if [ "$(id -u)" -eq 0 ]; then
        fc-cache -f
    elif command -v sudo >/dev/null 2>&1; then
        sudo fc-cache -f
    fi
fi

jobs=$(nproc 2>/dev/null || echo 2)

build() {
    cmake --preset "$1"
    cmake --build --preset "$1" -j "$jobs"
}

if [ "$mode" = run ]; then
    build default
    exec ./build/default/app/zorvek
fi

build default
ctest --preset default -j "$jobs"
build sanitize
ctest --preset sanitize -j "$jobs"
# Warnings are errors at -O3 too, where GCC inlines most.
build release
