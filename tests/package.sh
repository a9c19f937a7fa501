#!/usr/bin/env bash
# Checks what a user installs: the manual page renders without warnings,
# `cmake --install` and the Debian package both carry the binary and the
# manual page, and the packaged binary runs.  Expects an optimised build in
# the folder named by $1 (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
version=$(sed -n 's/^project(rifftree VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
fail() { echo "package test: $*" >&2; exit 1; }

warnings=$(groff -ww -man -Tutf8 docs/rifftree.1 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "manual page warnings: $warnings"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
[ -x "$scratch/prefix/bin/rifftree" ] || fail "cmake --install put no bin/rifftree"
[ -f "$scratch/prefix/share/man/man1/rifftree.1.gz" ] || fail "cmake --install put no manual page"
cmp -s README.md "$scratch/prefix/share/doc/rifftree/README.md" || fail "cmake --install put no README in the doc folder"

(cd "$build" && cpack -G DEB >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log"; fail "cpack failed"; }
deb=$(ls "$build"/rifftree_"$version"_*.deb)
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version is not $version"
dpkg -x "$deb" "$scratch/root"
bin="$scratch/root/usr/bin/rifftree"
[ -x "$bin" ] || fail "the package holds no /usr/bin/rifftree"
cmp -s README.md "$scratch/root/usr/share/doc/rifftree/README.md" || fail "the package holds no README in the doc folder"
# grep reads the whole page: with -q it would stop at the first line, and
# zcat's next write would fail the pipeline under pipefail.
zcat "$scratch/root/usr/share/man/man1/rifftree.1.gz" | grep "\"rifftree $version\"" >/dev/null || fail "manual page lacks version $version"

want=$'00000000 RIFF (00000028) \'WAVE\'\n0000000C     fmt  (00000010)\n00000024     data (00000004)'
[ "$("$bin" -s "$build/sample.wav")" = "$want" ] || fail "the packaged binary printed something else"
[ "$("$bin" 2>&1 >/dev/null | head -n 1)" = "rifftree $version" ] || fail "banner does not show version $version"
echo "package test: $deb installs and runs"
