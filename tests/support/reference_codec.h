// Reference encoder and decoder of the block codec: direct, unoptimised
// transcriptions of its rules, one byte at a time. The tests and the fuzzers check
// the fast implementation against them byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platix::testing {

using Bytes = std::vector<std::uint8_t>;

// Writes y as zero bytes worth 255 each, then a last byte of 1 to 255: 600 gives 0, 0, 90, while
// 255 is one byte. y must be at least 1, because a last byte of 0 would be read as another 255.
inline void RefPutExtension(Bytes& out, std::uint32_t y) {
    while (y > 255) {
        out.push_back(0);
        y -= 255;
    }
    out.push_back(static_cast<std::uint8_t>(y));
}

inline void RefPutLiterals(Bytes& out, const Bytes& src, std::size_t from, std::uint32_t count) {
    if (count <= 3) {
        // One to three literals get no opcode: their count goes into the two low bits of the
        // second last byte, which each match form leaves clear. This needs a match just before;
        // the first run is always at least 4 long.
        out[out.size() - 2] = static_cast<std::uint8_t>(out[out.size() - 2] + count);
    } else if (count <= 18) {
        out.push_back(static_cast<std::uint8_t>(count - 3));
    } else {
        out.push_back(0);
        RefPutExtension(out, count - 18);
    }
    out.insert(out.end(), src.begin() + static_cast<std::ptrdiff_t>(from),
               src.begin() + static_cast<std::ptrdiff_t>(from + count));
}

inline void RefPutWord(Bytes& out, std::uint32_t w) {
    out.push_back(static_cast<std::uint8_t>(w & 0xFF));
    out.push_back(static_cast<std::uint8_t>((w >> 8) & 0xFF));
}

inline Bytes RefCompress(const Bytes& s) {
    const auto L = static_cast<std::uint32_t>(s.size());
    Bytes out;
    if (L < 32768) {
        RefPutWord(out, L);
    } else {
        // Lengths from 32768 up take two words, the first holding the low 15 bits and a flag.
        // 100000 gives 1696 | 0x8000, then 3.
        RefPutWord(out, (L & 0x7FFF) | 0x8000);
        RefPutWord(out, L >> 15);
    }
    if (L == 0) return out;
    // The whole input becomes literals behind one byte of 18 to 30. Longer inputs start with a
    // byte below 16, so the decoder can tell the two apart.
    if (L <= 13) {
        out.push_back(static_cast<std::uint8_t>(L + 17));
        out.insert(out.end(), s.begin(), s.end());
        return out;
    }
    std::vector<std::int64_t> table(16384, -1);
    // Keeps p at most L - 10, so the unchecked comparisons below, which reach s[p + 8], stay
    // inside the input.
    const std::uint32_t limit = L - 9;
    std::uint32_t ii = 0;
    std::uint32_t p = 4;
    while (p < limit) {
        const std::uint32_t dv = ((((((std::uint32_t{s[p + 3]} << 6) ^ s[p + 2]) << 5) ^ s[p + 1]) << 5) ^ s[p]);
        std::uint32_t index = ((dv * 33) >> 5) & 0x3FFF;
        std::int64_t c = table[index];
        bool candidate = false;
        // 49151 is the farthest distance the last match form can hold: 16384 + 16384 + 16383.
        if (c >= 0 && p - c <= 49151) {
            if (p - c <= 2048 || s[p + 3] == s[c + 3]) {
                candidate = true;
            } else {
                // A second slot is tried only when the first holds a reachable position beyond
                // 2048 whose fourth byte differs. The changed index stays in force, so p is then
                // stored in the second slot and the first keeps its entry.
                index = (index & 0x7FF) ^ 0x201F;
                c = table[index];
                if (c >= 0 && p - c <= 49151 && (p - c <= 2048 || s[p + 3] == s[c + 3])) candidate = true;
            }
        }
        // Different bytes can share a slot, so the three bytes are compared before a match is
        // accepted.
        if (!(candidate && s[c] == s[p] && s[c + 1] == s[p + 1] && s[c + 2] == s[p + 2])) {
            table[index] = p;
            ++p;
            continue;
        }
        table[index] = p;
        if (p > ii) RefPutLiterals(out, s, ii, p - ii);
        std::uint32_t m = 3;
        while (m <= 8 && s[c + m] == s[p + m]) ++m;
        // m is 9 only if all nine bytes agreed; from here the match may run to the end of the
        // input, so each step checks L.
        if (m == 9) {
            while (p + m < L && s[c + m] == s[p + m]) ++m;
        }
        const auto off = static_cast<std::uint32_t>(p - c);
        if (m <= 8 && off <= 2048) {
            // Length 3 to 8 makes this byte at least 64. Length 5 at distance 100 gives 140 and
            // then 12, as 99 is 12 * 8 + 3.
            out.push_back(static_cast<std::uint8_t>(((m - 1) << 5) | (((off - 1) & 7) << 2)));
            out.push_back(static_cast<std::uint8_t>((off - 1) >> 3));
        } else if (off <= 16384) {
            if (m <= 33) {
                out.push_back(static_cast<std::uint8_t>(0x20 | (m - 2)));
            } else {
                out.push_back(0x20);
                RefPutExtension(out, m - 33);
            }
            RefPutWord(out, (off - 1) << 2);
        } else {
            const std::uint32_t o = off - 16384;
            // Bit 14 of the reduced distance moves to bit 3 of the opcode, the other 14 bits go
            // into the word. Distance 40000 leaves 23616: high is 8 and the word holds 7232 << 2.
            const std::uint32_t high = (o & 0x4000) >> 11;
            if (m <= 8) {
                out.push_back(static_cast<std::uint8_t>(0x10 | high | (m - 2)));
            } else if (m == 9) {
                out.push_back(static_cast<std::uint8_t>(0x10 | high | 7));
            } else {
                out.push_back(static_cast<std::uint8_t>(0x10 | high));
                RefPutExtension(out, m - 9);
            }
            RefPutWord(out, (o << 2) & 0xFFFF);
        }
        p += m;
        // Positions inside the match are not entered in the table; the next literal run starts
        // here.
        ii = p;
    }
    if (L > ii) RefPutLiterals(out, s, ii, L - ii);
    return out;
}

// Returns the decoded length or 0, writing into `out` (sized to the capacity).
inline std::int64_t RefDecompress(const Bytes& in, Bytes& out) {
    const std::size_t n = in.size();
    if (n < 2) return 0;
    const std::uint32_t w = in[0] | (in[1] << 8);
    if (w == 0) return 0;
    std::uint64_t L = w;
    std::size_t ip = 2;
    if (w & 0x8000) {
        if (n < 4) return 0;
        L = (w & 0x7FFF) | (std::uint64_t{static_cast<std::uint32_t>(in[2] | (in[3] << 8))} << 15);
        ip = 4;
    }
    // Checked before any output, so a stated length above the capacity leaves the buffer
    // untouched. Later failures can leave it partly written.
    if (L == 0 || L > out.size()) return 0;
    std::size_t op = 0;
    enum { Start, AfterLiterals } state = Start;
    auto extension = [&](std::size_t& x) {
        x = 0;
        while (ip < n && in[ip] == 0) {
            x += 255;
            ++ip;
        }
        if (ip >= n) return false;
        x += in[ip++];
        return true;
    };
    // Checks input and output for each byte, so a run that is cut short or exceeds L fails.
    auto literals = [&](std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            if (ip >= n || op >= L) return false;
            out[op++] = in[ip++];
        }
        return true;
    };
    if (ip < n && in[ip] >= 18) {
        if (!literals(in[ip++] - 17u)) return 0;
        state = AfterLiterals;
    }
    while (ip < n) {
        const std::uint32_t t = in[ip++];
        if (t < 16) {
            // A literal run directly after other literals is refused; a match without trailing
            // literals must come between them.
            if (state != Start) return 0;
            std::size_t count = t + 3;
            if (t == 0) {
                std::size_t x;
                if (!extension(x)) return 0;
                count = 18 + x;
            }
            if (!literals(count)) return 0;
            state = AfterLiterals;
            continue;
        }
        std::size_t length, distance, tail;
        if (t >= 64) {
            if (ip >= n) return 0;
            length = (t >> 5) + 1;
            distance = ((t >> 2) & 7) + 8 * std::size_t{in[ip++]} + 1;
            tail = t & 3;
        } else {
            const bool middle = t >= 32;
            std::size_t count = middle ? (t & 31) : (t & 7);
            if (count == 0) {
                std::size_t x;
                if (!extension(x)) return 0;
                count = (middle ? 31 : 7) + x;
            }
            if (ip + 2 > n) return 0;
            const std::size_t word = in[ip] | (in[ip + 1] << 8);
            ip += 2;
            length = count + 2;
            distance = middle ? (word >> 2) + 1 : 16384 + ((t & 8) << 11) + (word >> 2);
            tail = word & 3;
        }
        // A match may not reach back before the first decoded byte.
        if (distance > op) return 0;
        for (std::size_t i = 0; i < length; ++i) {
            if (op >= L) return 0;
            // Copying bytewise in ascending order lets source and target overlap: distance 1
            // repeats the last byte length times.
            out[op] = out[op - distance];
            ++op;
        }
        if (tail == 0) {
            state = Start;
        } else {
            if (!literals(tail)) return 0;
            state = AfterLiterals;
        }
    }
    // The stream has no end mark, so using up the input counts as success only if exactly L bytes
    // came out.
    return op == L ? static_cast<std::int64_t>(L) : 0;
}

}  // namespace platix::testing
