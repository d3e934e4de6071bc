// The description file's reader: one directive per line, ";" starts a
// comment, keywords in either case, hexadecimal numbers with an optional
// trailing H, ranges a-b or a+n, names of up to 32 characters, texts in
// double quotes. Every line is checked on its own, then against the lines
// before it: a name or an address named twice, ranges that overlap.
#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <unordered_map>

#include "describe.hpp"
#include "z8dec.hpp"

namespace {

// One operand or keyword of a line, as split cuts it. The quoted flag must travel with the text,
// since the quotes themselves are dropped: without it "TO" in quotes and the keyword TO would look
// the same to the readers.
struct token {
    std::string text;
    bool quoted = false;
};

// Converts ASCII letters alone and leaves other bytes as they are, so the result does not depend
// on the locale.
char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string upper_of(const std::string& s) {
    std::string u;
    for (char c : s)
        u += upper(c);
    return u;
}

// Four upper-case hexadecimal digits, as every address of a message.
std::string hex4(unsigned v) {
    std::string s;
    append_hex4(s, v);
    return s;
}

// The state of one reading: the result, the messages, and the indexes that
// find a name or an address given before in constant time.
struct reader {
    reader(const std::string& f, description& d, desc_messages& m) : file(f), desc(d), msgs(m) {}
    const std::string& file;
    description& desc;
    desc_messages& msgs;
    // Counted from 1 while reading, which lets 0 stand for "not given yet" in the line fields that
    // once() tests.
    std::uint32_t line = 0;
    std::unordered_map<std::string, std::uint32_t> name_line;  // upper-case name -> line
    // An index and not a pointer, because desc.labels may move its elements when it grows.
    std::unordered_map<unsigned, std::size_t> label_at;        // address -> index into desc.labels
    // Plain registers use their number 00h to FFh as key, working registers 100h plus their
    // number; see add_reg.
    std::unordered_map<unsigned, std::uint32_t> reg_line;      // register -> line
    std::unordered_map<unsigned, std::uint32_t> inline_line;   // CALL target -> line
    std::uint32_t hex_line = 0;
    std::uint32_t novectors_line = 0;
};

// Records the message under the current line and returns normally. The caller must leave its
// directive after it, but reading goes on with the next line, so one run reports the errors of
// many lines.
void error(reader& r, const std::string& text) {
    r.msgs.errors.push_back(desc_message(r.file, r.line, text));
}

// Splits a line into words and quoted texts; false (with a message) on a
// text without its closing quote or with a character that is not printable.
bool split(reader& r, const std::string& line, std::vector<token>& out) {
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        // Only a semicolon outside quotes gets here, because the quoted branch below steps over
        // its whole text at once. A ";" inside a text is therefore kept.
        if (c == ';')
            break;
        token t;
        if (c == '"') {
            // There is no escape for a quote: the next one ends the text. An empty pair still
            // yields a token, with empty text and quoted set.
            const std::size_t close = line.find('"', i + 1);
            if (close == std::string::npos) {
                error(r, "text without its closing quote");
                return false;
            }
            t.text = line.substr(i + 1, close - i - 1);
            t.quoted = true;
            for (char ch : t.text) {
                if (static_cast<unsigned char>(ch) < 0x20 || static_cast<unsigned char>(ch) > 0x7E) {
                    error(r, "text holds a character that is not printable");
                    return false;
                }
            }
            i = close + 1;
        } else {
            // A word also ends at a quote or a semicolon, so no blank is needed before either:
            // start"cold" gives the word start and then the text cold.
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != ';' &&
                   line[i] != '"')
                t.text += line[i++];
        }
        out.push_back(std::move(t));
    }
    return true;
}

// A hexadecimal number with an optional trailing H, at most `max` (FFFFh).
bool parse_number(const std::string& text, unsigned& value, unsigned max = 0xFFFF) {
    std::string digits = text;
    // H is no hexadecimal digit, so dropping it can't change a number. A lone "H" leaves no digits
    // and is refused below.
    if (!digits.empty() && upper(digits.back()) == 'H')
        digits.pop_back();
    if (digits.empty())
        return false;
    value = 0;
    for (char c : digits) {
        const char u = upper(c);
        int d;
        if (u >= '0' && u <= '9')
            d = u - '0';
        else if (u >= 'A' && u <= 'F')
            d = u - 'A' + 10;
        else
            return false;
        value = value * 16 + static_cast<unsigned>(d);
        // Tested after each digit and not once at the end, so a long row of digits can't overflow:
        // value is at most 10000h before the next multiplication. Leading zeros do no harm.
        if (value > max)
            return false;
    }
    return true;
}

// Parses against FFFFh first and against the caller's smaller limit second, to tell two errors
// apart. With a limit of FFh, 100 is reported as above FFh, while 12345 is a bad number.
bool number(reader& r, const token& t, unsigned& value, unsigned max = 0xFFFF) {
    if (t.quoted || !parse_number(t.text, value)) {
        error(r, "bad number '" + t.text + "'");
        return false;
    }
    if (value > max) {
        error(r, "number '" + t.text + "' is above " + hex4(max).substr(max > 0xFF ? 0 : 2) + "h");
        return false;
    }
    return true;
}

// a-b (both ends included) or a+n (n bytes).
bool range(reader& r, const token& t, unsigned& first, unsigned& last) {
    // The first sign found parts the two numbers. A second sign stays in the right-hand part,
    // where parse_number refuses it as a digit.
    const std::size_t sep = t.text.find_first_of("-+");
    if (t.quoted || sep == std::string::npos) {
        error(r, "bad range '" + t.text + "' (a-b or a+n)");
        return false;
    }
    unsigned a, b;
    // a+n may count all 65,536 bytes: 0000+10000 is the whole address space.
    const unsigned b_max = t.text[sep] == '+' ? 0x10000 : 0xFFFF;
    if (!parse_number(t.text.substr(0, sep), a) || !parse_number(t.text.substr(sep + 1), b, b_max)) {
        error(r, "bad range '" + t.text + "' (a-b or a+n)");
        return false;
    }
    first = a;
    if (t.text[sep] == '+') {
        // A count of zero has to go before the subtraction below: 0000+0 would make a + b - 1 wrap
        // round to the largest unsigned value.
        if (b == 0) {
            error(r, "range '" + t.text + "' holds no byte");
            return false;
        }
        if (a + b - 1 > 0xFFFF) {
            error(r, "range '" + t.text + "' runs past FFFFh");
            return false;
        }
        // The last address is included, hence the minus one: 0100+10 gives 0100h to 010Fh, and
        // 0000+10000 ends at FFFFh, which still fits the 16-bit fields the result is stored in.
        last = a + b - 1;
    } else {
        if (b < a) {
            error(r, "range '" + t.text + "' ends before it starts");
            return false;
        }
        last = b;
    }
    return true;
}

// Counts "_" as a letter, so name() has to refuse a leading "_" by a test of its own before it
// calls this.
bool is_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// Checks the form of a name only, and changes nothing in the reader. Whether the name is already
// taken is left to claim_name, which callers run last.
bool name(reader& r, const token& t) {
    if (!t.quoted && !t.text.empty() && t.text[0] == '_') {
        // talma takes a label that begins with "_" but cannot read it back in an operand.
        error(r, "name '" + t.text + "' begins with _, which talma reads in no operand");
        return false;
    }
    if (t.quoted || t.text.empty() || !is_letter(t.text[0])) {
        error(r, "bad name '" + t.text + "' (a letter first, then letters, digits and _)");
        return false;
    }
    for (char c : t.text) {
        if (!is_letter(c) && !(c >= '0' && c <= '9')) {
            error(r, "bad name '" + t.text + "' (a letter first, then letters, digits and _)");
            return false;
        }
    }
    if (t.text.size() > DESC_NAME_MAX) {
        error(r, "name '" + t.text + "' is longer than 32 characters");
        return false;
    }
    if (is_reserved_name(t.text)) {
        error(r, "name '" + t.text + "' is reserved (a mnemonic, keyword, condition, register or Lxxxx label)");
        return false;
    }
    return true;
}

bool text(reader& r, const token& t) {
    if (!t.quoted) {
        error(r, "text '" + t.text + "' needs double quotes");
        return false;
    }
    if (t.text.size() > DESC_TEXT_MAX) {
        error(r, "text longer than 80 characters");
        return false;
    }
    return true;
}

// A name used once in the whole file: labels and registers share talma's symbol table.
bool claim_name(reader& r, const std::string& n) {
    // The upper-case key makes start and START the same name, while the message and the stored
    // label keep the spelling of the file.
    const std::string key = upper_of(n);
    // emplace leaves an existing entry alone, so a clash reports the line that gave the name
    // first. A new name is entered at once; callers therefore claim it after their other checks,
    // so that a refused line does not use up a name.
    auto [it, fresh] = r.name_line.emplace(key, r.line);
    if (!fresh) {
        error(r, "name '" + n + "' is also given on line " + std::to_string(it->second));
        return false;
    }
    return true;
}

bool operand_count(reader& r, const std::vector<token>& t, std::size_t least, std::size_t most) {
    // The first token is the directive itself, so operands are size minus one. That can't wrap,
    // because read_description passes on only lines with at least one token. Callers rely on this
    // check before they index into the tokens.
    if (t.size() - 1 < least) {
        error(r, upper_of(t[0].text) + " needs more operands");
        return false;
    }
    if (t.size() - 1 > most) {
        error(r, "extra text '" + t[most + 1].text + "' after " + upper_of(t[0].text));
        return false;
    }
    return true;
}

// CODE a-b and the data ranges; ROWS a-b n, with n key bytes in each row.
void add_range(reader& r, const std::vector<token>& t, const range_kind_row& row) {
    // TEXT a TO xx: up to and including the first byte xx.
    if (row.kind == range_kind::text && t.size() >= 3 && !t[2].quoted && upper_of(t[2].text) == "TO") {
        // This form is taken before operand_count runs, which would otherwise call TO extra text.
        // Three tokens are enough to enter, so that TEXT a TO without its byte gets the message
        // about the missing stop byte.
        unsigned first, stop;
        if (t.size() != 4) {
            error(r, t.size() == 3 ? "TEXT a TO xx needs the stop byte" : "extra text '" + t[4].text + "' after TEXT");
            return;
        }
        if (!number(r, t[1], first) || !number(r, t[3], stop, 0xFF))
            return;
        // Where the range ends depends on the image's bytes, which are not at hand here. The last
        // address is set to the first for now, and to_stop marks it as open, so the overlap check
        // made at the end of reading leaves it out.
        desc_range text{row.kind, static_cast<std::uint16_t>(first), static_cast<std::uint16_t>(first), r.line};
        text.to_stop = true;
        text.stop = static_cast<std::uint8_t>(stop);
        r.desc.ranges.push_back(text);
        return;
    }
    const bool rows = row.kind == range_kind::rows;
    unsigned first, last, keys = 0;
    if (!operand_count(r, t, rows ? 2 : 1, rows ? 2 : 1) || !range(r, t[1], first, last))
        return;
    if (rows) {
        if (!number(r, t[2], keys, 0xFF))
            return;
        if (keys == 0) {
            error(r, "ROWS needs at least one key byte in a row");
            return;
        }
        // Both ends count. The whole address space gives 65,536, which fits unsigned but would not
        // fit the 16-bit fields.
        const unsigned length = last - first + 1;
        // A row takes its key bytes and two more. ROWS 0100-010B 2 has 12 bytes in rows of 4, so
        // three rows; with 0100-010A the 11 bytes leave a remainder and the line is refused.
        if (length % (keys + 2) != 0) {
            error(r, "length of a table of rows (" + std::to_string(length) + " bytes) is no whole number of rows of " +
                         std::to_string(keys + 2) + " bytes");
            return;
        }
    }
    // Both numbers are included, so a table of words must start and end on addresses of different
    // parity: 0100-0103 is two words, 0100-0102 is refused.
    if (row.item_size == 2 && (last - first + 1) % 2 != 0) {
        error(r, "odd length of a table of words (" + std::to_string(last - first + 1) + " bytes)");
        return;
    }
    desc_range range{row.kind, static_cast<std::uint16_t>(first), static_cast<std::uint16_t>(last), r.line};
    range.keys = static_cast<std::uint8_t>(keys);
    r.desc.ranges.push_back(range);
}

// LABEL a name ["comment"], ENTRY a [name] ["comment"]: one label per
// address, however many lines give it.
void add_label(reader& r, const std::vector<token>& t, bool entry) {
    unsigned adr;
    if (!operand_count(r, t, entry ? 1 : 2, 3) || !number(r, t[1], adr))
        return;
    desc_label l;
    l.adr = static_cast<std::uint16_t>(adr);
    l.entry = entry;
    l.line = r.line;
    // From here i walks over the optional operands: a bare word can only be the name, a quoted one
    // only the comment. Whatever is left is extra, such as the second text in ENTRY 0100 "a" "b",
    // which operand_count lets through.
    std::size_t i = 2;
    if (i < t.size() && !t[i].quoted) {
        if (!name(r, t[i]))
            return;
        l.name = t[i++].text;
    } else if (!entry) {
        error(r, "LABEL needs a name");
        return;
    }
    if (i < t.size()) {
        if (!text(r, t[i]))
            return;
        l.comment = t[i++].text;
    }
    if (i < t.size()) {
        error(r, "extra text '" + t[i].text + "' after " + upper_of(t[0].text));
        return;
    }
    // LABEL 0100 start followed by ENTRY 0100 "cold start" ends as one label with name, comment
    // and entry set. Two names or two comments for one address are an error, even if they are
    // equal.
    auto found = r.label_at.find(adr);
    if (found != r.label_at.end()) {
        desc_label& old = r.desc.labels[found->second];
        if (!l.name.empty() && !old.name.empty()) {
            error(r, "address " + hex4(adr) + "h is also labelled on line " + std::to_string(old.line));
            return;
        }
        if (!l.comment.empty() && !old.comment.empty()) {
            error(r, "address " + hex4(adr) + "h also has a label comment on line " + std::to_string(old.line));
            return;
        }
        // Claimed only after both conflict tests, and before old is touched, so a refused line
        // changes neither the label nor the table of names.
        if (!l.name.empty() && !claim_name(r, l.name))
            return;
        // The two lines describe one label: the name, comment and start point of both.
        if (!l.name.empty()) {
            old.name = l.name;
            // The line moves with the name, so that a later clash over the name points to the line
            // that gave it and not to an earlier ENTRY without one.
            old.line = l.line;
        }
        if (!l.comment.empty())
            old.comment = l.comment;
        // An entry mark is never taken back: a LABEL line after an ENTRY line leaves the start
        // point in place.
        old.entry = old.entry || l.entry;
        return;
    }
    if (!l.name.empty() && !claim_name(r, l.name))
        return;
    // The size before the push is the index the new label will get, so this must stay ahead of
    // push_back.
    r.label_at.emplace(adr, r.desc.labels.size());
    r.desc.labels.push_back(std::move(l));
}

// rN or RN, N from 0 to 15: a working register.
bool working_register(const token& t, unsigned& n) {
    const std::string& s = t.text;
    if (t.quoted || s.size() < 2 || s.size() > 3 || (s[0] != 'r' && s[0] != 'R'))
        return false;
    n = 0;
    for (std::size_t i = 1; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        n = n * 10 + static_cast<unsigned>(s[i] - '0');
    }
    // Refuses a leading zero, so r01 and r00 are no working registers while r0 is. At most two
    // digits get here, so n stays below 100.
    return n <= 15 && !(s.size() == 3 && s[1] == '0');
}

void add_reg(reader& r, const std::vector<token>& t) {
    unsigned reg;
    if (!operand_count(r, t, 2, 3))
        return;
    const bool working = working_register(t[1], reg);
    // number() runs only when the operand is no working register. The two spellings can't be
    // confused, as R is no hexadecimal digit.
    if ((!working && !number(r, t[1], reg, 0xFF)) || !name(r, t[2]))
        return;
    desc_reg g;
    g.reg = static_cast<std::uint8_t>(reg);
    g.working = working;
    g.name = t[2].text;
    g.line = r.line;
    if (t.size() > 3) {
        if (!text(r, t[3]))
            return;
        g.comment = t[3].text;
    }
    // A plain register is at most FFh, so adding 100h keeps the keys apart: r4 is stored under
    // 104h and register 04 under 04h, and both may be named in one file.
    const unsigned key = working ? 0x100 + reg : reg;  // working registers apart
    auto found = r.reg_line.find(key);
    if (found != r.reg_line.end()) {
        error(r, (working ? "working register r" + std::to_string(reg) : "register " + hex4(reg).substr(2) + "h") +
                     " is also named on line " + std::to_string(found->second));
        return;
    }
    if (!claim_name(r, g.name))
        return;
    r.reg_line.emplace(key, r.line);
    r.desc.regs.push_back(std::move(g));
}

void add_inline(reader& r, const std::vector<token>& t) {
    unsigned target, n;
    if (!operand_count(r, t, 2, 3) || !number(r, t[1], target))
        return;
    desc_inline in;
    in.target = static_cast<std::uint16_t>(target);
    in.line = r.line;
    // operand_count has made sure of this third token. The line then takes one of two forms: TO
    // with a stop byte sets terminated and stop, while a plain number from 1 to FFFFh sets count.
    if (!t[2].quoted && upper_of(t[2].text) == "TO") {
        if (t.size() != 4) {
            error(r, "INLINE a TO xx needs the stop byte");
            return;
        }
        if (!number(r, t[3], n, 0xFF))
            return;
        in.terminated = true;
        in.stop = static_cast<std::uint8_t>(n);
    } else {
        if (t.size() != 3) {
            error(r, "extra text '" + t[3].text + "' after INLINE");
            return;
        }
        if (!number(r, t[2], n))
            return;
        if (n == 0) {
            error(r, "INLINE needs at least one byte");
            return;
        }
        in.count = static_cast<std::uint16_t>(n);
    }
    auto found = r.inline_line.find(target);
    if (found != r.inline_line.end()) {
        error(r, "INLINE for " + hex4(target) + "h is also given on line " + std::to_string(found->second));
        return;
    }
    // Entered only once the line has passed all its checks, so a faulty INLINE does not block a
    // correct one for the same target further down.
    r.inline_line.emplace(target, r.line);
    r.desc.inlines.push_back(in);
}

void add_comment(reader& r, const std::vector<token>& t) {
    unsigned adr;
    // The order matters: the count is checked first, because the other two calls index tokens that
    // might not exist.
    if (!operand_count(r, t, 2, 2) || !number(r, t[1], adr) || !text(r, t[2]))
        return;
    r.desc.comments.push_back({static_cast<std::uint16_t>(adr), t[2].text, r.line});
}

// LOAD, HEX, NOVECTORS: one of each per file.
bool once(reader& r, std::uint32_t& seen, const char* what) {
    // The caller's field serves as both flag and line number. It is set on first use and kept
    // after a repeat, so every repeat points to the first line.
    if (seen != 0) {
        error(r, std::string(what) + " is also given on line " + std::to_string(seen));
        return false;
    }
    seen = r.line;
    return true;
}

void read_load(reader& r, const std::vector<token>& t) {
    unsigned a;
    // once() stands last so that a LOAD line with a bad number is not remembered as given; the
    // same order holds in read_hex and read_novectors.
    if (operand_count(r, t, 1, 1) && number(r, t[1], a) && once(r, r.desc.load_line, "LOAD")) {
        r.desc.has_load = true;
        r.desc.load = static_cast<std::uint16_t>(a);
    }
}

void read_hex(reader& r, const std::vector<token>& t) {
    if (operand_count(r, t, 0, 0) && once(r, r.hex_line, "HEX"))
        r.desc.hex = true;
}

void read_novectors(reader& r, const std::vector<token>& t) {
    if (operand_count(r, t, 0, 0) && once(r, r.novectors_line, "NOVECTORS"))
        r.desc.novectors = true;
}

void read_entry(reader& r, const std::vector<token>& t) {
    add_label(r, t, true);
}

void read_label(reader& r, const std::vector<token>& t) {
    add_label(r, t, false);
}

// RP a-b xx: ranges of RP lines may not share an address.
void read_rp(reader& r, const std::vector<token>& t) {
    unsigned first, last, value;
    if (!operand_count(r, t, 2, 2) || !range(r, t[1], first, last) || !number(r, t[2], value, 0xFF))
        return;
    // The low four bits must be zero: 20 is accepted, 25 leaves 5 and is refused.
    if (value & 0x0F) {
        error(r, "register pointer '" + t[2].text + "' is no multiple of 10h (it selects a group of 16 registers)");
        return;
    }
    for (const desc_rp& other : r.desc.rps) {
        // Two ranges with both ends included share an address exactly when each starts no later
        // than the other ends. 0100-01FF and 01FF-02FF clash over 01FFh; 0200-02FF would not.
        if (first <= other.last && other.first <= last) {
            error(r, "RP range overlaps the RP range on line " + std::to_string(other.line));
            return;
        }
    }
    r.desc.rps.push_back({static_cast<std::uint16_t>(first), static_cast<std::uint16_t>(last),
                          static_cast<std::uint8_t>(value), r.line});
}

// The directives other than the ranges, in the order of other_keywords (TO
// is no directive).
using directive_reader = void (*)(reader&, const std::vector<token>&);
// Tied to other_keywords by position alone. A new directive needs its reader at the same index as
// its keyword; the assertion below compares the sizes and can't notice two entries in the wrong
// order.
constexpr directive_reader other_readers[] = {
    read_load, read_hex, read_novectors, read_entry, read_label, add_reg, add_inline, add_comment, read_rp,
};
static_assert(std::size(other_readers) + 1 == std::size(other_keywords));

void read_line(reader& r, const std::vector<token>& t) {
    if (t[0].quoted) {
        error(r, "a line must begin with a directive");
        return;
    }
    const std::string key = upper_of(t[0].text);
    // The range keywords share one reader and are told apart by their table row, so they are
    // looked up before the other directives. Both lookups compare exactly, which is why the key is
    // made upper case first.
    if (const range_kind_row* row = find_range_keyword(key)) {
        add_range(r, t, *row);
        return;
    }
    for (std::size_t i = 0; i < std::size(other_readers); ++i) {
        if (key == other_keywords[i]) {
            other_readers[i](r, t);
            return;
        }
    }
    error(r, "unknown directive '" + t[0].text + "'");
}

}  // namespace

// After sorting by their first address, each range is compared with the one
// that reaches furthest among those before it.
void range_overlap_errors(const description& desc, desc_messages& msgs, bool resolved) {
    const auto& ranges = desc.ranges;
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < ranges.size(); ++i)
        if (resolved || !ranges[i].to_stop)
            order.push_back(i);
    // Sorts indexes and leaves desc.ranges in file order. Ranges with the same first address keep
    // the order of their lines.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return ranges[a].first < ranges[b].first;
    });
    std::vector<std::pair<std::uint32_t, std::uint32_t>> clashes;  // (later line, earlier line)
    std::size_t reach = ranges.size();  // the range reaching furthest so far
    for (std::size_t i : order) {
        // Comparing neighbours would not do. With 00-10, 05-08 and 09-20, the third range is clear
        // of the second but overlaps the first, which is still the furthest reaching when its turn
        // comes.
        if (reach != ranges.size() && ranges[i].first <= ranges[reach].last &&
            (!resolved || ranges[i].to_stop || ranges[reach].to_stop)) {
            const std::uint32_t a = ranges[i].line, b = ranges[reach].line;
            // Sorting went by address, so either range may come from the later line. The message
            // belongs to the later one and names the earlier.
            clashes.emplace_back(std::max(a, b), std::min(a, b));
        }
        if (reach == ranges.size() || ranges[i].last > ranges[reach].last)
            reach = i;
    }
    std::sort(clashes.begin(), clashes.end());
    for (const auto& [later, earlier] : clashes)
        msgs.errors.push_back(
            desc_message(desc.file, later, "range overlaps the range on line " + std::to_string(earlier)));
}

const range_kind_row* find_range_keyword(std::string_view keyword) {
    for (const range_kind_row& row : range_kinds)
        if (!row.keyword.empty() && row.keyword == keyword)
            return &row;
    return nullptr;
}

void read_description(const std::string& text, const std::string& file, description& desc, desc_messages& msgs) {
    desc = description{};
    desc.file = file;
    reader r(file, desc, msgs);
    // A UTF-8 byte-order mark, which some editors write first, is no directive.
    std::size_t pos = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    // The caller may hand in messages it already has. They keep their place, as only those added
    // from here on are sorted.
    const std::size_t errors_before = msgs.errors.size();
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        ++r.line;
        std::vector<token> tokens;
        // A line that split refuses is dropped whole, so no directive is carried out on half its
        // tokens. Blank lines and lines with only a comment give no tokens but still count in
        // r.line.
        if (split(r, text.substr(pos, end - pos), tokens) && !tokens.empty())
            read_line(r, tokens);
        pos = end + 1;
    }
    range_overlap_errors(desc, msgs, false);
    // Line order for the messages: the overlaps were found after all lines.
    sort_by_line(msgs.errors, errors_before, file);
}

void sort_by_line(std::vector<std::string>& messages, std::size_t from, const std::string& file) {
    auto line_of = [&](const std::string& m) -> unsigned long {
        if (m.compare(0, file.size() + 1, file + ":") != 0)
            return 0;  // another file's message (the image's) comes first
        return std::strtoul(m.c_str() + file.size() + 1, nullptr, 10);
    };
    // Stable, so several messages for one line stay in the order in which they were found.
    std::stable_sort(messages.begin() + static_cast<long>(from), messages.end(),
                     [&](const std::string& a, const std::string& b) { return line_of(a) < line_of(b); });
}
