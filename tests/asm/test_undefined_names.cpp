// Names defined nowhere: wherever a value is read, a name without a defined
// record is reported in pass 2 ("operand label undefined"), once per term and
// in reading order with the statement's other messages, while the statement
// keeps its size and its bytes (the name still reads as 0). A forward
// reference is defined by pass 2 and is not reported; .EQU and the targets of
// jumps, calls and branches keep their own reports.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>

#include "assembler.hpp"

namespace {

// The statement under test is line 2; line 3 shows where it ended and under
// which register-pointer base (PUSH R1 writes R1 as an 8-bit register).
// DEF is defined above it, FWD (a label) and UNSET (a record without a value)
// below it, REG names a register, not a value; NOSUCH is defined nowhere.
std::string source_with(const std::string& line) {
    return "DEF .EQU 1234H\n" + line +
           "\n PUSH R1\n"
           " .ORG 1234H\n"
           "FWD NOP\n"
           "UNSET .EQU NOSUCH\n"
           "REG .EQU R5\n";
}

struct line_result {
    std::string bytes;     // the listing's address-and-bytes columns, blanks removed
    std::string messages;  // the messages listed under the line, joined
};

// Each numbered listing line with the messages under it.
std::map<unsigned, line_result> listed_lines(const std::string& lst) {
    std::map<unsigned, line_result> lines;
    unsigned current = 0;
    std::size_t start = 0;
    while (start < lst.size()) {
        std::size_t end = lst.find('\n', start);
        if (end == std::string::npos) end = lst.size();
        const std::string text = lst.substr(start, end - start);
        if (text.rfind("***** ", 0) == 0) {
            lines[current].messages += text.substr(6) + "\n";
        } else if (text.size() >= 20 && std::isdigit(static_cast<unsigned char>(text[0]))) {
            current = static_cast<unsigned>(std::stoul(text.substr(0, 5)));
            std::string columns;
            for (const char c : text.substr(6, 14))
                if (c != ' ') columns += c;
            lines[current].bytes = columns;
        }
        start = end + 1;
    }
    return lines;
}

struct context_case {
    const char* line;  // with %s for the name
    const char* defined_bytes;
    const char* defined_messages;
    const char* undefined_bytes;
    const char* undefined_messages;
    const char* next_line;  // line 3 after a defined name, "address bytes"
    const char* next_line_undefined;
};

std::string with_name(const char* templ, const std::string& name) {
    std::string out = templ;
    for (std::size_t at; (at = out.find("%s")) != std::string::npos;) out.replace(at, 2, name);
    return out;
}

constexpr const char* undefined = "operand label undefined\n";

TEST(UndefinedNames, EveryValueContextReportsThemAndKeepsItsBytes) {
    // Addresses and bytes as the listing shows them: line 2 at 0000h.
    const context_case cases[] = {
        {" .BYTE %s", "000034", "", "000000", undefined, "00017001", "00017001"},
        {" .BYTE 1,%s,2", "0000013402", "", "0000010002", undefined, "00037001", "00037001"},
        {" .WORD %s", "00001234", "", "00000000", undefined, "00027001", "00027001"},
        // two terms, two reports
        {" .WORD ^HB(%s),^LB(%s)", "000000120034", "", "000000000000",
         "operand label undefined\noperand label undefined\n", "00047001", "00047001"},
        // in reading order with the other messages of the statement
        {" .BYTE 1A,%s", "00000134", "decimal number error\n", "00000100",
         "decimal number error\noperand label undefined\n", "00027001", "00027001"},
        {" .BYTE %s,1A", "00003401", "decimal number error\n", "00000001",
         "operand label undefined\ndecimal number error\n", "00027001", "00027001"},
        {" .ORG %s", "1234", "", "0000", undefined, "12347001", "00007001"},
        {" .SETRP %s", "0000", "register pointer value too large\n", "0000", undefined, "00007031",
         "00007001"},
        {" LD R3,#%s", "00003C34", "", "00003C00", undefined, "00027001", "00027001"},
        {" LD R32,#%s", "0000E62034", "", "0000E62000", undefined, "00037001", "00037001"},
        {" LD @R3,#%s", "0000E70334", "value too large\n", "0000E70300", undefined, "00037001", "00037001"},
        {" LD R2,#^HB(%s)", "00002C12", "", "00002C00", undefined, "00027001", "00027001"},
        {" LD R2,#^LB(%s)", "00002C34", "", "00002C00", undefined, "00027001", "00027001"},
        // the range check sees the name's value, 0 when it is undefined
        {" ADD R3,#%s", "0000060334", "value too large\n", "0000060300", undefined, "00037001", "00037001"},
        {" CP @R3,#^LB(%s)", "0000A70334", "", "0000A70300", undefined, "00037001", "00037001"},
        {" SRP #^LB(%s)", "00003134", "", "00003100", undefined, "00027031", "00027001"},
        // unchanged: the transfers judge their targets after the range check
        // (reported once), and .EQU says "Undefined label"
        {" JP %s", "00008D1234", "", "00008D0000", undefined, "00037001", "00037001"},
        {" CALL %s", "0000D61234", "", "0000D60000", undefined, "00037001", "00037001"},
        {" JR NZ,%s", "0000EB32", "branch out of range\n", "0000EBFE", undefined, "00027001", "00027001"},
        {" DJNZ R1,%s", "00001A32", "branch out of range\n", "00001AFE", undefined, "00027001",
         "00027001"},
    };
    struct name_case {
        const char* name;
        bool defined;
    };
    const name_case names[] = {
        {"DEF", true}, {"FWD", true}, {"fwd", true},  // before, after, another case
        {"NOSUCH", false}, {"UNSET", false}, {"REG", false},
    };
    for (const context_case& c : cases) {
        for (const name_case& n : names) {
            const std::string line = with_name(c.line, n.name);
            SCOPED_TRACE(line);
            assembler a;
            assemble_source(a, source_with(line));
            const std::map<unsigned, line_result> lines = listed_lines(std::string(a.lst.text()));
            ASSERT_TRUE(lines.count(2) && lines.count(3)) << a.lst.text();
            EXPECT_EQ(lines.at(2).bytes, n.defined ? c.defined_bytes : c.undefined_bytes);
            EXPECT_EQ(lines.at(2).messages, n.defined ? c.defined_messages : c.undefined_messages);
            EXPECT_EQ(lines.at(3).bytes, n.defined ? c.next_line : c.next_line_undefined);
            EXPECT_EQ(lines.at(3).messages, "");
        }
    }
}

// .EQU keeps its own report, and takes a register name as a register.
TEST(UndefinedNames, EquReportsInItsOwnWords) {
    const struct {
        const char* name;
        const char* value;
        const char* messages;
    } cases[] = {
        {"NOSUCH", "0000", "register name error\nUndefined label\n"},
        {"UNSET", "0000", "register name error\nUndefined label\n"},
        {"FWD", "1234", ""},
        {"REG", "0005", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        assembler a;
        assemble_source(a, source_with(std::string("X .EQU ") + c.name));
        const std::map<unsigned, line_result> lines = listed_lines(std::string(a.lst.text()));
        EXPECT_EQ(lines.at(2).bytes, c.value);
        EXPECT_EQ(lines.at(2).messages, c.messages);
    }
}

// Pass 1 meets forward references in every context and stays silent; a
// whole source of them assembles without a message.
TEST(UndefinedNames, ForwardReferencesAreNotReported) {
    assembler a;
    assemble_source(a,
                    " .WORD HANDLER,^HB(TABLE)\n"
                    " LD R3,#^LB(TABLE)\n"
                    " .SETRP RPVAL\n"
                    " JP HANDLER\n"
                    "HANDLER IRET\n"
                    "TABLE .BYTE 1\n"
                    "RPVAL .EQU 10H\n");
    EXPECT_EQ(a.error_count, 0u) << a.console.text();
}

}  // namespace
