// The nbdkit plugin: `nbdkit platix file=IMAGE` serves the disk of an image that
// platix-cli made; nbdcopy reads it back byte for byte, nbdinfo sees its zero
// records as holes, and a damaged record fails only the reads that touch it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

#include "support/file_text.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace platix::testing {
namespace {

std::string DiskData(std::size_t size) {
    std::mt19937 random(3);
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        switch ((i / 65536) % 3) {
            case 0: data[i] = static_cast<char>(random()); break;
            case 1: data[i] = "served over nbd "[i % 16]; break;
            default: break;
        }
    }
    return data;
}

class NbdkitPluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HasProgram("nbdkit") || !HasProgram("nbdcopy") || !HasProgram("nbdinfo"))
            GTEST_SKIP() << "needs nbdkit, nbdcopy and nbdinfo (nbdkit, libnbd-bin)";
        data = DiskData(3 * 1024 * 1024 + 4096);
        WriteAll(dir.File("disk.img"), data);
        ASSERT_EQ(RunProgram({PLATIX_CLI_PATH, "copy", dir.File("disk.img"), dir.File("disk.imgc")}).code, 0);
    }

    // nbdkit on a private Unix socket of its own (-U -) runs `script` against it
    // ($uri) and ends with it. The scripts are this test's own; the one file name
    // they need comes in through the environment.
    ProgramRun Serve(const std::string& image, const std::string& script, const std::string& out = "") {
        setenv("PLATIX_OUT", out.c_str(), 1);
        ProgramRun run = RunProgram({"nbdkit", "-U", "-", NBDKIT_PLUGIN_PATH, "file=" + image, "--run", script});
        unsetenv("PLATIX_OUT");
        return run;
    }

    TempDir dir;
    std::string data;
};

TEST_F(NbdkitPluginTest, NbdcopyReadsTheRawDisk) {
    const ProgramRun run = Serve(dir.File("disk.imgc"), "nbdcopy \"$uri\" \"$PLATIX_OUT\"", dir.File("back.raw"));
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(ReadAll(dir.File("back.raw")), data);

    const ProgramRun map = Serve(dir.File("disk.imgc"), "nbdinfo --map \"$uri\"");
    ASSERT_EQ(map.code, 0) << map.err;
    EXPECT_NE(map.out.find("hole,zero"), std::string::npos) << map.out;
    EXPECT_NE(map.out.find("data"), std::string::npos) << map.out;

    const ProgramRun size = Serve(dir.File("disk.imgc"), "nbdinfo --size \"$uri\"");
    EXPECT_EQ(size.out, std::to_string(data.size()) + "\n");
}

TEST_F(NbdkitPluginTest, ADamagedRecordFailsItsReadsAndAFileThatIsNoImageIsRefused) {
    std::string image = ReadAll(dir.File("disk.imgc"));
    image[4096 + 8 + 30000] = static_cast<char>(image[4096 + 8 + 30000] ^ 0x11);  // the first, random block
    WriteAll(dir.File("bad.imgc"), image);
    const ProgramRun all = Serve(dir.File("bad.imgc"), "nbdcopy \"$uri\" \"$PLATIX_OUT\"", dir.File("bad.raw"));
    EXPECT_NE(all.code, 0);
    EXPECT_NE(all.err.find("damaged or unreadable record"), std::string::npos) << all.err;

    const ProgramRun refused = RunProgram({"nbdkit", "-U", "-", NBDKIT_PLUGIN_PATH, "file=" + dir.File("disk.img"),
                                           "--run", "true"});
    EXPECT_NE(refused.code, 0);
    EXPECT_NE(refused.err.find("(.imgc)"), std::string::npos) << refused.err;
}

}  // namespace
}  // namespace platix::testing
