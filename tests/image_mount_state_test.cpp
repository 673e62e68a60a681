// The state file of a mount: what one run noted is what the next one reads, for
// any path, and a file that is not one is refused rather than half read.
#include <gtest/gtest.h>

#include "shell/image_mount_state.h"

namespace platix {
namespace {

TEST(ImageMountState, EveryStepReadsBackAsNotedWhateverThePathsHold) {
    ImageMountState state;
    // The refused texts further down show a form with one field to a line, so a line break or a
    // backslash inside a path has to be escaped. Written raw, the part after the break would be
    // read as a field of its own.
    state.Folder = "/mnt/a folder\nwith a line\\and a backslash";
    state.Image = "/images/disk.imgc";
    state.FuseFolder = "/run/platix/mounts/0123/disk";
    state.DiskFile = state.FuseFolder + "/disk";
    state.ServerProcess = 4242;
    state.Loop = "/dev/loop7";
    state.PartitionsAdded = true;
    state.Folders = {state.Folder + "/1", state.Folder + "/2"};
    state.Mounts = {state.Folder + "/2"};
    ImageMountState back;
    ASSERT_TRUE(DecodeMountState(EncodeMountState(state), back));
    EXPECT_EQ(back.Folder, state.Folder);
    EXPECT_EQ(back.Image, state.Image);
    EXPECT_EQ(back.FuseFolder, state.FuseFolder);
    EXPECT_EQ(back.DiskFile, state.DiskFile);
    EXPECT_EQ(back.ServerProcess, 4242);
    EXPECT_EQ(back.Loop, state.Loop);
    EXPECT_TRUE(back.PartitionsAdded);
    EXPECT_EQ(back.Folders, state.Folders);
    EXPECT_EQ(back.Mounts, state.Mounts);

    ImageMountState first;
    first.Folder = "/mnt/x";
    // The target still holds the full state decoded above, while this one has noted only its
    // folder. A decode must leave no old value behind: Loop goes from /dev/loop7 to empty,
    // ServerProcess from 4242 to 0.
    ASSERT_TRUE(DecodeMountState(EncodeMountState(first), back));
    EXPECT_TRUE(back.Loop.empty());
    EXPECT_FALSE(back.PartitionsAdded);
    EXPECT_EQ(back.ServerProcess, 0);
}

TEST(ImageMountState, AFileThatIsNoStateIsRefused) {
    ImageMountState state;
    // In turn: no header, a header with another number, a header with no folder after it, a
    // process number with a letter in it, an unknown field name, and a backslash before a letter
    // that is no escape.
    for (const char* text : {"", "platix-mount 2\nfolder /x\n", "platix-mount 1\n", "platix-mount 1\nfolder /x\nserver 12a\n",
                             "platix-mount 1\nfolder /x\nwhat /y\n", "platix-mount 1\nfolder /x\\q\n"})
        EXPECT_FALSE(DecodeMountState(text, state)) << text;
}

TEST(ImageMountState, EachFolderHasItsOwnStateFolderInEveryRun) {
    EXPECT_EQ(MountStateFolder("/run/p", "/mnt/a"), MountStateFolder("/run/p", "/mnt/a"));
    EXPECT_NE(MountStateFolder("/run/p", "/mnt/a"), MountStateFolder("/run/p", "/mnt/b"));
    // Searching from position 0 backwards can match only at the start, so 0 means the path begins
    // with the root.
    EXPECT_EQ(MountStateFolder("/run/p", "/mnt/a").rfind("/run/p/", 0), 0u);
}

}  // namespace
}  // namespace platix
