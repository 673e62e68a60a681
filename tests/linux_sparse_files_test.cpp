// Zero blocks left as holes in the new file a job writes its target into.
#include <gtest/gtest.h>

#include <sys/stat.h>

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

}  // namespace
}  // namespace platix::testing
