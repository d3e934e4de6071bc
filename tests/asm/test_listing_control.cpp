// Listing control: .NOLIST and .LIST stop and restart the listing in the
// listing file and in the console listing alike, a line with messages is
// listed all the same, .PAGE puts a form feed on a line of its own, .TITLE
// is listed and does nothing else; the object file never changes.
#include <gtest/gtest.h>

#include <string>

#include "assembler.hpp"

namespace {

struct listed {
    std::string lst, console, obj;
};

listed assemble(const std::string& source, options opt = {}) {
    assembler a;
    a.opt = opt;
    assemble_source(a, source);
    return {std::string(a.lst.text()), std::string(a.console.text()), std::string(a.obj.text())};
}

TEST(ListingControl, NolistListPageAndTitle) {
    const std::string source =
        " .TITLE 'demo'\n"
        " NOP\n"
        " .NOLIST\n"
        " DI\n"       // not listed
        " FOO\n"      // listed: it has a message
        " .NOLIST\n"  // already off: not listed
        " .BYTE 1,2,3,4,5\n"
        " .LIST\n"
        " RET\n"
        " .PAGE\n"
        " .NOLIST\n"
        " .PAGE\n"    // no form feed while the listing is off
        " .LIST\n";
    const std::string expected =
        "00001 0000                   .TITLE   'demo'      \n"
        "00002 0000 FF                NOP                  \n"
        "00003 0001                   .NOLIST              \n"
        "00005 0002 00                FOO                  \n"
        "***** opcode error\n"
        "00008 0008                   .LIST                \n"
        "00009 0008 AF                RET                  \n"
        "00010 0009                   .PAGE                \n"
        "\f\n"
        "00011 0009                   .NOLIST              \n"
        "00013 0009                   .LIST                \n";
    const listed file = assemble(source);
    EXPECT_EQ(file.lst, expected);
    // Option c: the same on the console.
    options console;
    console.opt_console = console.opt_nolist = true;
    EXPECT_EQ(assemble(source, console).console, expected);
    // The object file is that of the source without the directives.
    EXPECT_EQ(file.obj, assemble(" NOP\n DI\n FOO\n .BYTE 1,2,3,4,5\n RET\n").obj);
}

// The operand MACRO switches only the listing of expansions; any other
// operand is left over.
TEST(ListingControl, Operands) {
    const listed r = assemble(" .NOLIST MACRO\n NOP\n .LIST macro\n .NOLIST X\n .PAGE 2\n");
    EXPECT_EQ(r.lst,
              "00001 0000                   .NOLIST  MACRO       \n"
              "00002 0000 FF                NOP                  \n"
              "00003 0001                   .LIST    macro       \n"
              "00004 0001                   .NOLIST  X           \n"
              "***** extra character after statement\n"
              "00005 0001                   .PAGE    2           \n"
              "***** extra character after statement\n"
              "\f\n");
}

}  // namespace
