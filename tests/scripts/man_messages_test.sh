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

# The MESSAGES section of a page as a terminal shows it, one entry per line;
# a page named without its section is one of section 1.
messages_of() {
  local page=$1
  [[ $page == *.* ]] || page=$page.1
  groff -man -Tascii -P-cbou -rLL=250n -rHY=0 "$man_dir/$page" 2>/dev/null |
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
    echo "FAIL: $page MESSAGES has no entry for: $text"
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
vendrik|-a: the name of the draft description file is missing
vendrik|-l: the load address is missing
vendrik|-l: 'text' is no load address (hexadecimal, 0000 to FFFF)
vendrik|option: warning: gives no start address and is ignored
vendrik|option: warning: is read as the start address ah (the hexadecimal digits before 'c')
vendrik|option: warning: is read as the start address ah (cut to 16 bits)
vendrik|word: warning: read as the register-pointer value hhh, not as a start address (write -sword)
vendrik|file: warning: no start point lies in the loaded image: give -s, ENTRY or -a
vendrik|file:line: warning: reason: the file is read as a raw image, not as Intel HEX
quorra|-l: the load address is missing
quorra|-l: 'text' is no load address (hexadecimal, 0000 to FFFF)
quorra|argument: warning: quorra reads two arguments besides -l and -i, ignored
quorra|option: warning: an option quorra does not know, ignored
quorra|word: warning: no register-pointer value (hexadecimal digits first), ignored
quorra|file:line: warning: reason: the file is read as a raw image, not as Intel HEX
quorra|File not found [name]
quorra|Can't open File [name]
quorra|Can't write File [name]
quorra|Image larger than 64 KiB: bytes past FFFFh ignored
quorra|Can't allocate momory buffer
vendrik|file:line: message
vendrik|file: can't read the description file
vendrik|file: description file too large
vendrik|-i: the name of the description file is missing
quorra|file:line: message
quorra|file: can't read the description file
quorra|file: description file too large
quorra|-i: the name of the description file is missing
z8desc.5|unknown directive 'word'
z8desc.5|bad number 'text'
z8desc.5|number 'text' is above FFh
z8desc.5|bad range 'text' (a-b or a+n)
z8desc.5|range 'text' ends before it starts
z8desc.5|range 'text' runs past FFFFh
z8desc.5|range 'text' holds no byte
z8desc.5|range ah-bh is not all in the loaded image
z8desc.5|ENTRY ah is not in the loaded image
z8desc.5|range ah-bh lies in the vector table 0000h-000Bh (see NOVECTORS)
z8desc.5|ENTRY ah lies in the vector table 0000h-000Bh
z8desc.5|range overlaps the range on line n
z8desc.5|address ah is also labelled on line n
z8desc.5|address ah also has a label comment on line n
z8desc.5|name 'name' is also given on line n
z8desc.5|register rh is also named on line n
z8desc.5|working register rn is also named on line m
z8desc.5|INLINE for ah is also given on line n
z8desc.5|LOAD is also given on line n
z8desc.5|name 'name' is reserved (a mnemonic, keyword, condition, register or Lxxxx label)
z8desc.5|name 'name' is longer than 32 characters
z8desc.5|name 'name' begins with _, which talma reads in no operand
z8desc.5|bad name 'name' (a letter first, then letters, digits and _)
z8desc.5|odd length of a table of words (n bytes)
z8desc.5|length of a table of rows (n bytes) is no whole number of rows of m bytes
z8desc.5|ROWS needs at least one key byte in a row
z8desc.5|register pointer 'text' is no multiple of 10h (it selects a group of 16 registers)
z8desc.5|RP range overlaps the RP range on line n
z8desc.5|TEXT ah TO xxh: no xxh from there on in the loaded bytes
z8desc.5|warning: ROWS target ah lies outside the image
z8desc.5|warning: ROWS target ah lies in the data of line n
z8desc.5|warning: the INLINE bytes after the CALL at ah run out at bh before the stop byte xxh
z8desc.5|warning: the INLINE bytes after the CALL at ah run out at bh before their n bytes
z8desc.5|INLINE needs at least one byte
z8desc.5|INLINE a TO xx needs the stop byte
z8desc.5|LABEL needs a name
z8desc.5|DIRECTIVE needs more operands
z8desc.5|extra text 'text' after DIRECTIVE
z8desc.5|text 'text' needs double quotes
z8desc.5|text without its closing quote
z8desc.5|text holds a character that is not printable
z8desc.5|text longer than 80 characters
z8desc.5|a line must begin with a directive
z8desc.5|file: can't read the description file
z8desc.5|warning: a path of the code runs into data at ah
z8desc.5|warning: CODEPTR target ah lies outside the image
z8desc.5|warning: CODEPTR target ah lies in the data of line n
z8desc.5|warning: TEXT holds non-printable bytes (the first at ah)
z8desc.5|warning: COMMENT at ah stands at no loaded address
TABLE
)
[ "$(sed -n '/message_texts\[\] = {/,/^};/p' "$talma_table" | grep -c '^ *"')" -gt 40 ] ||
  { echo "FAIL: no talma message texts read from $talma_table"; status=1; }
[ $status -eq 0 ] && echo "every message has its entry in the manual pages"
exit $status
