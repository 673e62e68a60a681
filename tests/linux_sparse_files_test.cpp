// Zero blocks left as holes in the new file a job writes its target into.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "support/file_jobs.h"
#include "support/temp_dir.h"

namespace platix::testing {
namespace {

// Allocated bytes of a file.
std::int64_t Allocated(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_blocks) * 512 : -1;
}

TEST(CopyFiles, ZeroBlocksStayHolesInTheFileAJobCreates) {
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

        // Only the two data blocks are written; a second Start writes a new file
        // under a temporary name again, which replaces the first.
        for (int start = 0; start < 2; ++start) {
            ASSERT_EQ(StartCopy(app, front), JobResult::Done);
            EXPECT_TRUE(ReadAll(target) == original);
            EXPECT_LT(Allocated(target), 1024 * 1024);
        }
        CloseCopyHandles(app);
    }
}

// A mostly empty 1 GiB disk image: its restored copy takes no more room than the
// source's own data blocks.
TEST(CopyFiles, ARestoredSparseGigabyteTakesOnlyTheRoomOfItsData) {
    if (InstalledDeviceBackend() != nullptr) GTEST_SKIP() << "needs the platform backend";
    TempDir dir;
    const std::int64_t size = std::int64_t{1} << 30;
    const std::vector<char> data = DiskLike(1 << 20);
    {
        std::ofstream out(dir.File("disk.img"), std::ios::binary);
        for (std::int64_t at : {std::int64_t{0}, size / 2, size - (1 << 20)}) {
            out.seekp(at);
            out.write(data.data(), static_cast<std::streamsize>(data.size()));
        }
    }
    ASSERT_EQ(std::filesystem::file_size(dir.File("disk.img")), static_cast<std::uintmax_t>(size));
    CopyFile(dir.File("disk.img"), dir.File("disk.imgc"));
    CopyFile(dir.File("disk.imgc"), dir.File("back.img"));
    EXPECT_EQ(std::filesystem::file_size(dir.File("back.img")), static_cast<std::uintmax_t>(size));
    EXPECT_LE(Allocated(dir.File("back.img")), Allocated(dir.File("disk.img")));
    // The data is where it was.
    std::ifstream back(dir.File("back.img"), std::ios::binary);
    std::vector<char> read(data.size());
    for (std::int64_t at : {std::int64_t{0}, size / 2, size - (1 << 20)}) {
        back.seekg(at);
        back.read(read.data(), static_cast<std::streamsize>(read.size()));
        EXPECT_TRUE(read == data) << at;
    }
}

}  // namespace
}  // namespace platix::testing
