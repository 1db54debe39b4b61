#!/bin/sh
# Builds the variable-language fuzz target with clang in its own build folder and runs it for a
# bounded time.  Usage: bench/fuzz_lang.sh [seconds, default 60]
# FUZZ_BUILD chooses the build folder (default build-fuzz beside the sources).
set -eu
seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD:-$root/build-fuzz}

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target fuzz_lang -j4

corpus=$build/fuzz_lang_corpus
mkdir -p "$corpus"
# Seeds: an even first byte feeds the evaluator, an odd one the variable language.
printf '\0002*(3+4)' >"$corpus/eval-paren"
printf '\0003 - -2 ^ EXPXY(2,3) MOD 7 | 1' >"$corpus/eval-ops"
printf '\000(1+2)-3*-(4-5)+-(6)' >"$corpus/eval-signs"
printf '\001$$_eval[$$a + 1] $$_setif[$$b,1,1] $$_datefmt[dd/mm/yyyy hh:nn:ss]' >"$corpus/lang-directives"
printf '\001$$a=1\n$$_rss[$$a,0,pubdate,hh ampm] $$_jumpif[p,1] $$list[2] $$_null:' >"$corpus/lang-lines"

QT_QPA_PLATFORM=offscreen "$build/bench/fuzz_lang" -max_total_time="$seconds" -max_len=512 -timeout=10 "$corpus"
