#!/usr/bin/env bash
# Runs the map tests in headless Chromium from the folder that install.sh
# filled; exits 77 (a skip for ctest) when Chromium or node is missing.
# usage: tests/browser/run.sh FOLDER RIFFTREE MAKE_SAMPLES MAKE_INPUTS WORK SHOTS
set -euo pipefail
chromium="${CHROMIUM:-/usr/bin/chromium}"
if [ ! -x "$chromium" ] || ! command -v node >/dev/null; then
  echo "skipped: no chromium or node"
  exit 77
fi
here="$(cd "$(dirname "$0")" && pwd)"
# The test itself from the source tree, next to the driver installed.
cp "$here/map.test.mjs" "$1/"
export RIFFTREE="$2" MAKE_SAMPLES="$3" MAKE_INPUTS="$4" WORK="$5" SHOTS="$6" CHROMIUM="$chromium"
exec node --test --test-reporter=tap "$1/map.test.mjs"
