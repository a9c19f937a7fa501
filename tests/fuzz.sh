#!/usr/bin/env bash
# Builds the fuzz target with clang and runs it for SECONDS (default 120)
# on a seed corpus made by the chunk builder.  Exits non-zero on any crash,
# leak, sanitizer report or time-out.  FUZZ_JOBS=N runs N processes at once
# (their logs go to fuzz-*.log).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-120}
sudo=""
[ "$(id -u)" = 0 ] || sudo=sudo
install() {
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "$@"
}
command -v clang++ >/dev/null || install clang
# libFuzzer ships apart from clang, in the compiler-rt package of the same
# major version (libclang-rt-N-dev on current Debian, libclang-common-N-dev
# before); ask clang where it looks and install the package when it is not there.
fuzzer_runtime() {
  local lib
  lib=$(clang++ -print-file-name=libclang_rt.fuzzer-"$(uname -m)".a 2>/dev/null)
  [ -f "$lib" ] || lib=$(clang++ -print-runtime-dir 2>/dev/null)/libclang_rt.fuzzer.a
  [ -f "$lib" ]
}
if ! fuzzer_runtime; then
  major=$(clang++ --version | sed -n 's/.*clang version \([0-9][0-9]*\).*/\1/p' | head -n 1)
  $sudo apt-get update -qq
  for pkg in "libclang-rt-$major-dev" "libclang-common-$major-dev"; do
    if apt-cache show "$pkg" >/dev/null 2>&1; then
      install "$pkg"
      break
    fi
  done
  fuzzer_runtime || { echo "fuzz.sh: no libFuzzer runtime for clang $major" >&2; exit 1; }
fi
CXX=clang++ CC=clang cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRIFFTREE_FUZZ=ON >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target fuzz_dump make_seeds >/dev/null
corpus=build-fuzz/corpus
mkdir -p "$corpus" build-fuzz/findings
build-fuzz/tests/make_seeds "$corpus"
build-fuzz/tests/fuzz_dump "$corpus" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -max_len=65536 -artifact_prefix=build-fuzz/findings/ -print_final_stats=1 ${FUZZ_JOBS:+-jobs=$FUZZ_JOBS -workers=$FUZZ_JOBS} 2>&1 | tail -n 25
exit "${PIPESTATUS[0]}"
