#!/usr/bin/env bash
# Builds rifftree and the floor walker, makes the inputs (about 6 GiB of
# sparse file, 15 MiB of chunks, 10,000 WAVE files) and prints the timings.
# usage: bench/run.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -x /usr/bin/time ]; then
  sudo=""
  [ "$(id -u)" = 0 ] || sudo=sudo
  $sudo apt-get update -qq && $sudo apt-get install -y -qq time
fi
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DRIFFTREE_TESTS=OFF >/dev/null
cmake --build build-bench -j "$(nproc)" >/dev/null
data=build-bench/data
mkdir -p "$data"
g++ -std=c++20 -O2 -o build-bench/make_inputs bench/make_inputs.cpp
gcc -std=c11 -O2 -o build-bench/floor_walk bench/floor_walk.c
[ -f "$data/chunks.avi" ] || build-bench/make_inputs "$data"
python3 bench/measure.py build-bench/rifftree build-bench/floor_walk "$data" "${1:-5}"
