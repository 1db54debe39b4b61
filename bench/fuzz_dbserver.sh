#!/usr/bin/env bash
# Fuzzes vlndb's block reader, log-in and statement translator for a bounded time.
#   bench/fuzz_dbserver.sh [seconds]      (default 60)
# Builds with clang into build-fuzz/ (libFuzzer needs clang); crashes land in build-fuzz/fuzz-crashes/.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_TO_RUN=${1:-60}
BUILD=build-fuzz
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$BUILD" --target dbserver_fuzz -j4
CORPUS="$BUILD/fuzz-corpus"
mkdir -p "$CORPUS" "$BUILD/fuzz-crashes"
# Seeds: a log-in followed by statements, and single statements.
if [ -z "$(ls -A "$CORPUS")" ]; then
  printf '\x00\x05root\n\x00\x00\x00\x00\x0f\x00\x00\x00select "a\\sb"\x04\x00\x00\x00QUIT' >"$CORPUS/login"
  printf '\x01insert into "t" (a) values ("x\\q;--")' >"$CORPUS/insert"
  printf '\x01create table if not exists "t" (a text default "")' >"$CORPUS/create"
  printf '\x01show index from "t"' >"$CORPUS/show"
fi
export VORLANE_HOME="$BUILD/fuzz-home"
mkdir -p "$VORLANE_HOME"
"$BUILD/bin/dbserver_fuzz" -max_total_time="$SECONDS_TO_RUN" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$BUILD/fuzz-crashes/" "$CORPUS"
