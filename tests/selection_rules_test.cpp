// The rules both front ends apply to a named source or target: on real files for
// file identity and the trial creation, on the in-memory backend for disks.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "catalogue/selection_rules.h"
#include "device/device_io.h"
#include "support/memory_backend.h"
#include "support/temp_dir.h"

namespace platix {
namespace {

using testing::MemoryBackend;
using testing::Op;
using testing::TempDir;

void WriteFileBytes(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

TDeviceTable FileSource(const std::string& path) {
    TDeviceTable source;
    source.IsFile = true;
    source.FilePath = path;
    return source;
}

TDeviceTable DiskSource(const std::string& devicePath) {
    TDeviceTable source;
    source.DevicePath = devicePath;
    return source;
}

TEST(SelectionRules, AnEntryNeedsOneSector) {
    const struct {
        std::int64_t lba;
        bool usable;
    } cases[] = {{-1, false}, {0, false}, {1, true}, {1'000'000, true}};
    for (const auto& c : cases) {
        TDeviceTable entry;
        entry.IdentifyData.LBA = c.lba;
        EXPECT_EQ(HasSectors(entry), c.usable) << c.lba;
    }
}

// The source is known by any of its names; a file that only looks alike is not it.
TEST(SelectionRules, ADiskTargetMustHoldTheWholeSource) {
    auto disk = [](std::int64_t sectors, std::int64_t sectorSize) {
        TDeviceTable entry;
        entry.IdentifyData.LBA = sectors;
        entry.IdentifyData.SectorSize = sectorSize;
        return entry;
    };
    auto image = [](std::int64_t bytes) {
        TDeviceTable entry = FileSource("a.img");
        entry.FileSize = bytes;
        return entry;
    };
    const struct {
        TDeviceTable source;
        TDeviceTable target;
        bool tooSmall;
    } cases[] = {
        {disk(2048, 512), disk(2047, 512), true},
        {disk(2048, 512), disk(2048, 512), false},
        {disk(2048, 512), disk(256, 4096), false},  // the same bytes in larger sectors
        {disk(2048, 512), FileSource("t.img"), false},
        {image(513), disk(1, 512), true},  // a raw image ending inside a sector
        {image(512), disk(1, 512), false},
    };
    for (const auto& c : cases) EXPECT_EQ(TargetTooSmall(c.source, c.target), c.tooSmall) << SourceBytes(c.source);
}

TEST(SelectionRules, TheTargetIsTheSourceByFileIdentity) {
    TempDir dir;
    // Named by its canonical path, as a disk's device path is.
    const std::string base = std::filesystem::canonical(dir.Path()).string();
    const std::string image = base + "/disk.img", copy = base + "/copy.img";
    const std::string hard = base + "/hard.img", soft = base + "/soft.img";
    WriteFileBytes(image, "image");
    WriteFileBytes(copy, "image");
    ASSERT_EQ(::link(image.c_str(), hard.c_str()), 0);
    ASSERT_EQ(::symlink(image.c_str(), soft.c_str()), 0);
    const struct {
        TDeviceTable source;
        std::string target;
        bool sourceFile;
        bool sourceDisk;
    } cases[] = {
        {FileSource(image), image, true, false},
        {FileSource(image), base + "/./disk.img", true, false},
        {FileSource(image), hard, true, false},
        {FileSource(image), soft, true, false},
        {FileSource(image), copy, false, false},
        {FileSource(image), base + "/new.img", false, false},
        // A disk source is never the target file, whatever the names; the disk
        // itself is named by its path or a link to it.
        {DiskSource(image), image, false, true},
        {DiskSource(image), soft, false, true},
        {DiskSource(image), hard, false, false},
        {DiskSource(image), copy, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TargetIsSourceFile(c.source, c.target), c.sourceFile) << c.source.FilePath << " " << c.target;
        EXPECT_EQ(TargetIsSourceDisk(c.source, c.target), c.sourceDisk) << c.source.DevicePath << " " << c.target;
    }
}

// What is left at the path after the trial: never anything new, and never less
// than before where something other than a file was there.
TEST(SelectionRules, TrialCreationOfAnImageFile) {
    TempDir dir;
    WriteFileBytes(dir.File("old.img"), "old contents");
    std::filesystem::create_directory(dir.File("folder"));
    ASSERT_EQ(::mkfifo(dir.File("pipe").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/null", dir.File("null-link").c_str()), 0);
    enum class After { Missing, Folder, Pipe, CharacterDevice };
    const struct {
        std::string path;
        bool created;
        After after;
    } cases[] = {
        {dir.File("new.img"), true, After::Missing},
        // The save dialog asked before: an existing file is replaced, so the trial removes it.
        {dir.File("old.img"), true, After::Missing},
        {dir.File("missing/new.img"), false, After::Missing},
        {dir.File("folder"), false, After::Folder},
        {dir.File("pipe"), false, After::Pipe},
        {dir.File("null-link"), false, After::CharacterDevice},
    };
    for (const auto& c : cases) {
        const TrialCreation trial = TrialCreateImageFile(c.path);
        EXPECT_EQ(trial.Created, c.created) << c.path;
        // A replaced file is reported the way the system does it: created, code 183.
        if (!c.created) {
            EXPECT_NE(trial.Code, kErrorSuccess) << c.path;
        }
        struct stat st {};
        const bool exists = ::stat(c.path.c_str(), &st) == 0;
        switch (c.after) {
            case After::Missing: EXPECT_FALSE(exists) << c.path; break;
            case After::Folder: EXPECT_TRUE(exists && S_ISDIR(st.st_mode)) << c.path; break;
            case After::Pipe: EXPECT_TRUE(exists && S_ISFIFO(st.st_mode)) << c.path; break;
            case After::CharacterDevice: EXPECT_TRUE(exists && S_ISCHR(st.st_mode)) << c.path; break;
        }
    }
}

TEST(SelectionRules, TrialCreationReportsTheCodeOfTheRefusal) {
    MemoryBackend backend;
    ScopedDeviceBackend guard(backend);
    backend.FailOpen("/locked/out.imgc", kErrorAccessDenied);
    const TrialCreation refused = TrialCreateImageFile("/locked/out.imgc");
    EXPECT_FALSE(refused.Created);
    EXPECT_EQ(refused.Code, kErrorAccessDenied);
    EXPECT_TRUE(backend.CallsOf(Op::Delete).empty());

    const TrialCreation created = TrialCreateImageFile("/images/out.imgc");
    EXPECT_TRUE(created.Created);
    EXPECT_FALSE(backend.Exists("/images/out.imgc"));
    const auto calls = backend.CallsOn("/images/out.imgc");
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].op, Op::Open);
    EXPECT_EQ(calls[0].c, kCreateAlways);
    EXPECT_EQ(calls[1].op, Op::Close);
    EXPECT_EQ(calls[2].op, Op::Delete);
}

TEST(SelectionRules, OnlyADiskNamesADevice) {
    MemoryBackend backend;
    ScopedDeviceBackend guard(backend);
    backend.AddDisk(0, 1 << 20);
    backend.AddFile("/images/disk.img", std::vector<std::uint8_t>(512));
    backend.FailOpen("/locked/disk.img", kErrorAccessDenied);
    const struct {
        std::string path;
        bool device;
    } cases[] = {
        {backend.PhysicalDrivePath(0), true},
        {"/images/disk.img", false},
        {"/images/missing.img", false},
        {"/locked/disk.img", false},
    };
    for (const auto& c : cases) EXPECT_EQ(NamesADevice(c.path), c.device) << c.path;
    EXPECT_EQ(backend.OpenHandles(), 0u);
}

bool ProbeKnownImage(const std::string& path, TDeviceTable& entry) {
    entry = FileSource(path);
    entry.IdentifyData.LBA = path == "/images/empty.img" ? 0 : 8;
    return path != "/images/damaged.imgc";
}

int probes = 0;
bool CountingProbe(const std::string& path, TDeviceTable& entry) {
    ++probes;
    return ProbeKnownImage(path, entry);
}

TEST(SelectionRules, ProbingAnImageSource) {
    const struct {
        std::string path;
        bool probed;
        bool usable;
    } cases[] = {
        {"/images/disk.img", true, true},
        // A file the probe accepts with no sectors is an entry all the same; the
        // selection refuses it later.
        {"/images/empty.img", true, false},
        {"/images/damaged.imgc", false, false},
        // No file named (nothing remembered yet): nothing is opened.
        {"", false, false},
    };
    for (const auto& c : cases) {
        probes = 0;
        const std::optional<TDeviceTable> entry = ProbeSourceImage(c.path, CountingProbe);
        ASSERT_EQ(entry.has_value(), c.probed) << c.path;
        EXPECT_EQ(probes, c.path.empty() ? 0 : 1) << c.path;
        if (!entry) continue;
        EXPECT_EQ(entry->FilePath, c.path);
        EXPECT_EQ(HasSectors(*entry), c.usable) << c.path;
    }
}

}  // namespace
}  // namespace platix
