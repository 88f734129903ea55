#!/usr/bin/env bash
# Builds url_fuzz with clang 14 (libFuzzer, ASan, UBSan) and runs it for a
# bounded time over the seed corpus.
#
# usage: shell/url/fuzz/run_fuzz.sh [SECONDS] [BUILD_DIR]
#   SECONDS    how long to fuzz (default 60)
#   BUILD_DIR  where to build (default build-url-fuzz under the repository)
# New inputs go to BUILD_DIR/url_fuzz_corpus; the seeds stay untouched. A
# crash leaves its input as BUILD_DIR/crash-* and the script fails.
set -euo pipefail

seconds="${1:-60}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
repo="$(cd "$here/../.." && pwd)"
build="${2:-$repo/build-url-fuzz}"
cxx="${CXX_FUZZ:-clang++-14}"

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target url_fuzz
mkdir -p "$build/url_fuzz_corpus"
cd "$build"
./url_fuzz -max_total_time="$seconds" -max_len=512 -timeout=10 -print_final_stats=1 \
    url_fuzz_corpus "$here/fuzz_corpus"
