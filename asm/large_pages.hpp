// Large pages for the assembler's big buffers (the source text, the name
// index, the symbol records). A run over a source of many MiB touches these
// all over; on 4 KiB pages nearly every touch of a new place costs a page
// fault or a miss of the processor's address translation cache, while a few
// 2 MiB pages cover such a buffer whole. Only a hint to the system: where it
// is refused nothing changes but the speed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/mman.h>

inline constexpr std::size_t large_page = std::size_t{1} << 21;

// Advises the whole large pages that lie inside [data, data + size) onto
// large pages; the parts before the first and after the last boundary stay
// as they are.
inline void advise_large_pages(void* data, std::size_t size) {
#ifdef MADV_HUGEPAGE
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + large_page - 1) & ~std::uintptr_t{large_page - 1};
    const std::uintptr_t last = (begin + size) & ~std::uintptr_t{large_page - 1};
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}
