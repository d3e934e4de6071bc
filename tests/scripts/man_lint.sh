#!/usr/bin/env bash
# Renders each manual page with all of groff's warnings on; any warning fails.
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
  # The page must also say what it is about: the sections a user looks for.
  for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" "SEE ALSO"; do
    grep -q "^\.SH \"\?$section\"\?\$" "$page" || { echo "FAIL: $page has no $section section"; status=1; }
  done
done
[ $status -eq 0 ] && echo "manual pages render without warnings: $*"
exit $status
