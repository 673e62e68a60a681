// The whole job on real files through the platform backend: a raw file saved as a
// compressed image and written back, byte for byte.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "shell/app_copy.h"
#include "copy/image_format.h"
#include "support/temp_dir.h"

namespace platix::testing {
namespace {

// Disk-like contents: text, zero runs of whole blocks and of parts of blocks, noise.
std::vector<char> DiskLike(std::size_t size) {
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

std::vector<char> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One file-to-file job as the program runs it; returns the log texts.
std::vector<std::string> CopyFile(const std::string& source, const std::string& target) {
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

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(CopyFiles, ARawFileSavedAsACompressedImageComesBackByteForByte) {
    if (InstalledDeviceBackend() != nullptr) GTEST_SKIP() << "needs the platform backend";
    TempDir dir;
    const std::vector<char> original = DiskLike(3 * 1024 * 1024 + 1536);
    {
        std::ofstream out(dir.File("disk.img"), std::ios::binary);
        out.write(original.data(), static_cast<std::streamsize>(original.size()));
    }

    const auto saved = CopyFile(dir.File("disk.img"), dir.File("disk.imgc"));
    ASSERT_FALSE(saved.empty());
    EXPECT_TRUE(EndsWith(saved.back(), "   任务完成.")) << saved.back();
    EXPECT_LT(ReadAll(dir.File("disk.imgc")).size(), original.size());

    const auto restored = CopyFile(dir.File("disk.imgc"), dir.File("back.img"));
    ASSERT_FALSE(restored.empty());
    EXPECT_TRUE(EndsWith(restored.back(), "   任务完成.")) << restored.back();
    EXPECT_TRUE(ReadAll(dir.File("back.img")) == original);
}

// Allocated bytes of a file.
std::int64_t Allocated(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_blocks) * 512 : -1;
}

TEST(CopyFiles, ZeroBlocksStayHolesOnlyInAFileTheJobCreated) {
    if (InstalledDeviceBackend() != nullptr) GTEST_SKIP() << "needs the platform backend";
    TempDir dir;
    // 16 MiB: data in the first and in a middle block, zeros elsewhere, also at the end.
    const std::size_t size = 16 * 1024 * 1024;
    std::vector<char> original(size, 0);
    const std::vector<char> data = DiskLike(65536);
    std::copy(data.begin(), data.end(), original.begin());
    std::copy(data.begin(), data.end(), original.begin() + 5 * 1024 * 1024);
    {
        std::ofstream out(dir.File("disk.img"), std::ios::binary);
        out.write(original.data(), static_cast<std::streamsize>(original.size()));
    }
    CopyFile(dir.File("disk.img"), dir.File("disk.imgc"));

    for (const char* source : {"disk.imgc", "disk.img"}) {
        SCOPED_TRACE(source);
        const std::string target = dir.File(std::string("back-") + source + ".img");
        AppState app;
        app.FatalHandler = [](const std::string& text, const std::string&) { throw std::runtime_error(text); };
        TDeviceTable entry;
        ASSERT_TRUE(ProbeImageFile(dir.File(source), entry));
        app.Catalogue.SourceTable[1] = entry;
        app.Catalogue.SourceSelection = 1;
        TDeviceTable file = EmptyFileEntry();
        file.FilePath = target;
        app.Catalogue.TargetTable[1] = file;
        app.Catalogue.TargetSelection = 1;
        CopyFrontEnd front;
        ASSERT_TRUE(OpenCopyHandles(app).Opened);

        // The file the job created: only the two data blocks are written.
        ASSERT_EQ(StartCopy(app, front), JobResult::Done);
        EXPECT_TRUE(ReadAll(target) == original);
        EXPECT_LT(Allocated(target), 1024 * 1024);
        // A second Start finds a file written before: it is written in full.
        ASSERT_EQ(StartCopy(app, front), JobResult::Done);
        EXPECT_TRUE(ReadAll(target) == original);
        EXPECT_GE(Allocated(target), static_cast<std::int64_t>(size));
        CloseCopyHandles(app);
    }
}

}  // namespace
}  // namespace platix::testing
