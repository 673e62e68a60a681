// The desktop program on real devices (root only): a loop disk with a mounted ext4
// partition cloned onto a second loop disk through the two dialogs, the overwrite
// question and Start. Everything the test sets up is taken down again: the mount,
// the partitions, the loop devices it attached itself.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <filesystem>
#include <fstream>

#include "frontends/qt/main_window_job.h"
#include "selection_fixture.h"
#include "support/loop_device.h"
#include "support/loop_mount.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace platix::testing {
namespace {

constexpr std::int64_t kDiskBytes = 32 * 1024 * 1024;

void MakeFile(const std::string& path, std::int64_t size) {
    std::ofstream(path).close();
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(size));
}

std::vector<char> DeviceBytes(const std::string& device) {
    std::ifstream in(device, std::ios::binary);
    std::vector<char> bytes(kDiskBytes);
    in.read(bytes.data(), kDiskBytes);
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// The row of the dialog's list whose entry is the disk at `device`, or -1.
int RowOf(const DriveTable& table, std::int64_t count, const std::string& device) {
    for (std::int64_t k = 1; k <= count; ++k)
        if (!table[k].IsFile && table[k].DevicePath == device) return static_cast<int>(k - 1);
    return -1;
}

TEST(LoopClone, ADiskWithAMountedFileSystemOntoAnother) {
    if (geteuid() != 0) GTEST_SKIP() << "loop devices and mounts need root";
    for (const char* tool : {"losetup", "sfdisk", "partx", "mkfs.ext4"})
        if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";

    TempDir dir;
    const std::string sourceImage = dir.File("source.img");
    const std::string targetImage = dir.File("target.img");
    MakeFile(sourceImage, kDiskBytes);
    MakeFile(targetImage, kDiskBytes);
    ASSERT_TRUE(RunQuietly("printf 'label: dos\\n,,L\\n' | sfdisk -q '" + sourceImage + "'"));
    // The target starts out different from the source everywhere.
    ASSERT_TRUE(RunQuietly("yes platix | head -c " + std::to_string(kDiskBytes) + " | dd of='" + targetImage +
                           "' conv=notrunc status=none"));

    LoopDevice source(sourceImage, 0, true);
    LoopDevice target(targetImage);
    if (!source.Attached() || !target.Attached()) GTEST_SKIP() << "no loop device could be attached";
    PartitionsAdded partitions(source.Path());
    ASSERT_TRUE(partitions.Added());
    const std::string partition = source.Path() + "p1";
    ASSERT_TRUE(RunQuietly("mkfs.ext4 -q -F " + partition));
    std::filesystem::create_directory(dir.File("mnt"));
    const std::string mountPoint = std::filesystem::canonical(dir.File("mnt")).string();
    {
        MountGuard writable(partition, mountPoint);
        ASSERT_TRUE(writable.Mounted());
        std::ofstream(mountPoint + "/kept.txt") << "on the source file system";
    }
    // Mounted read-only, the file system writes nothing when it is mounted again
    // after the job, so source and target can be compared byte for byte.
    MountGuard mount(partition, mountPoint, MS_RDONLY);
    ASSERT_TRUE(mount.Mounted());

    std::filesystem::create_directory(dir.File("settings"));
    ScopedEnv settings("XDG_DATA_HOME", dir.File("settings").c_str());
    std::ofstream(dir.File("settings") + "/Platix.1.20.agreement") << "1";

    AppState app;
    app.FatalHandler = [](const std::string& text, const std::string& caption) {
        throw FatalErrorRaised(text, caption);
    };
    gui::Program program(app, {});
    gui::CreateWindows(program);
    gui::ConnectCopyJob(program);
    DriveCatalogue& c = app.Catalogue;

    bool listed = true;
    WhenModalNamed(QStringLiteral("FmChoose"), [&](QWidget*) {
        gui::TFmChoose& d = *program.FmChoose;
        const int row = RowOf(c.SourceTable, c.SourceTableCount, source.Path());
        listed = row >= 0;
        if (!listed) return d.reject();
        ClickRow(d, row);
        d.btContinue->click();
    });
    WhenModalNamed(QStringLiteral("fmSelectTarget"), [&](QWidget*) {
        gui::TfmSelectTarget& d = *program.fmSelectTarget;
        EXPECT_EQ(RowOf(c.TargetTable, c.TargetTableCount, source.Path()), -1);
        const int row = RowOf(c.TargetTable, c.TargetTableCount, target.Path());
        listed = row >= 0;
        if (!listed) return d.reject();
        ClickRow(d, row);
        d.btContinue->click();
    });
    program.FmMain->show();
    if (!listed) GTEST_SKIP() << "more than 15 disks attached";
    ASSERT_FALSE(program.EndRequested);
    gui::TFmMain& main = *program.FmMain;
    EXPECT_EQ(c.Source().DevicePath, source.Path());
    EXPECT_EQ(c.Target().DevicePath, target.Path());

    // Every sector, so that the clone can be compared byte for byte.
    main.cbAllSectors->setChecked(true);
    BoxSeen question;
    AnswerNextBox(question, QMessageBox::Yes);
    StartAndWait(main);
    EXPECT_EQ(question.title, "警告");
    const QString log = main.Log_BenchMark->toPlainText();
    EXPECT_TRUE(log.endsWith(QStringLiteral("任务完成."))) << log.toStdString();
    EXPECT_TRUE(main.btRunBenchmarks->isEnabled());

    // The file system is back where it was, and the clone is exact.
    EXPECT_NE(MountAt(mountPoint), "");
    EXPECT_TRUE(std::filesystem::exists(mountPoint + "/kept.txt"));
    main.close();
    const std::vector<char> sourceBytes = DeviceBytes(source.Path());
    const std::vector<char> targetBytes = DeviceBytes(target.Path());
    ASSERT_EQ(sourceBytes.size(), static_cast<std::size_t>(kDiskBytes));
    EXPECT_TRUE(sourceBytes == targetBytes);
}

}  // namespace
}  // namespace platix::testing
