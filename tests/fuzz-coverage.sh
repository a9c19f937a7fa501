#!/usr/bin/env bash
# Line and branch coverage that a fuzz corpus reaches in riff/, dump/ and
# cli/: builds the fuzz target with clang's source-based coverage, runs it
# once over every file of CORPUS (default build-fuzz/corpus) and reports.
set -euo pipefail
cd "$(dirname "$0")/.."
corpus=${1:-build-fuzz/corpus}
flags="-fprofile-instr-generate -fcoverage-mapping"
CXX=clang++ CC=clang cmake -S . -B build-cov -DCMAKE_BUILD_TYPE=Debug -DRIFFTREE_FUZZ=ON \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
cmake --build build-cov -j "$(nproc)" --target fuzz_dump >/dev/null
LLVM_PROFILE_FILE=build-cov/fuzz.profraw build-cov/tests/fuzz_dump -runs=0 "$corpus" >/dev/null 2>&1
llvm-profdata merge -sparse build-cov/fuzz.profraw -o build-cov/fuzz.profdata
llvm-cov report build-cov/tests/fuzz_dump -instr-profile=build-cov/fuzz.profdata riff dump cli
