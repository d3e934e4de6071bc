#!/usr/bin/env bash
# Builds the Debian package with CPack from the build tree (into a temporary
# directory) and checks what it holds: the three programs and their manual pages.
#   package_test.sh BUILD_DIR          (exit 77 = skipped: no dpkg-deb here)
set -euo pipefail
build=$1
command -v dpkg-deb >/dev/null || { echo "dpkg-deb not installed: skipped"; exit 77; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$tmp" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1) || { cat "$tmp/cpack.log"; fail "cpack -G DEB"; }
deb=$(ls "$tmp"/out/*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || { cat "$tmp/cpack.log"; fail "no .deb produced"; }
contents=$(dpkg-deb -c "$deb")
for f in bin/talma bin/vendrik bin/quorra share/man/man1/talma.1 share/man/man1/vendrik.1 share/man/man1/quorra.1; do
  grep -q "\./usr/$f\$" <<<"$contents" || fail "$(basename "$deb") lacks /usr/$f"
done
info=$(dpkg-deb -f "$deb" Package Maintainer Description)
grep -q '^Package: z8tools' <<<"$info" || fail "package name: $info"
grep -q '^Maintainer: .' <<<"$info" || fail "no maintainer: $info"
echo "package test passed: $(basename "$deb")"
