// platix-cli copy in the test's own process, on the in-memory backend: what the
// command asks of the system.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "frontends/cli/cli_commands.h"
#include "frontends/cli/cli_options.h"
#include "support/memory_backend.h"

namespace platix::testing {
namespace {

TEST(CliCopy, OnlyANamedDiskIsWorthAScan) {
    struct Case {
        std::vector<std::string> args;
        bool scans;
    };
    const Case cases[] = {
        {{"copy", "/a.img", "/b.img"}, false},
        {{"copy", "--fast", "/a.img", "/b.imgc"}, false},
        {{"copy", "/a.imgc", "/c.img"}, false},
        {{"copy", "--yes", "0", "/d.img"}, true},
        {{"copy", "--yes", "/a.img", "\\\\.\\PhysicalDrive1"}, true},
    };
    // A compressed image to restore, made by the first kind of job.
    std::vector<std::uint8_t> image;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[c.args.size() - 2] + " -> " + c.args.back());
        MemoryBackend backend;
        ScopedDeviceBackend use(backend);
        backend.AddDisk(0, 1 << 20);
        backend.AddDisk(1, 1 << 20);
        std::vector<std::uint8_t> data(100000);
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i / 300);
        backend.AddFile("/a.img", data);
        if (!image.empty()) backend.AddFile("/a.imgc", image);

        cli::Options options;
        std::string error;
        ASSERT_TRUE(cli::ParseOptions(c.args, options, error)) << error;
        std::ostringstream out, err;
        const int code = cli::RunCopy(options, out, err);
        if (!c.scans) {
            EXPECT_EQ(code, cli::kExitDone) << err.str();
            const std::string& target = c.args.back();
            if (target == "/b.imgc") image = backend.Object(target).data;
            if (target == "/c.img") {
                EXPECT_EQ(backend.Object(target).Bytes(0, 100000), data);
            }
        }
        bool scanned = false;
        for (const Call& call : backend.CallsOf(Op::Open))
            if (call.path == backend.PhysicalDrivePath(0)) scanned = true;
        EXPECT_EQ(scanned, c.scans);
    }
    EXPECT_FALSE(image.empty());
}

}  // namespace
}  // namespace platix::testing
