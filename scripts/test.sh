#!/usr/bin/env bash
# Builds everything (plug-in, tools, tests, benchmarks) and runs the whole test
# suite, then the sanitizer runs of scripts/sanitize.sh (skipped with
# VOCALYNX_SANITIZE=0).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

"$repo_root/scripts/setup-deps.sh"

start=$SECONDS
configure
cmake --build "$build_dir" -j "$jobs"
echo "== Release build: $((SECONDS - start)) s"

start=$SECONDS
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs"
echo "== Release test suite: $((SECONDS - start)) s"

if [ "${VOCALYNX_SANITIZE:-1}" != 0 ]; then
    "$repo_root/scripts/sanitize.sh"
fi
