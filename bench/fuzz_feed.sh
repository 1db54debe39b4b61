#!/bin/sh
# Fuzzes the feed helper's parser path with libFuzzer: an instrumented clang build in build-fuzz/,
# then a run over the seed corpus in bench/fuzz_feed_corpus/.
#   bench/fuzz_feed.sh [seconds]       (default 60; new inputs are kept in build-fuzz/corpus-feed/)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
out="$here/build-fuzz"
CC=clang CXX=clang++ cmake -S "$here" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$out" --target fuzz_feed -j4
mkdir -p "$out/corpus-feed"
# Qt's own leaks at exit are not ours to report.
QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 "$out/bench/fuzz_feed" -max_total_time="$seconds" \
  -max_len=65536 -timeout=10 "$out/corpus-feed" "$here/bench/fuzz_feed_corpus"
