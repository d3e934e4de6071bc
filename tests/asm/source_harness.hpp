// Assembles a whole source held in memory (both passes) and reads back what
// the tests of the source's layers look at: the object file's data bytes,
// the listing's error lines and the listing itself.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "assembler.hpp"

using file_set = std::map<std::string, std::string, std::less<>>;

struct assembled {
    std::string bytes;     // the object file's data bytes, in order, as hex digits
    std::string messages;  // the listing's error lines, without "***** "
    std::string lst;
};

// The data bytes of an Intel HEX text, as one string of hex digits.
inline std::string hex_data(const std::string& hex) {
    std::string out;
    for (std::size_t at = 0; (at = hex.find(':', at)) != std::string::npos; ++at)
        out += hex.substr(at + 9, 2 * std::stoul(hex.substr(at + 1, 2), nullptr, 16));
    return out;
}

// `files` stands for the file system of the includes; `defines` for -D.
inline assembled assemble_layers(const std::string& source, const std::vector<assembler::define>& defines = {},
                                 const file_set* files = nullptr) {
    assembler a;
    a.defines = defines;
    a.source.memory_files = files;
    assemble_source(a, source);
    assembled r;
    r.lst = std::string(a.lst.text());
    r.bytes = hex_data(std::string(a.obj.text()));
    for (std::size_t at = 0; (at = r.lst.find("***** ", at)) != std::string::npos;) {
        const std::size_t end = r.lst.find('\n', at) + 1;
        r.messages += r.lst.substr(at + 6, end - at - 6);
        at = end;
    }
    return r;
}

// A source and what it must give: its data bytes and its messages in order.
struct layer_case {
    const char* source;
    const char* bytes;
    const char* messages;
};

template <std::size_t n>
void expect_layer_cases(const layer_case (&cases)[n]) {
    for (const layer_case& c : cases) {
        const assembled r = assemble_layers(c.source);
        EXPECT_EQ(r.bytes, c.bytes) << c.source << r.lst;
        EXPECT_EQ(r.messages, c.messages) << c.source << r.lst;
    }
}
