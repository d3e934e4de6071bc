#!/usr/bin/env bash
# Every message the programs print has an entry of its own in the MESSAGES
# section of the program's manual page, spelt exactly as printed. talma's
# messages are read from its table of message texts (asm/messages.hpp);
# vendrik's and quorra's are listed below, taken from their sources. printf
# fields are shown as the pages name them.
#   man_messages_test.sh MAN_DIR TALMA_MESSAGES_HPP
set -uo pipefail
man_dir=$1
talma_table=$2
command -v groff >/dev/null || { echo "FAIL: groff is not installed" >&2; exit 1; }

# The MESSAGES section of a page as a terminal shows it, one entry per line.
messages_of() {
  groff -man -Tascii -P-cbou -rLL=250n -rHY=0 "$man_dir/$1.1" 2>/dev/null |
    sed -n '/^MESSAGES$/,/^EXIT STATUS$/p'
}

status=0
while IFS='|' read -r page text; do
  [ -n "$page" ] || continue
  section=$(messages_of "$page")
  # An entry's tag starts its line at the section's indentation and stands
  # alone there; a tag narrower than the indentation has the text beside it.
  if ! awk -v tag="       $text" '
      substr($0, 1, length(tag)) == tag &&
      (length($0) == length(tag) || (length(tag) < 14 && substr($0, length(tag) + 1, 1) == " ")) { found = 1 }
      END { exit !found }' <<<"$section"; then
    echo "FAIL: $page.1 MESSAGES has no entry for: $text"
    status=1
  fi
done < <(
  # One row per line of message_texts: "text\n", with %04X shown as addr, an
  # ignored argument as arg and any other %s as name.
  sed -n '/message_texts\[\] = {/,/^};/p' "$talma_table" | sed -n 's/^ *"\(.*\)\\n",$/talma|\1/p' |
    sed -e 's/%04X/addr/g' -e "s/argument '%s'/argument 'arg'/" -e 's/%s/name/g'
  cat <<'TABLE'
vendrik|File not found [name]
vendrik|Can't open File [name]
vendrik|Can't write File [name]
vendrik|Can't allocate momory buffer
vendrik|Can't allocate flag table
vendrik|Image larger than 64 KiB: bytes past FFFFh ignored
vendrik|Unknown option 'c'
vendrik|memflg[adr+i]=hh
quorra|File not found [name]
quorra|Can't open File [name]
quorra|Can't write File [name]
quorra|Image larger than 64 KiB: bytes past FFFFh ignored
quorra|Can't allocate momory buffer
TABLE
)
[ "$(sed -n '/message_texts\[\] = {/,/^};/p' "$talma_table" | grep -c '^ *"')" -gt 40 ] ||
  { echo "FAIL: no talma message texts read from $talma_table"; status=1; }
[ $status -eq 0 ] && echo "every message has its entry in the manual pages"
exit $status
