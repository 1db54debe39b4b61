#!/usr/bin/env bash
# The demo end to end, off screen:  check-demo.sh BUILD_DIR
# Runs run-demo.sh in a private program folder on a free port until the player has logged its
# first proof-of-play line (751), at most $VORLANE_DEMO_SECONDS seconds (40 by default), and
# checks the project, its script, that line, and that the player was still playing then.
# Exits 77 (skipped) while the player is not built.
set -euo pipefail
BUILD=$(cd "$1" && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
if [ ! -x "$BUILD/bin/Playnor" ] && [ ! -x "$BUILD/player/Playnor" ]; then
  echo "Playnor is not built yet: skipped"
  exit 77
fi

WORK=$(mktemp -d "${TMPDIR:-/tmp}/vorlane-demo-check.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
export VORLANE_DEMO_HOME="$WORK/home"
export VORLANE_DEMO_PORT=0
export VORLANE_DEMO_SECONDS=${VORLANE_DEMO_SECONDS:-40}
export VORLANE_REGISTRY="$WORK/registry"
export VORLANE_DESKTOP="$WORK/desktop"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

fail() {
  echo "FAILED: $*" >&2
  ls -lR "$VORLANE_DEMO_HOME/logs" >&2 || true
  cat "$VORLANE_DEMO_HOME"/logs/*.log >&2 2>/dev/null || true
  exit 1
}

logs="$VORLANE_DEMO_HOME/logs"
played() {
  cat "$logs"/vorlane*.log 2>/dev/null | grep -ac '^[0-9]\{6\}|[0-9]\{6\}|751|' || true
}

# Players of other tests on this machine must not make this one stand down as a second instance.
# VORLANE_DEMO_MAXMEM, when set, is the player's memory limit in MB (a sanitizer build needs more).
mkdir -p "$VORLANE_DEMO_HOME"
printf '[Settings]\nMaxInstances=64\n' >"$VORLANE_DEMO_HOME/vorlane.ini"
if [ -n "${VORLANE_DEMO_MAXMEM:-}" ]; then
  printf 'MaxMem=%s\n' "$VORLANE_DEMO_MAXMEM" >>"$VORLANE_DEMO_HOME/vorlane.ini"
fi

"$HERE/run-demo.sh" "$BUILD" >"$WORK/run.txt" 2>&1 &
demo=$!
# The first page ends after its display time (5 to 8 s) and the player's start; then a second
# more shows whether the player goes on or ends by itself.
while kill -0 "$demo" 2>/dev/null && [ "$(played)" -lt 1 ]; do
  sleep 0.2
done
sleep 1
kill -TERM "$demo" 2>/dev/null || true
status=0
wait "$demo" || status=$?
cat "$WORK/run.txt"
if grep -q "^The player ended by itself" "$WORK/run.txt"; then
  fail "the player ended by itself instead of playing on"
fi
# 143: stopped here, as planned; 0: the time ran out.
[ "$status" -eq 143 ] || [ "$status" -eq 0 ] || fail "run-demo.sh ended with $status"

grep -q "^Demo project [0-9]* with pages morning, afternoon, evening, weekend, gallery" "$WORK/run.txt" ||
  fail "vln_mkdemo did not report the project and its pages"
project=$(sed -n 's/^project=//Ip' "$VORLANE_DEMO_HOME/vorlane.ini" | tr -d '\r' | head -n1)
[ -n "$project" ] && [ "$project" -gt 0 ] || fail "vorlane.ini names no project"
[ -s "$VORLANE_DEMO_HOME/demo/scripts/demo.vls" ] || fail "the start-up script is missing"
grep -q 'act="Jmorning"' "$VORLANE_DEMO_HOME/demo/scripts/demo.vls" || fail "the script has no morning line"

plays=$(played)
[ "${plays:-0}" -ge 1 ] || fail "the player logged no proof-of-play line (751)"
echo "The player logged $plays proof-of-play line(s)."
