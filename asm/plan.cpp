// Making a line's plan (pass 1, and pass 2 when there is none or when it is
// checked) and keeping the plans of a pass packed, in line order.
#include "plan.hpp"

#include <cstring>
#include <string>

#include "fields.hpp"
#include "platform.hpp"

namespace {

// The plan of a line that a "\n" follows somewhere in the `avail` bytes from `start`.
line_plan plan_ended(const char* start, std::size_t avail) {
    line_plan p;
    if (*start == ';') {
        p.comment = true;
        find_line_end(start, 0, avail, p);
        return p;
    }
    scan_fields(start, avail, p);
    return p;
}

// A text that does not end with "\n": its last line is planned from a copy
// that has one (out of the way of every other text).
[[gnu::noinline]] line_plan plan_unended(std::string_view text, std::size_t pos) {
    const char* start = text.data() + pos;
    const std::size_t avail = text.size() - pos;
    if (std::memchr(start, '\n', avail)) return plan_ended(start, avail);
    const std::string ended = std::string(start, avail) + '\n';
    line_plan p = plan_ended(ended.data(), ended.size());
    --p.line_end;  // the "\n" of the copy
    return p;
}

}  // namespace

// A line runs up to its newline, whatever its length; the last one may have
// none. A CR right before the line end is dropped, so that a source saved
// with DOS line ends assembles and lists like any other.
//
// The line's end is found by the scan of its fields where that scan stops
// there (every line without a comment or text after its fields), instead of
// a search for the newline before the scan; only a text that does not end
// with "\n" is searched line by line. Measured as one step with plan_put's
// tests below (the small form decided by the line's length alone, a line
// with an opcode known to have fields at once, the room for a plan one
// comparison), against the main it landed on: 2.4 % fewer instructions on
// the 100,000-line benchmark source (145.5 M -> 142.0 M) and 2.4 % on the
// 1,000,000-line one (1,466 M -> 1,430 M); paired time on the latter 0.972
// (41 pairs, load 10; against the main before that one 0.963 and 0.967 in
// 41 pairs each and 1.012 in a first run of 31 at load 11).
// Tests at its edge:
// Fields.LineEndsFoundByTheScan (tests/asm/test_fields.cpp) and
// PlanStore.SmallFormAtItsEdges.
line_plan plan_line(std::string_view text, std::size_t pos) {
    if (text.back() != '\n') return plan_unended(text, pos);
    return plan_ended(text.data() + pos, text.size() - pos);
}

// ---------------------------------------------------------------------------
// The packed form. A line without fields (empty, blanks only, a comment) is
// one number: its length and four bits of kind. A line with fields is a
// head byte of kind and messages, then the byte of the row, then its numbers.
//
// The small form, where the label starts in column 1 (or there is none)
// and every other place in the line is below 256, as is the label record's
// distance from the last one (nearly every line): ten bytes, the head, the
// row, the seven places as they stand, one byte each (the label's length,
// where the opcode and operand start and their lengths, where scanning
// stopped, the line's length) and the record's distance (0: none), so that
// every plan of that form is written and read without arithmetic and the
// next one starts ten bytes on. Putting and getting the small form so,
// instead of distances counted from field to field, measured as one step
// with the ordinary line's one test (note_line_state in pass.cpp): 3.8%
// fewer instructions on the 100,000-line benchmark source, 0.965 of the
// time in 301 paired runs on it (see pass.cpp). A test at its edge:
// PlanStore.SmallFormAtItsEdges in tests/asm/test_pass.cpp.
//
// The large form: the fields as distances, each from the end of the one
// before, the rest of the line after them, and the label record as the
// distance from the last one plus 1 (0: none), each in as many bytes as it
// needs, seven bits a byte; then where an indented label starts.

namespace {

enum : unsigned {
    HEAD_FIELDS = 0x1,   // the fields follow
    HEAD_COMMENT = 0x2,  // a comment line
    // bits 2-3: the line end's characters
    HEAD_SMALL = 0x10,   // with fields: the small form
    // with fields: bits 5-6, the scanners' messages
    HEAD_LABEL_AT = 0x80,  // large form: the label stands after blanks; where, follows the numbers
    // without fields: from bit 4 on, the length
};

constexpr std::size_t field_numbers = 8;
constexpr std::size_t small_plan_size = 2 + field_numbers;  // head, row, seven places, the record's distance
// The most bytes one plan takes: the head, the byte of the row,
// and ten for each number and for where an indented label starts.
constexpr std::size_t max_plan_size = 2 + (field_numbers + 1) * 10;

std::uint8_t* put_number(std::uint8_t* out, std::uint64_t n) {
    while (n >= 0x80) {
        *out++ = static_cast<std::uint8_t>(n | 0x80);
        n >>= 7;
    }
    *out++ = static_cast<std::uint8_t>(n);
    return out;
}

std::uint64_t get_number(const std::uint8_t*& at) {
    std::uint64_t n = 0;
    for (unsigned shift = 0;; shift += 7) {
        const std::uint8_t b = *at++;
        n |= std::uint64_t{b & 0x7Fu} << shift;
        if (!(b & 0x80)) return n;
    }
}

// A line whose fields say nothing beyond its length: empty, blanks only
// (scanning stops at its end), or a comment.
bool without_fields(const line_plan& p) {
    if (p.comment) return true;
    if (p.row != row_empty) return false;  // most lines: an opcode
    return p.messages == 0 && p.label_len == 0 && p.label_record == 0 &&
           p.opcode_at == p.length && p.opcode_len == 0 && p.operand_at == p.length && p.operand_len == 0 &&
           p.after == p.length;
}

}  // namespace

void plan_reserve(plan_store& store, std::size_t bytes) {
    if (bytes <= store.capacity) return;
    std::unique_ptr<std::uint8_t[]> grown(new std::uint8_t[bytes]);
    advise_large_pages(grown.get(), bytes);
    if (store.size) std::memcpy(grown.get(), store.bytes.get(), store.size);
    store.bytes = std::move(grown);
    store.capacity = bytes;
    store.fits_below = bytes >= max_plan_size ? bytes - max_plan_size + 1 : 0;
}

void plan_put(plan_store& store, const line_plan& p) {
    // Twice the room when it runs short, so growing stays linear.
    if (store.size >= store.fits_below) plan_reserve(store, 2 * store.capacity + max_plan_size);
    std::uint8_t* out = store.bytes.get() + store.size;
    if (without_fields(p)) {
        const unsigned kind = unsigned{p.line_end} << 2 | (p.comment ? HEAD_COMMENT : 0u);
        out = put_number(out, std::uint64_t{p.length} << 4 | kind);
        store.size = static_cast<std::size_t>(out - store.bytes.get());
        return;
    }
    // The record's distance from the last one, in the record numbers' own
    // width; 0 only where there is no record (the small form has no room for
    // the same record twice).
    std::uint32_t record_step = 0;
    bool step_fits = true;
    if (p.label_record) {
        record_step = p.label_record - store.last_record;
        store.last_record = p.label_record;
        step_fits = record_step - 1 < 255;
    }
    const unsigned head = unsigned{p.line_end} << 2 | HEAD_FIELDS | unsigned{p.messages} << 5;  // no comment here
    // Every place lies in the line, none is beyond its length.
    if (p.length < 256 && step_fits && p.label_at == 0) {
        out[0] = static_cast<std::uint8_t>(head | HEAD_SMALL);
        out[1] = p.row;
        out[2] = static_cast<std::uint8_t>(p.label_len);
        out[3] = static_cast<std::uint8_t>(p.opcode_at);
        out[4] = static_cast<std::uint8_t>(p.opcode_len);
        out[5] = static_cast<std::uint8_t>(p.operand_at);
        out[6] = static_cast<std::uint8_t>(p.operand_len);
        out[7] = static_cast<std::uint8_t>(p.after);
        out[8] = static_cast<std::uint8_t>(p.length);
        out[9] = static_cast<std::uint8_t>(record_step);
        store.size += small_plan_size;
        return;
    }
    *out++ = static_cast<std::uint8_t>(head | (p.label_at ? HEAD_LABEL_AT : 0u));
    *out++ = p.row;
    const std::uint64_t numbers[field_numbers] = {
        p.label_len,
        p.opcode_at - (p.label_at + p.label_len),
        p.opcode_len,
        p.operand_at - (p.opcode_at + p.opcode_len),
        p.operand_len,
        p.after - (p.operand_at + p.operand_len),
        p.length - p.after,
        p.label_record ? std::uint64_t{record_step} + 1 : 0,  // 0: no record
    };
    for (const std::uint64_t n : numbers) out = put_number(out, n);
    if (p.label_at) out = put_number(out, p.label_at);
    store.size = static_cast<std::size_t>(out - store.bytes.get());
}

line_plan plan_get(plan_reader& r) {
    const std::uint8_t* at = r.at;
    const unsigned head = at[0];
    const auto line_end = static_cast<std::uint8_t>(head >> 2 & 0x3);
    const auto messages = static_cast<std::uint8_t>(head >> 5 & 0x3);
    if ((head & (HEAD_FIELDS | HEAD_SMALL)) == (HEAD_FIELDS | HEAD_SMALL)) {
        // Every member given, none set twice.
        r.at = at + small_plan_size;
        const std::uint8_t record_step = at[9];
        r.last_record += record_step;
        return line_plan{.length = at[8], .line_end = line_end, .comment = false, .messages = messages,
                         .row = at[1], .label_at = 0, .label_len = at[2], .opcode_at = at[3],
                         .opcode_len = at[4], .operand_at = at[5], .operand_len = at[6], .after = at[7],
                         .label_record = record_step ? r.last_record : 0};
    }
    line_plan p;
    p.line_end = line_end;
    if (!(head & HEAD_FIELDS)) {
        p.comment = (head & HEAD_COMMENT) != 0;
        p.length = static_cast<std::size_t>(get_number(r.at) >> 4);
        if (!p.comment) p.opcode_at = p.operand_at = p.after = p.length;
        return p;
    }
    p.messages = messages;
    p.row = at[1];
    at += 2;
    std::size_t n[field_numbers];
    for (std::size_t i = 0; i < field_numbers; ++i) n[i] = static_cast<std::size_t>(get_number(at));
    if (head & HEAD_LABEL_AT) p.label_at = static_cast<std::size_t>(get_number(at));
    r.at = at;
    p.label_len = n[0];
    p.opcode_at = p.label_at + p.label_len + n[1];
    p.opcode_len = n[2];
    p.operand_at = p.opcode_at + p.opcode_len + n[3];
    p.operand_len = n[4];
    p.after = p.operand_at + p.operand_len + n[5];
    p.length = p.after + n[6];
    if (n[7]) {
        r.last_record += static_cast<std::uint32_t>(n[7] - 1);
        p.label_record = r.last_record;
    }
    return p;
}
