#!/usr/bin/env bash
# Installs the browser driver (playwright-core, at the version
# package-lock.json pins) into the folder $1 (a build folder), beside the
# map tests that it runs.  Does nothing when that version is there already.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
to=$1
mkdir -p "$to"
cp "$here/map.test.mjs" "$here/shot.mjs" "$to/"
if [ -d "$to/node_modules/playwright-core" ] && cmp -s "$here/package-lock.json" "$to/package-lock.json"; then
  exit 0
fi
cp "$here/package.json" "$here/package-lock.json" "$to/"
(cd "$to" && npm ci --no-audit --no-fund --loglevel=error)
