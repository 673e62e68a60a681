// platix-cli copy in the test's own process, on the in-memory backend: what the
// command asks of the system.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "frontends/cli/cli_commands.h"
#include "frontends/cli/cli_options.h"
#include "copy/copy_loop.h"
#include "copy/copy_texts.h"
#include "image/image_format.h"
#include "copy/used_blocks_source.h"
#include "support/memory_backend.h"
#include "support/test_app.h"

namespace platix::testing {
namespace {

TEST(CliCopy, OnlyANamedDiskIsWorthAScan) {
    struct Case {
        std::vector<std::string> args;
        bool scans;
    };
    // Order matters: the second case produces the compressed image that the third one restores.
    const Case cases[] = {
        {{"copy", "/a.img", "/b.img"}, false},
        {{"copy", "--fast", "/a.img", "/b.imgc"}, false},
        {{"copy", "/a.imgc", "/c.img"}, false},
        {{"copy", "--yes", "0", "/d.img"}, true},
        {{"copy", "--yes", "/a.img", "\\\\.\\PhysicalDrive1"}, true},
    };
    // A compressed image to restore, made by the first kind of job.
    std::vector<std::uint8_t> image;
    // Each case has its own backend, so files of one are gone in the next and only the vector
    // outside the loop carries the image over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[c.args.size() - 2] + " -> " + c.args.back());
        MemoryBackend backend;
        ScopedDeviceBackend use(backend);
        backend.AddDisk(0, 1 << 20);
        backend.AddDisk(1, 1 << 20);
        std::vector<std::uint8_t> data(100000);
        // Runs of 300 equal bytes, the value wrapping to 0 after 256 runs, at byte 76,800.
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i / 300);
        backend.AddFile("/a.img", data);
        if (!image.empty()) backend.AddFile("/a.imgc", image);

        cli::Options options;
        std::string error;
        ASSERT_TRUE(cli::ParseOptions(c.args, options, error)) << error;
        std::ostringstream out, err;
        const int code = cli::RunCopy(options, out, err);
        // For the disk cases only the scan is judged; their exit code is not checked.
        if (!c.scans) {
            EXPECT_EQ(code, cli::kExitDone) << err.str();
            const std::string& target = c.args.back();
            if (target == "/b.imgc") image = backend.Object(target).data;
            if (target == "/c.img") {
                EXPECT_EQ(backend.Object(target).Bytes(0, 100000), data);
            }
        }
        bool scanned = false;
        // Drive 0 is neither operand of the copy to PhysicalDrive1, so opening it there shows that
        // the disks were looked through.
        for (const Call& call : backend.CallsOf(Op::Open))
            if (call.path == backend.PhysicalDrivePath(0)) scanned = true;
        EXPECT_EQ(scanned, c.scans);
    }
    EXPECT_FALSE(image.empty());
}

// info tells whether free space was left out of an image, and how much was imaged.
TEST(CliCopy, InfoTellsHowMuchOfADiskWasImaged) {
    TestApp t;
    constexpr std::int64_t kBytes = 1 << 20;
    t.backend.AddFile("/disk.img", std::vector<std::uint8_t>(kBytes, 7));
    // kOpenExisting creates nothing, so the empty target has to be in the backend before it is
    // opened below.
    t.backend.AddFile("/used.imgc");
    ByteRanges used;
    used.Add(0, 65536);
    // This range ends exactly at the disk's end. Together the two hold 65,536 + 4,096 = 69,632
    // bytes, the figure info must print.
    used.Add(kBytes - 4096, 4096);
    TIdentifyDeviceData id;
    id.Model = "Disk";
    id.SectorSize = 512;
    id.LBA = kBytes / 512;
    {
        const Handle in = OpenDevice("/disk.img", kGenericRead, kShareNone, kOpenExisting, kNoFlags);
        const Handle out = OpenDevice("/used.imgc", kGenericRead | kGenericWrite, kShareNone, kOpenExisting, kNoFlags);
        RawSource disk(in, kBytes, 512);
        UsedBlocksSource source(disk, used, kBytes);
        // Source and sink are given the same set, so that what is read and what the image records
        // as used agree.
        ImageRecordSink sink(out, id, true, false, CompressionLevel::Exact, &used);
        CopyLogTexts texts(t.app);
        CopyFrontEnd front;
        ASSERT_EQ(CopyBlocks(texts, front, t.app, t.app.Stop, source, sink, CopyExtent{kBytes, 512}),
                  CopyOutcome::Done);
        // Both handles were opened with kShareNone, so they are closed before info opens the image
        // by its path.
        CloseDevice(in);
        CloseDevice(out);
    }
    cli::Options options;
    std::string error;
    ASSERT_TRUE(cli::ParseOptions({"info", "/used.imgc"}, options, error)) << error;
    std::ostringstream out, err;
    EXPECT_EQ(cli::RunInfo(options, out, err), cli::kExitDone) << err.str();
    // The match stops at the opening bracket; what follows it is not checked.
    EXPECT_NE(out.str().find("空闲空间: 未包含; 已制作镜像 69,632 字节 ("), std::string::npos) << out.str();
}

}  // namespace
}  // namespace platix::testing

namespace platix::testing {
namespace {

// A terminal carries no image: "-" on a terminal is refused before anything is
// read or written.
TEST(CliCopy, ATerminalIsNoStream) {
    struct Case {
        std::vector<std::string> args;
        // Index into backend.terminals: 0 when "-" is the source (standard input), 1 when it is
        // the target (standard output).
        int terminal;
        const char* words;
    };
    const Case cases[] = {
        {{"copy", "-", "/b.img"}, 0, "请将镜像通过管道输入"},
        {{"copy", "/a.img", "-"}, 1, "标准输出是终端"},
    };
    for (const Case& c : cases) {
        MemoryBackend backend;
        ScopedDeviceBackend use(backend);
        backend.AddFile("/a.img", std::vector<std::uint8_t>(4096, 1));
        backend.terminals[c.terminal] = true;
        cli::Options options;
        std::string error;
        // Parsing accepts "-"; the refusal has to come from RunCopy, as a usage error.
        ASSERT_TRUE(cli::ParseOptions(c.args, options, error)) << error;
        std::ostringstream out, err;
        EXPECT_EQ(cli::RunCopy(options, out, err), cli::kExitUsage);
        EXPECT_NE(err.str().find(c.words), std::string::npos) << err.str();
        EXPECT_TRUE(out.str().empty());
        // This matters for the first case, the only one that names /b.img: the refusal must come
        // before the target is created.
        EXPECT_FALSE(backend.Exists("/b.img"));
    }
}

}  // namespace
}  // namespace platix::testing
