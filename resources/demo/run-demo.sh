#!/usr/bin/env bash
# Plays the demo project:           run-demo.sh BUILD_DIR
# Opens it in the editor Ardentor:  run-demo.sh --editor BUILD_DIR
#
# Makes the program folder BUILD_DIR/demo-home (VORLANE_HOME), starts the database server vlndb
# on port 3307 (another free port when 3307 is taken) and a small web server on 127.0.0.1 that
# serves the demo's feed, makes the demo project with vln_mkdemo when the folder holds none yet
# (a project already there, with what the editor changed in it, is kept; VORLANE_DEMO_FRESH=1
# makes it again) and starts the player Playnor full screen on it (the player starts the feed
# helper Feedorn from the project's helpers folder). When the player ends, on Ctrl+C, or after $VORLANE_DEMO_SECONDS seconds when that is
# set, the player and both servers are stopped. Escape in the player opens its engineer
# settings; it does not stop the demo.
#
# Exit status: 0 when the time ran out or a person ended the demo (closing the player, Ctrl+C
# here); non-zero, with the reason, when the player ended by itself (a fault at start-up such as
# too many instances or no database, a restart for its memory use, an error status, a crash); 1
# at once when another demo is already playing from the same program folder.
#
# --editor: the same program folder and the same rule for the project; the server must take port 3307, since the editor's database login is fixed
# to it (the script says so and stops when 3307 is taken); the feed server as above; then Ardentor
# instead of the player. When Ardentor ends the servers are stopped, and its exit status is the
# script's.
#
# Environment: VORLANE_DEMO_HOME (program folder), VORLANE_DEMO_PORT (server port, 0 for any
# free one), VORLANE_DEMO_SECONDS (play time), VORLANE_DEMO_FRESH=1 (make the demo project again,
# replacing the one there and its edits), VORLANE_REGISTRY (default: the program folder's
# "registry"), QT_QPA_PLATFORM=offscreen to play without a screen.
set -euo pipefail

EDITOR_MODE=""
if [ "${1:-}" = "--editor" ]; then
  EDITOR_MODE=1
  shift
fi
if [ $# -ne 1 ] || [ ! -d "$1" ]; then
  echo "usage: $0 [--editor] BUILD_DIR" >&2
  exit 2
fi
BUILD=$(cd "$1" && pwd)
HOME_DIR=${VORLANE_DEMO_HOME:-$BUILD/demo-home}
WANTED_PORT=${VORLANE_DEMO_PORT:-3307}
SECONDS_TO_PLAY=${VORLANE_DEMO_SECONDS:-}

# The first of the places a build puts a program.
find_program() {
  local name=$1 dir
  shift
  for dir in "$@"; do
    if [ -x "$BUILD/$dir/$name" ]; then
      echo "$BUILD/$dir/$name"
      return 0
    fi
  done
  return 1
}

VLNDB=$(find_program vlndb bin dbserver) || { echo "vlndb is not built in $BUILD" >&2; exit 1; }
MKDEMO=$(find_program vln_mkdemo bin resources/demo) || { echo "vln_mkdemo is not built in $BUILD" >&2; exit 1; }
PLAYER=$(find_program Playnor bin player) || PLAYER=""
EDITOR=""
if [ -n "$EDITOR_MODE" ]; then
  EDITOR=$(find_program Ardentor bin editor/app) || { echo "Ardentor is not built in $BUILD" >&2; exit 1; }
  WANTED_PORT=3307
fi

mkdir -p "$HOME_DIR"
HOME_DIR=$(cd "$HOME_DIR" && pwd)
# One demo per program folder: a second one would start another server on the same database
# files and rewrite vorlane.ini under the playing player. The lock stays with the server and the
# player, which inherit it, for as long as either runs.
exec 9>>"$HOME_DIR/demo.lock"
if ! flock -n 9; then
  echo "A demo is already playing from $HOME_DIR; stop it first (close the player's window or Ctrl+C in its terminal)." >&2
  exit 1
fi
# A folder that already holds the demo keeps its project, with what the editor changed in it,
# unless the demo is asked for afresh.
HAS_DEMO=""
[ -f "$HOME_DIR/vorlane.ini" ] && [ -n "$(ls -A "$HOME_DIR/data" 2>/dev/null)" ] && HAS_DEMO=1
[ "${VORLANE_DEMO_FRESH:-}" = 1 ] && HAS_DEMO=""
mkdir -p "$HOME_DIR/logs" "$HOME_DIR/data"
export VORLANE_HOME="$HOME_DIR"
export VORLANE_REGISTRY=${VORLANE_REGISTRY:-$HOME_DIR/registry}
mkdir -p "$VORLANE_REGISTRY"

# The program folder holds links to the programs, as an installation would.
for name in Playnor vlndb Feedorn Scrivane Ardentor vlnrun vln_adduser; do
  if [ -e "$BUILD/bin/$name" ]; then
    ln -sfn "$BUILD/bin/$name" "$HOME_DIR/$name"
  fi
done
# Its plug-in folder is its own, as an installation's is: what the editor imports (and its
# start-up write test) stays in this program folder, never in the build that every program
# folder shares. It takes each built plug-in that is newer than the one it holds (a rebuilt
# one); a plug-in imported since the last build is kept.
[ -L "$HOME_DIR/vln" ] && rm -f "$HOME_DIR/vln"
mkdir -p "$HOME_DIR/vln"
for plugin in "$BUILD"/bin/vln/*.vln; do
  [ -f "$plugin" ] || continue
  target="$HOME_DIR/vln/$(basename "$plugin")"
  # Never through a link left in its place.
  [ -L "$target" ] && rm -f "$target"
  if [ ! -e "$target" ] || [ "$plugin" -nt "$target" ]; then
    cp -p "$plugin" "$target.new" && mv -f "$target.new" "$target"
  fi
done

LOGS="$HOME_DIR/logs"
DB_PID=""
FEED_PID=""
PLAYER_PID=""
TIMER_PID=""

stop_process() {
  local pid=$1 i
  [ -n "$pid" ] || return 0
  kill -TERM "$pid" 2>/dev/null || return 0
  for i in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

cleanup() {
  trap - EXIT INT TERM
  [ -n "$TIMER_PID" ] && kill "$TIMER_PID" 2>/dev/null || true
  stop_process "$PLAYER_PID"
  stop_process "$FEED_PID"
  stop_process "$DB_PID"
  if [ -n "$EDITOR_MODE" ]; then
    echo "Servers stopped. Logs: $LOGS (editor: Ardentor.log, database server: vlndb_*.log)"
  else
    echo "Demo stopped. Logs: $LOGS (player: vorlane *.log, database server: vlndb_*.log)"
  fi
}
trap cleanup EXIT
# Ctrl+C is how a person ends the demo: a normal end.
trap 'echo "Stopped by Ctrl+C."; exit 0' INT
trap 'exit 143' TERM

port_in_use() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# Starts vlndb on the given port and waits until it listens; sets DB_PID and PORT.
start_server() {
  local portfile="$HOME_DIR/vlndb.port" i
  rm -f "$portfile"
  "$VLNDB" --port "$1" --data "$HOME_DIR/data" --port-file "$portfile" >>"$LOGS/vlndb-console.log" 2>&1 &
  DB_PID=$!
  for i in $(seq 200); do
    if [ -s "$portfile" ]; then
      PORT=$(cat "$portfile")
      return 0
    fi
    kill -0 "$DB_PID" 2>/dev/null || break
    sleep 0.1
  done
  stop_process "$DB_PID"
  DB_PID=""
  return 1
}

PORT=$WANTED_PORT
if [ -n "$EDITOR_MODE" ] && port_in_use "$PORT"; then
  echo "Port $PORT is taken: the editor logs in to the database server on this machine's port 3307 only." >&2
  echo "Stop what listens there (a demo that is playing, another vlndb) and try again." >&2
  exit 1
fi
if [ "$PORT" != 0 ] && port_in_use "$PORT"; then
  echo "Port $PORT is taken; the demo's database server takes a free port instead."
  PORT=0
fi
if ! start_server "$PORT"; then
  if [ -n "$EDITOR_MODE" ] || [ "$PORT" = 0 ] || ! start_server 0; then
    echo "The database server did not start; see $LOGS/vlndb-console.log" >&2
    exit 1
  fi
fi
echo "Database server vlndb listening on 127.0.0.1:$PORT (data in $HOME_DIR/data)"
# vlndb.ini beside the programs names the port a server started by hand listens on: the one the
# project's settings name.
[ -f "$HOME_DIR/vlndb.ini" ] && sed -i -E "s/^Port=.*/Port=$PORT/" "$HOME_DIR/vlndb.ini"

# The feed that the ticker page shows, served on 127.0.0.1 on a free port from the project's
# "feed" folder (vln_mkdemo writes the document into it).
FEED_DIR="$HOME_DIR/demo/feed"
mkdir -p "$FEED_DIR"
FEED_LOG="$LOGS/feed-server.log"
: >"$FEED_LOG"
command -v python3 >/dev/null || { echo "python3 is missing: ./build.sh deps installs it." >&2; exit 1; }
python3 -u -m http.server --bind 127.0.0.1 --directory "$FEED_DIR" 0 >>"$FEED_LOG" 2>&1 &
FEED_PID=$!
FEED_PORT=""
for i in $(seq 300); do
  FEED_PORT=$(sed -n -E 's/^Serving HTTP on .* port ([0-9]+).*/\1/p' "$FEED_LOG" | head -n1)
  [ -n "$FEED_PORT" ] && break
  kill -0 "$FEED_PID" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$FEED_PORT" ]; then
  echo "The feed server did not start; see $FEED_LOG" >&2
  exit 1
fi
FEED_URL="http://127.0.0.1:$FEED_PORT/headlines.xml"
echo "Feed served at $FEED_URL"

if [ -n "$HAS_DEMO" ]; then
  # The project and its edits stay; the feed list names where the feed is served now, and the
  # player's settings the server's port of this run (the standard port is not written).
  [ -f "$HOME_DIR/RSSMediaList.ini" ] &&
    sed -i -E "s#^URL=http://127\.0\.0\.1:[0-9]+/headlines\.xml#URL=$FEED_URL#" "$HOME_DIR/RSSMediaList.ini"
  SERVER_TEXT="127.0.0.1"
  [ "$PORT" = 3307 ] || SERVER_TEXT="127.0.0.1:$PORT"
  sed -i -E "s#^(mysqlserver)=.*#\1=$SERVER_TEXT#I" "$HOME_DIR/vorlane.ini"
  echo "The demo project in $HOME_DIR is kept as it is (VORLANE_DEMO_FRESH=1 makes it again)."
else
  "$MKDEMO" "$HOME_DIR" "127.0.0.1:$PORT" "$FEED_URL"
fi

if [ -n "$EDITOR_MODE" ]; then
  if [ -z "${QT_QPA_PLATFORM:-}" ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found: the editor needs a screen." >&2
    exit 1
  fi
  echo "Starting the editor Ardentor on the demo's program folder. Quit it to stop the servers."
  set +e
  EDITOR_RUN="$HOME_DIR/Ardentor"
  [ -x "$EDITOR_RUN" ] || EDITOR_RUN=$EDITOR
  "$EDITOR_RUN" &
  PLAYER_PID=$!
  wait "$PLAYER_PID"
  STATUS=$?
  set -e
  PLAYER_PID=""
  echo "Ardentor ended (status $STATUS)."
  exit "$STATUS"
fi

if [ -z "$PLAYER" ]; then
  echo "The player Playnor is not built yet; the demo project is ready in $HOME_DIR." >&2
  exit 3
fi

if [ -z "${QT_QPA_PLATFORM:-}" ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: the player plays off screen; its log shows the pages it plays."
  export QT_QPA_PLATFORM=offscreen
fi
echo "Starting the player. Close its window or press Ctrl+C here to stop the demo (Escape opens its engineer settings)."
echo "Logs: $LOGS"

# The sizes of the player's logs now, so that the lines of this run can be told from older ones.
LOG_SIZES=$(for f in "$LOGS"/vorlane*.log; do [ -e "$f" ] && printf '%s\t%s\n' "$(stat -c %s "$f")" "$f"; done || true)
run_log_lines() {
  local f size
  for f in "$LOGS"/vorlane*.log; do
    [ -e "$f" ] || continue
    size=$(printf '%s\n' "$LOG_SIZES" | awk -F'\t' -v f="$f" '$2 == f { print $1 }')
    tail -c +"$(( ${size:-0} + 1 ))" "$f"
  done
}
TIME_UP="$HOME_DIR/demo.timeup"
rm -f "$TIME_UP"

"$PLAYER" &
PLAYER_PID=$!
if [ -n "$SECONDS_TO_PLAY" ]; then
  # The timer takes its sleep with it when it is stopped first; it marks the time as up before
  # it stops the player, so that the end is not taken for one of the player's own.
  (
    sleep "$SECONDS_TO_PLAY" &
    nap=$!
    trap 'kill "$nap" 2>/dev/null; exit 0' TERM
    wait "$nap"
    : >"$TIME_UP"
    kill -TERM "$PLAYER_PID" 2>/dev/null
  ) &
  TIMER_PID=$!
fi
set +e
wait "$PLAYER_PID"
STATUS=$?
set -e
PLAYER_PID=""
if [ -e "$TIME_UP" ]; then
  rm -f "$TIME_UP"
  echo "The player played for $SECONDS_TO_PLAY seconds."
  exit 0
fi
early=""
[ -n "$SECONDS_TO_PLAY" ] && early=" before $SECONDS_TO_PLAY seconds"
# The player ends with status 0 when a person closes it, and also when it stands down at start-up
# (too many instances, no database) or restarts (its memory above the limit of its settings; a
# restart ends the player unless its settings let it start itself again): its log tells them apart.
fault=$(run_log_lines | tr -d '\r' | grep -a -m1 -E 'Too many instances|Error connecting to|Memory Usage too great' |
  sed -E 's/^[0-9]+\|[0-9]+\|[0-9]+\|//; s/\|$//' || true)
if [ "$STATUS" -eq 0 ] && [ -z "$fault" ]; then
  echo "The player was closed$early."
  exit 0
fi
if [ -n "$fault" ]; then
  echo "The player ended by itself$early (status $STATUS): $fault" >&2
elif [ "$STATUS" -gt 128 ]; then
  echo "The player ended by itself$early: it was killed by signal $((STATUS - 128))." >&2
else
  echo "The player ended by itself$early with error status $STATUS." >&2
fi
echo "The last lines of its log:" >&2
run_log_lines | tr -d '\r' | tail -n 5 >&2 || true
[ "$STATUS" -ne 0 ] || STATUS=1
exit "$STATUS"
