#!/usr/bin/env bash
# Runs the test programs of a sanitizer build (make sanitize) as make test does, without the shuffled runs, and
# fails on any report of AddressSanitizer, LeakSanitizer or UndefinedBehaviorSanitizer. Undefined behaviour stops
# the program at its first report (the test fails); AddressSanitizer's and LeakSanitizer's reports, also those of a
# program a test starts (mirel32, mirelctl), go to files in <build>/sanitizer-logs/, which are printed at the end.
#   scripts/sanitize.sh <build folder> [jobs] [ctest arguments...]     (-R app_part3: only those tests)
set -uo pipefail

build=${1:?build folder}
jobs=${2:-$(nproc)}
shift $(( $# >= 2 ? 2 : $# ))
here=$(cd "$(dirname "$0")" && pwd)
logs=$(cd "$build" && pwd)/sanitizer-logs

rm -rf "$logs"
mkdir -p "$logs"
export ASAN_OPTIONS="log_path=$logs/asan:detect_leaks=1:check_initialization_order=1:strict_init_order=1"
export UBSAN_OPTIONS="log_path=$logs/ubsan:print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$here/sanitize-leaks.supp:print_suppressions=0"

ctest --test-dir "$build" -j "$jobs" -E '_shuffled$' --output-on-failure "$@"
status=$?

mapfile -t reports < <(find "$logs" -type f -size +0 | sort)
for report in "${reports[@]}"; do
    echo "==== $report"
    cat "$report"
done
# Undefined behaviour is reported on the standard error of the program, which CTest keeps in its log.
undefined=$(grep -c "runtime error:" "$build/Testing/Temporary/LastTest.log" 2>/dev/null)
if [ ${#reports[@]} -gt 0 ] || [ "${undefined:-0}" -gt 0 ]; then
    echo "sanitize: ${#reports[@]} reports of AddressSanitizer or LeakSanitizer (in $logs), ${undefined:-0} of" \
         "UndefinedBehaviorSanitizer" >&2
    status=1
elif [ $status -eq 0 ]; then
    echo "sanitize: no sanitizer reports"
fi
exit $status
