// What talma asks of the system beyond the C++ library, each behind one small
// function that answers on any system: the free memory figure and memory on
// a boundary its items need.
#pragma once

#include <cstddef>
#include <cstdint>

// Bytes of memory the system still has free (sysinfo on Linux, sysconf's
// count of available pages elsewhere); 0 where the system does not say.
std::uint64_t system_free_memory();

// `bytes` of memory starting on a multiple of `alignment` (a power of two);
// nullptr when there is none. Released only through release_aligned.
void* allocate_aligned(std::size_t bytes, std::size_t alignment);
void release_aligned(void* p, std::size_t alignment);
