#!/bin/sh
# Runs the whole test suite under the address and undefined-behaviour sanitizers: builds build-asan/
# through "./build.sh asan", then runs ctest there, and fails when a test fails or a sanitizer
# reports anything that the suppression files beside this script do not name (programs that host
# the browser engine add their own defaults: platform/web/sanitizer/WebEngineSanitizerOptions.cpp).
#   bench/sanitize_tests.sh [runs] [ctest arguments...]
#     runs: how many times in a row the suite runs (default 2); every run after the first runs
#     the tests in random order, so that a test that leans on another's leftovers shows
#     e.g. bench/sanitize_tests.sh                        twice, the second time in random order
#          bench/sanitize_tests.sh 1 -R player            the player's tests once
#   VORLANE_JOBS      parallel compile jobs (default: all processors)
#   VORLANE_TEST_JOBS parallel tests (default 4)
#   VORLANE_NO_BUILD=1 runs what is built without building first
# Reports land in build-asan/sanitizer-logs/run-<n>/ (one file per process that reported), so a
# report from a program a test started is found as well as one from the test program itself. A
# program that sets its own log path (the browser engine does, for the processes it runs) reports
# on its standard error instead: the output of every test, kept as tests-output.log beside the
# reports, is searched for reports too.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
out="${VORLANE_BUILD_DIR:-$here/build-asan}"
runs=${1:-2}
[ $# -gt 0 ] && shift

if [ "${VORLANE_NO_BUILD:-0}" != 1 ]; then
  VORLANE_BUILD_DIR="$out" "$here/build.sh" asan
fi

supp="$here/bench/sanitizers"
# halt_on_error: an undefined-behaviour report ends the process, so the test that caused it fails.
common="print_stacktrace=1:halt_on_error=1"
# The first line of a sanitizer's report, whichever sanitizer wrote it.
report_start='ERROR: (AddressSanitizer|LeakSanitizer)|: runtime error: '
failed=0
n=1
while [ "$n" -le "$runs" ]; do
  logs="$out/sanitizer-logs/run-$n"
  rm -rf "$logs"
  mkdir -p "$logs"
  export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=0:log_path=$logs/asan:$common"
  export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="suppressions=$supp/ubsan.supp:log_path=$logs/ubsan:$common"
  start=$(date +%s)
  status=0
  order=""
  [ "$n" -gt 1 ] && order="--schedule-random"
  rm -f "$out/Testing/Temporary/LastTest.log"
  # shellcheck disable=SC2086 # order is one word or none
  (cd "$out" && ctest --output-on-failure -j"${VORLANE_TEST_JOBS:-4}" --timeout 600 $order "$@") >"$logs/ctest.log" 2>&1 || status=$?
  seconds=$(( $(date +%s) - start ))
  summary=$(grep -E 'tests passed|tests failed' "$logs/ctest.log" | tail -n 1 || true)
  reports=$(find "$logs" -name 'asan.*' -o -name 'ubsan.*' | wc -l)
  # ctest keeps every test's output, passed or not, in its last test log.
  output="$logs/tests-output.log"
  cp "$out/Testing/Temporary/LastTest.log" "$output" 2>/dev/null || : >"$output"
  inline=$(grep -cE "$report_start" "$output" || true)
  echo "run $n${order:+ (random order)}: ${summary:-no summary} in ${seconds}s; processes with sanitizer reports: $reports; reports in the tests' output: $inline"
  if [ "$status" -ne 0 ]; then
    sed -n '/The following tests FAILED/,$p' "$logs/ctest.log"
    failed=1
  fi
  if [ "$inline" -gt 0 ]; then
    # each report under the name of the test whose output holds it
    awk -v start="$report_start" '/^[0-9]+\/[0-9]+ Testing: / { test = $3 }
      $0 ~ start { left = 40; print "== in the output of " test }
      left > 0 { print; left-- }' "$output" | head -n 400
    failed=1
  fi
  if [ "$reports" -gt 0 ]; then
    for f in $(find "$logs" -name 'asan.*' -o -name 'ubsan.*'); do
      echo "== $f"
      head -n 40 "$f"
    done
    failed=1
  fi
  n=$((n + 1))
done
exit $failed
