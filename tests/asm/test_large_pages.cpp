// The part of a buffer that is advised onto large pages: only the whole
// 2 MiB pages inside it, never a byte before or after it.
#include "platform.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

struct part_case {
    std::uintptr_t begin;
    std::size_t bytes;
    std::size_t first, last;  // expected offsets from begin; first == last: none
};

TEST(LargePages, OnlyWholePagesInsideTheBuffer) {
    constexpr std::uintptr_t page = large_page;
    const std::vector<part_case> cases = {
        {0, 0, 0, 0},                                  // nothing
        {page, page - 1, 0, 0},                        // on a boundary, one byte short of a page
        {page, page, 0, page},                         // exactly one page
        {page + 1, 2 * page, page - 1, page - 1 + page},  // starts past a boundary: the next one
        {page - 4096, 3 * page, 4096, 4096 + 2 * page},   // a 4 KiB-aligned buffer of a large source
        {page + 1, page, 0, 0},                        // a page's size, but across a boundary
        {UINTPTR_MAX - page, page, 0, 0},              // the last page, one byte short
        {UINTPTR_MAX - 10, 2 * page, 0, 0},            // would wrap past the end of the addresses
    };
    for (const part_case& c : cases) {
        const byte_range r = large_page_part(c.begin, c.bytes);
        EXPECT_EQ(r.first == r.last ? 0 : r.first, c.first) << c.begin << " + " << c.bytes;
        EXPECT_EQ(r.first == r.last ? 0 : r.last, c.last) << c.begin << " + " << c.bytes;
        if (r.last > r.first) {
            EXPECT_EQ((c.begin + r.first) % page, 0u);
            EXPECT_EQ((c.begin + r.last) % page, 0u);
            EXPECT_LE(r.last, c.bytes);
        }
    }
}

}  // namespace
