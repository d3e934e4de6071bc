// The symbol table: creation order, both name spaces, the index that finds the
// first record of a name, and the symbol list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assembler.hpp"

namespace {

// Adding a name that exists already neither fails nor merges: both records stay in the chain in
// creation order, and a lookup answers with the earlier one. Each record takes its line from
// a.line_no at the moment of sym_add, so line_no must be set before the call.
TEST(Symbols, FindsFirstRecordOfNameIgnoringCase) {
    assembler a;
    a.line_no = 3;
    symbol* first = sym_add(a, "Loop");
    a.line_no = 7;
    symbol* second = sym_add(a, "LOOP");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->line, 3u);
    EXPECT_EQ(second->line, 7u);
    // A fresh record has no flags, which puts it in the label space; that is why the
    // register-space lookup of the same name below finds nothing.
    EXPECT_EQ(first->flags, 0);
    EXPECT_EQ(sym_find(a, "loop", false), first);
    EXPECT_EQ(sym_find(a, "LOOP", false), first);
    EXPECT_EQ(sym_find(a, "loop", true), nullptr);
    // A match needs the whole name: one character more or one fewer finds nothing.
    EXPECT_EQ(sym_find(a, "LOOPS", false), nullptr);
    EXPECT_EQ(sym_find(a, "LOO", false), nullptr);
    EXPECT_EQ(a.symbols.head, first);
    EXPECT_EQ(sym_next(a, first), second);
    EXPECT_EQ(sym_next(a, second), nullptr);
    EXPECT_EQ(a.symbols.tail, second);
}

// Names up to eleven characters live in the record, longer ones beside it:
// both kinds are found ignoring case and keep their spelling.
TEST(Symbols, ShortAndLongNamesAlike) {
    assembler a;
    // Lengths 1, 11, 12, 13 and 32 stand on both sides of the eleven-character limit. The third
    // name is, ignoring case, the beginning of the fourth, so comparing only a common prefix would
    // confuse them.
    const std::string names[] = {"A", "Eleven_char", "Twelve_chars", "Twelve_charS_", std::string(32, 'q')};
    std::vector<symbol*> made;
    for (const std::string& n : names) made.push_back(sym_add(a, n));
    for (std::size_t i = 0; i < std::size(names); ++i) {
        ASSERT_NE(made[i], nullptr);
        EXPECT_EQ(made[i]->name(), names[i]);
        std::string upper = names[i];
        for (char& c : upper) c = ascii_upper(c);
        EXPECT_EQ(sym_find(a, upper, false), made[i]) << names[i];
    }
    // These eleven characters begin two of the longer names, and 31 q's begin the 32, yet neither
    // is a name in the table.
    EXPECT_EQ(sym_find(a, "Twelve_char", false), nullptr);
    EXPECT_EQ(sym_find(a, std::string(31, 'q'), false), nullptr);
}

// SYM_REG decides which name space a record is in, so setting it must take the record out of one
// index entry and put it into the other. In each space the earliest created record of the name has
// to remain the answer.
TEST(Symbols, RecordMovedIntoRegisterSpace) {
    assembler a;
    symbol* r1 = sym_add(a, "CNT");
    symbol* r2 = sym_add(a, "cnt");
    symbol* r3 = sym_add(a, "Cnt");
    sym_add_flags(a, r1, SYM_REG | SYM_DEFINED | SYM_EQU);
    EXPECT_EQ(r1->flags, SYM_REG | SYM_DEFINED | SYM_EQU);
    EXPECT_EQ(sym_find(a, "CNT", true), r1);
    // With r1 gone from the label space, the next record created, r2, takes its place.
    EXPECT_EQ(sym_find(a, "CNT", false), r2);
    // r3 was never the first label record, and in the register space it comes after r1, so this
    // move changes neither answer.
    sym_add_flags(a, r3, SYM_REG);
    EXPECT_EQ(sym_find(a, "CNT", true), r1);
    EXPECT_EQ(sym_find(a, "CNT", false), r2);
    sym_add_flags(a, r2, SYM_REG);
    EXPECT_EQ(sym_find(a, "CNT", false), nullptr);
    EXPECT_EQ(sym_find(a, "CNT", true), r1);
    // a new record after them all is again in the label space
    symbol* r4 = sym_add(a, "CNT");
    EXPECT_EQ(sym_find(a, "CNT", false), r4);
    EXPECT_EQ(sym_find(a, "CNT", true), r1);
}

// Creation order decides, not the order of the moves: r2 is in the register space first, but r1,
// created earlier, replaces it as the answer once it arrives.
TEST(Symbols, LaterRecordMovedFirstIntoRegisterSpace) {
    assembler a;
    symbol* r1 = sym_add(a, "X");
    symbol* r2 = sym_add(a, "X");
    sym_add_flags(a, r2, SYM_REG);
    EXPECT_EQ(sym_find(a, "X", true), r2);
    sym_add_flags(a, r1, SYM_REG);
    EXPECT_EQ(sym_find(a, "X", true), r1);
    EXPECT_EQ(sym_find(a, "X", false), nullptr);
}

TEST(Symbols, OtherFlagsLeaveNameSpaceAlone) {
    assembler a;
    symbol* s = sym_add(a, "V");
    sym_add_flags(a, s, SYM_DEFINED | SYM_EQU);
    EXPECT_EQ(sym_find(a, "V", false), s);
    EXPECT_EQ(sym_find(a, "V", true), nullptr);
    // a parse result outside the table keeps the index untouched
    sym_add_flags(a, &a.scratch, SYM_REG);
    EXPECT_EQ(sym_find(a, "V", false), s);
}

TEST(Symbols, ManyNamesStayDistinct) {
    assembler a;
    for (int i = 0; i < 5000; ++i) sym_add(a, "L" + std::to_string(i));
    // Steps of 499 sample eleven names from L0 to L4990, asked for in lower case and expected back
    // in their stored spelling.
    for (int i = 0; i < 5000; i += 499) {
        symbol* s = sym_find(a, "l" + std::to_string(i), false);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->name(), "L" + std::to_string(i));
    }
}

// A label-space lookup answers value, flags and position from the index:
// names of up to ten letters, digits, "_" and "." are told apart there
// alone, others by their record's name. The answer follows every change of
// the record it names.
TEST(Symbols, LookupAnswersFromTheIndex) {
    assembler a;
    // "Tenchars_0" has exactly ten characters and "Elevenchar0" one more. "a$b" is short but holds
    // a character outside the set. "@" and "`" (40h and 60h), like "[x" and "{x", differ only in
    // bit 5, so folding case by that bit alone would merge them.
    const std::string names[] = {"A", "Z_.9", "Tenchars_0", "Elevenchar0", "a$b", "@", "`", "[x", "{x",
                                 std::string(33, 'k')};
    std::vector<symbol*> made;
    for (const std::string& n : names) {
        made.push_back(sym_add(a, n));
        ASSERT_NE(made.back(), nullptr);
        // The size is taken after the push, so the first record gets 101h, matching the 0x101 + i
        // expected below.
        sym_update(a, made.back(), static_cast<std::uint16_t>(0x100 + made.size()), SYM_DEFINED);
    }
    for (std::size_t i = 0; i < std::size(names); ++i) {
        std::string other_case = names[i];
        for (char& c : other_case) c = ascii_upper(c);
        const sym_answer found = sym_lookup(a, other_case);
        EXPECT_EQ(found.record, made[i]) << names[i];
        EXPECT_EQ(found.position, sym_position(made[i])) << names[i];
        EXPECT_EQ(found.value, 0x101 + i) << names[i];
        EXPECT_EQ(found.flags, SYM_DEFINED) << names[i];
    }
    // Near misses around the ten-character limit: one character short, one too many, and the first
    // ten characters of an eleven-character name.
    EXPECT_EQ(sym_lookup(a, "Tenchars_").record, nullptr);
    EXPECT_EQ(sym_lookup(a, "Tenchars_00").record, nullptr);
    EXPECT_EQ(sym_lookup(a, "Elevenchar").record, nullptr);
    EXPECT_EQ(sym_lookup(a, "a%b").record, nullptr);

    // This is a second label record for made[1]'s name. Until made[1] leaves the label space,
    // lookups must keep answering from made[1].
    symbol* again = sym_add(a, "z_.9");
    sym_assign(a, made[1], 7, SYM_SET);
    EXPECT_EQ(sym_lookup(a, "Z_.9").value, 7);
    EXPECT_EQ(sym_lookup(a, "Z_.9").flags, SYM_SET);
    sym_add_flags(a, made[1], SYM_REG | SYM_DEFINED);
    // The record is updated after it has become the first label of its name, so the new value and
    // flags have to reach the index entry too.
    sym_update(a, again, 9, SYM_DEFINED | SYM_MULTI);
    const sym_answer second = sym_lookup(a, "Z_.9");
    EXPECT_EQ(second.record, again);
    EXPECT_EQ(second.value, 9);
    EXPECT_EQ(second.flags, SYM_DEFINED | SYM_MULTI);
}

// Names compare with the case of letters ignored and of nothing else: the
// bytes that differ from a letter only in bit 5 too are other characters.
TEST(Symbols, SameNameFoldsLettersOnly) {
    struct row {
        const char* a;
        const char* b;
        bool same;
    };
    // The pair "1" and "\x11" is 31h against 11h, again a difference in bit 5 alone.
    const row rows[] = {
        {"Loop", "LOOP", true},  {"az", "AZ", true},      {"a_1.", "A_1.", true}, {"@", "`", false},
        {"[x", "{x", false},     {"]", "}", false},       {"^", "~", false},      {"1", "\x11", false},
        {"loop", "loop0", false}, {"", "", true},          {"ab", "ac", false},
    };
    for (const row& r : rows) EXPECT_EQ(same_name(std::string_view(r.a), std::string_view(r.b)), r.same) << r.a << " " << r.b;
}

// Returns only what this call of sym_list writes: the listing is cleared first, and the options
// send the list there and not to the console.
std::string listed(assembler& a) {
    a.opt.opt_nolist = false;
    a.opt.opt_console = false;
    a.lst.clear();
    sym_list(a);
    return std::string(a.lst.text());
}

TEST(Symbols, ListFormat) {
    assembler a;
    // An empty table still gives the heading and the closing blank line.
    EXPECT_EQ(listed(a), "\nSymbols:\n\n\n");

    a.line_no = 2;
    symbol* s = sym_add(a, "Start");
    s->value = 0x100;
    s->flags = SYM_DEFINED;
    a.line_no = 12345;
    s = sym_add(a, "CNT");
    s->value = 5;
    // The flags add up to B2h: 80h defined, 20h register, 10h working register and 02h for .EQU,
    // which also prints the "=".
    s->flags = SYM_DEFINED | SYM_REG | SYM_WREG | SYM_EQU;
    // Six digits overflow the five-column line field, which widens instead of cutting the number.
    // The records added below share this line number.
    a.line_no = 123456;
    s = sym_add(a, "NEVER");
    // Without SYM_DEFINED the list marks the name with "U".
    s->flags = SYM_EQU;
    s = sym_add(a, "TWICE");
    s->flags = SYM_DEFINED | SYM_MULTI;
    // The name column is 32 wide; a name of 40 characters is printed whole and pushes the rest of
    // its row to the right.
    std::string name40(40, 'N');
    s = sym_add(a, name40);
    s->flags = SYM_DEFINED | SYM_ORG;
    s->value = 0xFFFF;
    EXPECT_EQ(listed(a),
              "\nSymbols:\n\n"
              "Start                           |  value 0100  flag    (80)  line     2\n"
              "CNT                             |  value 0005  flag   =(B2)  line 12345\n"
              "NEVER                           |  value 0000  flag U =(02)  line 123456\n"
              "TWICE                           |  value 0000  flag  M (C0)  line 123456\n" +
                  name40 + "|  value FFFF  flag    (81)  line 123456\n" +
                  "\n");
}

// The two options act separately: opt_nolist keeps the list out of the listing, while opt_console
// still sends it to the console.
TEST(Symbols, ListDestinations) {
    assembler a;
    sym_add(a, "A")->flags = SYM_DEFINED;
    a.opt.opt_nolist = true;
    a.opt.opt_console = true;
    sym_list(a);
    EXPECT_EQ(a.lst.text(), "");
    EXPECT_NE(a.console.text().find("A                               |  value 0000"), std::string::npos);
}

}  // namespace
