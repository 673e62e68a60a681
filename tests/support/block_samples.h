// Sample blocks for the codec tests: random, text-like, runs, repeated patterns and
// an interleaving of them, each reproducible from a seed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace platix::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

inline Bytes RandomBytes(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& v : b) v = static_cast<std::uint8_t>(rng());
    return b;
}

inline Bytes TextBytes(std::size_t n, std::uint32_t seed) {
    static const char* const kWords[] = {"the ",   "block ", "codec ", "image ", "disk ",  "sector ", "of ",
                                         "copy\n", "and ",   "a ",     "zero ",  "record ", "header ", "to "};
    std::mt19937 rng(seed);
    Bytes b;
    while (b.size() < n) {
        const std::string w = kWords[rng() % std::size(kWords)];
        b.insert(b.end(), w.begin(), w.end());
    }
    b.resize(n);
    return b;
}

// Runs of random bytes with random lengths, some long.
inline Bytes RunBytes(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b;
    while (b.size() < n) {
        const std::size_t len = (rng() % 4 == 0) ? rng() % 3000 : rng() % 20;
        b.insert(b.end(), len + 1, static_cast<std::uint8_t>(rng() % 4 == 0 ? 0 : rng()));
    }
    b.resize(n);
    return b;
}

// A random period repeated, with a few changed bytes so matches end early now and then.
inline Bytes PatternBytes(std::size_t period, std::size_t n, std::uint32_t seed) {
    Bytes unit = RandomBytes(period, seed);
    Bytes b;
    while (b.size() < n) b.insert(b.end(), unit.begin(), unit.end());
    b.resize(n);
    std::mt19937 rng(seed + 1);
    for (int i = 0; i < 8; ++i) b[rng() % n] ^= 0x5A;
    return b;
}

// Text, binary-like tables, short zero runs and random stretches, interleaved.
inline Bytes MixedBytes(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b;
    while (b.size() < n) {
        const std::size_t len = 16 + rng() % 2000;
        Bytes part;
        switch (rng() % 4) {
            case 0: part = TextBytes(len, rng()); break;
            case 1: part = RandomBytes(len, rng()); break;
            case 2: part.assign(len % 300, 0); break;
            default:
                for (std::size_t i = 0; i < len; ++i) part.push_back(static_cast<std::uint8_t>((i * 7) ^ (i >> 3)));
        }
        b.insert(b.end(), part.begin(), part.end());
    }
    b.resize(n);
    return b;
}

// The i-th of a series of small blocks (under 600 bytes) of every kind, drawn from
// `rng`; every eighth uses a four-letter alphabet, which makes near misses on a
// match's fourth byte common.
inline Bytes SmallBlockSample(std::mt19937& rng, int i) {
    const std::size_t n = rng() % 600;
    Bytes block;
    switch (i % 4) {
        case 0: block = RandomBytes(n, rng()); break;
        case 1: block = TextBytes(n, rng()); break;
        case 2: block = RunBytes(n, rng()); break;
        default: block = MixedBytes(n, rng()); break;
    }
    if (i % 8 == 7)
        for (auto& b : block) b &= 3;
    return block;
}

}  // namespace platix::testing
