// Output sinks: the console, the listing file and the object file.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// Output sinks. Text is gathered in `text` and written to `file` in large
// pieces; with no file (tests) the text simply stays in `text`. A failed write
// is remembered in `failed` and decided on at the end of the run.

struct sink {
    std::FILE* file = nullptr;
    std::string text;
    bool failed = false;

    void put(std::string_view s);
    void flush();  // writes what is pending to `file` (no-op without one)
};
