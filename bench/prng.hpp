// A small seeded generator for the benchmark inputs. The standard engines are
// portable but their distributions are not, so the inputs are drawn from
// splitmix64 directly: the same seed gives the same bytes on every machine.
#pragma once

#include <cstdint>

struct prng {
    std::uint64_t state;

    explicit prng(std::uint64_t seed) : state(seed) {}

    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // Uniform in [0, n); n > 0. The bias of the plain modulo is far below
    // anything a benchmark input cares about.
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(next() % n); }

    // Uniform in [lo, hi].
    int between(int lo, int hi) { return lo + static_cast<int>(below(static_cast<std::uint32_t>(hi - lo + 1))); }

    // True with probability percent/100.
    bool chance(unsigned percent) { return below(100) < percent; }
};
