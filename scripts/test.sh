#!/usr/bin/env bash
# Builds everything (plug-in, tools, tests, benchmarks) and runs the whole test
# suite, then does the same against the JUCE 8 source tree beside the
# project (../shared/juce8 from the project's root; skipped with a message
# when it is not there), then the sanitizer runs of scripts/sanitize.sh
# (skipped with VOCALYNX_SANITIZE=0).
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

if [ -f "$juce8_source/CMakeLists.txt" ]; then
    start=$SECONDS
    cmake -S "$repo_root" -B "$juce8_build_dir" -DCMAKE_BUILD_TYPE=Release -DVOCALYNX_JUCE_SOURCE="$juce8_source"
    cmake --build "$juce8_build_dir" -j "$jobs"
    echo "== JUCE 8 Release build: $((SECONDS - start)) s"

    start=$SECONDS
    ctest --test-dir "$juce8_build_dir" --output-on-failure -j "$jobs"
    echo "== JUCE 8 Release test suite: $((SECONDS - start)) s"
else
    echo "== JUCE 8 build skipped: no JUCE source tree at $juce8_source"
fi

if [ "${VOCALYNX_SANITIZE:-1}" != 0 ]; then
    "$repo_root/scripts/sanitize.sh"
fi
