#!/usr/bin/env bash
# Compares every mode of this tree's build with an earlier build of the
# program, byte for byte, on the inputs of the end-to-end tests (kept as
# they run), the fuzzer's seeds and files written by real encoders.
# usage: tests/compare_base.sh BASE_EXE [BUILD_DIR]   (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
base=$(realpath "$1")
build=${2:-build}
inputs=$build/compare-inputs
rm -rf "$inputs"
mkdir -p "$inputs"
RIFFTREE_KEEP_INPUTS=$(realpath "$inputs") ctest --test-dir "$build" -j 8 >/dev/null || true
if [ -x "$build/tests/make_seeds" ]; then "$build/tests/make_seeds" "$inputs"; fi
cp "$build"/sample.wav "$build"/sample.avi "$inputs"/ 2>/dev/null || true
if command -v sox >/dev/null; then
  for format in "8000 1 8" "44100 2 16" "48000 2 24" "96000 6 32"; do
    set -- $format
    sox -n -r "$1" -c "$2" -b "$3" "$inputs/sox-$1-$2-$3.wav" synth 0.05 sine 440
  done
  sox -n -r 8000 -c 1 -e floating-point -b 32 "$inputs/sox-float.wav" synth 0.05 sine 440
fi
if command -v ffmpeg >/dev/null; then
  ff() { ffmpeg -v error -y "$@"; }
  ff -f lavfi -i testsrc=size=64x48:rate=10 -f lavfi -i sine=r=8000 -t 1 -c:v mjpeg -c:a pcm_s16le "$inputs/ff.avi"
  ff -f lavfi -i testsrc=size=64x48:rate=10 -t 1 -c:v mpeg4 -f avi - >"$inputs/ff-piped.avi"
  ff -f lavfi -i sine=r=8000 -t 0.2 -rf64 always "$inputs/ff-rf64.wav"
  ff -f lavfi -i sine=r=8000 -t 0.2 -write_bext 1 -metadata description=hi "$inputs/ff-bext.wav"
  ff -f lavfi -i testsrc=size=32x32:rate=5 -t 1 -c:v libwebp_anim -loop 0 "$inputs/ff-anim.webp" 2>/dev/null || true
  ff -f lavfi -i testsrc=size=32x32 -frames:v 1 "$inputs/ff.webp" 2>/dev/null || true
fi
python3 tests/compare_base.py "$base" "$build/rifftree" "$inputs"
