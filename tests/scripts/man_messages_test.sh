#!/usr/bin/env bash
# Every message the programs print has an entry of its own in the MESSAGES
# section of the program's manual page, spelt exactly as printed (the table below is
# taken from the programs' sources; printf fields are shown as the pages
# name them).
#   man_messages_test.sh MAN_DIR
set -uo pipefail
man_dir=$1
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
done <<'TABLE'
talma|source file 'name' open error
talma|object file 'name' open error
talma|listing file 'name' open error
talma|object file 'name' write error
talma|listing file 'name' write error
talma|standard output write error
talma|symbol table overflow
talma|*** Memory overflow for string node
talma|*** Memory overflow for string storage
talma|no more input
talma|talma: argument 'arg' ignored: options begin with '-'
talma|option seperate by comma
talma|invalid label
talma|extra character after statement
talma|opcode error
talma|Multi defined label
talma|Phase error between phases at addr (name:addr)
talma|Phase error (symbol lost in table) at addr (name)
talma|Undefined label
talma|equ need label
talma|register pointer value too large
talma|reserved for future
talma|delimitter error
talma|Internal error in dirctives
talma|decimal number error
talma|binary number error
talma|operand is blank
talma|invalid character in operand
talma|empty character
talma|unterminate string
talma|) required
talma|register number too large
talma|register pair not allowed.
talma|register name error
talma|Need comma
talma|need comma
talma|nedd comma
talma|need )
talma|must immediate
talma|must indirect
talma|value too large
talma|need register pair
talma|opr must r0-r15
talma|register value too large
talma|both register pair not allowed
talma|2nd opr must register pair
talma|need register operand
talma|operand label undefined
talma|branch out of range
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
[ $status -eq 0 ] && echo "every message has its entry in the manual pages"
exit $status
