// Whole jobs on real files through the platform backend, as the program runs them.
#pragma once

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/app_copy.h"
#include "image/image_format.h"

namespace platix::testing {

// Disk-like contents: text, zero runs of whole blocks and of parts of blocks, noise.
inline std::vector<char> DiskLike(std::size_t size) {
    std::vector<char> bytes(size, 0);
    std::uint32_t x = 12345;
    for (std::size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        switch ((i / 50000) % 5) {
            case 0: bytes[i] = "sector data of a file system "[i % 29]; break;
            case 1: bytes[i] = static_cast<char>(x >> 24); break;
            case 3: bytes[i] = (i % 4096) < 100 ? static_cast<char>(i) : 0; break;
            default: break;  // zeros
        }
    }
    return bytes;
}

inline std::vector<char> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One file-to-file job as the program runs it; returns the log texts.
inline std::vector<std::string> CopyFile(const std::string& source, const std::string& target) {
    AppState app;
    std::vector<std::string> lines;
    app.LogSink = [&](const std::string& line) { lines.push_back(line); };
    app.FatalHandler = [](const std::string& text, const std::string&) { throw std::runtime_error(text); };
    TDeviceTable entry;
    EXPECT_TRUE(ProbeImageFile(source, entry));
    app.Catalogue.SourceTable[1] = entry;
    app.Catalogue.SourceSelection = 1;
    TDeviceTable file = EmptyFileEntry();
    file.FilePath = target;
    app.Catalogue.TargetTable[1] = file;
    app.Catalogue.TargetSelection = 1;
    CopyFrontEnd front;
    EXPECT_TRUE(OpenCopyHandles(app).Opened);
    EXPECT_EQ(StartCopy(app, front), JobResult::Done);
    CloseCopyHandles(app);
    return lines;
}

inline bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace platix::testing
