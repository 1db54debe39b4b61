#!/usr/bin/env bash
# The demo end to end, off screen:  check-demo.sh BUILD_DIR [round|player-fault|editor]
#   round (the default): runs run-demo.sh in a private program folder on a free port until the
#     player has played every page of the start-up script's first round (one proof-of-play line,
#     751, each), at most $VORLANE_DEMO_SECONDS seconds (300 by default), and checks the project,
#     its script, those lines, that no item of any page failed to show (885), that the feed helper
#     was started, that the server's settings name the port it took, and that the player was
#     still playing then.
#   player-fault: the player's settings allow it less memory than it needs, so it ends by itself
#     at its first page; run-demo.sh must say so and end with a non-zero status.
#   keep: run-demo.sh three times for a few seconds each: the second run keeps the project the
#     first made (its start-up script untouched, the player's settings naming the server's new
#     port); the third, with VORLANE_DEMO_FRESH=1, makes it again. The program folder's plug-in
#     folder is its own (copies of the built plug-ins, also where an older script left a link to
#     the build's), and a plug-in put into it stays there and out of the build.
#   editor: run-demo.sh --editor in a network namespace of its own (its port 3307 is free whatever
#     else runs here): with 3307 taken it says so and starts nothing; else it makes the project,
#     starts the editor on it, and stops both servers when the editor ends; a second start keeps
#     the project. Skipped (77) where no network namespace can be made.
# Exits 77 (skipped) while the player is not built.
set -euo pipefail
BUILD=$(cd "$1" && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
MODE=${2:-round}
if [ "$MODE" = editor ]; then
  if ! unshare -n true 2>/dev/null; then
    echo "No network namespace can be made here: skipped"
    exit 77
  fi
  exec unshare -n bash -c 'ip link set lo up && exec "$0" "$1" editor-in-namespace' "$0" "$BUILD"
fi
if [ ! -x "$BUILD/bin/Playnor" ] && [ ! -x "$BUILD/player/Playnor" ]; then
  echo "Playnor is not built yet: skipped"
  exit 77
fi

WORK=$(mktemp -d "${TMPDIR:-/tmp}/vorlane-demo-check.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
export VORLANE_DEMO_HOME="$WORK/home"
export VORLANE_DEMO_PORT=0
export VORLANE_DEMO_SECONDS=${VORLANE_DEMO_SECONDS:-300}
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
log_lines() {
  cat "$logs"/vorlane*.log 2>/dev/null | tr -d '\r' | grep -a "^[0-9]\{6\}|[0-9]\{6\}|$1|" || true
}
# The page keys of the proof-of-play lines, one a line, in order.
played_keys() {
  log_lines 751 | sed -E 's/^[0-9]+\|[0-9]+\|751\|([A-Za-z0-9_]*).*/\1/'
}
# The pages a round of the script plays every day, after the page for the time of day.
every_day="gallery video web flash moving ticker slides"
unplayed() {
  local keys key
  keys=$(played_keys)
  for key in $every_day; do
    grep -qx "$key" <<<"$keys" || echo "$key"
  done
}

# Players of other tests on this machine must not make this one stand down as a second instance.
# VORLANE_DEMO_MAXMEM, when set, is the player's memory limit in MB (a sanitizer build needs more).
mkdir -p "$VORLANE_DEMO_HOME"
printf '[Settings]\nMaxInstances=64\n' >"$VORLANE_DEMO_HOME/vorlane.ini"
if [ -n "${VORLANE_DEMO_MAXMEM:-}" ]; then
  printf 'MaxMem=%s\n' "$VORLANE_DEMO_MAXMEM" >>"$VORLANE_DEMO_HOME/vorlane.ini"
fi

port_3307_open() {
  (exec 3<>"/dev/tcp/127.0.0.1/3307") 2>/dev/null
}

if [ "$MODE" = editor-in-namespace ]; then
  # Port 3307 held by another program: the script says why it stops and starts no server.
  python3 -c 'import socket,time; s=socket.socket(); s.bind(("127.0.0.1",3307)); s.listen(); time.sleep(60)' &
  holder=$!
  for i in $(seq 100); do port_3307_open && break; sleep 0.1; done
  status=0
  "$HERE/run-demo.sh" --editor "$BUILD" >"$WORK/taken.txt" 2>&1 || status=$?
  kill "$holder"; wait "$holder" 2>/dev/null || true
  cat "$WORK/taken.txt"
  [ "$status" -eq 1 ] || fail "with port 3307 taken run-demo.sh --editor ended with $status"
  grep -q "^Port 3307 is taken" "$WORK/taken.txt" || fail "run-demo.sh --editor did not say that port 3307 is taken"
  [ ! -e "$logs/vlndb-console.log" ] || fail "a database server was started although port 3307 was taken"

  # The editor on the demo: the project is made, the editor runs on it; when the editor ends,
  # so do both servers, and the script ends with the editor's status. A stop signal closes the
  # editor as its window's close does, so that status is 0.
  editor_pid() { pgrep -f "^$VORLANE_DEMO_HOME/Ardentor" | head -n1; }
  open_editor() {
    "$HERE/run-demo.sh" --editor "$BUILD" >"$WORK/$1.txt" 2>&1 &
    demo=$!
    for i in $(seq 1200); do
      [ -n "$(editor_pid)" ] && break
      kill -0 "$demo" 2>/dev/null || { cat "$WORK/$1.txt"; fail "run-demo.sh --editor ended before the editor started"; }
      sleep 0.1
    done
    [ -n "$(editor_pid)" ] || fail "the editor did not start"
    port_3307_open || fail "no database server on port 3307 while the editor runs"
    sleep 2
    kill -TERM "$(editor_pid)"
    status=0
    wait "$demo" || status=$?
    cat "$WORK/$1.txt"
    [ "$status" -eq 0 ] || fail "run-demo.sh --editor ended with $status, not the editor's status"
    grep -q "^Ardentor ended (status 0)" "$WORK/$1.txt" || fail "run-demo.sh --editor did not report the editor's end"
    ! port_3307_open || fail "the database server still runs after the editor ended"
    [ -z "$(pgrep -f "http.server.*$VORLANE_DEMO_HOME/demo/feed")" ] || fail "the feed server still runs"
  }
  open_editor first
  grep -q "^Demo project [0-9]* with pages" "$WORK/first.txt" || fail "the first start did not make the demo project"
  open_editor second
  grep -q "is kept as it is" "$WORK/second.txt" || fail "the second start did not keep the project"
  ! grep -q "^Demo project [0-9]* with pages" "$WORK/second.txt" || fail "the second start made the project again"
  echo "run-demo.sh --editor opened the editor on the demo twice and stopped its servers each time."
  exit 0
fi

# The player's settings name the server of the last run: its port, or no port for the standard one.
check_server_named() {
  local server port expected
  server=$(sed -n 's/^mysqlserver=//Ip' "$VORLANE_DEMO_HOME/vorlane.ini" | tr -d '\r' | head -n1)
  port=$(sed -n 's/^Port=//p' "$VORLANE_DEMO_HOME/vlndb.ini" | tr -d '\r' | head -n1)
  expected="127.0.0.1:$port"
  [ "$port" != 3307 ] || expected="127.0.0.1"
  [ "$server" = "$expected" ] || fail "vlndb.ini names the port $port, the player's settings the server $server"
}

if [ "$MODE" = keep ]; then
  play() {
    local status=0
    "$HERE/run-demo.sh" "$BUILD" >"$WORK/$1.txt" 2>&1 || status=$?
    cat "$WORK/$1.txt"
    [ "$status" -eq 0 ] || fail "run-demo.sh ($1 run) ended with $status"
  }
  export VORLANE_DEMO_SECONDS=8
  script="$VORLANE_DEMO_HOME/demo/scripts/demo.vls"
  # A program folder made by an older script links its plug-in folder to the build's.
  ln -sfn "$BUILD/bin/vln" "$VORLANE_DEMO_HOME/vln"
  play first
  # The program folder's plug-in folder is its own, holding copies of the built plug-ins: what
  # lands in it (an imported plug-in, the editor's write test) stays out of the build.
  own="$VORLANE_DEMO_HOME/vln"
  [ -d "$own" ] && [ ! -L "$own" ] || fail "the program folder's vln is no folder of its own"
  for plugin in "$BUILD"/bin/vln/*.vln; do
    copy="$own/$(basename "$plugin")"
    [ -f "$copy" ] && [ ! -L "$copy" ] && cmp -s "$plugin" "$copy" || fail "$copy is no copy of the built plug-in"
  done
  printf 'imported' >"$own/Imported.vln"
  [ ! -e "$BUILD/bin/vln/Imported.vln" ] || fail "a plug-in put into the program folder landed in the build"
  grep -q "^Demo project [0-9]* with pages" "$WORK/first.txt" || fail "the first run did not make the demo project"
  made=$(stat -c %Y "$script")
  project=$(sed -n 's/^project=//Ip' "$VORLANE_DEMO_HOME/vorlane.ini" | tr -d '\r' | head -n1)
  sleep 1.1
  play second
  grep -q "is kept as it is" "$WORK/second.txt" || fail "the second run did not keep the project"
  ! grep -q "^Demo project [0-9]* with pages" "$WORK/second.txt" || fail "the second run made the project again"
  [ "$(stat -c %Y "$script")" = "$made" ] || fail "the second run wrote the start-up script again"
  [ "$(sed -n 's/^project=//Ip' "$VORLANE_DEMO_HOME/vorlane.ini" | tr -d '\r' | head -n1)" = "$project" ] ||
    fail "the second run changed the player's project"
  check_server_named
  [ "$(cat "$own/Imported.vln")" = imported ] || fail "the second run did not keep a plug-in imported into the program folder"
  VORLANE_DEMO_FRESH=1 play third
  grep -q "^Demo project [0-9]* with pages" "$WORK/third.txt" || fail "VORLANE_DEMO_FRESH=1 did not make the project again"
  [ "$(stat -c %Y "$script")" != "$made" ] || fail "VORLANE_DEMO_FRESH=1 left the start-up script as it was"
  check_server_named
  echo "A second run kept the demo project; VORLANE_DEMO_FRESH=1 made it again."
  exit 0
fi

if [ "$MODE" = player-fault ]; then
  printf 'MaxMem=20\n' >>"$VORLANE_DEMO_HOME/vorlane.ini"
  status=0
  "$HERE/run-demo.sh" "$BUILD" >"$WORK/run.txt" 2>&1 || status=$?
  cat "$WORK/run.txt"
  [ "$status" -ne 0 ] || fail "run-demo.sh ended with status 0 when the player had ended by itself"
  grep -q "^The player ended by itself before $VORLANE_DEMO_SECONDS seconds (status 0): Memory Usage too great" \
    "$WORK/run.txt" || fail "run-demo.sh did not say why the player ended"
  echo "run-demo.sh said why the player ended, with status $status."
  exit 0
fi

"$HERE/run-demo.sh" "$BUILD" >"$WORK/run.txt" 2>&1 &
demo=$!
# A round takes about a minute and a half on an idle machine; then a second more shows whether
# the player goes on or ends by itself.
while kill -0 "$demo" 2>/dev/null && [ -n "$(unplayed)" ]; do
  sleep 0.5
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

grep -q "^Demo project [0-9]* with pages morning, afternoon, evening, weekend, gallery, $(echo "${every_day#gallery }" | sed 's/ /, /g');" "$WORK/run.txt" ||
  fail "vln_mkdemo did not report the project and its pages"
project=$(sed -n 's/^project=//Ip' "$VORLANE_DEMO_HOME/vorlane.ini" | tr -d '\r' | head -n1)
[ -n "$project" ] && [ "$project" -gt 0 ] || fail "vorlane.ini names no project"
[ -s "$VORLANE_DEMO_HOME/demo/scripts/demo.vls" ] || fail "the start-up script is missing"
grep -q 'act="Jmorning"' "$VORLANE_DEMO_HOME/demo/scripts/demo.vls" || fail "the script has no morning line"

check_server_named

missing=$(unplayed | tr '\n' ' ')
[ -z "$missing" ] || fail "the player did not play the pages $missing(proof-of-play lines: $(played_keys | tr '\n' ' '))"
errors=$(log_lines 885)
[ -z "$errors" ] || fail "items failed to show: $errors"
grep -q "|1 helper(s) sucessfully initialized" <<<"$(log_lines 902)" || fail "the player did not start the feed helper"
echo "The player played $(played_keys | tr '\n' ' ')without an item error."
