// Value terms: numbers in three bases, character constants, "$", labels and
// the byte operators.
#include <gtest/gtest.h>

#include "statement_harness.hpp"

namespace {

struct value_case {
    const char* text;
    std::uint16_t value;
    std::uint16_t flags;
    std::size_t end;       // position returned
    const char* messages;  // queued messages, joined
};

// TABLE stands at 1234h, HIGHTAB at 8000h; the statement is at 0123h.
void prepare(assembler& a) {
    a.pass = 2;
    a.loc = 0x0123;
    define_label(a, "TABLE", 0x1234);
    define_label(a, "HIGHTAB", 0x8000);
    define_label(a, "A234567890123456789012345678901X", 0x4321);  // 32 characters
}

void check(const value_case& c) {
    assembler a;
    prepare(a);
    a.stmt.operand = c.text;
    const std::size_t end = parse_value(a, 0);
    EXPECT_EQ(cur_value(a), c.value) << c.text;
    EXPECT_EQ(cur_flags(a), c.flags) << c.text;
    EXPECT_EQ(end, c.end) << c.text;
    EXPECT_EQ(joined_errors(a), c.messages) << c.text;
}

TEST(ValueTerms, NumbersInThreeBases) {
    const value_case cases[] = {
        {"255", 0xFF, SYM_DEFINED, 3, ""},
        {"0FFH", 0xFF, SYM_DEFINED, 4, ""},
        {"0ffh", 0xFF, SYM_DEFINED, 4, ""},
        {"11111111B", 0xFF, SYM_DEFINED, 9, ""},
        {"10b", 2, SYM_DEFINED, 3, ""},
        {"0", 0, SYM_DEFINED, 1, ""},
        {"0ABH", 0xAB, SYM_DEFINED, 4, ""},
        {"1A", 1, SYM_DEFINED, 2, "decimal number error\n"},
        {"12AB", 1, SYM_DEFINED, 4, "binary number error\n"},
        {"65536", 0, SYM_DEFINED, 5, ""},
        {"70000", 70000 % 65536, SYM_DEFINED, 5, ""},
        {"12345H", 0x2345, SYM_DEFINED, 6, ""},
        {"0x10", 0x10, SYM_DEFINED, 4, ""},
        {"0X1f", 0x1F, SYM_DEFINED, 4, ""},
        {"%1F", 0x1F, SYM_DEFINED, 3, ""},
        {"%ffff1", 0xFFF1, SYM_DEFINED, 6, ""},
        {"0x", 0, SYM_DEFINED, 1, ""},
        {"0xG", 0, SYM_DEFINED, 1, ""},
        {"5,6", 5, SYM_DEFINED, 1, ""},
        {"0FFHx", 0xFF, SYM_DEFINED, 4, ""},
    };
    for (const value_case& c : cases) check(c);
}

TEST(ValueTerms, OverlongNumberIsPassedOverToTheComma) {
    // 33 characters are kept; the rest up to the comma is passed over.
    const std::string digits = "1" + std::string(40, '0');
    assembler a;
    prepare(a);
    const std::string operand = digits + ",5";
    a.stmt.operand = operand;
    EXPECT_EQ(parse_value(a, 0), digits.size());
    EXPECT_EQ(joined_errors(a), "");
    EXPECT_EQ(cur_flags(a), SYM_DEFINED);
}

TEST(ValueTerms, LocationCharactersAndFailedTerms) {
    const value_case cases[] = {
        {"$", 0x0123, SYM_DEFINED, 1, ""},
        {"'A'", 0x41, SYM_DEFINED, 3, ""},
        {"' '", 0x20, SYM_DEFINED, 3, ""},
        {"''", 0, SYM_DEFINED, 2, "empty character\n"},
        {"''''", 0, SYM_DEFINED, 2, "empty character\n"},
        {"'", 0, SYM_DEFINED, 1, "empty character\n"},
        {"'AB'", 0x41, SYM_DEFINED, 3, "unterminate string\n"},
        {"'A", 0x41, SYM_DEFINED, 2, "unterminate string\n"},
        {"'\xE9'", 0xFFE9, SYM_DEFINED, 3, ""},
        {"", 0, 0, 0, "operand is blank\n"},
        {";x", 0, 0, 0, "operand is blank\n"},
        {"?5", 0, SYM_DEFINED, 2, "invalid character in operand\n"},
        {"%G,2", 0, SYM_DEFINED, 4, "invalid character in operand\n"},
        // Bytes above 7Fh begin no term.
        {"\xC3\xA9t", 0, SYM_DEFINED, 3, "invalid character in operand\n"},
    };
    for (const value_case& c : cases) check(c);
}

TEST(ValueTerms, LabelsAndByteOperators) {
    const value_case cases[] = {
        {"TABLE", 0x1234, SYM_DEFINED, 5, ""},
        {"table", 0x1234, SYM_DEFINED, 5, ""},
        {"TABLE+1", 0x1235, SYM_DEFINED, 7, ""},
        {"^HB(TABLE)", 0x0012, SYM_DEFINED, 10, ""},
        {"^LB(TABLE)", 0x0034, SYM_DEFINED, 10, ""},
        {"^hb(table)", 0x0012, SYM_DEFINED, 10, ""},
        {"^HB(HIGHTAB)", 0xFF80, SYM_DEFINED, 12, ""},
        {"^LB(HIGHTAB)", 0x0000, SYM_DEFINED, 12, ""},
        {"^HB(TABLE", 0x0012, SYM_DEFINED, 9, ") required\n"},
        {"^HB(TABLE,1", 0x0012, SYM_DEFINED, 10, ") required\n"},
        {"^HB(1234H)", 0, 0, 10, "operand label undefined\n"},
        {"^LB(NOWHERE)", 0, 0, 12, "operand label undefined\n"},
        {"^HB(", 0, 0, 4, "operand label undefined\n) required\n"},
        // The operator's letters in either case, and shapes just short of it.
        {"^Hb(TABLE)", 0x0012, SYM_DEFINED, 10, ""},
        {"^lB(TABLE)", 0x0034, SYM_DEFINED, 10, ""},
        {"^HB", 0, SYM_DEFINED, 3, "invalid character in operand\n"},
        {"^HBTABLE", 0, SYM_DEFINED, 8, "invalid character in operand\n"},
        {"^HC(TABLE)", 0, SYM_DEFINED, 10, "invalid character in operand\n"},
        // A name of 40 characters matches the label of its first 32.
        {"A234567890123456789012345678901XYZ45678", 0x4321, SYM_DEFINED, 39, ""},
        {"A234567890123456789012345678901XYZ45678,1", 0x4321, SYM_DEFINED, 39, ""},
        {"A234567890123456789012345678901XYZ4567)", 0x4321, SYM_DEFINED, 39, ""},
    };
    for (const value_case& c : cases) check(c);
}

// Expressions: ranks, parentheses, wrap-around, HIGH/LOW, the operators
// that need parentheses to mix, division by zero, blanks.
TEST(Expressions, ValuesAndMessages) {
    const value_case cases[] = {
        // ranks: * / % above + -; left to right within a rank
        {"1+2*3", 7, SYM_DEFINED, 5, ""},
        {"(1+2)*3", 9, SYM_DEFINED, 7, ""},
        {"10-4-3", 3, SYM_DEFINED, 6, ""},
        {"100/10/5", 2, SYM_DEFINED, 8, ""},
        {"17%5*2", 4, SYM_DEFINED, 6, ""},
        {"2*TABLE-TABLE", 0x1234, SYM_DEFINED, 13, ""},
        {"-TABLE+1", 0xEDCD, SYM_DEFINED, 8, ""},
        {"--5", 5, SYM_DEFINED, 3, ""},
        {"~0", 0xFFFF, SYM_DEFINED, 2, ""},
        {"+7", 7, SYM_DEFINED, 2, ""},
        {"-1/2", 0x7FFF, SYM_DEFINED, 4, ""},  // unsigned 16-bit division
        // each of << >>, &, ^, | on its own; mixing them needs parentheses
        {"(TABLE>>8)&0FFh", 0x12, SYM_DEFINED, 15, ""},
        {"1<<4>>2", 4, SYM_DEFINED, 7, ""},
        {"1<<16", 0, SYM_DEFINED, 5, ""},
        {"0F0h|0Fh|100h", 0x1FF, SYM_DEFINED, 13, ""},
        {"0FFh^0Fh", 0xF0, SYM_DEFINED, 8, ""},
        {"6&3&1", 0, SYM_DEFINED, 5, ""},
        {"1<<2+1", 8, SYM_DEFINED, 6, "operators of different kinds need parentheses\n"},
        {"1+2<<1", 6, SYM_DEFINED, 6, "operators of different kinds need parentheses\n"},
        {"6&3|8", 10, SYM_DEFINED, 5, "operators of different kinds need parentheses\n"},
        {"1|2&3|4", 7, SYM_DEFINED, 7, "operators of different kinds need parentheses\n"},
        {"(1<<2)+1", 5, SYM_DEFINED, 8, ""},
        {"~1&0Fh", 0x0E, SYM_DEFINED, 6, ""},  // a unary operator mixes with any
        // 16 bits, wrapping
        {"0FFFFh+2", 1, SYM_DEFINED, 8, ""},
        {"0-1", 0xFFFF, SYM_DEFINED, 3, ""},
        {"1000h*10h", 0, SYM_DEFINED, 9, ""},
        // HIGH() and LOW() only where "(" follows at once
        {"HIGH(TABLE)", 0x12, SYM_DEFINED, 11, ""},
        {"low(TABLE+1)", 0x35, SYM_DEFINED, 12, ""},
        {"HIGH(-2)", 0xFF, SYM_DEFINED, 8, ""},
        {"LOW(-2)", 0xFE, SYM_DEFINED, 7, ""},
        {"HIGH(HIGHTAB)", 0x80, SYM_DEFINED, 13, ""},
        {"HIGH(1", 0, SYM_DEFINED, 6, ") required\n"},
        {"(1+2", 3, SYM_DEFINED, 4, ") required\n"},
        // "$", characters and ^HB / ^LB inside expressions
        {"$+3", 0x0126, SYM_DEFINED, 3, ""},
        {"'A'+1", 0x42, SYM_DEFINED, 5, ""},
        {"^HB(TABLE)*2", 0x24, SYM_DEFINED, 12, ""},
        {"%10+0x10", 0x20, SYM_DEFINED, 8, ""},
        {"7%3", 1, SYM_DEFINED, 3, ""},
        // division and remainder by zero: 0 and a message (pass 2)
        {"7/0", 0, SYM_DEFINED, 3, "division by zero\n"},
        {"7%(1-1)", 0, SYM_DEFINED, 7, "division by zero\n"},
        // names: defined only when all are; one message for the value
        {"TABLE+NOWHERE", 0x1234, 0, 13, "operand label undefined\n"},
        {"NOWHERE*2+ELSEWHERE", 0, 0, 19, "operand label undefined\n"},
        {"TABLE/NOWHERE", 0, 0, 13, "operand label undefined\n"},
        // blanks around binary operators and inside parentheses
        {"( 1 + 2 ) * 3", 9, SYM_DEFINED, 13, ""},
        {"1 +\t-2", 0xFFFF, SYM_DEFINED, 6, ""},
        {"TABLE ,1", 0x1234, SYM_DEFINED, 5, ""},
        // an operator without its right operand
        {"1+", 1, 0, 2, "operand is blank\n"},
        {"1+,2", 1, SYM_DEFINED, 4, "invalid character in operand\n"},
    };
    for (const value_case& c : cases) check(c);
}

// Pass 1 gives 0 for a division by zero without a message, as for
// everything else it reads.
TEST(Expressions, DivisionByZeroIsQuietInPassOne) {
    assembler a;
    prepare(a);
    a.pass = 1;
    a.stmt.operand = "5/FWD";
    parse_value(a, 0);
    EXPECT_EQ(cur_value(a), 0);
    EXPECT_TRUE(a.errors.empty());
}

// A name with no defined record still gives none (value 0), and pass 2 says
// so; a caller that judges names itself gets none without the message.
TEST(ValueTerms, UnknownNameGivesNoneAndIsReported) {
    assembler a;
    prepare(a);
    a.stmt.operand = "NOWHERE";
    EXPECT_EQ(parse_value(a, 0), 7u);
    EXPECT_EQ(a.cur_operand, nullptr);
    EXPECT_EQ(joined_errors(a), "operand label undefined\n");
    a.errors.clear();
    EXPECT_EQ(parse_value(a, 0, undefined_name::caller_judges), 7u);
    EXPECT_EQ(a.cur_operand, nullptr);
    EXPECT_EQ(joined_errors(a), "");
}

TEST(ValueTerms, RegisterSymbolIsNotAValue) {
    assembler a;
    prepare(a);
    symbol* cnt = sym_add(a, "CNT");
    sym_update(a, cnt, 5, SYM_DEFINED | SYM_REG | SYM_WREG | SYM_EQU);
    a.stmt.operand = "CNT";
    parse_value(a, 0);
    EXPECT_EQ(a.cur_operand, nullptr);
}

TEST(ValueTerms, MessagesOnlyInPassTwo) {
    assembler a;
    prepare(a);
    a.pass = 1;
    a.stmt.operand = "1A";
    parse_value(a, 0);
    EXPECT_EQ(cur_value(a), 1);
    EXPECT_TRUE(a.errors.empty());
}

TEST(ValueTerms, FirstKind) {
    EXPECT_EQ(first_kind('a'), 1);
    EXPECT_EQ(first_kind('Z'), 1);
    EXPECT_EQ(first_kind('7'), 2);
    EXPECT_EQ(first_kind('$'), 3);
    EXPECT_EQ(first_kind('_'), 4);
    EXPECT_EQ(first_kind('\''), 4);
    EXPECT_EQ(first_kind('\xC4'), 4);
}

// Pass 1 reads a value that only fills bytes for its extent alone, without
// looking a name up: it must end where the whole read ends, whatever the
// term (names found or not, overlong, inside a byte operator with or without
// its parenthesis, numbers with errors, characters, "$", a blank), with the
// same messages but the judgement of a name, so that both passes read the
// statement alike.
TEST(ValueTerms, ExtentEndsWhereTheWholeTermEnds) {
    const char* operands[] = {
        "TABLE,1", "NOWHERE,1", "table", "A234567890123456789012345678901XYZ,2", "^HB(TABLE),3", "^lb(NOWHERE)",
        "^HB(TABLE", "^HB(TABLE,5", "^LB(A234567890123456789012345678901XYZ),1", "^HB()", "^HB(", "12AB,1",
        "1A", "0FFH", "'A',2", "''", "'AB'", "$,1", "", ";x", "-5,1", "LABEL+1",
        "(TABLE+1)*2,3", "HIGH(NOWHERE),1", "LOW(1", "1<<2+1,2", "5/0,1", "0x1F,%1f", "( 1 - X ) ,",
        "~-+1", "'A'+1", "$-2", "1+,2",
    };
    for (const char* text : operands) {
        std::size_t ends[2];
        std::string messages[2];
        for (const value_mode mode : {value_mode::whole, value_mode::extent_only}) {
            assembler a;
            prepare(a);
            a.stmt.operand = text;
            ends[mode == value_mode::extent_only] = parse_value(a, 0, undefined_name::reported, mode);
            // The one message the extent alone cannot give: a name without a definition.
            std::string m = joined_errors(a);
            for (std::size_t p; (p = m.find("operand label undefined\n")) != std::string::npos;) m.erase(p, 24);
            messages[mode == value_mode::extent_only] = m;
        }
        EXPECT_EQ(ends[1], ends[0]) << text;
        EXPECT_EQ(messages[1], messages[0]) << text;
    }
}

}  // namespace

namespace {

// A value that decides a size must be known in pass 1: a label further down
// counts as 0 in both passes, and pass 2 says why; a value known in pass 1
// is taken as it is, and a name defined nowhere is reported as such alone.
TEST(Expressions, SizeValueMustBeKnownInPassOne) {
    assembler a;
    a.stmt.operand = "LATER*2";
    std::uint16_t counts[4] = {};
    for (const int pass : {1, 2}) {
        a.pass = pass;
        a.size_values_read = 0;
        a.errors.clear();
        if (pass == 2) define_label(a, "LATER", 3);
        parse_size_value(a, 0, counts[0]);
        a.stmt.operand = "2+1";
        parse_size_value(a, 0, counts[1]);
        a.stmt.operand = "NOWHERE";
        parse_size_value(a, 0, counts[2]);
        a.stmt.operand = "LATER*2";
    }
    EXPECT_EQ(counts[0], 0);
    EXPECT_EQ(counts[1], 3);
    EXPECT_EQ(counts[2], 0);
    EXPECT_EQ(joined_errors(a), "value must be known in pass 1\noperand label undefined\n");
}

}  // namespace
