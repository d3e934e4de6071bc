// What talma asks of the system beyond the C++ library, each behind one small
// function that answers on any system: the free memory figure and memory on
// a boundary its items need.
#pragma once

#include <cstddef>
#include <cstdint>

// Bytes of memory the system still has free (sysinfo on Linux, sysconf's
// count of available pages elsewhere); 0 where the system does not say.
std::uint64_t system_free_memory();

// The large page (2 MiB) whole pages of a buffer may be advised onto, and
// the part of [begin, begin + bytes) those whole pages cover as offsets
// from begin (first == last: none).
inline constexpr std::size_t large_page = std::size_t{1} << 21;
struct byte_range {
    std::size_t first = 0, last = 0;
};
byte_range large_page_part(std::uintptr_t begin, std::size_t bytes);

// Asks the system to back the whole large pages inside [data, data + bytes)
// by large pages (madvise MADV_HUGEPAGE where there is one; nothing
// elsewhere, and nothing changes but the speed where it is refused).
void advise_large_pages(void* data, std::size_t bytes);

// `bytes` of memory starting on a multiple of `alignment` (a power of two);
// nullptr when there is none. Released only through release_aligned.
void* allocate_aligned(std::size_t bytes, std::size_t alignment);
void release_aligned(void* p, std::size_t alignment);
