#!/usr/bin/env bash
# Builds everything (plug-in, tools, tests, benchmarks) and runs the whole test
# suite, then checks that the project still builds with the tests switched
# off, then checks formatting and runs clang-tidy (scripts/lint.sh), then
# builds and tests again against the JUCE 8 source tree beside the project
# (../shared/juce8 from the project's root; skipped with a message when it is
# not there), then the sanitizer runs of scripts/sanitize.sh (skipped with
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

# Nothing shipped or benchmarked may depend on the test code. The directory
# sits next to the main one, so ccache serves the objects both share.
start=$SECONDS
tests_off_dir="$build_dir-tests-off"
cmake -S "$repo_root" -B "$tests_off_dir" -DCMAKE_BUILD_TYPE=Release -DVOCALYNX_BUILD_TESTS=OFF
cmake --build "$tests_off_dir" -j "$jobs"
echo "== Release build without tests: $((SECONDS - start)) s"

start=$SECONDS
"$repo_root/scripts/lint.sh"
echo "== Lint: $((SECONDS - start)) s"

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
