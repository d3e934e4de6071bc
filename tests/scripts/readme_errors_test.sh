#!/usr/bin/env bash
# README's example of a source with errors (oops.asm) says what talma prints
# for it: the console's message lines, the total and the FILE:LINE lines of
# option e. The source is taken from README itself and assembled, so that the
# text a new user reads first cannot drift from what talma does.
#   readme_errors_test.sh TALMA README
set -uo pipefail
talma=$1
readme=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The Nth fenced block (from 1) after the line that introduces oops.asm.
block() {
  awk -v want="$1" '
    /`oops.asm` \(not shipped/ { on = 1; next }
    on && /^```/ { if (inside) { inside = 0; if (++n == want) exit } else inside = 1; next }
    on && inside && n + 1 == want { print }' "$readme"
}

block 1 >"$tmp/oops.asm"
[ -s "$tmp/oops.asm" ] || { echo "FAIL: README has no oops.asm example"; exit 1; }

(cd "$tmp" && "$talma" oops >console.txt 2>/dev/null)
status=$?
[ $status -eq 3 ] || fail "talma oops: exit $status, expected 3 (errors in the source)"

# The console: the message lines and the total (the free-memory figure differs).
want=$(block 2 | grep -E '^[0-9]{5}  \*\*\*\*\* |^Total error' | sed 's/\t.*//')
got=$(grep -E '^[0-9]{5}  \*\*\*\*\* |^Total error' "$tmp/console.txt" | sed 's/\t.*//')
[ "$got" = "$want" ] || fail "talma oops prints
$got
README shows
$want"

# Option e: the FILE:LINE lines on standard error.
want=$(block 3 | grep '^oops\.asm:')
got=$(cd "$tmp" && "$talma" oops -e 2>&1 >/dev/null)
[ "$got" = "$want" ] || fail "talma oops -e prints
$got
README shows
$want"

[ $failures -eq 0 ] && echo "README's oops.asm example matches talma" || exit 1
