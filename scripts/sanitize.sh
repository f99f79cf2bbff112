#!/usr/bin/env bash
# The sanitizer runs of the test command, each in a build directory of its own
# beside the main one:
#   1. the whole test suite under AddressSanitizer, LeakSanitizer and
#      UndefinedBehaviorSanitizer (a clang build that also carries libFuzzer's
#      coverage, so that it serves step 3 as well);
#   2. the concurrency stress test under ThreadSanitizer;
#   3. each libFuzzer target for VOCALYNX_FUZZ_SECONDS (default 60).
# Any sanitizer report, crash, hang or leak fails the run. Each step prints
# how long it took.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

address_dir="$build_dir-asan"
thread_dir="$build_dir-tsan"
fuzz_seconds="${VOCALYNX_FUZZ_SECONDS:-60}"
stress_runs=3
suppressions="$repo_root/tests/sanitizers"

# Findings inside the framework or the system's libraries that are suppressed
# are listed, each with its reason, in tests/sanitizers; races have none.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:check_initialization_order=1:strict_init_order=1"
export LSAN_OPTIONS="suppressions=$suppressions/lsan.supp"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$suppressions/ubsan.supp"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

# Sanitizer builds use line tables and -O1 (cmake/Sanitizers.cmake) and leave
# out what their runs do not use.
configure_sanitized() {
    local dir="$1"
    shift
    cmake -S "$repo_root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOCALYNX_BUILD_BENCHMARKS=OFF "$@"
}

timings=()
timed() {
    local name="$1"
    shift
    local start=$SECONDS
    echo "== $name"
    "$@"
    local took=$((SECONDS - start))
    timings+=("$(printf '%-44s %4d s' "$name" "$took")")
    echo "== $name: $took s"
}

build_address() {
    configure_sanitized "$address_dir" -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DVOCALYNX_SANITIZER=fuzzer
    cmake --build "$address_dir" -j "$jobs"
}

run_address() {
    ctest --test-dir "$address_dir" --output-on-failure -j "$jobs"
}

build_thread() {
    configure_sanitized "$thread_dir" -DVOCALYNX_SANITIZER=thread
    cmake --build "$thread_dir" --target VocalynxStressTests -j "$jobs"
}

# ThreadSanitizer's fixed memory layout does not fit the widest address-space
# randomisation of newer kernels; without randomisation it always does.
run_thread() {
    local launcher=()
    if [ "$(cat /proc/sys/vm/mmap_rnd_bits 2>/dev/null || echo 0)" -gt 28 ]; then
        launcher=(setarch "$(uname -m)" -R)
    fi

    for run in $(seq "$stress_runs"); do
        echo "stress run $run of $stress_runs"
        "${launcher[@]}" "$thread_dir/tests/stress/VocalynxStressTests"
    done
}

# One fuzz target: the committed seeds and earlier findings start it, new
# inputs go into the build tree, and a failing input is left under
# artifacts/ there.
fuzz_one() {
    local target="$1" kind="$2"
    local work="$address_dir/fuzz/$target"
    mkdir -p "$work/corpus" "$work/artifacts"
    "$address_dir/tests/fuzz/$target" \
        -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -dict="$repo_root/tests/fuzz/vocalynx.dict" -artifact_prefix="$work/artifacts/" \
        "$work/corpus" "$repo_root/tests/fuzz/corpus/$kind" "$repo_root/tests/fuzz/regressions/$kind" > "$work/log.txt" 2>&1
}

# The targets run side by side, one per core, and each log is shown at the end.
run_fuzzers() {
    local targets=(VocalynxStateFuzzer VocalynxPresetFileFuzzer VocalynxLv2StateStringFuzzer)
    local kinds=(state preset lv2-state)
    local status=() pids=() failed=0

    for i in "${!targets[@]}"; do
        status[$i]=0
        if [ "$jobs" -gt 1 ]; then
            fuzz_one "${targets[$i]}" "${kinds[$i]}" &
            pids[$i]=$!
        else
            fuzz_one "${targets[$i]}" "${kinds[$i]}" || status[$i]=$?
        fi
    done

    for i in "${!pids[@]}"; do
        wait "${pids[$i]}" || status[$i]=$?
    done

    for i in "${!targets[@]}"; do
        local log="$address_dir/fuzz/${targets[$i]}/log.txt"
        echo "-- ${targets[$i]}: exit status ${status[$i]}"
        if [ "${status[$i]}" -eq 0 ]; then
            tail -n 12 "$log"
        else
            cat "$log"
            failed=1
        fi
    done

    return "$failed"
}

timed "AddressSanitizer+UBSan build" build_address
timed "AddressSanitizer+UBSan test suite" run_address
timed "ThreadSanitizer build" build_thread
timed "ThreadSanitizer stress test ($stress_runs runs)" run_thread
timed "fuzzing (${fuzz_seconds} s per target)" run_fuzzers

echo "Sanitizer runs:"
printf '  %s\n' "${timings[@]}"
