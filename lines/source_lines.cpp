// The line writer's lines (see source_lines.hpp).
#include "source_lines.hpp"

// The index k is not checked, so it must lie within irq_notes; the target is written exactly as
// passed.
void line_vector(std::string& out, unsigned k, std::string_view target) {
    out += WORD_DIRECTIVE;
    out += target;
    out += irq_notes[k];
    out += '\n';
}

// A null comment leaves the label bare, while a pointer to an empty string still writes the tab
// and semicolon.
void line_label(std::string& out, std::string_view name, const std::string* comment) {
    out += name;
    out += ':';
    if (comment) {
        out += "\t; ";
        out += *comment;
    }
    out += '\n';
}

void line_generated_label(std::string& out, std::uint16_t adr) {
    append_generated_name(out, adr);
    out += ":\n";
}

void line_comment(std::string& out, std::string_view text) {
    out += "; ";
    out += text;
    out += '\n';
}

// The leading semicolon turns the label into a comment, so this line defines no symbol.
void line_data_head(std::string& out, std::uint16_t adr) {
    out += "; L";
    append_hex4(out, adr);
    out += ":\n";
}

void append_byte_item(std::string& out, std::uint8_t b) {
    // The leading zero makes C3h read as the number 0C3h, since a token that starts with a letter
    // would be taken for a name.
    out += '0';
    append_hex2(out, b);
    out += 'h';
}

void append_word_item(std::string& out, unsigned word) {
    out += '0';
    append_hex4(out, word);
    out += 'h';
}

void line_bytes(std::string& out, const std::uint8_t* bytes, std::size_t n) {
    out += "\t.BYTE\t";
    for (std::size_t i = 0; i < n; ++i) {
        if (i)
            out += ',';
        append_byte_item(out, bytes[i]);
    }
    out += '\n';
}

void line_word_end(std::string& out, std::uint8_t b) {
    out += "\t.BYTE\t'";
    // For 0D4h the mask leaves 54h, written as 'T', and the +80h after it puts bit 7 back.
    out += static_cast<char>(b & 0x7F);
    out += "'+80h\n";
}

// Bytes are copied raw apart from the apostrophe, so the caller passes printable ones; a newline
// byte would split the line.
void line_ascii(std::string& out, const std::uint8_t* bytes, std::size_t n) {
    out += "\t.ASCII\t'";
    for (std::size_t i = 0; i < n; ++i) {
        const char c = static_cast<char>(bytes[i]);
        out += c;
        if (c == '\'')  // an apostrophe inside the string is written twice
            out += '\'';
    }
    out += "'\n";
}

void line_label_equate(std::string& out, std::string_view name, std::uint16_t adr) {
    out += name;
    out += "\t.EQU\t0";
    append_hex4(out, adr);
    out += "H\n";
}

void line_working_equate(std::string& out, std::string_view name, unsigned n, bool exact, const std::string& comment) {
    out += name;
    out += "\t.EQU\t";
    out += exact ? 'r' : 'R';
    out += std::to_string(n);
    if (!comment.empty()) {
        out += "\t; ";
        out += comment;
    }
    out += '\n';
}

void line_register_equate(std::string& out, std::string_view name, std::uint8_t reg, bool exact,
                          const std::string& comment) {
    out += name;
    out += "\t.EQU\t";
    // talma -r reads a register number as the 8-bit register.
    if (!exact && reg < 4) {
        out += 'P';
        out += static_cast<char>('0' + reg);
    } else if (!exact && reg >= 0xF0) {
        // The table starts at register F0h, so 0FDh takes entry 13.
        out += ctl_names[reg - 0xF0];
    } else {
        out += 'R';
        out += std::to_string(reg);
    }
    if (!comment.empty()) {
        out += "\t; ";
        out += comment;
    }
    out += '\n';
}

// The line must be the last in out and already end in its newline, because end is taken as the
// position of that final character.
void line_address(std::string& out, std::size_t line_start, std::uint16_t adr) {
    const std::size_t end = out.size() - 1;  // the line end
    bool quoted = false, comment = false;
    for (std::size_t i = line_start; i < end && !comment; ++i) {
        if (out[i] == '\'')
            quoted = !quoted;  // a doubled apostrophe toggles twice
        else if (out[i] == ';' && !quoted)
            comment = true;
    }
    // An existing comment needs just a blank, five characters with the digits; a new one takes
    // seven, the limit in LINE_ADDRESS_ROOM.
    std::string suffix = comment ? " " : "\t; ";
    append_hex4(suffix, adr);
    out.insert(end, suffix);
}
