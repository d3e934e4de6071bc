// The line plan: what pass 1 finds in a source line and pass 2 takes from it
// instead of finding it again. Both passes walk the same text, and a line's
// fields depend on its text alone, so pass 1 makes one plan per line, through
// plan_line, and keeps it; pass 2 reads only the plans and the text. This is
// the one place where pass 2 builds on pass 1's work:
//
//   - where the line ends (its length and the characters of its line end),
//     so pass 2 does not search the text for the newline again;
//   - where the label, opcode and operand fields lie and where scanning
//     stopped, so pass 2 does not scan the line again;
//   - the opcode's row in the opcode table, so it is not looked up again;
//   - the messages the field scanners found (pass 2 queues them from the
//     plan, pass 1 drops them);
//   - the symbol record pass 1 made for the line's label, so pass 2 finds it
//     without a lookup when it is its name's only label-space record.
//
// The statement's size is not in the plan: pass 2 encodes every statement
// again (for its bytes and messages), and the phase check needs the size
// that pass gives, which may differ from pass 1's.
//
// Pass 2 reading the plans instead of planning every line again: 11.6% fewer
// instructions (on the 100,000-line benchmark source), 9.8% and 6.2% less
// time in two paired runs of 21 each on the 1,000,000-line one.
//
// A plan check (assembler::check_plans, set by the tests and the fuzz
// target) makes pass 2 also build every plan from the text and look every
// label up, and compare both with what pass 1 kept: a plan that differs ends
// the run with run_end::plan_differs at that line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

// The messages of the field scanners, as bits of a plan. The texts are in
// messages.hpp; queue_scan_messages queues them.
enum : std::uint8_t {
    SCAN_INVALID_LABEL = 0x01,  // the label does not start with a letter or "_"
    SCAN_EXTRA_TEXT = 0x02,     // text after the operand field
};

// The opcode-table row of a statement without opcode (blank line, label
// alone, a comment after blanks); every other value is a row of opcode_table.
inline constexpr std::uint8_t row_empty = 0xFF;

struct line_plan {
    std::size_t length = 0;      // the line's characters, without its line end
    std::uint8_t line_end = 0;   // characters of the line end after them: "\n" 1, "\r\n" 2,
                                 // 0 where the text ends (1 for a lone final "\r")
    bool comment = false;        // ";" in column 1: never scanned
    std::uint8_t messages = 0;   // SCAN_ bits
    std::uint8_t row = row_empty;
    std::size_t label_at = 0;    // where the label starts: column 1, or after blanks when it ends with ":"
    std::size_t label_len = 0;
    std::size_t opcode_at = 0, opcode_len = 0;
    std::size_t operand_at = 0, operand_len = 0;  // operand_len 0 when it was not scanned
    std::size_t after = 0;       // where scanning stopped: the rest of the line is listed from here
    std::uint32_t label_record = 0;  // pass 1: creation-order position + 1 of the label's record; 0: none

    bool operator==(const line_plan&) const = default;
};

// The plan of the line that starts at `pos` in `text` (pos < text.size()):
// its end and its fields. label_record is left 0 (pass 1 fills it in).
line_plan plan_line(std::string_view text, std::size_t pos);

// The plans of one pass 1, in line order, packed: most numbers in a plan are
// small, so each is kept in as few bytes as it needs (seven bits a byte), and
// a line without fields (empty, blanks only, a comment) takes one or two
// bytes. Memory thus follows the text: at most a few bytes per line.
struct plan_store {
    // Their packed form, one plan after the other: `size` bytes at `bytes`,
    // in room for `capacity` (a buffer of its own, not zero-filled first).
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t size = 0;
    std::size_t capacity = 0;
    std::size_t fits_below = 0;     // while size is below it, a plan of any form fits
    std::uint32_t last_record = 0;  // label_record of the last plan that had one
    const char* text = nullptr;     // the text the plans were made from
    std::size_t text_size = 0;
};

// Makes room for `bytes` bytes of plans (std::bad_alloc when there is none).
void plan_reserve(plan_store& store, std::size_t bytes);
// Appends a plan; std::bad_alloc when there is no room for it.
void plan_put(plan_store& store, const line_plan& plan);

// Reads the plans back in the order they were put.
struct plan_reader {
    const std::uint8_t* at = nullptr;
    std::uint32_t last_record = 0;
};
line_plan plan_get(plan_reader& reader);
