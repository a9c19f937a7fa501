#!/usr/bin/env bash
# Builds the fuzz target with clang and runs it for SECONDS (default 120)
# on a seed corpus made by the chunk builder.  Exits non-zero on any crash,
# leak, sanitizer report or time-out.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-120}
if ! command -v clang++ >/dev/null || ! dpkg -s libclang-rt-14-dev >/dev/null 2>&1; then
  sudo=""
  [ "$(id -u)" = 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq clang libclang-rt-14-dev
fi
CXX=clang++ CC=clang cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRIFFTREE_FUZZ=ON >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target fuzz_dump make_seeds >/dev/null
corpus=build-fuzz/corpus
mkdir -p "$corpus" build-fuzz/findings
build-fuzz/tests/make_seeds "$corpus"
build-fuzz/tests/fuzz_dump "$corpus" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -max_len=65536 -artifact_prefix=build-fuzz/findings/ -print_final_stats=1 2>&1 | tail -n 25
exit "${PIPESTATUS[0]}"
