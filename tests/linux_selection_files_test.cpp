// The selection rules on real files of this system: hard and symbolic links, pipes,
// folders and device nodes.
// file identity and the trial creation, on the in-memory backend for disks.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "catalogue/selection_rules.h"
#include "device/device_io.h"
#include "support/temp_dir.h"

namespace platix {
namespace {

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


// The source is known by any of its names; a file that only looks alike is not it.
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

}  // namespace
}  // namespace platix
