// vendrik -mFILE: the SVG picture of the image after the run's trace.
#pragma once

#include <string>

#include "srcgen.hpp"

struct whole_file;

// The SVG text of the run's image; `plain_size` is the image file's size
// in a plain run (the bytes past it count as not loaded).
std::string map_svg(const gen_state& st, std::size_t plain_size);
// Opens the picture's file as the other outputs are (whole or not at all);
// false when it cannot be created.
bool map_open(whole_file& out, const std::string& name);
// Writes `text` and closes the file, which waits to be put in place with the
// run's other outputs (whole_commit_all); false when that failed, nothing
// then left.
bool map_write(whole_file& out, const std::string& text);
