// What both desktop programs decide alike in the selection dialogs, on the
// in-memory backend: the preselected rows, the remembered values, the file rows and
// the naming of a target file.
#include <gtest/gtest.h>

#include "shell/selection_flow.h"
#include "shell/settings_store.h"
#include "support/test_app.h"

namespace platix {
namespace {

using testing::TestApp;

// The setting counts rows from one and the result from zero: with three rows, "3" gives row 2. An
// empty, non-numeric or out-of-range value ("0", "4", "x") falls back to the last row but one, or
// to row 0 when it is the only one; -1 means there is no row to select.
TEST(SelectionFlow, SourcePreselectsTheLastDiskOrTheRememberedRow) {
    TestApp t;
    const struct {
        int rows;
        const char* remembered;
        int row;
    } cases[] = {
        {0, "", -1}, {1, "", 0},  {3, "", 1},  {3, "1", 0}, {3, "3", 2},
        {3, "0", 1}, {3, "4", 1}, {3, "x", 1}, {1, "1", 0},
    };
    for (const auto& c : cases) {
        // Written for the empty case too, so that no case sees the value of the one before it.
        WriteSetting(kSourceDiskIndexFile, c.remembered);
        EXPECT_EQ(SourcePreselectedRow(c.rows), c.row) << c.rows << " rows, remembered '" << c.remembered << "'";
    }
    // The source setting still holds "1" here, yet four rows give row 3: a target starts on the
    // last row.
    EXPECT_EQ(TargetPreselectedRow(0), -1);
    EXPECT_EQ(TargetPreselectedRow(4), 3);
    // The number is stored as passed, so the caller counts from one; read back, "2" selects row 1.
    RememberSourceSelection(2);
    EXPECT_EQ(ReadSetting(kSourceDiskIndexFile), "2");
}

TEST(SelectionFlow, FileDialogsStartWhereTheyWereLeft) {
    TestApp t;
    EXPECT_EQ(OpenDialogStart().FilterIndex, 3);
    EXPECT_EQ(SaveDialogStart().FilterIndex, 2);
    EXPECT_EQ(OpenDialogStart().Folder, "");
    // The two dialogs get different filters and folders, so a value stored under the other
    // dialog's setting would show.
    RememberOpenDialog(1, "/images/usb.img");
    RememberSaveDialog(3, "C:\\images\\disk.imgc");
    EXPECT_EQ(OpenDialogStart().FilterIndex, 1);
    EXPECT_EQ(OpenDialogStart().Folder, "/images");
    EXPECT_EQ(SaveDialogStart().FilterIndex, 3);
    EXPECT_EQ(SaveDialogStart().Folder, "C:\\images");
    // Text that is no number gives the default 3 again, not the 1 remembered above.
    WriteSetting(kOpenDialogFilterIndexFile, "two");
    EXPECT_EQ(OpenDialogStart().FilterIndex, 3);
}

// A root keeps its separator because "C:" alone would mean the current directory of that drive.
TEST(SelectionFlow, FolderOfAPathKeepsOnlyARootsSeparator) {
    const struct {
        const char* path;
        const char* folder;
    } cases[] = {
        {"/images/a.img", "/images"}, {"/a.img", "/"},        {"C:\\a.img", "C:\\"},
        {"C:\\x\\y\\a.img", "C:\\x\\y"}, {"C:/x/a.img", "C:/x"}, {"a.img", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(FolderOfPath(c.path), c.folder) << c.path;
}

TEST(SelectionFlow, FileRows) {
    TestApp t;
    EXPECT_EQ(EmptyFileRow(), (DriveRow{"文件", "双击打开文件", "", "", "", ""}));
    TDeviceTable image;
    image.IsFile = true;
    image.IdentifyData.Model = "Model";
    image.IdentifyData.FW = "FW";
    image.IdentifyData.SN = "SN";
    image.IdentifyData.LBA = 123456;
    image.FileSize = 1234567;
    // Sizes use units of 1000 and are cut, not rounded: 1,234,567 bytes would round to 1234.57 KB.
    EXPECT_EQ(SourceImageRow(image), (DriveRow{"文件", "Model", "FW", "SN", "123,456", "1234.56 KB"}));
    EXPECT_EQ(NamedTargetFileRow(EmptyFileRow(), "/x/disk.imgc"), (DriveRow{"文件", "/x/disk.imgc", "", "", "", " "}));
}

TEST(SelectionFlow, RememberedSourceImageOnlyWhenItStillProbes) {
    TestApp t;
    EXPECT_FALSE(RememberedSourceImage().has_value());
    t.backend.AddFile("/images/usb.img", std::vector<std::uint8_t>(1000, 1));
    TDeviceTable entry;
    entry.IsFile = true;
    entry.FilePath = "/images/usb.img";
    RememberSourceFilePath(entry);
    const auto probed = RememberedSourceImage();
    ASSERT_TRUE(probed.has_value());
    // 1000 bytes fill one sector of 512 and part of a second; the partial one counts.
    EXPECT_EQ(probed->IdentifyData.LBA, 2);
    // The path stays remembered, so the empty result below comes from the failed probe.
    t.backend.Remove("/images/usb.img");
    EXPECT_FALSE(RememberedSourceImage().has_value());
}

TEST(SelectionFlow, NamingATargetFile) {
    TestApp t;
    DriveCatalogue& c = t.app.Catalogue;
    c.SourceTable[1] = EmptyFileEntry();
    c.SourceTable[1].FilePath = "/images/source.img";
    c.SourceSelection = 1;
    c.TargetTable[1] = EmptyFileEntry();
    t.backend.AddFile("/images/source.img", std::vector<std::uint8_t>(512, 7));

    // The source image itself is refused before any trial creation.
    TargetFileNaming naming = NameTargetFile(c, 1, "/images/source.img");
    EXPECT_FALSE(naming.Accepted);
    EXPECT_EQ(naming.Instruction, "无法创建文件");
    EXPECT_EQ(naming.Content, "目标不能是源文件.");
    // A trial creation opens with create-always and then deletes, which would have destroyed the
    // source.
    EXPECT_EQ(t.backend.Object("/images/source.img").Size(), 512);

    t.backend.FailOpen("/locked/out.imgc", 5);
    naming = NameTargetFile(c, 1, "/locked/out.imgc");
    EXPECT_FALSE(naming.Accepted);
    EXPECT_EQ(naming.Content, "无法创建文件. 错误代码: 5");
    // A refused name leaves the entry without sectors, so it does not count as usable.
    EXPECT_EQ(c.TargetTable[1].IdentifyData.LBA, 0);

    naming = NameTargetFile(c, 1, "/images/out.imgc");
    EXPECT_TRUE(naming.Accepted);
    EXPECT_EQ(c.TargetTable[1].FilePath, "/images/out.imgc");
    // One sector is the least that HasSectors accepts, although the file does not exist yet.
    EXPECT_EQ(c.TargetTable[1].IdentifyData.LBA, 1);
    EXPECT_FALSE(t.backend.Exists("/images/out.imgc"));
}

}  // namespace
}  // namespace platix
