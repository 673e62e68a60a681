// platix-cli with "-" for a source or target: images and raw data through real
// pipes between two processes, and streams that end early or carry damage.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "support/file_text.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace platix::testing {
namespace {

// Random stretches, text and zero runs, a whole number of sectors.
std::string DiskLikeData(std::size_t size) {
    std::mt19937 random(11);
    std::string data(size, '\0');
    for (std::size_t p = 0; p < size; p += 65536) {
        const std::size_t end = std::min(size, p + 65536);
        if ((p / 65536) % 3 == 0)
            for (std::size_t i = p; i < end; ++i) data[i] = static_cast<char>(random());
        else if ((p / 65536) % 3 == 1)
            for (std::size_t i = p; i < end; ++i) data[i] = "piped disk "[i % 11];
    }
    return data;
}

class CliPipeTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string File(const std::string& name) { return dir.File(name); }

    // Runs a shell pipeline in the test's folder; $CLI names platix-cli. The
    // pipeline's own standard output is kept.
    ProgramRun Shell(const std::string& script) {
        return RunProgram({"sh", "-c", "cd \"$1\" && CLI=\"$0\" && " + script, PLATIX_CLI_PATH, dir.Path()});
    }
    int Code(const std::string& name) { return std::stoi(ReadAll(File(name))); }
    bool Exists(const std::string& name) { return std::filesystem::exists(File(name)); }
    // No temporary target file is left in the folder.
    bool NoPartLeft() {
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
            if (entry.path().string().ends_with(".platix-part")) return false;
        return true;
    }
};

// File -> "-" -> "-" -> file: two processes joined by a pipe, the log of the
// writer on standard error, nothing but the data on the pipe.
TEST_F(CliPipeTest, RoundTripsThroughPipesAreByteIdentical) {
    const std::string data = DiskLikeData(3 * 1048576 + 512 * 9);
    WriteAll(File("a.img"), data);
    const std::string size = std::to_string(data.size());
    struct Case {
        const char* name;
        std::string writer, reader;
    };
    const Case cases[] = {
        {"compressed, exact", "--exact ", ""},
        {"compressed, fast", "--fast ", ""},
        {"compressed, the default level", "", ""},
        {"raw", "--raw ", "--size " + size + " "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun run = Shell("{ $CLI copy " + c.writer + "a.img - 2>w.err; echo $? >w.code; } | "
                                     "{ $CLI copy " + c.reader + "- b.img >r.out 2>r.err; echo $? >r.code; }");
        EXPECT_EQ(Code("w.code"), 0) << ReadAll(File("w.err"));
        EXPECT_EQ(Code("r.code"), 0) << ReadAll(File("r.err")) << ReadAll(File("r.out"));
        EXPECT_TRUE(ReadAll(File("b.img")) == data);
        EXPECT_NE(ReadAll(File("w.err")).find("任务完成"), std::string::npos) << ReadAll(File("w.err"));
        std::filesystem::remove(File("b.img"));
    }
}

// A streamed image kept in a file (as `ssh host 'cat > pc.imgc'` keeps it) is a
// complete image: checked and restored as a file, and sent on through a pipe. An
// image file written from a stream carries its digest in its header.
TEST_F(CliPipeTest, AStreamKeptInAFileIsAnImage) {
    const std::string data = DiskLikeData(2 * 1048576);
    WriteAll(File("a.img"), data);
    ProgramRun run = Shell("$CLI copy a.img - 2>/dev/null | cat >kept.imgc && "
                           "$CLI check kept.imgc && $CLI copy kept.imgc b.img && "
                           "cat kept.imgc | $CLI copy - c.imgc && $CLI check c.imgc && $CLI info c.imgc && "
                           "cat c.imgc | $CLI copy - d.img");
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("摘要相符"), std::string::npos) << run.out;
    EXPECT_TRUE(ReadAll(File("b.img")) == data);
    EXPECT_TRUE(ReadAll(File("d.img")) == data);
}

// A stream that ends early, carries a changed byte or garbage, or nothing at all:
// a message, exit 1, and no target file left behind.
TEST_F(CliPipeTest, BadStreamsFailAndLeaveNothing) {
    const std::string data = DiskLikeData(2 * 1048576);
    WriteAll(File("a.img"), data);
    ASSERT_EQ(Shell("$CLI copy a.img - 2>/dev/null | cat >s.imgc && "
                    "$CLI copy --raw a.img - 2>/dev/null | cat >s.raw").code, 0);
    const std::string image = ReadAll(File("s.imgc"));
    ASSERT_GT(image.size(), 8192u);
    std::string flipped = image;
    flipped[4096 + 8 + 100] ^= 0x01;  // inside the first record's payload
    std::string trailerFlipped = image;
    trailerFlipped[image.size() - 128 + 20] ^= 0x01;  // the trailer's digest
    const std::string size = std::to_string(data.size());
    struct Case {
        const char* name;
        std::string stream;
        std::string options;
    };
    const Case cases[] = {
        {"cut in the middle", image.substr(0, image.size() / 2), ""},
        {"cut before the trailer", image.substr(0, image.size() - 64), ""},
        {"a flipped byte in a record", flipped, ""},
        {"a flipped byte in the trailer", trailerFlipped, ""},
        {"garbage after the end", image + std::string(4096, 'x'), ""},
        {"empty", "", ""},
        {"garbage without a size", std::string(10000, 'g'), ""},
        {"raw data shorter than its size", ReadAll(File("s.raw")).substr(0, data.size() - 512), "--size " + size + " "},
        {"raw data longer than its size", ReadAll(File("s.raw")) + "x", "--size " + size + " "},
    };
    for (const Case& c : cases) {
        for (const char* target : {"b.img", "b.imgc"}) {
            SCOPED_TRACE(std::string(c.name) + " -> " + target);
            WriteAll(File("in"), c.stream);
            const ProgramRun run = Shell("cat in | $CLI copy " + c.options + "- " + target);
            EXPECT_EQ(run.code, 1) << run.out << run.err;
            EXPECT_FALSE(Exists(target));
            EXPECT_TRUE(NoPartLeft());
            EXPECT_FALSE(run.out.empty() && run.err.empty());
        }
    }
}

// The log of a job that writes to standard output goes to standard error: the
// pipe carries the image alone, which a reader takes whole.
TEST_F(CliPipeTest, NothingButTheDataGoesToStandardOutput) {
    WriteAll(File("a.img"), DiskLikeData(1048576));
    const ProgramRun run = Shell("$CLI copy --raw a.img - 2>err | cat >out");
    ASSERT_EQ(run.code, 0);
    EXPECT_TRUE(ReadAll(File("out")) == ReadAll(File("a.img")));
    EXPECT_NE(ReadAll(File("err")).find("任务完成"), std::string::npos);
}

}  // namespace
}  // namespace platix::testing
