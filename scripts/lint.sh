#!/usr/bin/env bash
# Checks the project's own C++ sources and fails on any finding: clang-format
# (check only, against .clang-format) on every source and header, then
# clang-tidy (.clang-tidy) on every translation unit of the build directory's
# compile commands, so configure first (scripts/test.sh does).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

cd "$repo_root"
ours=(source tools signals lv2host benchmarks tests)

mapfile -t files < <(for dir in "${ours[@]}"; do git ls-files -- "$dir/*.cpp" "$dir/*.h"; done)

echo "== clang-format: ${#files[@]} files"
clang-format-14 --dry-run --Werror "${files[@]}"

compile_commands="$build_dir/compile_commands.json"
if [ ! -f "$compile_commands" ]; then
    echo "lint: $compile_commands is missing; configure the build first" >&2
    exit 1
fi

# Only files that this configuration compiles: the fuzz targets, for one,
# are built in a fuzzer build alone.
mapfile -t units < <(
    grep -o '"file": "[^"]*"' "$compile_commands" | sed 's/"file": "//; s/"$//' | sort -u |
        comm -12 - <(printf '%s\n' "${files[@]}" | grep '[.]cpp$' | sed "s|^|$repo_root/|" | sort -u))

echo "== clang-tidy: ${#units[@]} translation units"
# The compile commands come from g++, whose warning options clang does not all know.
printf '%s\n' "${units[@]}" |
    xargs -P "$jobs" -n 1 clang-tidy-14 -p "$build_dir" --quiet --warnings-as-errors='*' \
        --extra-arg=-Wno-unknown-warning-option 2> >(grep -v ' warnings\? generated[.]$' >&2)
echo "== lint: clean"
