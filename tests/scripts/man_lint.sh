#!/usr/bin/env bash
# Renders each manual page with all of groff's warnings on; any warning fails,
# and so does a line wider than 80 columns on a terminal of that width.
#   man_lint.sh PAGE.1...
set -uo pipefail
command -v groff >/dev/null || { echo "FAIL: groff is not installed" >&2; exit 1; }
status=0
for page in "$@"; do
  msgs=$(groff -man -ww -z "$page" 2>&1)
  rc=$?
  if [ $rc -ne 0 ] || [ -n "$msgs" ]; then
    echo "FAIL: $page (groff exit $rc)"; echo "$msgs"
    status=1
  fi
  # Rendered for an 80-column terminal, no line may run past the edge.
  wide=$(groff -man -Tascii -P-cbou -rLL=80n "$page" 2>/dev/null | expand | awk 'length > 80')
  if [ -n "$wide" ]; then
    echo "FAIL: $page has lines wider than 80 columns:"; echo "$wide"
    status=1
  fi
  # The page must also say what it is about: the sections a user looks for.
  for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" "SEE ALSO"; do
    grep -q "^\.SH \"\?$section\"\?\$" "$page" || { echo "FAIL: $page has no $section section"; status=1; }
  done
done
[ $status -eq 0 ] && echo "manual pages render without warnings: $*"
exit $status
