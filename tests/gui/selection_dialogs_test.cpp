/*
 * Runs the source and target selection dialogs against an in-memory backend whose disks, files and
 * call log the tests prepare and inspect. RunSource and RunTarget open a dialog, let a callback
 * act on it, and return true when Continue accepted the choice and false when the dialog was left
 * another way. The outcome is then read from t.app.Catalogue and from the remembered settings.
 * Rows count from 0 but selections from 1, and the file row follows the disks, so with two disks
 * it is row 2 and selection 3. A target run relies on a source selection made before it.
 */
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "frontends/qt/disk_utility.h"
#include "image/image_format.h"
#include "selection_fixture.h"
#include "shell/event_log.h"
#include "support/file_text.h"
#include "support/run_program.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace platix::testing {
namespace {

using Texts = std::array<QString, 6>;

// The content is predictable on purpose: a test can build the same vector again and compare it
// with a file to prove that nothing was written to it.
std::vector<std::uint8_t> Bytes(std::size_t n, std::uint8_t fill = 0x5A) { return std::vector<std::uint8_t>(n, fill); }

// Both dialogs share the DriveDialog base, so one loop checks them through it. Neither has been
// run yet, which is why Continue is still disabled here.
TEST_F(SelectionTest, LayoutOfBothDialogs) {
    struct Expect {
        gui::DriveDialog* dialog;
        const char* name;
        const char* prompt;
    };
    for (const Expect& e : {Expect{&Source(), "FmChoose", "请选择源......"},
                            Expect{&Target(), "fmSelectTarget", "请选择目标......"}}) {
        gui::DriveDialog& d = *e.dialog;
        SCOPED_TRACE(e.name);
        EXPECT_EQ(d.objectName(), e.name);
        EXPECT_EQ(d.size(), QSize(784, 356));
        // It can be made larger, not smaller.
        EXPECT_EQ(d.minimumSize(), QSize(784, 356));
        // A maximum above the minimum in both directions is what shows that the dialog is not of a
        // fixed size.
        EXPECT_GT(d.maximumWidth(), 784);
        EXPECT_GT(d.maximumHeight(), 356);
        EXPECT_EQ(d.Panel4->height(), 44);
        EXPECT_EQ(d.Panel5->height(), 2);
        EXPECT_EQ(d.Panel3->height(), 69);
        EXPECT_EQ(d.StatusBar->height(), 20);
        EXPECT_EQ(d.Label2->text(), QString::fromUtf8(e.prompt));
        EXPECT_EQ(d.lbDiskManagement->text(), "打开磁盘管理控制台");
        EXPECT_EQ(d.lbDiskManagement->cursor().shape(), Qt::PointingHandCursor);
        EXPECT_TRUE(d.lbDiskManagement->font().underline());
        EXPECT_EQ(d.lbDiskManagement->palette().color(QPalette::WindowText), QColor(Qt::blue));
        EXPECT_EQ(d.lbCopyright->palette().color(QPalette::WindowText), QColor(Qt::gray));
        EXPECT_EQ(d.btContinue->text(), "继续 >>>");
        EXPECT_EQ(d.btContinue->size(), QSize(135, 32));
        EXPECT_TRUE(d.btContinue->isDefault());
        EXPECT_FALSE(d.btContinue->isEnabled());
        EXPECT_EQ(d.DriveList->selectionMode(), QAbstractItemView::SingleSelection);
        EXPECT_EQ(d.DriveList->selectionBehavior(), QAbstractItemView::SelectRows);
        EXPECT_EQ(d.DriveList->editTriggers(), QAbstractItemView::NoEditTriggers);
        const char* captions[7] = {"总线", "型号", "固件", "序号", "LBA", "容量", "设备路径"};
        // -1 marks the model column, which has no width of its own; its Stretch mode is checked
        // after the loop instead.
        const int widths[7] = {78, -1, 90, 160, 117, 100, 130};
        // An ASSERT, because the loop below indexes captions, widths and header sections by column
        // and makes sense only with exactly seven.
        ASSERT_EQ(d.DriveList->columnCount(), 7);
        for (int c = 0; c < 7; ++c) {
            EXPECT_EQ(d.DriveList->headerItem()->text(c), QString::fromUtf8(captions[c])) << c;
            if (widths[c] > 0) {
                EXPECT_EQ(d.DriveList->header()->sectionSize(c), widths[c]) << c;
            }
        }
        EXPECT_EQ(d.DriveList->header()->sectionResizeMode(1), QHeaderView::Stretch);
    }
    // The model column takes what the others leave.
    AddDisks(1);
    // Stretching depends on the real width of the list, so this part is measured while the dialog
    // is open.
    EXPECT_FALSE(RunSource([](gui::TFmChoose& d) {
        const QHeaderView* header = d.DriveList->header();
        int others = 0;
        // With the fixed widths above the others add up to 78 + 90 + 160 + 117 + 100 + 130 = 675,
        // and column 1 must fill the rest of the viewport exactly.
        for (int c : {0, 2, 3, 4, 5, 6}) others += header->sectionSize(c);
        EXPECT_EQ(header->sectionSize(1), d.DriveList->viewport()->width() - others);
        EXPECT_EQ(d.StatusBar->currentMessage(), "找到磁盘:        1");
        d.reject();
    }));
}

// Checks which row is current when the source dialog opens, given a remembered selection and a
// number of disks.
TEST_F(SelectionTest, SourcePreselection) {
    struct Case {
        const char* remembered;  // nullptr: no file
        int disks;
        int row;
    };
    // The remembered number counts from 1 and is used from 1 up to disks + 1, the file row: "3"
    // with 2 disks gives row 2. Anything else, such as "0", "7", "-1" or "x", falls back to the
    // last disk, row disks - 1. With no disks the file row is row 0 and the only choice.
    const Case cases[] = {
        {nullptr, 2, 1}, {"2", 2, 1}, {"1", 2, 0}, {"3", 2, 2}, {"7", 2, 1}, {"0", 2, 1},
        {"-1", 2, 1},    {"x", 2, 1}, {nullptr, 0, 0}, {"1", 0, 0}, {nullptr, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.remembered ? c.remembered : "<none>") + " with " + std::to_string(c.disks) +
                     " disks");
        // Each case starts from a clean state: the setting of the case before is removed, and so
        // are drives 0 to 2, which covers the largest disk count in the table.
        t.backend.Remove(SettingsPath(kSourceDiskIndexFile));
        if (c.remembered) Remember(kSourceDiskIndexFile, c.remembered);
        for (int k = 0; k < 3; ++k) t.backend.Remove(PhysicalDrivePath(k));
        AddDisks(c.disks);
        EXPECT_FALSE(RunSource([&](gui::TFmChoose& d) {
            // One row more than there are disks, for the file row at the end.
            EXPECT_EQ(d.DriveList->topLevelItemCount(), c.disks + 1);
            EXPECT_EQ(d.SelectedRow(), c.row);
            EXPECT_EQ(CurrentRow(d), c.row);
            // Continue stays enabled, whatever row it is.
            EXPECT_TRUE(d.btContinue->isEnabled());
            d.reject();
        }));
        // Leaving the dialog without accepting must not write the setting: an unusable number
        // stays as it was, and a missing one stays missing.
        EXPECT_EQ(Remembered(kSourceDiskIndexFile), c.remembered ? c.remembered : "<none>");
    }
}

TEST_F(SelectionTest, RememberedImageIsShownAndAcceptedWithoutDoubleClick) {
    AddDisks(2);
    t.backend.AddFile("/images/disk.img", Bytes(1000));
    Remember(kSourceDiskFilePathFile, "/images/disk.img");
    Remember(kSourceDiskIndexFile, "3");
    // The expected model text comes from the same probe the program offers, so this test does not
    // depend on its wording.
    TDeviceTable probed;
    ASSERT_TRUE(ProbeImageFile("/images/disk.img", probed));

    // 1000 bytes fill 1.95 sectors of 512 bytes, and the count is rounded up to 2. RowTexts covers
    // the first six columns; the device path is the seventh.
    EXPECT_TRUE(RunSource([&](gui::TFmChoose& d) {
        EXPECT_EQ(d.RowTexts(2), (Texts{"文件", QString::fromStdString(probed.IdentifyData.Model), "", "", "2",
                                        QString::fromStdString(FormatSize(1000))}));
        EXPECT_EQ(d.SelectedRow(), 2);
        d.btContinue->click();
    }));
    DriveCatalogue& c = t.app.Catalogue;
    // Row 2 becomes selection 3, the file row after two disks, the same number that was
    // remembered.
    EXPECT_EQ(c.SourceSelection, 3);
    EXPECT_EQ(c.Source().FilePath, "/images/disk.img");
    EXPECT_EQ(c.Source().IdentifyData.LBA, 2);
    EXPECT_EQ(Remembered(kSourceDiskIndexFile), "3");
    EXPECT_EQ(Remembered(kSourceDiskFilePathFile), "/images/disk.img");

    // A remembered image that is gone, or no longer probes, leaves the invitation.
    for (bool present : {false, true}) {
        // The first pass leaves the file missing; the second puts it back with no bytes, so it
        // exists but does not probe. The remembered path still names it in both.
        t.backend.Remove("/images/disk.img");
        if (present) t.backend.AddFile("/images/disk.img", {});
        // The catalogue still holds the image accepted above. Clearing it makes sure that an image
        // shown now could only come from the remembered path.
        t.app.Catalogue = {};
        EXPECT_FALSE(RunSource([](gui::TFmChoose& d) {
            EXPECT_EQ(d.RowTexts(2), (Texts{"文件", "双击打开文件", "", "", "", ""}));
            d.reject();
        }));
        // The table is indexed by selection, so entry 3 is the file row here.
        EXPECT_TRUE(t.app.Catalogue.SourceTable[3].FilePath.empty());
    }
}

// With no disks the file row is row 0 and preselected. Continue is enabled there although no image
// has been opened, so the refusal has to come from the click.
TEST_F(SelectionTest, NoDisks) {
    BoxSeen box;
    EXPECT_FALSE(RunSource([&](gui::TFmChoose& d) {
        EXPECT_EQ(d.StatusBar->currentMessage(), "找到磁盘:        0");
        EXPECT_EQ(d.SelectedRow(), 0);
        EXPECT_TRUE(d.btContinue->isEnabled());
        // Arranged before the click, because click() does not return until the box has been
        // answered.
        AnswerNextBox(box);
        d.btContinue->click();
        // The dialog stays open.
        EXPECT_TRUE(d.isVisible());
        d.reject();
    }));
    EXPECT_EQ(box.title, "未选择文件");
    EXPECT_EQ(box.text, "请先选择文件: 双击此行, 打开要读取的镜像文件.");
    EXPECT_EQ(box.icon, QMessageBox::Information);
    EXPECT_EQ(box.buttons, QMessageBox::Ok);
    EXPECT_TRUE(box.ownerless);
    EXPECT_EQ(Remembered(kSourceDiskFilePathFile), "");
    // -1 stands for no selection: the refused click must not have stored one.
    EXPECT_EQ(t.app.Catalogue.SourceSelection, -1);

    // Without administrator rights the dialog says why no disk is listed.
    struct Case {
        bool administrator;
        int disks;
        bool hint;
    };
    // The hint needs both conditions, no administrator rights and no disk found. Disks are not
    // removed between these cases, so the one that adds a disk has to come last.
    for (const Case& c : {Case{false, 0, true}, Case{true, 0, false}, Case{false, 1, false}}) {
        t.backend.administrator = c.administrator;
        AddDisks(c.disks);
        EXPECT_FALSE(RunSource([&](gui::TFmChoose& d) {
            // isVisible() is true only while the dialog itself is on screen, so it is read inside
            // the callback.
            EXPECT_EQ(d.lbAdminHint->isVisible(), c.hint) << c.administrator << c.disks;
            EXPECT_EQ(d.lbAdminHint->text(), gui::TFmChoose::AdministratorHint());
            EXPECT_EQ(d.StatusBar->currentMessage(), QStringLiteral("找到磁盘:        %1").arg(c.disks));
            d.reject();
        }));
    }
}

// Closes any file dialog that comes up and counts them.
class FileDialogGuard {
public:
    FileDialogGuard() {
        // The connection ends with timer_, its sender and a member of the guard, so the captured
        // pointer cannot be used after the guard is gone.
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // The cast lets only file dialogs through; a message box or another modal window is
            // left alone for the test to handle.
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                ++opened;
                dialog->reject();
            }
        });
        timer_.start(5);
    }
    int opened = 0;

private:
    QTimer timer_;
};

// A double-click opens a file dialog on the file row only. On a disk row it selects like a click,
// and leaves the file row's texts unchanged.
TEST_F(SelectionTest, DoubleClickOnADiskRowDoesNothing) {
    AddDisks(2);
    // Lives through both runs, so a file dialog opened by mistake is closed instead of blocking
    // the test, and shows up in the count.
    FileDialogGuard guard;
    EXPECT_TRUE(RunSource([&](gui::TFmChoose& d) {
        const Texts before = d.RowTexts(2);
        DoubleClickRow(d, 0);
        EXPECT_EQ(d.SelectedRow(), 0);
        EXPECT_TRUE(d.btContinue->isEnabled());
        EXPECT_EQ(d.RowTexts(2), before);
        d.btContinue->click();
    }));
    // The source run accepted disk 0, which the target list leaves out. One disk remains as row 0,
    // and the file row moves up to row 1.
    EXPECT_FALSE(RunTarget([&](gui::TfmSelectTarget& d) {
        DoubleClickRow(d, 0);
        EXPECT_EQ(d.RowTexts(1), (Texts{"文件", "双击打开文件", "", "", "", ""}));
        EXPECT_TRUE(d.btContinue->isEnabled());  // the click before it
        d.reject();
    }));
    EXPECT_EQ(guard.opened, 0);
    EXPECT_EQ(Remembered(kOpenDialogDirFile), "<none>");
    EXPECT_EQ(Remembered(kSaveDialogDirFile), "<none>");
}

TEST_F(SelectionTest, ArrowKeysMoveTheSelectionWithoutTheClickHandler) {
    AddDisks(2);
    BoxSeen box;
    EXPECT_FALSE(RunSource([&](gui::TFmChoose& d) {
        // From the preselected last disk down to the file row: Continue stays enabled,
        // and refuses the row without an image.
        QTest::keyClick(d.DriveList, Qt::Key_Down);
        // With two disks row 1 was preselected, and one step down reaches the file row.
        EXPECT_EQ(d.SelectedRow(), 2);
        EXPECT_TRUE(d.btContinue->isEnabled());
        AnswerNextBox(box);
        // Return in the list acts as Continue. The box must already have its answer waiting, as
        // this call blocks while the box is open.
        QTest::keyClick(d.DriveList, Qt::Key_Return);
        EXPECT_TRUE(d.isVisible());
        // A click on the file row without an image disables Continue.
        ClickRow(d, 2);
        // Only a click re-evaluates the button: the same row reached by the arrow key left it
        // enabled.
        EXPECT_FALSE(d.btContinue->isEnabled());
        ClickRow(d, 0);
        EXPECT_TRUE(d.btContinue->isEnabled());
        d.reject();
    }));
    EXPECT_EQ(box.text, "请先选择文件: 双击此行, 打开要读取的镜像文件.");

    t.app.Catalogue.SourceSelection = 3;  // the file row: every disk is a target
    EXPECT_FALSE(RunTarget([&](gui::TfmSelectTarget& d) {
        QTest::keyClick(d.DriveList, Qt::Key_Up);
        EXPECT_EQ(d.SelectedRow(), 1);
        // The file row was preselected with Continue disabled, and moving to a disk by key does
        // not change that. The click on the same row below does.
        EXPECT_FALSE(d.btContinue->isEnabled());
        ClickRow(d, 1);
        EXPECT_TRUE(d.btContinue->isEnabled());
        d.reject();
    }));
}

TEST_F(SelectionTest, OpeningAnImageInTheFileRow) {
    AddDisks(1);
    t.backend.AddFile("/images/disk.img", Bytes(70000));
    t.backend.AddFile("/images/empty.img", {});
    TDeviceTable probed;
    ASSERT_TRUE(ProbeImageFile("/images/disk.img", probed));
    // 70000 bytes are 136.7 sectors of 512 bytes, shown as 137.
    const Texts opened{"文件", QString::fromStdString(probed.IdentifyData.Model), "", "", "137",
                       QString::fromStdString(FormatSize(70000))};
    // A folder on the real disk, because QFileDialog reads the real file system, while the images
    // exist only in the backend.
    TempDir folder;
    BoxSeen box;

    EXPECT_TRUE(RunSource([&](gui::TFmChoose& d) {
        // First time: the third filter, no remembered folder.
        WhenModalNamed(QStringLiteral("OpenDialog"), [&](QWidget* modal) {
            // These checks run inside the file dialog's own event loop. The handler is set before
            // the double-click, which returns only after the file dialog has closed.
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            EXPECT_EQ(dialog->nameFilters(), QStringList({"原始镜像 (dd 镜像) (*.img)",
                                                           "压缩镜像 (*.imgc)", "所有文件 (*)"}));
            EXPECT_EQ(dialog->selectedNameFilter(), "所有文件 (*)");
            EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
            EXPECT_EQ(dialog->parentWidget(), &d);
            PickFile(modal, "/images/disk.img", "原始镜像 (dd 镜像) (*.img)");
        });
        DoubleClickRow(d, 1);
        EXPECT_EQ(d.RowTexts(1), opened);
        EXPECT_TRUE(d.btContinue->isEnabled());
        // The filter number counts from 1 in the order of the list: the *.img filter picked here
        // is 1, although the dialog opened on the third.
        EXPECT_EQ(Remembered(kOpenDialogFilterIndexFile), "1");
        EXPECT_EQ(Remembered(kOpenDialogDirFile), "/images");

        // A file that does not probe: the task dialog, and the image opened before stays.
        Remember(kOpenDialogDirFile, folder.Path());
        // Number 2 must bring up the second filter, *.imgc, the next time the dialog opens.
        Remember(kOpenDialogFilterIndexFile, "2");
        WhenModalNamed(QStringLiteral("OpenDialog"), [&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            EXPECT_EQ(dialog->selectedNameFilter(), "压缩镜像 (*.imgc)");
            EXPECT_EQ(dialog->directory().absolutePath(), QString::fromStdString(folder.Path()));
            // Set up before the file is picked: the error box follows the pick while the
            // double-click is still running, so the test gets no later chance to answer it.
            AnswerNextBox(box);
            PickFile(modal, "/images/empty.img");
        });
        DoubleClickRow(d, 1);
        EXPECT_EQ(d.RowTexts(1), opened);
        // The folder and the filter are stored even though the file was refused; only the image in
        // the row is protected from a failed attempt.
        EXPECT_EQ(Remembered(kOpenDialogDirFile), "/images");
        EXPECT_EQ(Remembered(kOpenDialogFilterIndexFile), "2");

        // Cancelling changes nothing.
        WhenModalNamed(QStringLiteral("OpenDialog"), [](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
        // After a cancelled dialog the earlier image must still be complete enough for Continue to
        // accept it.
        DoubleClickRow(d, 1);
        EXPECT_EQ(d.RowTexts(1), opened);
        EXPECT_TRUE(d.btContinue->isEnabled());
        d.btContinue->click();
    }));
    EXPECT_EQ(box.name, "TaskDialog");
    EXPECT_EQ(box.title, "错误");
    EXPECT_EQ(box.text, "无法打开文件");
    EXPECT_EQ(box.informative, "无法打开所选文件, 它要么已损坏, 要么无法访问.");
    EXPECT_EQ(box.icon, QMessageBox::Warning);
    EXPECT_EQ(box.buttons, QMessageBox::Ok);
    // One disk puts the file row at row 1, which is selection 2. The path is that of the first
    // file, not of the one that failed.
    EXPECT_EQ(t.app.Catalogue.SourceSelection, 2);
    EXPECT_EQ(t.app.Catalogue.Source().FilePath, "/images/disk.img");
    EXPECT_EQ(Remembered(kSourceDiskFilePathFile), "/images/disk.img");
    EXPECT_EQ(Remembered(kSourceDiskIndexFile), "2");
}

// Row 1 of the source list is Disk 1, so the target list is left with Disk 0, Disk 2 and the file
// row.
TEST_F(SelectionTest, TargetListLeavesOutTheSourceDisk) {
    AddDisks(3);
    EXPECT_TRUE(RunSource([](gui::TFmChoose& d) {
        ClickRow(d, 1);
        d.btContinue->click();
    }));
    // The dialog object outlives its run, so its status bar can still be read: it counts all three
    // disks, while the target dialog counts two.
    EXPECT_EQ(Source().StatusBar->currentMessage(), "找到磁盘:        3");
    EXPECT_TRUE(RunTarget([](gui::TfmSelectTarget& d) {
        EXPECT_EQ(d.StatusBar->currentMessage(), "找到磁盘:        2");
        ASSERT_EQ(d.DriveList->topLevelItemCount(), 3);
        EXPECT_EQ(d.RowTexts(0)[1], "Disk 0");
        EXPECT_EQ(d.RowTexts(1)[1], "Disk 2");
        EXPECT_EQ(d.RowTexts(2), (Texts{"文件", "双击打开文件", "", "", "", ""}));
        // The file row is preselected with Continue disabled.
        EXPECT_EQ(d.SelectedRow(), 2);
        EXPECT_EQ(CurrentRow(d), 2);
        EXPECT_FALSE(d.btContinue->isEnabled());
        // Return goes through the Continue button and does nothing while that is disabled, so the
        // dialog must still be open.
        QTest::keyClick(d.DriveList, Qt::Key_Return);
        EXPECT_TRUE(d.isVisible());
        ClickRow(d, 1);
        EXPECT_TRUE(d.btContinue->isEnabled());
        QTest::keyClick(d.DriveList, Qt::Key_Return);
    }));
    // The selection counts the rows of the target list, not the drives: row 1 gives 2. That it is
    // drive 2 as well is chance, so the device path is checked too.
    EXPECT_EQ(t.app.Catalogue.TargetSelection, 2);
    EXPECT_EQ(t.app.Catalogue.Target().DevicePath, PhysicalDrivePath(2));
    EXPECT_EQ(Remembered(kSourceDiskIndexFile), "2");
}

// A disk smaller than the source is refused on Continue; a larger one is taken.
TEST_F(SelectionTest, ADiskSmallerThanTheSourceIsRefused) {
    AddDisks(3);
    // The argument is the source row. With disk 1 as the source, disk 0 is too small and disk 2 is
    // large enough, which gives one refusal and one acceptance in the same run.
    const BoxSeen box = RefusedThenTaken(1);
    EXPECT_EQ(box.name, "SmallDiskBox");
    EXPECT_EQ(box.title, "目标磁盘太小");
    EXPECT_EQ(box.text, "目标磁盘 (1048.57 KB) 小于源 (2097.15 KB), 无法容纳源的全部数据.");
    EXPECT_EQ(box.icon, QMessageBox::Information);
    // No owner window, like the box for a missing image and unlike the one for a missing disk
    // utility.
    EXPECT_TRUE(box.ownerless);
    EXPECT_EQ(t.app.Catalogue.Target().DevicePath, PhysicalDrivePath(2));
}

// A disk of 4096-byte sectors with a GPT: a disk of 512-byte sectors cannot take
// its table and is refused on Continue with a box of its own; a disk of 4096-byte
// sectors is taken.
TEST_F(SelectionTest, ADiskOfOtherSectorsIsRefusedForATable) {
    if (!HasProgram("fdisk")) GTEST_SKIP() << "needs fdisk";
    TempDir dir;
    const std::string gpt = dir.File("gpt.img");
    // The stream is opened and closed only to create the file, and the comma expression then
    // yields its path. The file is extended to 8 << 20 = 8,388,608 bytes, which read as zeros.
    std::filesystem::resize_file((std::ofstream(gpt).close(), gpt), 8 << 20);
    // The keys make a new GPT (g), add one partition of 2 MiB with default number and start (n),
    // and write it (w). -b 4096 makes fdisk record positions in sectors of that size. The path
    // arrives as $0, so it needs no quoting inside the script.
    ASSERT_EQ(RunProgram({"sh", "-c", "printf 'g\\nn\\n\\n\\n+2M\\nw\\n' | fdisk -b 4096 \"$0\"", gpt}).code, 0);
    const std::string bytes = ReadAll(gpt);
    // Disk 0 is the 8 MiB source with 4096-byte sectors. Disks 1 and 2 have 16 MiB each, so size
    // cannot be the reason for a refusal; only the 512-byte sectors of disk 1 differ.
    for (std::uint32_t k = 0; k < 3; ++k)
        AddIdentifiedDisk(t.backend, k, (k == 0 ? 8 : 16) << 20, k == 1 ? 512 : 4096, 11,
                          {"", "Disk " + std::to_string(k), "1.0", SwappedSerial("S" + std::to_string(k)), false, {}});
    // Puts the table made by fdisk on the source disk. The image has the disk's own length, so its
    // size does not change.
    t.backend.Object(PhysicalDrivePath(0)).data.assign(bytes.begin(), bytes.end());
    const BoxSeen box = RefusedThenTaken(0);
    EXPECT_EQ(box.name, "SectorSizeBox");
    EXPECT_EQ(box.title, "扇区大小不同");
    EXPECT_EQ(box.text, "源的分区表按 4096 字节的扇区记录分区的位置, 目标磁盘的扇区为 512 字节: "
                        "复制到目标上的分区表将无法读取.");
    EXPECT_EQ(t.app.Catalogue.Target().DevicePath, PhysicalDrivePath(2));
}

// A 4,096-byte image chosen as the source: remembered, so Continue accepts it at once.
class TargetFileTest : public SelectionTest {
protected:
    // Needs exactly one disk added before it: the remembered selection 2 is the file row only
    // then. The path and the number are both required, one to fill the row and the other to
    // preselect it.
    void ChooseImageSource() {
        t.backend.AddFile("/images/disk.img", Bytes(4096));
        Remember(kSourceDiskFilePathFile, "/images/disk.img");
        Remember(kSourceDiskIndexFile, "2");
        EXPECT_TRUE(RunSource([](gui::TFmChoose& d) { d.btContinue->click(); }));
    }
};

TEST_F(TargetFileTest, NamingATargetFile) {
    AddDisks(1);
    ChooseImageSource();

    EXPECT_TRUE(RunTarget([&](gui::TfmSelectTarget& d) {
        EXPECT_EQ(d.DriveList->topLevelItemCount(), 2);  // an image source leaves every disk in
        // With an image as the source and one disk, the file row is row 1.
        WhenModalNamed(QStringLiteral("SaveDialog"), [&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
            EXPECT_EQ(dialog->selectedNameFilter(), "压缩镜像 (*.imgc)");
            EXPECT_EQ(dialog->defaultSuffix(), "imgc");
            EXPECT_FALSE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
            // Picked without an extension, so the name shown in the row proves that the dialog's
            // default suffix was added.
            PickFile(modal, "/out/first");
        });
        DoubleClickRow(d, 1);
        // The capacity is a single blank instead of an empty text: the size of a file yet to be
        // written is unknown, but the row counts as filled.
        EXPECT_EQ(d.RowTexts(1), (Texts{"文件", "/out/first.imgc", "", "", "", " "}));
        EXPECT_TRUE(d.btContinue->isEnabled());
        EXPECT_EQ(Remembered(kSaveDialogFilterIndexFile), "2");
        EXPECT_EQ(Remembered(kSaveDialogDirFile), "/out");

        // A second name replaces the first; the raw filter gives its own extension.
        WhenModalNamed(QStringLiteral("SaveDialog"), [&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            PickFile(modal, "/out/second", "原始镜像 (dd 镜像) (*.img)");
            // Read after the pick, because choosing the raw filter is what changes the suffix from
            // imgc to img.
            EXPECT_EQ(dialog->defaultSuffix(), "img");
        });
        DoubleClickRow(d, 1);
        EXPECT_EQ(d.RowTexts(1)[1], "/out/second.img");
        EXPECT_EQ(Remembered(kSaveDialogFilterIndexFile), "1");
        // Going to the disk and back makes the click handler judge the file row again, this time
        // from its texts alone.
        ClickRow(d, 0);
        ClickRow(d, 1);
        EXPECT_TRUE(d.btContinue->isEnabled());  // the blank capacity counts
        d.btContinue->click();
    }));
    const TDeviceTable& target = t.app.Catalogue.Target();
    EXPECT_EQ(t.app.Catalogue.TargetSelection, 2);
    EXPECT_TRUE(target.IsFile);
    EXPECT_EQ(target.FilePath, "/out/second.img");
    // A named file gets one sector of 512 bytes although its size is 0. A refused name leaves this
    // count at 0, as the test for a folder without write access checks.
    EXPECT_EQ(target.IdentifyData.LBA, 1);
    EXPECT_EQ(target.IdentifyData.SectorSize, 512);
    EXPECT_EQ(target.FileSize, 0);
    // Follows the second name: first.imgc was replaced by second.img, so nothing of the compressed
    // choice may remain.
    EXPECT_FALSE(target.IsCompressed);

    // Each name was created as a trial and deleted again.
    for (const char* path : {"/out/first.imgc", "/out/second.img"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(t.backend.Exists(path));
        const std::vector<Call> calls = t.backend.CallsOn(path);
        // Exactly three calls, in this order: create, close, delete. The create-always mode would
        // empty an existing file, and the close comes before the delete. The ASSERT also guards
        // the indexing below.
        ASSERT_EQ(calls.size(), 3u);
        EXPECT_EQ(calls[0].op, Op::Open);
        EXPECT_EQ(calls[0].a, kGenericWrite);
        EXPECT_EQ(calls[0].b, kShareWrite);
        EXPECT_EQ(calls[0].c, kCreateAlways);
        EXPECT_EQ(calls[0].d, kFileAttributeNormal);
        EXPECT_EQ(calls[1].op, Op::Close);
        EXPECT_EQ(calls[2].op, Op::Delete);
    }
}

TEST_F(SelectionTest, NamingAFileInAFolderWithoutWriteAccess) {
    AddDisks(1);
    // The failure is attached to this one path, so the trial creation fails there with code 5, the
    // number that the message must show.
    t.backend.FailOpen("/locked/out.imgc", kErrorAccessDenied);
    EXPECT_TRUE(RunSource([](gui::TFmChoose& d) { d.btContinue->click(); }));
    BoxSeen box;
    EXPECT_FALSE(RunTarget([&](gui::TfmSelectTarget& d) {
        WhenModalNamed(QStringLiteral("SaveDialog"), [&](QWidget* modal) {
            AnswerNextBox(box);
            PickFile(modal, "/locked/out.imgc");
        });
        // The only disk is the source and is left out, so the file row is row 0 and its entry in
        // the target table is 1.
        DoubleClickRow(d, 0);
        EXPECT_EQ(d.RowTexts(0), (Texts{"文件", "双击打开文件", "", "", "", ""}));
        EXPECT_FALSE(d.btContinue->isEnabled());
        // Still 0: the failed trial must not leave a half-made target behind that Continue could
        // accept.
        EXPECT_EQ(t.app.Catalogue.TargetTable[1].IdentifyData.LBA, 0);
        d.reject();
    }));
    EXPECT_EQ(box.name, "TaskDialog");
    EXPECT_EQ(box.title, "错误");
    EXPECT_EQ(box.text, "无法创建文件");
    EXPECT_EQ(box.informative, "无法创建文件. 错误代码: 5");
    EXPECT_EQ(box.icon, QMessageBox::Warning);
    EXPECT_EQ(box.buttons, QMessageBox::Ok);
    // The folder is remembered all the same.
    EXPECT_EQ(Remembered(kSaveDialogDirFile), "/locked");
}

// The trial creation of a target would empty the file it names: the source image
// itself is refused before it, and stays whole.
TEST_F(TargetFileTest, NamingTheSourceImageAsTheTarget) {
    AddDisks(1);
    ChooseImageSource();
    // Choosing the image as the source already made calls on it, so the test compares counts
    // instead of expecting none. An equal count later shows that the refusal came without even
    // opening the file.
    const std::size_t callsBefore = t.backend.CallsOn("/images/disk.img").size();
    BoxSeen box;
    EXPECT_FALSE(RunTarget([&](gui::TfmSelectTarget& d) {
        WhenModalNamed(QStringLiteral("SaveDialog"), [&](QWidget* modal) {
            AnswerNextBox(box);
            PickFile(modal, "/images/disk.img");
        });
        DoubleClickRow(d, 1);
        EXPECT_EQ(d.RowTexts(1), (Texts{"文件", "双击打开文件", "", "", "", ""}));
        EXPECT_FALSE(d.btContinue->isEnabled());
        d.reject();
    }));
    EXPECT_EQ(box.name, "TaskDialog");
    EXPECT_EQ(box.title, "错误");
    EXPECT_EQ(box.text, "无法创建文件");
    EXPECT_EQ(box.informative, "目标不能是源文件.");
    EXPECT_EQ(box.icon, QMessageBox::Warning);
    EXPECT_EQ(box.buttons, QMessageBox::Ok);
    EXPECT_EQ(t.backend.CallsOn("/images/disk.img").size(), callsBefore);
    // The content is compared as well, with the same 4,096 bytes that ChooseImageSource stored.
    EXPECT_EQ(t.backend.Object("/images/disk.img").data, Bytes(4096));
}

TEST_F(SelectionTest, EscapeEndsTheApplication) {
    AddDisks(1);
    // Escape in the source dialog rejects it and also sets EndRequested. The preselected disk is
    // not remembered.
    EXPECT_FALSE(RunSource([](gui::TFmChoose& d) { QTest::keyClick(d.DriveList, Qt::Key_Escape); }));
    EXPECT_TRUE(program->EndRequested);
    EXPECT_EQ(Remembered(kSourceDiskIndexFile), "<none>");

    // In the target dialog Escape goes back, as "< 返回" does, in the list or anywhere
    // else in the dialog; the program goes on.
    program->EndRequested = false;
    // Set directly instead of through a source run: selection 1 is the only disk, so the target
    // list holds just the file row.
    t.app.Catalogue.SourceSelection = 1;
    EXPECT_FALSE(RunTarget([](gui::TfmSelectTarget& d) {
        // Held modifier keys make no difference; Escape still leaves the dialog.
        QTest::keyClick(d.DriveList, Qt::Key_Escape, Qt::ShiftModifier | Qt::ControlModifier);
    }));
    EXPECT_FALSE(program->EndRequested);
    EXPECT_TRUE(Target().WentBack());
    // Going back leaves no target selected.
    EXPECT_EQ(t.app.Catalogue.TargetSelection, -1);
    // The focus is on a button this time, which shows that the key is not handled by the list
    // alone.
    EXPECT_FALSE(RunTarget([](gui::TfmSelectTarget& d) { QTest::keyClick(d.btBack, Qt::Key_Escape); }));
    EXPECT_FALSE(program->EndRequested);
    EXPECT_TRUE(Target().WentBack());
}

// Each disk's device path in a column of its own; none for the file row.
TEST_F(SelectionTest, TheListsShowTheDevicePath) {
    AddDisks(2);
    std::vector<QString> paths;
    EXPECT_FALSE(RunSource([&paths](gui::TFmChoose& d) {
        for (int row = 0; row < d.DriveList->topLevelItemCount(); ++row)
            paths.push_back(d.DriveList->topLevelItem(row)->text(6));
        d.reject();
    }));
    // Two disks and the file row give three entries. A null QString equals an empty one, so the
    // last entry only requires that there is no text.
    EXPECT_EQ(paths, (std::vector<QString>{QString::fromStdString(PhysicalDrivePath(0)),
                                           QString::fromStdString(PhysicalDrivePath(1)), QString()}));
}

// A size the user gives a dialog is kept for the next time it opens, in this run
// and the next; a stored size below the smallest is not used.
TEST_F(SelectionTest, TheDialogsRememberTheirSize) {
    // The opening size, the minimum and the stored size are three different things here: the
    // dialog opens at 784 + 130 = 914 wide, but may be made as narrow as 784.
    AddDisks(1);
    EXPECT_FALSE(RunSource([](gui::TFmChoose& d) {
        // Wider than the smallest by the device-path column.
        EXPECT_EQ(d.size(), QSize(784 + 130, 356));
        // 900 is narrower than the opening width and still above the minimum, so it must be kept
        // as it is, not widened back to 914.
        d.resize(900, 420);
        d.reject();
    }));
    // Stored as width, x, height. Each dialog has a setting of its own, so resizing the source
    // dialog leaves the target's unset.
    EXPECT_EQ(Remembered(kSourceDialogSizeFile), "900x420");
    EXPECT_EQ(Remembered(kTargetDialogSizeFile), "<none>");
    QSize shown;
    EXPECT_FALSE(RunSource([&shown](gui::TFmChoose& d) {
        // Copied out while the dialog is open, so that the check does not rely on the size it has
        // after closing.
        shown = d.size();
        d.reject();
    }));
    EXPECT_EQ(shown, QSize(900, 420));

    Remember(kTargetDialogSizeFile, "1000x500");
    // The target dialog needs a source; disk 0 is selection 1.
    t.app.Catalogue.SourceSelection = 1;
    EXPECT_FALSE(RunTarget([&shown](gui::TfmSelectTarget& d) {
        shown = d.size();
        d.reject();
    }));
    EXPECT_EQ(shown, QSize(1000, 500));

    // Smaller than 784 x 356 in both directions. The dialog then falls back to its opening size of
    // 914 x 356, not to the smallest one.
    Remember(kTargetDialogSizeFile, "300x200");
    EXPECT_FALSE(RunTarget([&shown](gui::TfmSelectTarget& d) {
        shown = d.size();
        d.reject();
    }));
    EXPECT_EQ(shown, QSize(784 + 130, 356));
}

TEST_F(SelectionTest, DiskUtilityLinkStartsGnomeDisksFirstThenPartitionManager) {
    TempDir bin;
    const std::string marker = bin.File("started");
    // Each tool is a small shell script that writes its own name into the marker file, so the
    // marker tells which one was started.
    auto tool = [&](const char* name) {
        const std::string path = bin.File(name);
        std::ofstream(path) << "#!/bin/sh\necho " << name << " > '" << marker << "'\n";
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    };
    // PATH holds nothing but the temporary folder, so tools installed on the machine cannot be
    // found. The scripts still run, as they name /bin/sh in full and echo is built into the shell.
    ScopedEnv path("PATH", bin.Path().c_str());
    EXPECT_EQ(gui::DiskUtilityProgram(), "");
    // Nothing to start: a box over the dialog names the tools to install.
    for (gui::DriveDialog* dialog : std::initializer_list<gui::DriveDialog*>{&Source(), &Target()}) {
        BoxSeen box;
        // Has to precede the click, which blocks while the box is open.
        AnswerNextBox(box);
        QTest::mouseClick(dialog->lbDiskManagement, Qt::LeftButton);
        EXPECT_EQ(box.name, "NoDiskUtilityBox");
        EXPECT_EQ(box.text, "未找到磁盘管理工具. 请安装 GNOME Disks (gnome-disks) 或 KDE Partition Manager (partitionmanager).");
        // This box belongs to the dialog it appears over, unlike the refusals on Continue.
        EXPECT_FALSE(box.ownerless);
    }

    // Added in reverse order of preference: partitionmanager is found while it is alone, and
    // gnome-disks takes over as soon as it exists. This also shows that the search is repeated on
    // each call.
    tool("partitionmanager");
    EXPECT_EQ(gui::DiskUtilityProgram(), QString::fromStdString(bin.File("partitionmanager")));
    tool("gnome-disks");
    EXPECT_EQ(gui::DiskUtilityProgram(), QString::fromStdString(bin.File("gnome-disks")));

    // The link starts it without waiting for it; the dialog stays.
    QTest::mouseClick(Target().lbDiskManagement, Qt::LeftButton);
    // The shell creates the marker before echo writes to it, so existence alone would be too
    // early; the size must be above 0. The wait keeps handling events and gives up after 10
    // seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(marker) && std::filesystem::file_size(marker) > 0; }, 10000));
    std::ifstream started(marker);
    std::string name;
    started >> name;
    EXPECT_EQ(name, "gnome-disks");
}

}  // namespace
}  // namespace platix::testing
