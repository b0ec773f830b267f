#!/usr/bin/env bash
# Runs every libFuzzer program of a fuzz build (make fuzz): each for FUZZ_SECONDS on its seed corpus
# (fuzz/corpus/<target>/) and the inputs it found before (<build>/fuzz-work/<target>/), with a time limit per input
# and memory limits. Ends non-zero when any target crashed, leaked, timed out or ran out of memory, naming the
# target and the input it saved.
#   scripts/fuzz.sh <build folder> [seconds] [target...]
set -uo pipefail

build=${1:?build folder}
seconds=${2:-60}
shift $(( $# >= 2 ? 2 : $# ))
here=$(cd "$(dirname "$0")/.." && pwd)
bin="$build/bin"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for program in "$bin"/fuzz_*; do
        targets+=("$(basename "$program" | sed 's/^fuzz_//')")
    done
fi
[ ${#targets[@]} -gt 0 ] || { echo "fuzz: no fuzz programs in $bin" >&2; exit 1; }

failed=()
summary=()
for target in "${targets[@]}"; do
    program="$bin/fuzz_$target"
    seeds="$here/fuzz/corpus/$target"
    work="$build/fuzz-work/$target"
    artifacts="$build/fuzz-artifacts/$target"
    log="$build/fuzz-logs/$target.log"
    mkdir -p "$work" "$artifacts" "$(dirname "$log")"
    [ -x "$program" ] || { echo "fuzz: $program is missing" >&2; failed+=("$target (no program)"); continue; }
    echo "== fuzz_$target: $seconds s"
    QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0 \
        LSAN_OPTIONS=suppressions="$here/fuzz/lsan.supp":print_suppressions=0 \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1024 \
        -print_final_stats=1 -artifact_prefix="$artifacts/" "$work" "$seeds" >"$log" 2>&1
    rc=$?
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
    # The stats come twice when the program fails after its last input (once at the end, once from the crash).
    execs=$(grep 'stat::number_of_executed_units' "$log" | tail -1 | awk '{print $2}')
    rate=$(grep 'stat::average_exec_per_sec' "$log" | tail -1 | awk '{print $2}')
    result=ok
    if [ $rc -ne 0 ]; then
        saved=$(grep -o 'Test unit written to .*' "$log" | tail -1 | sed 's/Test unit written to //')
        # A failure after "Done" happened at the exit (the target's teardown), not on the input libFuzzer saved.
        grep -q '^Done [0-9]* runs' "$log" && saved="none: at the exit, after every input ran"
        kind=$(grep -o -m1 'ERROR: [A-Za-z]*: [a-z-]*\|ERROR: libFuzzer: [a-z-]*\|==fuzz_[a-z]*: .*' "$log" | head -1)
        case "$kind" in
            *leak*) result=leak ;;
            *timeout*) result=timeout ;;
            *out-of-memory* | *malloc-limit* | *rss-limit*) result=out-of-memory ;;
            ==fuzz_*) result=check-failed ;;
            *) result=crash ;;
        esac
        echo "fuzz_$target FAILED (${kind:-exit $rc}); input: ${saved:-none saved}; log: $log" >&2
        failed+=("$target")
    fi
    summary+=("$(printf '%-18s %12s %11s %9s  %s' "$target" "${execs:-?}" "${rate:-?}" "${cov:-?}" "$result")")
done

echo
echo "== fuzz summary: $seconds s a target"
printf '%-18s %12s %11s %9s  %s\n' target executions "per second" coverage result
printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -ne 0 ]; then
    echo "fuzz: failed: ${failed[*]}" >&2
    exit 1
fi
