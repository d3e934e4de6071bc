// The system calls behind platform.hpp.
#include "platform.hpp"

#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#include <sys/sysinfo.h>
#elif defined(__unix__) || defined(__APPLE__)
#include <unistd.h>
#endif

std::uint64_t system_free_memory() {
#if defined(__linux__)
    struct sysinfo info {};
    if (sysinfo(&info) != 0) return 0;
    return std::uint64_t{info.freeram} * info.mem_unit;
#elif defined(_SC_AVPHYS_PAGES) && defined(_SC_PAGESIZE)
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long page_size = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page_size <= 0) return 0;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
#else
    return 0;
#endif
}

// The language's own aligned allocation, which every C++17 library has
// (std::aligned_alloc is missing from some).
void* allocate_aligned(std::size_t bytes, std::size_t alignment) {
    return ::operator new(bytes, std::align_val_t{alignment}, std::nothrow);
}

void release_aligned(void* p, std::size_t alignment) {
    ::operator delete(p, std::align_val_t{alignment});
}

byte_range large_page_part(std::uintptr_t begin, std::size_t bytes) {
    constexpr std::uintptr_t mask = large_page - 1;
    const std::uintptr_t first = (begin + mask) & ~mask;
    const std::uintptr_t end = begin + bytes;
    if (end < begin || first < begin) return {};  // wraps: no whole page in it
    const std::uintptr_t last = end & ~mask;
    if (last <= first) return {};
    return {static_cast<std::size_t>(first - begin), static_cast<std::size_t>(last - begin)};
}

// The text, the symbol records, the index and the plans of a big source are
// touched all over, once each page: on 4 KiB pages every one costs a page
// fault. Where the system gives large pages only on advice (transparent
// huge pages set to "madvise"), 2 MiB pages take those faults 512 at a time.
// Measured where the system's setting is "madvise": on 1,000,000 lines
// 13,040 page faults without the advice and 4,100 with it, 0.943 and 0.965
// of the time (medians of two paired runs of 31 runs each, at a load of 13
// to 18), 4 MiB more peak memory; on 100,000 lines no change (1.003).
void advise_large_pages(void* data, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const byte_range part = large_page_part(reinterpret_cast<std::uintptr_t>(data), bytes);
    if (part.last > part.first)
        madvise(static_cast<char*>(data) + part.first, part.last - part.first, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}
