#!/usr/bin/env bash
# Fuzzes one target with libFuzzer for a bounded time: an instrumented clang build, then a run over
# the target's corpus.
#   bench/fuzz/fuzz.sh TARGET [seconds]      (default 60)
#     xml       the XML parser (seeds: bench/fuzz/fuzz_xml_corpus/)
#     feed      the feed helper's parser path, document to cache to stories (seeds: bench/fuzz/fuzz_feed_corpus/)
#     lang      the expression evaluator and the variable language
#     dbserver  vlndb's block reader, log-in and statement translator
#   FUZZ_SANITIZE  the sanitizers beside the fuzzer (default address,undefined)
# Every target is built with the same flags into one folder per flag set, build-fuzz-<sanitizers>/
# (build-fuzz-address-undefined/ by default), so fuzzing one target after another rebuilds nothing
# the first one built. New inputs are kept in <folder>/corpus-<target>/, crashes land in
# <folder>/crashes-<target>/. libFuzzer comes with clang only: install clang first.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
usage() {
  echo "usage: $0 xml|feed|lang|dbserver [seconds]" >&2
  exit 2
}
[ $# -ge 1 ] || usage
target=$1
seconds=${2:-60}
case "$target" in
  xml) cmake_target=fuzz_xml; program=bench/fuzz_xml ;;
  feed) cmake_target=fuzz_feed; program=bench/fuzz_feed ;;
  lang) cmake_target=fuzz_lang; program=bench/fuzz_lang ;;
  dbserver) cmake_target=dbserver_fuzz; program=bin/dbserver_fuzz ;;
  *) usage ;;
esac
if ! command -v clang >/dev/null 2>&1 || ! command -v clang++ >/dev/null 2>&1; then
  echo "libFuzzer needs clang: install the Debian package clang (apt-get install clang)" >&2
  exit 1
fi

sanitize=${FUZZ_SANITIZE:-address,undefined}
out="$here/build-fuzz-$(printf '%s' "$sanitize" | tr ',' '-')"
flags="-fsanitize=fuzzer-no-link,$sanitize"
CC=clang CXX=clang++ cmake -S "$here" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=$sanitize" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=$sanitize" >/dev/null
cmake --build "$out" --target "$cmake_target" -j"${VORLANE_JOBS:-4}"

corpus="$out/corpus-$target"
crashes="$out/crashes-$target"
mkdir -p "$corpus" "$crashes"
seeds=""
max_len=65536
# Qt's own leaks at exit are not ours to report; the targets that start no Qt machinery keep the
# leak check.
leaks=1
case "$target" in
  xml)
    seeds="$here/bench/fuzz/fuzz_xml_corpus"
    leaks=0
    ;;
  feed)
    seeds="$here/bench/fuzz/fuzz_feed_corpus"
    leaks=0
    ;;
  lang)
    max_len=512
    # An even first byte feeds the evaluator, an odd one the variable language.
    printf '\0002*(3+4)' >"$corpus/eval-paren"
    printf '\0003 - -2 ^ EXPXY(2,3) MOD 7 | 1' >"$corpus/eval-ops"
    printf '\000(1+2)-3*-(4-5)+-(6)' >"$corpus/eval-signs"
    printf '\001$$_eval[$$a + 1] $$_setif[$$b,1,1] $$_datefmt[dd/mm/yyyy hh:nn:ss]' >"$corpus/lang-directives"
    printf '\001$$a=1\n$$_rss[$$a,0,pubdate,hh ampm] $$_jumpif[p,1] $$list[2] $$_null:' >"$corpus/lang-lines"
    ;;
  dbserver)
    # A log-in followed by statements, and single statements.
    if [ -z "$(ls -A "$corpus")" ]; then
      printf '\x00\x05root\n\x00\x00\x00\x00\x0f\x00\x00\x00select "a\\sb"\x04\x00\x00\x00QUIT' >"$corpus/login"
      printf '\x01insert into "t" (a) values ("x\\q;--")' >"$corpus/insert"
      printf '\x01create table if not exists "t" (a text default "")' >"$corpus/create"
      printf '\x01show index from "t"' >"$corpus/show"
    fi
    export VORLANE_HOME="$out/fuzz-home"
    mkdir -p "$VORLANE_HOME"
    ;;
esac

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=$leaks${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
# shellcheck disable=SC2086 # the seed folder is one word or none
"$out/$program" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$crashes/" "$corpus" $seeds
