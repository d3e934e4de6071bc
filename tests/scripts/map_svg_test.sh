#!/usr/bin/env bash
# vendrik -mFILE: the picture of the image is an SVG 1.1 document that an
# XML parser reads, its legend counts each kind of byte right for a small
# image (plain and described), the counts add up to 65,536, labels are
# titles, and the source of the run stays as it is without -m. Where the
# SVG 1.1 DTD is installed (Debian's w3c-sgml-lib), each picture is also
# validated against it.
#   map_svg_test.sh VENDRIK
set -uo pipefail
vendrik=$1
command -v xmllint >/dev/null || { echo "SKIP: xmllint (libxml2-utils) is not installed"; exit 77; }
dtd=""
for d in /usr/share/xml/w3c-sgml-lib/schema/dtd/REC-SVG11-*/svg11.dtd; do
  [ -f "$d" ] && dtd=$d
done
[ -n "$dtd" ] || echo "note: the SVG 1.1 DTD (w3c-sgml-lib) is not installed: the pictures are not validated against it"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# check NAME SVG "start inside data text table inline unreached unloaded" TITLE...
check() {
  local name=$1 svg=$2 want=$3; shift 3
  xmllint --noout "$svg" 2>"$name.xml" || { fail "$name: not well-formed XML: $(cat "$name.xml")"; return; }
  if [ -n "$dtd" ]; then
    xmllint --noout --nonet --dtdvalid "$dtd" "$svg" 2>"$name.dtd" || fail "$name: not valid SVG 1.1: $(head -5 "$name.dtd")"
  fi
  local root version got="" total=0 k n
  root=$(xmllint --xpath 'local-name(/*)' "$svg")
  version=$(xmllint --xpath 'string(/*/@version)' "$svg")
  [ "$root $version" = "svg 1.1" ] || fail "$name: root $root version $version"
  for k in start inside data text table inline unreached unloaded; do
    n=$(xmllint --xpath "string(//*[@id='count-$k'])" "$svg" | sed 's/.*: //')
    got="$got $n"
    total=$((total + n))
  done
  [ "${got# }" = "$want" ] || fail "$name: counts $got, expected $want"
  [ $total = 65536 ] || fail "$name: the counts add up to $total"
  n=$(xmllint --xpath "string(//*[@id='count-total'])" "$svg")
  [ "$n" = "all bytes: 65536" ] || fail "$name: total line '$n'"
  local t
  for t in "$@"; do
    [ "$(xmllint --xpath "count(//*[local-name()='title'][.='$t'])" "$svg")" = 1 ] || fail "$name: no title '$t'"
  done
  # One row per 256 bytes: every stretch lies in one row of 256 bytes.
  n=$(xmllint --xpath "count(//*[local-name()='rect'][@height='3'])" "$svg")
  [ "$n" -ge 256 ] || fail "$name: $n stretches for 256 rows"
}

# A plain image from 0000h: the vectors, a JP at the reset address, one
# byte never reached, a RET; 65,519 bytes past the image are not loaded.
printf '\x00\x0C\x00\x0C\x00\x0C\x00\x0C\x00\x0C\x00\x0C\x8D\x00\x10\xFF\xAF' > plain.bin
"$vendrik" plain.bin > with_map.out -mplain.svg || fail "plain: exit $?"
"$vendrik" plain.bin > without.out
cmp -s with_map.out without.out || fail "plain: -m changed the source"
check plain plain.svg "2 2 0 0 12 0 1 65519" "L000C (000Ch)" "L0010 (0010h)"

# A described image at 0800h: a CALL of an INLINE routine and its two
# bytes, a JP, a text, a table of code addresses, bytes, named labels.
printf '\xD6\x08\x0A\x11\x22\x8D\x08\x10AB\xAF\x08\x0A\x01\x02\x03\xAF' > desc.bin
printf 'LOAD 0800\nENTRY 0800 START\nINLINE 080A 2\nTEXT 0808-0809\nCODEPTR 080B-080C\nBYTES 080D-080F\nLABEL 0810 FINISH\n' > desc.desc
"$vendrik" desc.bin -idesc.desc -e -f -m desc.svg > /dev/null || fail "described: exit $?"
cp desc.ASM with_map.ASM
"$vendrik" desc.bin -idesc.desc -e -f > /dev/null
cmp -s with_map.ASM desc.ASM || fail "described: -m changed the source"
check described desc.svg "4 4 3 2 2 2 0 65519" "START (0800h)" "L080A (080Ah)" "FINISH (0810h)"

# -m alone, and a picture that cannot be created: status 1, nothing written.
"$vendrik" plain.bin -m > /dev/null 2> missing.err && fail "-m without a name: exit 0"
grep -q "^-m: the name of the map file is missing$" missing.err || fail "-m without a name: $(cat missing.err)"
"$vendrik" plain.bin -mno/such/dir.svg > cannot.out && fail "unwritable map: exit 0"
grep -q "Can't open File \[no/such/dir.svg\]" cannot.out || fail "unwritable map: $(cat cannot.out)"

[ $failures = 0 ] && echo "all map cases passed"
exit $((failures > 0))
