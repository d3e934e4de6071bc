// The field scanners and the opcode table: how a line is split into label,
// opcode and operand, what is left for the listing, and which messages come.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "assembler.hpp"

namespace {

struct scanned {
    std::string label, opcode, operand, rest, errors;
    int op_class = 0;
    int op_code = 0;
};

// Plans one line the way pass 1 does and queues the scanners' messages the
// way pass 2 does. The rest is what the listing shows after the fields,
// with the line's newline when it has one.
scanned scan(const std::string& line) {
    const line_plan p = plan_line(line, 0);
    assembler a;
    a.pass = 2;
    queue_scan_messages(a, p.messages);
    scanned s;
    const std::string content = line.substr(0, p.length);
    s.label = content.substr(p.label_at, p.label_len);
    s.opcode = content.substr(p.opcode_at, p.opcode_len);
    s.operand = content.substr(p.operand_at, p.operand_len);
    s.rest = content.substr(p.after) + (p.line_end ? "\n" : "");
    for (const auto& e : a.errors) s.errors += e;
    const bool empty = p.row == row_empty;
    s.op_class = empty ? 0 : opcode_table[p.row].op_class;
    s.op_code = empty ? 0 : opcode_table[p.row].code;
    return s;
}

struct field_case {
    std::string line;
    std::string label;
    const char* opcode;
    const char* operand;
    const char* rest;
    const char* errors;
};

const std::string label40 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789WXYZ";

TEST(Fields, SplitsLinesIntoFields) {
    const field_case cases[] = {
        {"LOOP: DJNZ R1,LOOP\n", "LOOP", "DJNZ", "R1,LOOP", "\n", ""},
        {"LOOP DJNZ R1,LOOP\n", "LOOP", "DJNZ", "R1,LOOP", "\n", ""},
        {" DJNZ R1,LOOP\n", "", "DJNZ", "R1,LOOP", "\n", ""},
        {"\tNOP\t;wait\n", "", "NOP", "", ";wait\n", ""},
        {"LOOP:NOP\n", "LOOP", "NOP", "", "\n", ""},
        {"1ABC NOP\n", "1ABC", "NOP", "", "\n", "invalid label\n"},
        {"A1$ NOP\n", "A1$", "NOP", "", "\n", ""},
        {"_x NOP\n", "_x", "NOP", "", "\n", ""},
        {".ORG 100H\n", ".ORG", "100H", "", "\n", ""},  // a local label
        {".1 NOP\n", ".1", "NOP", "", "\n", "invalid label\n"},
        // a ";" does not end the label field
        {"AB;C NOP\n", "AB;C", "NOP", "", "\n", ""},
        // NOP;x is one opcode text
        {" NOP;x\n", "", "NOP;x", "", "\n", ""},
        {" LD R1,R2 R3\n", "", "LD", "R1,R2", "R3\n", "extra character after statement\n"},
        // blanks stay in the operand after a comma, around a binary
        // operator, after "(" and before ")"; before a comment they end it
        {" LD R1, R2\n", "", "LD", "R1, R2", "\n", ""},
        {" LD R1,\t R2 ;c\n", "", "LD", "R1,\t R2", ";c\n", ""},
        {" LD R1,#( TOP - 2 ) ; x\n", "", "LD", "R1,#( TOP - 2 )", "; x\n", ""},
        {" .WORD 1 << 2, X>> 1, 'A' +1, $ -1\n", "", ".WORD", "1 << 2, X>> 1, 'A' +1, $ -1", "\n", ""},
        {" .WORD 1 + -2\n", "", ".WORD", "1 + -2", "\n", ""},
        {" LD R1, \n", "", "LD", "R1,", "\n", ""},
        // a blank after a unary operator, or before a term, still ends it
        {" .WORD - 2\n", "", ".WORD", "-", "2\n", "extra character after statement\n"},
        {" .WORD 1 2\n", "", ".WORD", "1", "2\n", "extra character after statement\n"},
        {" .WORD (1 )2\n", "", ".WORD", "(1 )2", "\n", ""},
        {" LD R1 ,R2\n", "", "LD", "R1", ",R2\n", "extra character after statement\n"},
        {" .ASCII 'A B;C' ;c\n", "", ".ASCII", "'A B;C'", ";c\n", ""},
        {" .ASCII 'IT''S'\n", "", ".ASCII", "'IT''S'", "\n", ""},
        // the character after a closing quote is taken, even a ";"
        {" .ASCII 'AB';x\n", "", ".ASCII", "'AB';x", "\n", ""},
        {" .BYTE 'a',1 ;z\n", "", ".BYTE", "'a',1", ";z\n", ""},
        // an unclosed quote ends at the line end, which stays in the line
        {" .ASCII 'AB C\n", "", ".ASCII", "'AB C", "\n", ""},
        {" .ASCII 'AB C", "", ".ASCII", "'AB C", "", ""},
        // the last line of a text without newline
        {"LABEL", "LABEL", "", "", "", ""},
        {"X NOP", "X", "NOP", "", "", ""},
        // other control characters are kept as they are
        {" NOP\r;c\n", "", "NOP\r;c", "", "\n", ""},
        // bytes above 7Fh are no letters
        {"\xC4X NOP\n", "\xC4X", "NOP", "", "\n", "invalid label\n"},
        // a label after blanks ends with a colon; a word with a colon in the
        // opcode field of a labelled line stays the opcode
        {"   start: LD R1,#0\n", "start", "LD", "R1,#0", "\n", ""},
        {"\t.loop:\tDJNZ R1,.loop\n", ".loop", "DJNZ", "R1,.loop", "\n", ""},
        {"  main.entry:NOP\n", "main.entry", "NOP", "", "\n", ""},
        {"  done: ;c\n", "done", "", "", ";c\n", ""},
        {"X: Y: NOP\n", "X", "Y:", "NOP", "\n", ""},
        {"  1x: NOP\n", "", "1x:", "NOP", "\n", ""},
        {"  " + label40 + ": NOP\n", label40.substr(0, 32), "NOP", "", "\n", ""},
        // "..." is kept whole: blanks, ";" and "'" inside, \" does not close it
        {" DB \"a b;c\",0 ;z\n", "", "DB", "\"a b;c\",0", ";z\n", ""},
        {" DB \"it's \\\" x\";z\n", "", "DB", "\"it's \\\" x\"", ";z\n", ""},
        {" DB '\"',1\n", "", "DB", "'\"',1", "\n", ""},
        {" DB \"ab c\n", "", "DB", "\"ab c", "\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        scanned s = scan(c.line);
        EXPECT_EQ(s.label, c.label);
        EXPECT_EQ(s.opcode, c.opcode);
        EXPECT_EQ(s.operand, c.operand);
        EXPECT_EQ(s.rest, c.rest);
        EXPECT_EQ(s.errors, c.errors);
    }
}

// The scanner reads the opcode word eight characters at a time and stops at
// the character after the line: words that end at, or run past, the edges
// of those eight characters, bytes that only look like blanks, letters or a
// ".", and line ends of every kind.
TEST(Fields, OpcodeWordsAtTheEdges) {
    const struct {
        std::string line, opcode;
        int op_class;
        const char* operand;
    } cases[] = {
        {"\tDJNZ\tR1,LOOP\r\n", "DJNZ", 9, "R1,LOOP"},
        {"\t.NOLIST\nNEXT\n", ".NOLIST", 0, ""},  // seven characters, the newline the eighth
        {"\t.INCLUDE\tx\n", ".INCLUDE", 0, "x"},  // eight: no end among them
        {"\t.INCLUDEX\tx\n", ".INCLUDEX", class_end, "x"},
        {std::string("\tNOP\0\tx\n", 8), std::string("NOP\0", 4), class_end, "x"},  // NUL is no blank
        {"\tLD\x01R1\n", "LD\x01R1", class_end, ""},          // nor is any other control character
        {"\t\x0EORG 1\n", "\x0EORG", class_end, "1"},        // 0Eh is no "." in another case
        {"\tN\xCFP\n", "N\xCFP", class_end, ""},             // nor CFh an "O"
        {"\tnOp", "nOp", 1, ""},                      // the last line, without line end
        {"\tLD R1,R2\r", "LD", 2, "R1,R2"},           // a lone CR at the text's end
        {"\ta+b: NOP\n", "a+b:", class_end, "NOP"},          // a colon after no name: no label
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const scanned s = scan(c.line);
        EXPECT_EQ(s.label, "");
        EXPECT_EQ(s.opcode, c.opcode);
        EXPECT_EQ(s.op_class, c.op_class);
        EXPECT_EQ(s.operand, c.operand);
    }
}

// The line's end is where the scan of its fields stops, unless a comment or
// other text follows them: a "\r" is the end only before "\n", and a text
// without a final "\n" has its last line planned from a copy.
TEST(Fields, LineEndsFoundByTheScan) {
    const struct {
        std::string text;
        std::size_t pos, length;
        int line_end;
        const char *operand, *rest;
    } cases[] = {
        {"\tLD\tR1,R2\n", 0, 9, 1, "R1,R2", ""},
        {"\tLD\tR1,R2\r\n", 0, 9, 2, "R1,R2", ""},
        {"\tLD\tR1,\rR2\r\n", 0, 10, 2, "R1,\rR2", ""},   // a CR inside the line is a character
        {"\tLD\tR1,R2\r\r\n", 0, 10, 2, "R1,R2\r", ""},
        {"\tLD\tR1, R2\r\n", 0, 10, 2, "R1, R2", ""},
        {"\tNOP\r\n", 0, 4, 2, "", ""},
        {"X\r\n", 0, 1, 2, "", ""},
        {"\r\n", 0, 0, 2, "", ""},
        {"\t\r\r\n", 0, 2, 2, "", ""},        // the opcode "\r"
        {"\t.ASCII\t\"a\\\r\n", 0, 11, 2, "\"a\\", ""},  // a backslash does not take the line end along
        {"\t.ASCII\t'ab\r\n", 0, 11, 2, "'ab", ""},       // an unclosed quote ends with the line
        {"\t.ASCII\t'ab'\r\n", 0, 12, 2, "'ab'", ""},
        {"\t.ASCII\t'ab'x\r\n", 0, 13, 2, "'ab'x", ""},
        {"\tJP\tx y\r\n", 0, 7, 2, "x", "y"},             // text after the fields
        {"\tNOP\t; c\r\nNOP\n", 0, 8, 2, "", "; c"},     // a comment after them
        {"; c\r\n\tNOP\n", 0, 3, 2, "", ""},              // a comment line
        {"\tNOP\n\tLD R1,R2\r\n", 5, 9, 2, "R1,R2", ""},
        {"\tNOP\n\tLD R1,R2 ;c\r\nx", 5, 12, 2, "R1,R2", ";c"},  // a text without final newline
        {"\tNOP\n\tLD R1,R2 ;c", 5, 12, 0, "R1,R2", ";c"},         // and its last line
        {"\tNOP\n\tLD R1,'a\r", 5, 9, 1, "R1,'a", ""},
        {"\tNOP\n;c\r", 5, 2, 1, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(c.pos));
        const line_plan p = plan_line(c.text, c.pos);
        EXPECT_EQ(p.length, c.length);
        EXPECT_EQ(p.line_end, c.line_end);
        const std::string line = c.text.substr(c.pos, p.length);
        EXPECT_EQ(line.substr(p.operand_at, p.operand_len), c.operand);
        if (!p.comment) {
            EXPECT_EQ(line.substr(p.after), c.rest);
        }
    }
}

TEST(Fields, LongLabelsAreCutAt32) {
    scanned s = scan(label40 + ": NOP\n");
    EXPECT_EQ(s.label, label40.substr(0, 32));
    // the colon inside the passed-over rest does not end the field
    EXPECT_EQ(s.opcode, "NOP");
    s = scan(label40.substr(0, 32) + ":NOP\n");
    EXPECT_EQ(s.label, label40.substr(0, 32));
    EXPECT_EQ(s.opcode, "NOP");
    s = scan(label40 + ":x;rest\n");
    EXPECT_EQ(s.label, label40.substr(0, 32));
    EXPECT_EQ(s.opcode, "");
    EXPECT_EQ(s.rest, ";rest\n");
}

TEST(Fields, EmptyStatements) {
    for (const char* line : {"\n", "   \n", "LABEL\n", "LABEL: ;c\n", "  ;c\n", "LABEL;x\n"}) {
        SCOPED_TRACE(line);
        scanned s = scan(line);
        EXPECT_EQ(s.opcode, "");
        EXPECT_EQ(s.op_class, 0);
        EXPECT_EQ(s.op_code, 0);
        EXPECT_EQ(s.errors, "");
    }
}

TEST(Fields, OpcodeLookup) {
    struct {
        const char* text;
        int op_class;
        int op_code;
    } cases[] = {
        {"NOP", 1, 0xFF},   {"nop", 1, 0xFF},   {"Nop", 1, 0xFF},     {".org", 0, 1},
        {".ORG", 0, 1},     {".END", 0, 3},     {".end", 0, 3},       {".ascii", 0, 11},
        {"", 0, 8},         {"MOVE", -1, 0},    {"NOP;x", -1, 0},     {"LD", 2, 0x00},
        {"XOR", 3, 0xB0},   {"SWAP", 4, 0xF0},  {"INCW", 5, 0xA0},    {"JP", 6, 0x0D},
        {"CALL", 7, 0xD6},  {"jr", 8, 0x0B},    {"DJNZ", 9, 0x0A},    {"SRP", 10, 0x31},
        {"LDC", 11, 0xC2},  {"LDCI", 12, 0xC3}, {"DIX", -1, 0},       {"D", -1, 0},
        {"\xC4I", -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const opcode_entry& row = find_opcode(c.text);
        EXPECT_EQ(static_cast<std::int8_t>(row.op_class), c.op_class);
        EXPECT_EQ(row.code & 0xFF, c.op_code);
    }
}

// Every row is found under its name in any case mix, at every length the
// table has (2 to 7 characters); the first row of a name wins.
TEST(Fields, OpcodeLookupIgnoresCaseForEveryRow) {
    for (std::size_t r = 0; r + 1 < std::size(opcode_table); ++r) {
        const std::string name = opcode_table[r].name;
        std::string lower, mixed;
        for (std::size_t i = 0; i < name.size(); ++i) {
            const char low = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
            lower += low;
            mixed += i % 2 ? low : name[i];
        }
        std::size_t first = 0;
        while (name != opcode_table[first].name) ++first;
        for (const std::string& text : {name, lower, mixed}) {
            const opcode_entry& row = find_opcode(text);
            EXPECT_EQ(&row, &opcode_table[first]) << text;
        }
    }
}

TEST(Fields, OpcodeTableShape) {
    // The directives, the 43 instruction rows and the end row.
    const std::size_t rows = directive_count + 44;
    ASSERT_EQ(std::size(opcode_table), rows);
    EXPECT_EQ(opcode_table[rows - 1].op_class, 0xFF);
    EXPECT_STREQ(opcode_table[rows - 1].name, "");
    // the second ".END" row is never matched
    EXPECT_STREQ(opcode_table[11].name, ".END");
    EXPECT_EQ(opcode_table[11].code, 0x0C);
    int per_class[13] = {};
    for (std::size_t i = 0; i + 1 < rows; ++i) ++per_class[opcode_table[i].op_class];
    const int expected[13] = {static_cast<int>(directive_count), 8, 1, 10, 13, 2, 1, 1, 1, 1, 1, 2, 2};
    for (int c = 0; c < 13; ++c) EXPECT_EQ(per_class[c], expected[c]) << "class " << c;
}

TEST(Fields, PassOneQueuesNothing) {
    assembler a;
    a.pass = 1;
    queue_scan_messages(a, plan_line("1X LD R1,R2 R3\n", 0).messages);
    EXPECT_TRUE(a.errors.empty());
    EXPECT_EQ(a.error_count, 0u);
}

}  // namespace
