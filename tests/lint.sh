#!/usr/bin/env bash
# Static checks of our own sources; any finding fails.
#   lint.sh format|tidy|cppcheck SOURCE_DIR BUILD_DIR FOLDER...
set -euo pipefail
check=$1
source_dir=$(cd "$2" && pwd)
build_dir=$(cd "$3" && pwd)
shift 3
folders=("$@")
cd "$source_dir"
mapfile -t sources < <(find "${folders[@]}" -name '*.cpp' -o -name '*.h' | sort)
# The folders as one alternative of a regular expression: (model|jobs|...).
pattern="($(IFS='|' && echo "${folders[*]}"))"

case "$check" in
format)
    clang-format --dry-run -Werror "${sources[@]}"
    ;;
tidy)
    # The compile commands are GCC's: a warning option clang does not know is no finding.
    run-clang-tidy -quiet -p "$build_dir" -j "$(nproc)" -extra-arg=-Wno-unknown-warning-option -header-filter "/$pattern/[^/]*\.h$" "$source_dir/$pattern/.*\.cpp$" \
        >"$build_dir/clang-tidy.log" 2>&1 || {
        grep -E 'warning:|error:' "$build_dir/clang-tidy.log" | sort -u
        exit 1
    }
    ;;
cppcheck)
    cppcheck --enable=warning,performance,portability --inline-suppr --error-exitcode=1 --language=c++ --std=c++20 --quiet \
        -j "$(nproc)" --library=qt -I . --suppress=missingIncludeSystem \
        --suppress='cppcheckError:tests/*' "${sources[@]}"
    ;;
*)
    echo "unknown check: $check" >&2
    exit 2
    ;;
esac
