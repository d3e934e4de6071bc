#!/usr/bin/env bash
# hex2bin, the tour's HEX-to-image helper: gaps, fill byte, overlapping and
# wrapping records, and the inputs it must refuse.
#   hex2bin_test.sh HEX2BIN
set -uo pipefail
h2b=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# case_ok NAME EXPECTED_IMAGE_HEX [OPTION]   (the HEX records on standard input)
# case_bad NAME EXPECTED_MESSAGE             (exit status 1 expected)
case_ok() {
  local name=$1 want=$2; shift 2
  cat >"$tmp/$name.hex"
  "$h2b" "$@" "$tmp/$name.hex" "$tmp/$name.bin" 2>"$tmp/$name.err" || { fail "$name: exit $? ($(cat "$tmp/$name.err"))"; return; }
  local got
  got=$(od -An -v -tx1 "$tmp/$name.bin" | tr -d ' \n')
  [ "$got" = "$want" ] || fail "$name: image $got, expected $want"
}
case_bad() {
  local name=$1 why=$2
  cat >"$tmp/$name.hex"
  "$h2b" "$tmp/$name.hex" "$tmp/$name.bin" 2>"$tmp/$name.err"
  local st=$?
  [ $st -eq 1 ] || fail "$name: exit $st, expected 1"
  grep -q "$why" "$tmp/$name.err" || fail "$name: message '$(cat "$tmp/$name.err")', expected '$why'"
}

# DI at 0100h and NOP at 0101h: 256 bytes of FFh fill, then 8F FF.
case_ok gap "$(printf 'ff%.0s' $(seq 256))8fff" <<<$':020100008FFF6F\n:00000001FF'
case_ok gap_fill00 "$(printf '00%.0s' $(seq 256))8fff" -f00 <<<$':020100008FFF6F\n:00000001FF'
# Two records for the same address: the later one wins.
case_ok overlap "0302" <<<$':020000000102FB\n:0100000003FC\n:00000001FF'
# A record from FFFFh on continues at 0000h.
case_ok wrap "22$(printf 'ff%.0s' $(seq 65534))11" <<<$':02FFFF001122CD\n:00000001FF'
# Nothing but the end record gives an empty image; CR LF line ends are read.
case_ok end_only "" <<<$':00000001FF'
case_ok crlf "01" <<<$':0100000001FE\r\n:00000001FF\r'

case_bad checksum 'checksum error' <<<$':020100008FFF6E\n:00000001FF'
case_bad no_end 'no end record' <<<$':020100008FFF6F'
case_bad not_hex 'not a hexadecimal digit' <<<$':0201000G8FFF6F\n:00000001FF'
case_bad no_colon "does not start with ':'" <<<$'020100008FFF6F\n:00000001FF'
case_bad length 'length field' <<<$':030100008FFF6E\n:00000001FF'
case_bad type 'record type 4' <<<$':020000040000FA\n:00000001FF'

"$h2b" >/dev/null 2>&1; [ $? -eq 2 ] || fail "no arguments: expected status 2"
"$h2b" "$tmp/missing.hex" "$tmp/x.bin" 2>/dev/null; [ $? -eq 1 ] || fail "missing input: expected status 1"
"$h2b" "$tmp/gap.hex" /dev/full 2>/dev/null; [ $? -eq 1 ] || fail "unwritable output: expected status 1"

[ $failures -eq 0 ] && echo "hex2bin test passed"
[ $failures -eq 0 ]
