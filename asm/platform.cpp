// The system calls behind platform.hpp.
#include "platform.hpp"

#include <new>

#if defined(__linux__)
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
