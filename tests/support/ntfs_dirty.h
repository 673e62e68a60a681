// Marks an NTFS volume dirty, as a volume in use or not shut down cleanly is.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace platix::testing {

// Sets the dirty flag of an NTFS volume in $Volume's information attribute (in
// the MFT and its mirror), as a volume in use or not shut down cleanly has it.
inline void MarkNtfsDirty(const std::string& path) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    auto read = [&](std::int64_t at, std::size_t n) {
        std::vector<std::uint8_t> bytes(n);
        file.seekg(at);
        file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(n));
        return bytes;
    };
    auto le = [](const std::uint8_t* p, int n) {
        std::int64_t v = 0;
        for (int i = n - 1; i >= 0; --i) v = v << 8 | p[i];
        return v;
    };
    const std::vector<std::uint8_t> boot = read(0, 512);
    const std::int64_t cluster = le(&boot[11], 2) * boot[13];
    const auto perRecord = static_cast<std::int8_t>(boot[64]);
    const std::int64_t recordBytes = perRecord < 0 ? std::int64_t{1} << -perRecord : perRecord * cluster;
    for (const int lcnField : {48, 56}) {  // $MFT, $MFTMirr
        const std::int64_t volumeRecord = le(&boot[lcnField], 8) * cluster + 3 * recordBytes;
        const std::vector<std::uint8_t> record = read(volumeRecord, static_cast<std::size_t>(recordBytes));
        std::int64_t flags = -1;
        for (std::int64_t at = le(&record[0x14], 2); at + 24 < recordBytes && flags < 0;) {
            const std::int64_t type = le(&record[at], 4), size = le(&record[at + 4], 4);
            if (type == 0xFFFFFFFF || size <= 0) break;
            if (type == 0x70) flags = at + le(&record[at + 0x14], 2) + 10;  // volume information
            at += size;
        }
        ASSERT_GT(flags, 0) << "no volume information in $Volume";
        file.seekp(volumeRecord + flags);
        file.put(static_cast<char>(record[static_cast<std::size_t>(flags)] | 1));
    }
    ASSERT_TRUE(file.good());
}

}  // namespace platix::testing
