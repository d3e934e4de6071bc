#!/usr/bin/env bash
# Installs the built tool set into a temporary prefix and uses it as a user
# would: the programs start from the prefix, show their banners and usage,
# the manual pages and the licence are in place, and the installed talma
# assembles an example.
#   install_test.sh BUILD_DIR EXAMPLE.asm
set -euo pipefail
build=$1 example=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$tmp/prefix" >"$tmp/install.log" || { cat "$tmp/install.log"; fail "cmake --install"; }
bin=$tmp/prefix/bin
for p in talma vendrik quorra; do
  [ -x "$bin/$p" ] || fail "$p not installed in $bin"
  man=$tmp/prefix/share/man/man1/$p.1
  [ -f "$man.gz" ] || [ -f "$man" ] || fail "manual page $p.1 not installed"
done
man5=$tmp/prefix/share/man/man5/z8desc.5
[ -f "$man5.gz" ] || [ -f "$man5" ] || fail "manual page z8desc.5 not installed"
doc=$tmp/prefix/share/doc/z8tools
for f in LICENSE copyright; do
  [ -f "$doc/$f" ] || fail "$f not installed in $doc"
done
grep -q '^Copyright (c) 2026 the Z8 tool set developers$' "$doc/LICENSE" || fail "LICENSE: $(head -3 "$doc/LICENSE")"
[ ! -e "$bin/hex2bin" ] || fail "the helper hex2bin must not be installed"

# Banner and help text; status 0.
out=$("$bin/talma" -h) || fail "talma -h exited with $?"
grep -q "^TALMA Zilog's Z8 Cross assembler Ver1.01 (c) 2026 the Z8 tool set developers" <<<"$out" || fail "talma banner: $out"
grep -q -- '-s -S    : Symbol list' <<<"$out" || fail "talma help text: $out"

# vendrik and quorra without arguments: banner, usage, status 1.
set +e
out=$("$bin/vendrik"); st=$?
set -e
[ $st -eq 1 ] || fail "vendrik without arguments exited with $st"
grep -q '^Source generater for Z8 microprocessor ver1.10 (c) 2026 the Z8 tool set developers' <<<"$out" || fail "vendrik banner: $out"
grep -q '^usage: vendrik file.bin' <<<"$out" || fail "vendrik usage: $out"
set +e
out=$("$bin/quorra"); st=$?
set -e
[ $st -eq 1 ] || fail "quorra without arguments exited with $st"
grep -q '^Disassembler for Z8 microprocessor ver1.00 (c) 2026 the Z8 tool set developers' <<<"$out" || fail "quorra banner: $out"
grep -q '^usage: quorra file.bin' <<<"$out" || fail "quorra usage: $out"

# The installed assembler assembles an example without errors, from another directory.
mkdir "$tmp/work"
name=$(basename "$example" .asm)
cp "$example" "$tmp/work/"
(cd "$tmp/work" && "$bin/talma" "$name" </dev/null >talma.out) || { cat "$tmp/work/talma.out"; fail "installed talma on $name"; }
grep -q 'Total error(s) =     0' "$tmp/work/talma.out" || fail "no clean error total"
grep -q '^:00000001FF' "$tmp/work/$name.hex" || fail "$name.hex has no end record"
[ -s "$tmp/work/$name.lst" ] || fail "$name.lst not written"

# The installed vendrik and quorra read an image (the vector table and a RET).
printf '\x00\x0c\x00\x0c\x00\x0c\x00\x0c\x00\x0c\x00\x0c\xaf' >"$tmp/work/ret.bin"
(cd "$tmp/work" && "$bin/quorra" ret.bin -f >/dev/null && "$bin/vendrik" ret.bin -f >/dev/null) || fail "installed quorra/vendrik on an image"
grep -q $'^000C AF      \tRET' "$tmp/work/ret.LIS" || fail "ret.LIS: $(cat "$tmp/work/ret.LIS")"
grep -q $'^L000C:\tRET' "$tmp/work/ret.ASM" || fail "ret.ASM: $(cat "$tmp/work/ret.ASM")"
echo "install test passed"
