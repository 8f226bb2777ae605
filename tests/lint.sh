#!/usr/bin/env bash
# Static checks of our own sources; any finding fails.
#   lint.sh format|tidy|cppcheck SOURCE_DIR BUILD_DIR
set -euo pipefail
check=$1
source_dir=$(cd "$2" && pwd)
build_dir=$(cd "$3" && pwd)
cd "$source_dir"
mapfile -t sources < <(find analysiswindow studywindow app cli documents exports files mainwindow model oscilloscope protocol scope widgets bench tests -name '*.cpp' -o -name '*.h' | sort)

case "$check" in
format)
    clang-format --dry-run -Werror "${sources[@]}"
    ;;
tidy)
    run-clang-tidy -quiet -p "$build_dir" -j "$(nproc)" "$source_dir/(analysiswindow|studywindow|app|cli|documents|exports|files|mainwindow|model|oscilloscope|protocol|scope|widgets|bench|tests)/.*\.cpp$" \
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
