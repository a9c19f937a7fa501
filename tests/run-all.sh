#!/usr/bin/env bash
# Installs what is missing, then builds rifftree twice (optimised, and with
# AddressSanitizer + UndefinedBehaviorSanitizer) and runs every test in both.
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
command -v cmake >/dev/null || missing+=(cmake)
command -v g++ >/dev/null || missing+=(g++)
command -v sox >/dev/null || missing+=(sox)
# Peer tools that the tests compare with, and ffmpeg's piped AVI.
command -v ffmpeg >/dev/null || missing+=(ffmpeg)
command -v sndfile-info >/dev/null || missing+=(sndfile-programs)
command -v webpinfo >/dev/null || missing+=(webp)
command -v exiftool >/dev/null || missing+=(libimage-exiftool-perl)
command -v jq >/dev/null || missing+=(jq)
command -v python3 >/dev/null || missing+=(python3)
command -v strace >/dev/null || missing+=(strace)
# DuckDB's Node client (installed by the tests with npm) and the README's examples.
command -v npm >/dev/null || missing+=(npm)
# The pipe tests: a writer that waits between bytes, and peak memory.
command -v perl >/dev/null || missing+=(perl)
[ -x /usr/bin/time ] || missing+=(time)
[ -r /usr/share/sounds/sf2/TimGM6mb.sf2 ] || missing+=(timgm6mb-soundfont)
[ -r /usr/share/sounds/sf2/FluidR3_GM.sf2 ] || missing+=(fluid-soundfont-gm)
# The encoders and readers the check is tried on: gstreamer's WAVE and AVI
# writers, and fluidsynth reading a SoundFont.
command -v gst-launch-1.0 >/dev/null || missing+=(gstreamer1.0-tools gstreamer1.0-plugins-good)
command -v fluidsynth >/dev/null || missing+=(fluidsynth)
command -v groff >/dev/null || missing+=(groff-base)
command -v dpkg-shlibdeps >/dev/null || missing+=(dpkg-dev)
dpkg -s libgtest-dev >/dev/null 2>&1 || missing+=(libgtest-dev)
# The map's pages are loaded in headless Chromium, driven from node (the
# driver is installed by the tests with npm).
[ -x /usr/bin/chromium ] || missing+=(chromium)
command -v node >/dev/null || missing+=(nodejs)
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" = 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi

jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DRIFFTREE_REQUIRE_GTEST=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
bash tests/package.sh build

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DRIFFTREE_SANITIZE=ON -DRIFFTREE_REQUIRE_GTEST=ON
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs"

# Fuzz both modes for a while (FUZZ_SECONDS, default 120; 0 skips it).
seconds=${FUZZ_SECONDS:-120}
if [ "$seconds" != 0 ]; then
  bash tests/fuzz.sh "$seconds"
fi
