// The whole job on real files through the platform backend: a raw file saved as a
// compressed image and written back, byte for byte.
#include <gtest/gtest.h>

#include <fstream>

#include "shell/app_copy.h"
#include "image/image_format.h"
#include "support/file_jobs.h"
#include "support/temp_dir.h"

namespace platix::testing {
namespace {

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

}  // namespace
}  // namespace platix::testing
