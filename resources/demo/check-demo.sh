#!/usr/bin/env bash
# The demo end to end, off screen:  check-demo.sh BUILD_DIR
# Runs run-demo.sh in a private program folder on a free port for $VORLANE_DEMO_SECONDS seconds
# (8 by default) and checks the project, its script and the player's proof-of-play lines (751).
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
export VORLANE_DEMO_SECONDS=${VORLANE_DEMO_SECONDS:-8}
export VORLANE_REGISTRY="$WORK/registry"
export VORLANE_DESKTOP="$WORK/desktop"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

fail() {
  echo "FAILED: $*" >&2
  ls -lR "$VORLANE_DEMO_HOME/logs" >&2 || true
  cat "$VORLANE_DEMO_HOME"/logs/*.log >&2 2>/dev/null || true
  exit 1
}

status=0
"$HERE/run-demo.sh" "$BUILD" >"$WORK/run.txt" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  cat "$WORK/run.txt" >&2
  fail "run-demo.sh ended with $status"
fi
cat "$WORK/run.txt"

grep -q "^Demo project [0-9]* with pages morning, afternoon, evening, weekend, gallery" "$WORK/run.txt" ||
  fail "vln_mkdemo did not report the project and its pages"
project=$(sed -n 's/^project=//Ip' "$VORLANE_DEMO_HOME/vorlane.ini" | tr -d '\r' | head -n1)
[ -n "$project" ] && [ "$project" -gt 0 ] || fail "vorlane.ini names no project"
[ -s "$VORLANE_DEMO_HOME/demo/scripts/demo.vls" ] || fail "the start-up script is missing"
grep -q 'act="Jmorning"' "$VORLANE_DEMO_HOME/demo/scripts/demo.vls" || fail "the script has no morning line"

plays=$(cat "$VORLANE_DEMO_HOME"/logs/vorlane*.log 2>/dev/null | grep -ac '^[0-9]\{6\}|[0-9]\{6\}|751|' || true)
[ "${plays:-0}" -ge 1 ] || fail "the player logged no proof-of-play line (751)"
echo "The player logged $plays proof-of-play line(s)."
