#!/usr/bin/env bash
# Builds rifftree, the I/O limit replayer and a hand-written walker, makes the inputs that are missing
# from build-bench/data (13 GiB of files, most of it holes: about 400 MiB of
# disk; bench/make_inputs.cpp lists them) and prints the timings.
# usage: bench/run.sh [RUNS [NAME...]]
#   RUNS  rounds of paired runs (default 5)
#   NAME  inputs to make and time, e.g. avi500k zeros64m (default all)
set -euo pipefail
cd "$(dirname "$0")/.."
missing=()
[ -x /usr/bin/time ] || missing+=(time)
command -v strace >/dev/null || missing+=(strace)
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" = 0 ] || sudo=sudo
  $sudo apt-get update -qq && $sudo apt-get install -y -qq "${missing[@]}"
fi
runs=${1:-5}
names=("${@:2}")
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DRIFFTREE_TESTS=OFF >/dev/null
cmake --build build-bench -j "$(nproc)" >/dev/null
data=build-bench/data
mkdir -p "$data"
g++ -std=c++20 -O2 -o build-bench/make_inputs bench/make_inputs.cpp
gcc -std=c11 -O2 -o build-bench/hand_walk bench/hand_walk.c
gcc -std=c11 -O2 -o build-bench/io_limit bench/io_limit.c
build-bench/make_inputs "$data" "${names[@]}"
python3 bench/measure.py build-bench/rifftree build-bench/hand_walk build-bench/io_limit "$data" "$runs" "${names[@]}"
