/*
 * Turns one assembler source into code and data marks by running its lines twice through a single
 * `walker`. Pass 1 only moves the location counter `loc` and fills `symbols`; pass 2 resolves
 * every name, compares the source with the image and writes the map, statements and labels. `run`
 * expands repeats and hands single lines to `statement`, and whatever occupies bytes ends in
 * `place`, which advances `loc`. A statement must therefore have the same length in both passes,
 * or the label addresses gathered in pass 1 no longer fit pass 2.
 */
#include "peer_source.hpp"

#include <cctype>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "image.hpp"
#include "z8dec.hpp"

namespace {

// A missing part is an empty string. A blank or comment-only line has both `label` and `op` empty
// and passes through the walk without effect.
struct source_line {
    int no;
    std::string label;  // as written, without its colon
    std::string op;     // upper case
    std::string args;   // the rest, without the comment
};

std::string upper(std::string_view s) {
    std::string u(s);
    // The cast to unsigned char matters: toupper and the is... functions are undefined for
    // negative values, which a plain char above 7Fh can be.
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

// The dot counts as a name character, so a directive such as .org and a local label are each read
// as one word.
bool name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.'; }
// Expects a character already known to be a hex digit. Setting bit 5 folds the case: 'F' becomes
// 'f', 'f' - 'a' is 5, and adding 10 gives 15.
int hex_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (c | 0x20) - 'a' + 10; }
// Counting '\r' as blank lets sources with CR LF line ends work, since lines are cut at '\n' only.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The end of a quoted item starting at `pos` (on its quote): the position
// after the closing quote, or npos.
std::size_t quoted_end(std::string_view s, std::size_t pos) {
    char q = s[pos];
    for (std::size_t i = pos + 1; i < s.size(); ++i) {
        // A backslash hides the next character, so an escaped quote does not close the item. The
        // other kind of quote is ordinary text inside it.
        if (s[i] == '\\') ++i;
        else if (s[i] == q) return i + 1;
    }
    return std::string_view::npos;
}

// The line without its comment: a ";" outside quotes starts it.
std::string_view strip_comment(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == ';') return s.substr(0, i);
        if (s[i] == '"' || s[i] == '\'') {
            std::size_t e = quoted_end(s, i);
            // An unclosed quote keeps the whole line, so that `data_bytes` still sees the quote
            // and can report it.
            if (e == std::string_view::npos) return s;
            // The loop's own increment then lands on the first character after the closing quote.
            i = e - 1;
        }
    }
    return s;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// The first word is a label only if a colon follows it directly; otherwise it is already the
// operation. "Loop: ld r4,%10 ; x" gives label "Loop", op "LD" and args "r4,%10".
source_line split_line(std::string_view raw, int no) {
    source_line out{no, {}, {}, {}};
    std::string_view s = trim(strip_comment(raw));
    std::size_t i = 0;
    while (i < s.size() && name_char(s[i])) ++i;
    if (i > 0 && i < s.size() && s[i] == ':') {
        out.label = std::string(s.substr(0, i));
        s = trim(s.substr(i + 1));
        i = 0;
        while (i < s.size() && name_char(s[i])) ++i;
    }
    out.op = upper(s.substr(0, i));
    out.args = std::string(trim(s.substr(i)));
    return out;
}

// Holds the state of one walk. `walk_peer_source` fills it with a positional brace list, so the
// order of the fields must stay in step with that list.
struct walker {
    const loaded_image& image;
    const std::string& name;
    code_map& map;
    peer_walk& walk;
    std::string& errors;
    std::vector<source_line> lines;
    // Runs parallel to `lines`; only the entries of .repeat lines are read.
    std::vector<std::size_t> repeat_end;  // for each .repeat line: the index of its .end
    std::unordered_map<std::string, long> symbols;  // upper-case names: labels and constants
    std::string owner;   // the last label not starting with ".": owner of the local ones
    // A 32-bit counter, so that it can run past FFFFh and be noticed instead of wrapping to 0.
    std::uint32_t loc = 0;
    int pass = 1;
    bool failed = false;
    decoder_settings settings;

    void error(int line, const std::string& message) {
        // The test goes by the text of the message: rewording "unknown name" in `value` would make
        // every forward reference fail pass 1.
        if (pass != 2 && message.rfind("unknown name", 0) == 0) return;  // forward names are fine in pass 1
        errors += name + ":" + std::to_string(line) + ": " + message + "\n";
        failed = true;
    }

    // Local names are stored under their owner, so several routines can each have a .loop: after
    // label Main it becomes "MAIN.LOOP". The result depends on `owner` at the time of the call.
    std::string key(std::string_view n) const {
        return n.size() && n[0] == '.' ? upper(owner) + upper(n) : upper(n);
    }

    // A term: %hex, decimal, 'c', a name; then + or - and more terms.
    std::optional<long> value(std::string_view s, int line) {
        s = trim(s);
        long total = 0;
        int sign = 1;
        while (true) {
            s = trim(s);
            std::size_t i = 0;
            long v = 0;
            if (s.empty()) return std::nullopt;
            // Must come before the decimal case, which would read the 0 and then stop at the b.
            if (s.size() > 2 && s[0] == '0' && (s[1] == 'b' || s[1] == 'B')) {
                // 0b0100_0000: binary, "_" between digit groups
                i = 2;
                while (i < s.size() && (s[i] == '0' || s[i] == '1' || s[i] == '_')) {
                    if (s[i] != '_') v = v * 2 + (s[i] - '0');
                    ++i;
                }
            } else if (s[0] == '%') {
                for (i = 1; i < s.size() && std::isxdigit(static_cast<unsigned char>(s[i])); ++i)
                    v = (v * 16 + hex_digit(s[i])) & 0xFFFFFF;  // kept small: a value here is 16 bits
                if (i == 1) return std::nullopt;
            } else if (std::isdigit(static_cast<unsigned char>(s[0]))) {
                for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i)
                    v = (v * 10 + (s[i] - '0')) & 0xFFFFFF;
            } else if (s[0] == '\'') {
                std::size_t e = quoted_end(s, 0);
                std::string bytes;
                // `e` lies just past the closing quote, so e - 2 is the length between the quotes:
                // 'A' has e = 3 and one character. Anything but exactly one byte after unescaping
                // is refused.
                if (e == std::string_view::npos || !unescape(s.substr(1, e - 2), bytes, line) || bytes.size() != 1)
                    return std::nullopt;
                v = static_cast<unsigned char>(bytes[0]);
                i = e;
            } else if (name_char(s[0])) {
                while (i < s.size() && name_char(s[i])) ++i;
                auto it = symbols.find(key(s.substr(0, i)));
                if (it == symbols.end()) {
                    error(line, "unknown name " + std::string(s.substr(0, i)));
                    return std::nullopt;
                }
                v = it->second;
            } else {
                return std::nullopt;
            }
            // Terms are added strictly left to right, as in %0800-1 = 2047. The total is not cut
            // to 16 bits and may be negative; callers mask it where they need to.
            total += sign * v;
            s = trim(s.substr(i));
            if (s.empty()) return total;
            if (s[0] != '+' && s[0] != '-') return std::nullopt;
            sign = s[0] == '+' ? 1 : -1;
            // A sign must be followed by another term: the next round returns nullopt when nothing
            // is left.
            s.remove_prefix(1);
        }
    }

    // Appends to `out`, which may already hold part of the text when an unknown escape makes it
    // return false.
    bool unescape(std::string_view s, std::string& out, int line) {
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (s[i] != '\\') {
                out += s[i];
                continue;
            }
            if (++i == s.size()) break;
            switch (s[i]) {
            case 'r': out += '\r'; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case '0': out += '\0'; break;
            case '\\': case '"': case '\'': out += s[i]; break;
            default: error(line, std::string("unknown escape \\") + s[i]); return false;
            }
        }
        return true;
    }

    // The bytes a .data line stands for (pass 1: only their number counts).
    bool data_bytes(const source_line& l, std::string& out) {
        std::string_view s = l.args;
        std::size_t i = 0;
        while (i < s.size()) {
            if (blank(s[i]) || s[i] == ',') {
                ++i;
                continue;
            }
            // An L counts as a length prefix only directly before a double quote; otherwise it
            // begins a name such as LOOP.
            bool counted = s[i] == 'L' && i + 1 < s.size() && s[i + 1] == '"';
            std::size_t q = counted ? i + 1 : i;
            if (s[q] == '"' || s[q] == '\'') {
                std::size_t e = quoted_end(s, q);
                if (e == std::string_view::npos) {
                    error(l.no, "unclosed quote");
                    return false;
                }
                std::string text;
                if (!unescape(s.substr(q + 1, e - q - 2), text, l.no)) return false;
                // The length is taken after unescaping: L"AB\r" gives 03 41 42 0D.
                if (counted) out += static_cast<char>(text.size());
                out += text;
                i = e;
                continue;
            }
            std::size_t e = i;
            while (e < s.size() && !blank(s[e]) && s[e] != ',') ++e;
            std::string_view item = s.substr(i, e - i);
            std::size_t digits = item.size() - 1;
            // The size comes from the spelling, not the value, so that pass 1 knows it before
            // names are resolved. %7F is one byte, %007F is the word 00 7F, an item starting with
            // a decimal digit is a byte and a name is a word.
            bool is_byte = item[0] == '%' ? digits <= 2 : std::isdigit(static_cast<unsigned char>(item[0])) != 0;
            std::optional<long> v = value(item, l.no);
            if (!v && pass == 2) {
                error(l.no, "bad data item " + std::string(item));
                return false;
            }
            // In pass 1 a forward name counts as 0 but still adds its two bytes, which keeps the
            // following addresses right.
            long n = v.value_or(0);
            if (is_byte) {
                if (n > 255) error(l.no, "byte item above FFh: " + std::string(item));
                out += static_cast<char>(n);
            } else {
                out += static_cast<char>((n >> 8) & 0xFF);
                out += static_cast<char>(n & 0xFF);
            }
            i = e;
        }
        return true;
    }

    // Pass 2 defines every label again, so an existing entry is normal. Only a different value in
    // pass 1 is a duplicate, which also catches a label in a .repeat body whose address moves
    // between rounds.
    void define(const source_line& l, long v) {
        std::string k = key(l.label);
        auto it = symbols.find(k);
        if (it == symbols.end()) {
            symbols.emplace(k, v);
        } else if (it->second != v && pass == 1) {
            error(l.no, "label " + l.label + " defined twice");
        }
    }

    // Marks (pass 2) the statement's bytes after checking that nothing was
    // there before and that the image holds them.
    void place(const source_line& l, std::uint32_t len, map_kind kind, const std::string* expect) {
        // Pass 1 needs only the length. `expect` is null for instructions, whose length was itself
        // read from the image.
        if (pass == 2) {
            for (std::uint32_t i = 0; i < len; ++i) {
                std::uint32_t a = loc + i;
                if (a > 0xFFFF) {
                    error(l.no, "past FFFFh");
                    break;
                }
                if (!image.loaded[a]) {
                    error(l.no, "address " + hex4(a) + " is not in the image");
                    break;
                }
                // `walk.produced` is not cleared here, so the caller has to pass a fresh
                // `peer_walk` for each independent walk.
                if (walk.produced[a]) error(l.no, "address " + hex4(a) + " produced twice");
                walk.produced[a] = true;
                if (expect && static_cast<std::uint8_t>((*expect)[i]) != image.bytes[a]) {
                    error(l.no, "data byte at " + hex4(a) + " differs from the image");
                    // Stops further comparison, so a wrong data line gives one message and not one
                    // for each byte.
                    expect = nullptr;
                }
            }
            map_mark(map, static_cast<std::uint16_t>(loc), len, kind);
            walk.statements.push_back({static_cast<std::uint16_t>(loc), len, kind, l.no});
        }
        loc += len;
    }

    static std::string hex4(std::uint32_t a) {
        std::string s;
        append_hex4(s, a);
        return s + "h";
    }

    void instruction(const source_line& l) {
        if (loc > 0xFFFF || !image.loaded[loc]) {
            error(l.no, "instruction at " + hex4(loc) + " outside the image");
            // Moves on by one byte so that the walk can continue and collect further messages.
            loc += 1;
            return;
        }
        insn in;
        in.adr = static_cast<std::uint16_t>(loc);
        wrap_source src(image.bytes.data(), in.adr);
        // Decoding is needed in pass 1 too, because `in.len` is what moves `loc` to the next
        // statement.
        decode_insn(in, src, settings);
        if (pass == 2) {
            std::string decoded = upper(std::string_view(in.text).substr(0, in.text.find('\t')));
            if (in.flow == FLOW_INVALID)
                error(l.no, "no instruction at " + hex4(loc));
            else if (decoded != l.op && !(l.op == "JR" && decoded == "JP"))
                error(l.no, l.op + " in the source, " + decoded + " in the image at " + hex4(loc));
            if (in.flow == FLOW_BRANCH || in.flow == FLOW_CALL || in.flow == FLOW_JUMP) {
                std::string_view args = l.args;
                std::size_t comma = args.rfind(',');
                // The target is the last operand: in "Z,LOOP" it is the part after the comma, in
                // "LOOP" the whole text.
                std::optional<long> target = value(comma == std::string_view::npos ? args : args.substr(comma + 1), l.no);
                if (!target)
                    error(l.no, "target not understood: " + l.args);
                else if ((*target & 0xFFFF) != in.target)
                    error(l.no, "target " + hex4(static_cast<std::uint32_t>(*target)) + " in the source, " +
                                    hex4(in.target) + " in the image");
            }
        }
        place(l, in.len, MAP_CODE, nullptr);
    }

    void statement(const source_line& l) {
        if (!l.label.empty()) {
            // The owner must change before `define` and the later operands build their keys from
            // it.
            if (l.label[0] != '.') owner = l.label;
            if (l.op != ".CONST") define(l, loc);
            if (pass == 2) {
                walk.labels.push_back({l.label[0] == '.' ? owner + l.label : l.label,
                                       static_cast<std::uint16_t>(loc), l.no});
                std::string_view n = l.label;
                // Applies to names of exactly six characters: M_0812 is compared with address
                // 0812h. The note is added without setting `failed`, so a walk can succeed with
                // text in `errors`.
                if (n.size() == 6 && n.substr(0, 2) == "M_") {
                    unsigned v = 0;
                    // A few labels in the corpus sources were named after an
                    // earlier address: noted, not a fault of the walk (the
                    // bytes and targets are what is checked).
                    if (read_hex(std::string(n.substr(2)).c_str(), v) && v != loc)
                        errors += name + ":" + std::to_string(l.no) + ": note: label " + l.label +
                                  " stands at " + hex4(loc) + "\n";
                }
            }
        }
        if (l.op.empty()) return;
        if (l.op == ".CONST") {
            std::size_t eq = l.args.find('=');
            std::string_view n = trim(std::string_view(l.args).substr(0, eq));
            // An unresolved name gives no value even in pass 1, so .const, .org, .align and
            // .repeat can use only names defined above them.
            std::optional<long> v = eq == std::string::npos ? std::nullopt : value(l.args.substr(eq + 1), l.no);
            if (!v) error(l.no, "bad .const");
            else symbols[upper(n)] = *v;
        } else if (l.op == ".ORG") {
            std::optional<long> v = value(l.args, l.no);
            if (!v) error(l.no, "bad .org");
            else loc = static_cast<std::uint32_t>(*v);
        } else if (l.op == ".ALIGN") {
            std::size_t comma = l.args.find(',');
            std::optional<long> n = value(std::string_view(l.args).substr(0, comma), l.no);
            std::optional<long> fill = comma == std::string::npos ? 0 : value(l.args.substr(comma + 1), l.no);
            if (!n || *n <= 0 || !fill) {
                error(l.no, "bad .align");
                return;
            }
            // The outer remainder gives no padding when `loc` is already aligned. At 0805h with n
            // = 16 the remainder is 5, so 11 bytes lead to 0810h. They are compared with the image
            // like any data.
            std::string pad((*n - loc % *n) % *n, static_cast<char>(*fill));
            place(l, static_cast<std::uint32_t>(pad.size()), MAP_DATA, &pad);
        } else if (l.op == ".DATA") {
            std::string bytes;
            if (data_bytes(l, bytes)) place(l, static_cast<std::uint32_t>(bytes.size()), MAP_DATA, &bytes);
        } else if (l.op[0] == '.') {
            error(l.no, "directive " + l.op + " not known");
        } else {
            instruction(l);
        }
    }

    // Handles the lines from `from` up to but not including `to`. Nested repeats work by
    // recursion, each with its own entry in `repeat_end`.
    void run(std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            const source_line& l = lines[i];
            if (l.op == ".REPEAT") {
                std::optional<long> n = value(l.args, l.no);
                // The label of a .repeat line is handled once, ahead of the rounds, so it marks
                // the start of the first one.
                if (!l.label.empty()) statement(source_line{l.no, l.label, {}, {}});
                if (!n || *n < 0) error(l.no, "bad .repeat");
                else
                    for (long k = 0; k < *n; ++k) run(i + 1, repeat_end[i]);
                // Continues after the .end, also when the count is 0 or bad. Any .end that reaches
                // the next branch is therefore unpaired.
                i = repeat_end[i];
            } else if (l.op == ".END") {
                error(l.no, ".end without .repeat");
            } else {
                statement(l);
            }
        }
    }
};

}  // namespace

bool walk_peer_source(const std::string& text, const std::string& name, const loaded_image& image,
                      code_map& map, peer_walk& walk, std::string& errors) {
    walker w{image, name, map, walk, errors, {}, {}, {}, {}, 0, 1, false, {}};
    std::size_t start = 0;
    for (int no = 1; start < text.size(); ++no) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        w.lines.push_back(split_line(std::string_view(text).substr(start, end - start), no));
        start = end + 1;
    }
    // Each .repeat's .end, found once (a stack of the open ones).
    w.repeat_end.assign(w.lines.size(), w.lines.size());
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < w.lines.size(); ++i) {
        if (w.lines[i].op == ".REPEAT") {
            open.push_back(i);
        } else if (w.lines[i].op == ".END") {
            if (open.empty()) continue;  // reported by the walk
            // The innermost open .repeat takes the .end, which gives the pairs their nesting.
            w.repeat_end[open.back()] = i;
            open.pop_back();
        }
    }
    for (std::size_t i : open) w.error(w.lines[i].no, ".repeat without .end");
    if (w.failed) return false;
    // `symbols` is kept between the passes, while `loc` and `owner` start afresh. An error does
    // not stop the pass it occurs in, but one in pass 1 prevents pass 2, leaving `map` and `walk`
    // untouched; after a failure in pass 2 they already hold marks.
    for (w.pass = 1; w.pass <= 2 && !w.failed; ++w.pass) {
        w.loc = 0;
        w.owner.clear();
        w.run(0, w.lines.size());
    }
    return !w.failed;
}
