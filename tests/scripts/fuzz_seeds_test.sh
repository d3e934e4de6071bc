#!/usr/bin/env bash
# tools/run-fuzz seeds each target from the real fixtures and examples: every
# source for talma, every image for the others, none of them empty.
#   fuzz_seeds_test.sh SOURCE_DIR
set -uo pipefail
top=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$top/tools/run-fuzz" --seeds "$tmp" || fail "run-fuzz --seeds ended with status $?"
count() { find "$top/tests/fixtures" "$top/examples" -type f \( "$@" \) | wc -l; }
sources=$(count -name '*.asm')
images=$(count -name '*.bin' -o -name '*.img')
[ "$sources" -gt 0 ] && [ "$images" -gt 0 ] || fail "no fixtures to seed from"
check() {  # target, expected number of seeds
  local got
  got=$(find "$tmp/$1" -type f | wc -l)
  [ "$got" -eq "$2" ] || fail "$1: $got seeds, expected $2"
  [ -z "$(find "$tmp/$1" -type f -empty)" ] || fail "$1: empty seeds"
}
check fuzz_talma "$sources"
for t in fuzz_decode fuzz_vendrik fuzz_quorra fuzz_discover; do check "$t" "$images"; done
descriptions=$(count -name '*.desc' -o -name '*.pair')
[ "$descriptions" -gt 0 ] || fail "no description files to seed from"
check fuzz_describe "$descriptions"

[ $failures -eq 0 ] && echo "all fuzz seed checks passed"
exit $((failures > 0))
