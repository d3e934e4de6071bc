#!/usr/bin/env bash
# Builds the Debian package with CPack from the build tree (into a temporary
# directory) and checks what it holds: the three programs stripped, their
# manual pages compressed, the licence in Debian's machine-readable copyright
# format, the change log, and control fields a distribution accepts. Where
# lintian is installed the package must pass it without an error or warning.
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
name=$(basename "$deb")
contents=$(dpkg-deb -c "$deb")
doc=share/doc/z8tools
for f in bin/talma bin/vendrik bin/quorra \
         share/man/man1/talma.1.gz share/man/man1/vendrik.1.gz share/man/man1/quorra.1.gz \
         share/man/man5/z8desc.5.gz \
         $doc/copyright $doc/changelog.gz $doc/LICENSE share/lintian/overrides/z8tools; do
  grep -q "\./usr/$f\$" <<<"$contents" || fail "$name lacks /usr/$f"
done
if grep -v '^d' <<<"$contents" | grep -v ' root/root ' >/dev/null; then
  fail "files not owned by root: $(grep -v '^d' <<<"$contents" | grep -v ' root/root ')"
fi

info=$(dpkg-deb -f "$deb" Package Maintainer Section Description)
grep -q '^Package: z8tools$' <<<"$info" || fail "package name: $info"
grep -Eq '^Maintainer: [^<]+ <[^@>]+@[^@>]+\.[a-z]+>$' <<<"$info" || fail "maintainer: $info"
grep -q '@localhost' <<<"$info" && fail "maintainer on localhost: $info"
grep -Eq '^Section: [a-z]+$' <<<"$info" || fail "section: $info"
grep -q '^Description: Zilog Z8 ' <<<"$info" || fail "description: $info"
if awk 'length > 80' <<<"$info" | grep -q .; then fail "description lines over 80 columns: $info"; fi

dpkg-deb -x "$deb" "$tmp/root"
usr=$tmp/root/usr
for p in talma vendrik quorra; do
  gzip -t "$usr/share/man/man1/$p.1.gz" || fail "$p.1.gz is no gzip file"
  gzip -dc "$usr/share/man/man1/$p.1.gz" | cmp -s - "$(dirname "$0")/../../man/$p.1" || fail "$p.1.gz differs from man/$p.1"
  if command -v readelf >/dev/null && readelf -S "$usr/bin/$p" | grep -Eq '\.symtab|\.debug_'; then
    fail "/usr/bin/$p is not stripped"
  fi
  "$usr/bin/$p" -h </dev/null >/dev/null 2>&1 || [ $? -eq 1 ] || fail "packaged $p does not start"
done
head -1 "$usr/$doc/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
  fail "copyright is not in the machine-readable format: $(head -1 "$usr/$doc/copyright")"
grep -q '^License: Expat$' "$usr/$doc/copyright" || fail "copyright names no licence"
grep -q '^ Copyright (c) 2026 the Z8 tool set developers$' "$usr/$doc/copyright" || fail "copyright lacks the licence text"
version=$(dpkg-deb -f "$deb" Version)
gzip -dc "$usr/$doc/changelog.gz" | head -1 | grep -q "^z8tools ($version) " ||
  fail "changelog does not start with version $version: $(gzip -dc "$usr/$doc/changelog.gz" | head -1)"

if command -v lintian >/dev/null; then
  # Informational hints (the programs' own message texts, hardening notes) are allowed.
  if ! lintian --display-info --fail-on error,warning "$deb" >"$tmp/lintian.log" 2>&1; then
    cat "$tmp/lintian.log"; fail "lintian reports errors or warnings on $name"
  fi
  grep -E '^[EW]: ' "$tmp/lintian.log" && fail "lintian reports errors or warnings on $name"
  # The programs' own misspelt texts are overridden, each override in use.
  grep -E 'spelling-error|typo-in-manual-page|unused-override|malformed-override' "$tmp/lintian.log" &&
    fail "lintian on the programs' own texts or on the overrides of $name"
  echo "lintian: no errors or warnings"
else
  echo "lintian not installed: its check is left out"
fi
echo "package test passed: $name"
