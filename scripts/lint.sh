#!/usr/bin/env bash
# Runs clang-format (check only) and clang-tidy over the project's own sources,
# using the compile commands of the build directory.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

cd "$repo_root"
files=$(git ls-files 'source/*.cpp' 'source/*.h' 'tools/*.cpp' 'tools/*.h' 'tests/*.cpp' 'tests/*.h' 'benchmarks/*.cpp')

echo "clang-format:"
clang-format-14 --dry-run --Werror $files

echo "clang-tidy:"
git ls-files 'source/*.cpp' 'tools/*.cpp' | xargs -P "$jobs" -n 1 clang-tidy-14 -p "$build_dir" --quiet 2>/dev/null
