#!/bin/sh
# Fuzzes the XML parser with libFuzzer: an instrumented clang build of the text library in
# build-fuzz/, then a run over the seed corpus in bench/fuzz_xml_corpus/.
#   bench/fuzz_xml.sh [seconds]       (default 60; new inputs are kept in build-fuzz/corpus/)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
out="$here/build-fuzz"
CC=clang CXX=clang++ cmake -S "$here" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$out" --target fuzz_xml -j4
mkdir -p "$out/corpus"
# Qt's own leaks at exit are not ours to report.
ASAN_OPTIONS=detect_leaks=0 "$out/bench/fuzz_xml" -max_total_time="$seconds" -max_len=65536 \
  -timeout=10 "$out/corpus" "$here/bench/fuzz_xml_corpus"
