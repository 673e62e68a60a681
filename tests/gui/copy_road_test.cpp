// The whole road through the desktop program on the in-memory backend: the two
// dialogs, the main window's first showing, Start, Stop, a second Start, closing.
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "base/byte_access.h"
#include "catalogue/entry_display.h"
#include "image/block_codec.h"
#include "frontends/qt/main_window_job.h"
#include "selection_fixture.h"
#include "shell/event_log.h"

namespace platix::testing {
namespace {

std::vector<std::uint8_t> Pattern(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 7 + i / 4096) % 251);
    // A run of zeros in the middle.
    for (std::size_t i = size / 3; i < size / 3 + size / 4; ++i) bytes[i] = 0;
    return bytes;
}

class CopyRoadTest : public SelectionTest {
protected:
    void SetUp() override {
        SelectionTest::SetUp();
        gui::ConnectCopyJob(*program);
    }

    // A second run of the program on the same machine.
    void RestartProgram() {
        program.reset();
        t.app = AppState{};
        t.app.FatalHandler = [](const std::string& text, const std::string& caption) {
            throw FatalErrorRaised(text, caption);
        };
        CreateProgram();
        gui::ConnectCopyJob(*program);
    }

    // The source dialog, once it is up: opens `path` in the file row (unless the row
    // shows it already) and continues.
    void WillChooseFileSource(const QString& path) {
        WhenModalNamed(QStringLiteral("FmChoose"), [this, path](QWidget*) {
            gui::TFmChoose& d = Source();
            const int fileRow = d.DriveList->topLevelItemCount() - 1;
            WhenModalNamed(QStringLiteral("OpenDialog"), [path](QWidget* modal) { PickFile(modal, path); });
            DoubleClickRow(d, fileRow);
            d.btContinue->click();
        });
    }
    // The target dialog, once it is up: names `path` in the file row and continues.
    void WillNameFileTarget(const QString& path, const QString& filter = {}) {
        WhenModalNamed(QStringLiteral("fmSelectTarget"), [this, path, filter](QWidget*) {
            gui::TfmSelectTarget& d = Target();
            WhenModalNamed(QStringLiteral("SaveDialog"),
                           [path, filter](QWidget* modal) { PickFile(modal, path, filter); });
            DoubleClickRow(d, d.DriveList->topLevelItemCount() - 1);
            d.btContinue->click();
        });
    }
    void WillChooseDiskTarget(int row) {
        WhenModalNamed(QStringLiteral("fmSelectTarget"), [this, row](QWidget*) {
            ClickRow(Target(), row);
            Target().btContinue->click();
        });
    }

    // The event log as the window shows it, without the timestamps.
    std::vector<std::string> Log() {
        std::vector<std::string> lines;
        const std::string prefix = t.backend.timestamp + "   ";
        const QStringList shown = Main().Log_BenchMark->toPlainText().split(QLatin1Char('\n'));
        for (const QString& line : shown) {
            const std::string text = line.toStdString();
            lines.push_back(text.rfind(prefix, 0) == 0 ? text.substr(prefix.size()) : text);
        }
        if (lines.size() == 1 && lines.front().empty()) lines.clear();
        return lines;
    }
    std::string LastLine() {
        const std::vector<std::string> lines = Log();
        return lines.empty() ? "<no line>" : lines.back();
    }
    std::vector<std::string> TextsFrom(std::size_t first) {
        const std::vector<std::string> all = Log();
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(first, all.size())), all.end()};
    }
    std::vector<std::uint8_t> Contents(const std::string& path) {
        const MemoryObject& object = t.backend.Object(path);
        return object.Bytes(0, object.Size());
    }
    // Runs `action` once on the window's thread, after the first read of `path` at
    // or beyond `offset`; the job's thread waits at that read until it has run.
    void DuringCopyAt(const std::string& path, std::int64_t offset, std::function<void()> action) {
        auto done = std::make_shared<bool>(false);
        t.backend.onCall = [path, offset, action, done](const Call& call) {
            if (*done || call.op != Op::Read || call.path != path || call.a < offset) return;
            *done = true;
            std::promise<void> acted;
            QMetaObject::invokeMethod(
                qApp, [&acted, &action] {
                    action();
                    acted.set_value();
                },
                Qt::QueuedConnection);
            acted.get_future().wait();
        };
    }
    // /images/disk.img (returned) saved into /images/disk.imgc through the windows,
    // then the first record's payload scrambled: it no longer decodes. The
    // program is left closed.
    std::vector<std::uint8_t> SaveADamagedImage() {
        const std::vector<std::uint8_t> original = Pattern(600 * 512);
        t.backend.AddFile("/images/disk.img", original);
        AddDisks(1);
        WillChooseFileSource("/images/disk.img");
        WillNameFileTarget("/images/disk", QStringLiteral("压缩镜像 (*.imgc)"));
        Main().show();
        // A raw source: neither the box nor the check.
        EXPECT_FALSE(Main().cbSkipDamage->isVisible());
        EXPECT_FALSE(Main().btCheckImage->isVisible());
        StartAndWait(Main());
        EXPECT_EQ(LastLine(), "任务完成.");
        EXPECT_TRUE(Main().close());
        MemoryObject& image = t.backend.Object("/images/disk.imgc");
        EXPECT_EQ(std::string(image.data.begin() + 4096, image.data.begin() + 4100), "lol!");
        const std::uint32_t recordLength = bytes::Load32(image.data.data() + 4096 + 4);
        for (std::size_t i = 4096 + 12; i < 4096 + recordLength; ++i) image.data[i] = 0xFF;
        return original;
    }
    static constexpr const char* kFirstRecordDamaged = "记录已损坏, 在偏移 0;  LBA 0, 65,536 字节: 无法解码.";
};

TEST_F(CopyRoadTest, FileToCompressedImageToFile) {
    // Whole sectors: the image's header announces the size in sectors.
    const std::vector<std::uint8_t> original = Pattern(600 * 512);
    t.backend.AddFile("/images/disk.img", original);
    AddDisks(1);

    // First run: the raw image into a compressed one, twice.
    WillChooseFileSource("/images/disk.img");
    WillNameFileTarget("/images/disk");
    Main().show();
    ASSERT_FALSE(program->EndRequested);
    const DriveCatalogue& c = t.app.Catalogue;
    const std::string sourceName = FormatDriveTitle(c.SourceTable, c.SourceSelection);
    EXPECT_EQ(Log(), (std::vector<std::string>{" ", "Platix 1.20; https://platix.example.org", " ",
                                                   "源: " + sourceName, "目标: [文件] /images/disk.imgc"}));
    gui::TFmMain& main = Main();
    EXPECT_EQ(main.lbSourceDiskName->text().toStdString(), sourceName);
    EXPECT_EQ(main.lbTargetdiskname->text(), "[文件] /images/disk.imgc");
    EXPECT_EQ(main.StatusPanels[0]->text().toStdString(), sourceName);
    EXPECT_EQ(main.StatusPanels[1]->text(), ">>>");
    EXPECT_EQ(main.StatusPanels[2]->text(), "[文件] /images/disk.imgc");
    // The target waits under its temporary name, empty, before any Start.
    ASSERT_TRUE(t.backend.Exists("/images/disk.imgc.platix-part"));
    EXPECT_EQ(t.backend.Object("/images/disk.imgc.platix-part").Size(), 0);
    EXPECT_FALSE(t.backend.Exists("/images/disk.imgc"));

    std::vector<std::uint8_t> firstImage;
    for (int job = 0; job < 2; ++job) {
        SCOPED_TRACE(job);
        const std::size_t before = Log().size();
        if (job == 0) {
            ModalRecorder noQuestion;
            StartAndWait(main);
            EXPECT_TRUE(noQuestion.names.isEmpty());
        } else {
            // The image the first job wrote is replaced only after asking.
            BoxSeen box;
            AnswerNextBox(box, QMessageBox::Cancel);
            StartAndWait(main);
            EXPECT_EQ(box.title, "警告");
            EXPECT_EQ(box.text, "目标文件已存在");
            EXPECT_EQ(box.informative, "/images/disk.imgc 已存在. 要替换它吗?");
            EXPECT_EQ(Log().size(), before);
            EXPECT_EQ(Contents("/images/disk.imgc"), firstImage);
            AnswerNextBox(box, QMessageBox::Yes);
            StartAndWait(main);
        }
        const std::vector<std::string> lines = TextsFrom(before);
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[0], "正在锁定设备...");
        EXPECT_EQ(lines[1], "正在复制...");
        EXPECT_EQ(lines[2].rfind("平均速度:", 0), 0u) << lines[2];
        EXPECT_EQ(lines[3], "任务完成.");
        EXPECT_EQ(main.pbCurrentTask->value(), 100);
        EXPECT_EQ(main.lbCurrentPercent->text(), "100% 完成");
        EXPECT_EQ(main.lbCurrentPosition->text(), "当前扇区: 600");
        // Done: the percent stays, no time left stands beside it.
        EXPECT_TRUE(main.lbTimeLeft->text().isEmpty());
        EXPECT_TRUE(main.btRunBenchmarks->isEnabled());
        EXPECT_FALSE(main.btStop->isEnabled());
        // Each job writes a fresh image, which gets the name when it is done.
        EXPECT_FALSE(t.backend.Exists("/images/disk.imgc.platix-part"));
        if (job == 0) firstImage = Contents("/images/disk.imgc");
        EXPECT_EQ(Contents("/images/disk.imgc"), firstImage);
    }
    EXPECT_GT(firstImage.size(), 4096u);
    EXPECT_LT(firstImage.size(), original.size());
    EXPECT_TRUE(main.close());
    EXPECT_EQ(t.backend.OpenHandles(), 0u);

    // Second run: the compressed image back into a raw file.
    RestartProgram();
    WhenModalNamed(QStringLiteral("FmChoose"), [this](QWidget*) {
        gui::TFmChoose& d = Source();
        // The image of the last run is remembered and selected.
        EXPECT_EQ(d.SelectedRow(), 1);
        EXPECT_EQ(d.RowTexts(1)[1], "RAW disk.img");
        WhenModalNamed(QStringLiteral("OpenDialog"),
                       [](QWidget* modal) { PickFile(modal, "/images/disk.imgc"); });
        DoubleClickRow(d, 1);
        d.btContinue->click();
    });
    WillNameFileTarget("/images/copy", "原始镜像 (dd 镜像) (*.img)");
    Main().show();
    ASSERT_FALSE(program->EndRequested);
    EXPECT_EQ(LastLine(), "目标: [文件] /images/copy.img");
    StartAndWait(Main());
    EXPECT_EQ(LastLine(), "任务完成.");
    EXPECT_EQ(Contents("/images/copy.img"), original);
}

// "< 返回" in the target dialog leads back to the source dialog with the source
// chosen still selected; the road then goes on to the main window.
TEST_F(CopyRoadTest, BackFromTheTargetDialogKeepsTheSourceChosen) {
    AddDisks(2);
    int sourceShown = 0;
    int selectedAgain = -1;
    bool backShown = false;
    WhenModalNamed(QStringLiteral("FmChoose"), [&](QWidget*) {
        ++sourceShown;
        ClickRow(Source(), 1);
        Source().btContinue->click();
    });
    WhenModalNamed(QStringLiteral("fmSelectTarget"), [&](QWidget*) {
        backShown = Target().btBack->isVisible() && Target().btBack->text() == "< 返回";
        WhenModalNamed(QStringLiteral("FmChoose"), [&](QWidget*) {
            ++sourceShown;
            selectedAgain = Source().SelectedRow();
            Source().btContinue->click();
        });
        WillNameFileTarget("/images/out.img", "原始镜像 (dd 镜像) (*.img)");
        Target().btBack->click();
    });
    Main().show();
    ASSERT_FALSE(program->EndRequested);
    EXPECT_TRUE(backShown);
    EXPECT_FALSE(Source().btBack->isVisible());
    EXPECT_EQ(sourceShown, 2);
    EXPECT_EQ(selectedAgain, 1);
    EXPECT_EQ(t.app.Catalogue.SourceSelection, 2);
    EXPECT_EQ(LastLine(), "目标: [文件] /images/out.img");
}

// Escape in the target dialog goes back to the source dialog, like "< 返回"; the
// program does not end.
TEST_F(CopyRoadTest, EscapeInTheTargetDialogGoesBack) {
    AddDisks(2);
    int sourceShown = 0;
    WhenModalNamed(QStringLiteral("FmChoose"), [&](QWidget*) {
        ++sourceShown;
        ClickRow(Source(), 1);
        Source().btContinue->click();
    });
    WhenModalNamed(QStringLiteral("fmSelectTarget"), [&](QWidget*) {
        WhenModalNamed(QStringLiteral("FmChoose"), [&](QWidget*) {
            ++sourceShown;
            Source().btContinue->click();
        });
        WillNameFileTarget("/images/out.img", "原始镜像 (dd 镜像) (*.img)");
        QTest::keyClick(Target().DriveList, Qt::Key_Escape);
    });
    Main().show();
    ASSERT_FALSE(program->EndRequested);
    EXPECT_EQ(sourceShown, 2);
    EXPECT_EQ(LastLine(), "目标: [文件] /images/out.img");
}

// After a job, "重新选择..." runs both dialogs again and sets the window up
// for a job on the new pair, without a restart.
TEST_F(CopyRoadTest, ChoosingAgainAfterAJobSetsUpTheNextOne) {
    const std::vector<std::uint8_t> first = Pattern(600 * 512);
    std::vector<std::uint8_t> second = Pattern(300 * 512);
    std::reverse(second.begin(), second.end());
    t.backend.AddFile("/images/a.img", first);
    t.backend.AddFile("/images/b.img", second);
    const QString raw = QStringLiteral("原始镜像 (dd 镜像) (*.img)");
    WillChooseFileSource("/images/a.img");
    WillNameFileTarget("/images/one", raw);
    Main().show();
    ASSERT_FALSE(program->EndRequested);
    gui::TFmMain& main = Main();
    EXPECT_EQ(main.btChooseAgain->text(), "重新选择...");
    StartAndWait(main);
    ASSERT_EQ(LastLine(), "任务完成.");
    EXPECT_TRUE(main.btChooseAgain->isEnabled());

    WillChooseFileSource("/images/b.img");
    WillNameFileTarget("/images/two", raw);
    main.btChooseAgain->click();
    ASSERT_FALSE(program->EndRequested);
    EXPECT_EQ(LastLine(), "目标: [文件] /images/two.img");
    EXPECT_EQ(main.lbTargetdiskname->text(), "[文件] /images/two.img");
    EXPECT_EQ(main.StatusPanels[2]->text(), "[文件] /images/two.img");
    EXPECT_EQ(main.lbSourceDiskName->text().toStdString(),
              FormatDriveTitle(t.app.Catalogue.SourceTable, t.app.Catalogue.SourceSelection));
    // The figures of the last job are gone; Start is ready.
    EXPECT_EQ(main.pbCurrentTask->value(), 0);
    EXPECT_TRUE(main.lbCurrentPercent->text().isEmpty());
    EXPECT_TRUE(main.lbCurrentPosition->text().isEmpty());
    EXPECT_TRUE(main.btRunBenchmarks->isEnabled());
    {
        // A new file: no question before Start.
        ModalRecorder noQuestion;
        StartAndWait(main);
        EXPECT_TRUE(noQuestion.names.isEmpty());
    }
    EXPECT_EQ(LastLine(), "任务完成.");
    EXPECT_EQ(Contents("/images/two.img"), second);
    EXPECT_EQ(Contents("/images/one.img"), first);
    EXPECT_TRUE(main.close());
    EXPECT_EQ(t.backend.OpenHandles(), 0u);
}

// Leaving the dialogs run again without a choice keeps the pair: Escape in the
// target dialog goes back, Escape in the source dialog then closes it, and the
// program goes on with the job it had.
TEST_F(CopyRoadTest, LeavingTheDialogsChosenAgainKeepsThePair) {
    t.backend.AddFile("/images/a.img", Pattern(600 * 512));
    AddDisks(1);
    WillChooseFileSource("/images/a.img");
    WillNameFileTarget("/images/one", QStringLiteral("原始镜像 (dd 镜像) (*.img)"));
    Main().show();
    ASSERT_FALSE(program->EndRequested);
    gui::TFmMain& main = Main();
    const DriveCatalogue before = t.app.Catalogue;
    const std::size_t lines = Log().size();

    int sourceShown = 0;
    WhenModalNamed(QStringLiteral("FmChoose"), [&](QWidget*) {
        ++sourceShown;
        ClickRow(Source(), 0);
        Source().btContinue->click();
    });
    WhenModalNamed(QStringLiteral("fmSelectTarget"), [&](QWidget*) {
        WhenModalNamed(QStringLiteral("FmChoose"), [&](QWidget*) {
            ++sourceShown;
            QTest::keyClick(Source().DriveList, Qt::Key_Escape);
        });
        QTest::keyClick(Target().DriveList, Qt::Key_Escape);
    });
    main.btChooseAgain->click();
    EXPECT_EQ(sourceShown, 2);
    EXPECT_FALSE(program->EndRequested);
    EXPECT_EQ(t.app.Catalogue.SourceSelection, before.SourceSelection);
    EXPECT_EQ(t.app.Catalogue.TargetSelection, before.TargetSelection);
    EXPECT_EQ(Log().size(), lines);
    EXPECT_EQ(main.lbTargetdiskname->text(), "[文件] /images/one.img");
    StartAndWait(main);
    EXPECT_EQ(LastLine(), "任务完成.");
    EXPECT_EQ(Contents("/images/one.img"), Pattern(600 * 512));
}

// A volume of the target disk that cannot be taken away from the system (files
// are open there): after the job's lines, a box names its mount point.
TEST_F(CopyRoadTest, ABusyTargetVolumeIsNamedInABox) {
    t.backend.AddFile("/images/a.img", Pattern(600 * 512));
    AddDisks(2);
    t.backend.logicalDrives = {"/media/data"};
    AddVolumeOn(t.backend, "/media/data", 1, 1);
    t.backend.Object("\\\\.\\/media/data").Answer(kFsctlLockVolume, ControlAnswer{false, {}, kErrorSharingViolation});
    WillChooseFileSource("/images/a.img");
    WillChooseDiskTarget(1);
    Main().show();
    ASSERT_FALSE(program->EndRequested);
    gui::TFmMain& main = Main();

    BoxSeen confirm, busy;
    AnswerNextBox(confirm, QMessageBox::Yes);
    WhenModalNamed(QStringLiteral("VolumeBusyBox"), [&busy](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        busy = {box->objectName(), box->windowTitle(), box->text(), box->informativeText(), box->icon(),
                box->standardButtons(), box->parentWidget() == nullptr};
        box->button(QMessageBox::Ok)->click();
    });
    StartAndWait(main);
    EXPECT_TRUE(QTest::qWaitFor([&busy] { return !busy.name.isEmpty(); }, 5000));
    EXPECT_EQ(confirm.text, "目标设备上的所有数据都将被覆盖");
    EXPECT_EQ(LastLine(), "无法锁定目标设备. 请确保此设备上没有打开的文件, 然后重试.");
    EXPECT_EQ(busy.title, "错误");
    EXPECT_EQ(busy.text, "无法锁定目标设备");
    EXPECT_EQ(busy.informative, "卷 /media/data 正在使用: 请关闭其上打开的文件 (或将其卸载), 然后重试.");
    EXPECT_EQ(busy.icon, QMessageBox::Warning);
    EXPECT_EQ(busy.buttons, QMessageBox::Ok);
    EXPECT_FALSE(busy.ownerless);
    EXPECT_TRUE(main.btRunBenchmarks->isEnabled());
    EXPECT_EQ(Contents(PhysicalDrivePath(1)), std::vector<std::uint8_t>(2 << 20, 0));
}

TEST_F(CopyRoadTest, TheExactEncoderIsAnOptionForCompressedTargetsAndRemembered) {
    const std::vector<std::uint8_t> original = Pattern(600 * 512);
    t.backend.AddFile("/images/disk.img", original);
    AddDisks(1);
    const QString compressed = QStringLiteral("压缩镜像 (*.imgc)");
    // The first record's payload: the first block compressed at the level used.
    auto firstPayload = [this] {
        const std::vector<std::uint8_t> image = Contents("/images/disk.imgc");
        EXPECT_GT(image.size(), 4096u + 8u);
        EXPECT_EQ(std::string(image.begin() + 4096, image.begin() + 4100), "lol!");
        return std::vector<std::uint8_t>(image.begin() + 4104, image.end());
    };
    auto payloadAt = [&original](CompressionLevel level) {
        std::vector<std::uint8_t> out(static_cast<std::size_t>(CompressBound(65536)));
        out.resize(static_cast<std::size_t>(CompressBlock(level, original.data(), 65536, out.data())));
        return out;
    };
    auto startsWith = [](const std::vector<std::uint8_t>& all, const std::vector<std::uint8_t>& part) {
        return all.size() >= part.size() && std::equal(part.begin(), part.end(), all.begin());
    };
    ASSERT_NE(payloadAt(CompressionLevel::Fast), payloadAt(CompressionLevel::Exact));

    // A raw target: the box cannot be used.
    WillChooseFileSource("/images/disk.img");
    WillNameFileTarget("/images/copy", "原始镜像 (dd 镜像) (*.img)");
    Main().show();
    ASSERT_FALSE(program->EndRequested);
    EXPECT_EQ(Main().cbExactLevel->text(), "精确压缩 (较慢)");
    EXPECT_FALSE(Main().cbExactLevel->isEnabled());
    EXPECT_FALSE(Main().cbExactLevel->isChecked());
    EXPECT_TRUE(Main().close());

    // A compressed target on a first run, and with what the earlier fast-level box
    // stored: unticked either way, and the job compresses at the fast level.
    for (const char stored : {'\0', '0', '1'}) {
        SCOPED_TRACE(stored == '\0' ? std::string("first run") : std::string("Platix.fastlevel ") + stored);
        if (stored != '\0') t.backend.AddFile("/settings/Platix.fastlevel", {static_cast<std::uint8_t>(stored)});
        RestartProgram();
        WillChooseFileSource("/images/disk.img");
        WillNameFileTarget("/images/disk", compressed);
        Main().show();
        ASSERT_EQ(LastLine(), "目标: [文件] /images/disk.imgc");
        ASSERT_TRUE(Main().cbExactLevel->isEnabled());
        EXPECT_FALSE(Main().cbExactLevel->isChecked());
        StartAndWait(Main());
        EXPECT_EQ(LastLine(), "任务完成.");
        EXPECT_TRUE(startsWith(firstPayload(), payloadAt(CompressionLevel::Fast)));
        EXPECT_TRUE(Main().close());
    }

    // Ticked: remembered and used, the exact encoder's payload.
    RestartProgram();
    WillChooseFileSource("/images/disk.img");
    WillNameFileTarget("/images/disk", compressed);
    Main().show();
    QCheckBox* box = Main().cbExactLevel;
    box->click();
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(Contents("/settings/Platix.exactlevel"), (std::vector<std::uint8_t>{'1'}));
    StartAndWait(Main());
    EXPECT_EQ(LastLine(), "任务完成.");
    EXPECT_TRUE(startsWith(firstPayload(), payloadAt(CompressionLevel::Exact)));
    EXPECT_TRUE(Main().close());

    // The next run shows it ticked; unticked, the fast level is back.
    RestartProgram();
    WillChooseFileSource("/images/disk.img");
    WillNameFileTarget("/images/disk", compressed);
    Main().show();
    box = Main().cbExactLevel;
    ASSERT_TRUE(box->isEnabled());
    EXPECT_TRUE(box->isChecked());
    box->click();
    EXPECT_EQ(Contents("/settings/Platix.exactlevel"), (std::vector<std::uint8_t>{'0'}));
    StartAndWait(Main());
    EXPECT_EQ(LastLine(), "任务完成.");
    EXPECT_TRUE(startsWith(firstPayload(), payloadAt(CompressionLevel::Fast)));
}

// "跳过损坏的记录" is there only for a compressed image source, unticked on every
// showing: the restore of a damaged image ends terminated, and with the box ticked it
// goes past the damaged record to the end.
TEST_F(CopyRoadTest, TheSkipDamageBoxRestoresPastADamagedRecord) {
    const std::vector<std::uint8_t> original = SaveADamagedImage();
    const QString raw = QStringLiteral("原始镜像 (dd 镜像) (*.img)");
    for (const bool skip : {false, true}) {
        SCOPED_TRACE(skip ? "ticked" : "unticked");
        RestartProgram();
        WillChooseFileSource("/images/disk.imgc");
        WillNameFileTarget("/images/back", raw);
        Main().show();
        ASSERT_FALSE(program->EndRequested);
        QCheckBox* box = Main().cbSkipDamage;
        EXPECT_EQ(box->text(), "跳过损坏的记录");
        ASSERT_TRUE(box->isVisible());
        ASSERT_TRUE(box->isEnabled());
        EXPECT_FALSE(box->isChecked());
        if (skip) box->click();
        EXPECT_EQ(t.app.IgnoreDamage, skip);
        const std::size_t before = Log().size();
        StartAndWait(Main());
        const std::vector<std::string> lines = TextsFrom(before);
        if (!skip) {
            EXPECT_EQ(lines.back().rfind("操作已终止, 在偏移 ", 0), 0u) << lines.back();
            EXPECT_FALSE(t.backend.Exists("/images/back.img"));
        } else {
            EXPECT_EQ(lines.back(), "任务完成.");
            EXPECT_NE(std::find(lines.begin(), lines.end(),
                                std::string(kFirstRecordDamaged) + " 已写入能解码的部分, 其余用零代替."),
                      lines.end());
            // Everything after the damaged block is restored as it was.
            const std::vector<std::uint8_t> back = Contents("/images/back.img");
            ASSERT_EQ(back.size(), original.size());
            EXPECT_TRUE(std::equal(back.begin() + 65536, back.end(), original.begin() + 65536));
        }
        EXPECT_TRUE(Main().close());
    }
}

// "检查镜像..." reads the source image whole into nothing: a damaged record is named
// and the check ends terminated; the pair stays for Start, and nothing is written.
TEST_F(CopyRoadTest, CheckImageNamesTheDamagedRecordsAndKeepsThePair) {
    const std::vector<std::uint8_t> original = SaveADamagedImage();
    RestartProgram();
    WillChooseFileSource("/images/disk.imgc");
    WillNameFileTarget("/images/back", QStringLiteral("原始镜像 (dd 镜像) (*.img)"));
    Main().show();
    ASSERT_FALSE(program->EndRequested);
    QPushButton* check = Main().btCheckImage;
    EXPECT_EQ(check->text(), "检查镜像...");
    ASSERT_TRUE(check->isVisible());
    Main().cbVerify->setChecked(true);
    // The target file the pair opened, under its temporary name until a job is done.
    const std::string part = "/images/back.img.platix-part";
    ASSERT_TRUE(t.backend.Exists(part));
    const std::vector<std::uint8_t> partBefore = Contents(part);
    const std::size_t before = Log().size();
    check->click();
    EXPECT_FALSE(check->isEnabled());
    EXPECT_FALSE(Main().btRunBenchmarks->isEnabled());
    EXPECT_TRUE(QTest::qWaitFor([this] { return !Main().Job->Running(); }, 60000));
    const std::vector<std::string> lines = TextsFrom(before);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "检查镜像: 读取整个镜像, 不写入任何数据.");
    EXPECT_NE(std::find(lines.begin(), lines.end(), kFirstRecordDamaged), lines.end());
    EXPECT_EQ(lines.back().rfind("操作已终止, 在偏移 ", 0), 0u) << lines.back();
    EXPECT_FALSE(t.backend.Exists("/images/back.img"));
    ASSERT_TRUE(t.backend.Exists(part));
    EXPECT_EQ(Contents(part), partBefore);
    EXPECT_TRUE(check->isEnabled());
    EXPECT_TRUE(Main().btRunBenchmarks->isEnabled());
    // The pair and its options are back: the box still ticked, the target the file.
    EXPECT_TRUE(t.app.VerifyAfterWrite);
    EXPECT_EQ(t.app.Target.Path, "/images/back.img");

    // Past the damage, Start restores into the target chosen.
    Main().cbVerify->setChecked(false);
    Main().cbSkipDamage->click();
    StartAndWait(Main());
    EXPECT_EQ(LastLine(), "任务完成.");
    const std::vector<std::uint8_t> back = Contents("/images/back.img");
    ASSERT_EQ(back.size(), original.size());
    EXPECT_TRUE(std::equal(back.begin() + 65536, back.end(), original.begin() + 65536));

    // An intact image checks done.
    t.backend.AddFile("/images/good.img", original);
    RestartProgram();
    WillChooseFileSource("/images/good.img");
    WillNameFileTarget("/images/good", QStringLiteral("压缩镜像 (*.imgc)"));
    Main().show();
    StartAndWait(Main());
    EXPECT_TRUE(Main().close());
    RestartProgram();
    WillChooseFileSource("/images/good.imgc");
    WillNameFileTarget("/images/good-back", QStringLiteral("原始镜像 (dd 镜像) (*.img)"));
    Main().show();
    Main().btCheckImage->click();
    EXPECT_TRUE(QTest::qWaitFor([this] { return !Main().Job->Running(); }, 60000));
    EXPECT_EQ(LastLine(), "任务完成.");
    EXPECT_FALSE(t.backend.Exists("/images/good-back.img"));
}

// The box that extends the last partition is usable only for a disk target larger
// than a source with a partition table; ticked there, it is remembered and the job
// grows the last partition after the copy.
TEST_F(CopyRoadTest, TheGrowBoxIsForLargerDisksAndRemembered) {
    // 512 KiB with an MBR: one Linux partition from sector 64 to 959.
    std::vector<std::uint8_t> withTable = Pattern(512 * 1024);
    std::fill(withTable.begin() + 446, withTable.begin() + 512, 0);
    const std::uint8_t entry[16] = {0, 0, 0, 0, 0x83, 0, 0, 0, 64, 0, 0, 0, 0x80, 0x03, 0, 0};
    std::copy(std::begin(entry), std::end(entry), withTable.begin() + 446);
    withTable[510] = 0x55;
    withTable[511] = 0xAA;
    t.backend.AddFile("/images/table.img", withTable);
    t.backend.AddFile("/images/plain.img", Pattern(512 * 1024));
    AddDisks(1);  // disk 0: 1 MiB

    struct Case {
        const char* source;
        bool diskTarget;
        bool usable;
    } cases[] = {
        {"/images/table.img", false, false},  // a file target
        {"/images/plain.img", true, false},   // no partition table
        {"/images/table.img", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source + std::string(c.diskTarget ? " onto a disk" : " into a file"));
        RestartProgram();
        WillChooseFileSource(c.source);
        if (c.diskTarget)
            WillChooseDiskTarget(0);
        else
            WillNameFileTarget("/images/copy", "原始镜像 (dd 镜像) (*.img)");
        Main().show();
        ASSERT_FALSE(program->EndRequested);
        EXPECT_EQ(Main().cbGrowLast->text(), "扩展最后一个分区");
        EXPECT_EQ(Main().cbGrowLast->isEnabled(), c.usable);
        EXPECT_FALSE(Main().cbGrowLast->isChecked());
        EXPECT_FALSE(t.app.GrowLast);
        EXPECT_TRUE(Main().close());
    }

    // Ticked: remembered, and the job tries to grow the partition (its file system
    // is none the tools know, so it stays as it was).
    RestartProgram();
    WillChooseFileSource("/images/table.img");
    WillChooseDiskTarget(0);
    Main().show();
    ASSERT_FALSE(program->EndRequested);
    Main().cbGrowLast->click();
    EXPECT_TRUE(t.app.GrowLast);
    EXPECT_EQ(Contents("/settings/Platix.growlast"), (std::vector<std::uint8_t>{'1'}));
    BoxSeen box;
    AnswerNextBox(box, QMessageBox::Yes);
    StartAndWait(Main());
    EXPECT_NE(box.informative.toStdString().find("最后一个分区将扩展到磁盘末尾"), std::string::npos);
    const std::vector<std::string> lines = Log();
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& line) { return line.find("分区保持原样") != std::string::npos; }),
              lines.end());
    EXPECT_TRUE(Main().close());

    // The next run shows it ticked; a smaller or file target leaves it unused.
    RestartProgram();
    WillChooseFileSource("/images/table.img");
    WillChooseDiskTarget(0);
    Main().show();
    EXPECT_TRUE(Main().cbGrowLast->isChecked());
    EXPECT_TRUE(t.app.GrowLast);
    EXPECT_TRUE(Main().close());
    RestartProgram();
    WillChooseFileSource("/images/table.img");
    WillNameFileTarget("/images/copy", "原始镜像 (dd 镜像) (*.img)");
    Main().show();
    EXPECT_TRUE(Main().cbGrowLast->isChecked());
    EXPECT_FALSE(Main().cbGrowLast->isEnabled());
    EXPECT_FALSE(t.app.GrowLast);
    EXPECT_EQ(Contents("/settings/Platix.growlast"), (std::vector<std::uint8_t>{'1'}));
}

TEST_F(CopyRoadTest, StopDuringACopyThenASecondStart) {
    const std::vector<std::uint8_t> original = Pattern(4 << 20);
    t.backend.AddFile("/images/big.img", original);
    WillChooseFileSource("/images/big.img");
    WillNameFileTarget("/images/out.img", "原始镜像 (dd 镜像) (*.img)");
    Main().show();
    ASSERT_FALSE(program->EndRequested);
    gui::TFmMain& main = Main();

    bool startEnabled = true;
    bool stopEnabled = false;
    bool stopFocused = false;
    QString percentShown;
    bool chooseAgainEnabled = true;
    DuringCopyAt("/images/big.img", 1 << 20, [&] {
        chooseAgainEnabled = main.btChooseAgain->isEnabled();
        startEnabled = main.btRunBenchmarks->isEnabled();
        stopEnabled = main.btStop->isEnabled();
        stopFocused = main.focusWidget() == main.btStop;
        percentShown = main.lbCurrentPercent->text();
        QTest::mouseClick(main.btStop, Qt::LeftButton);
    });
    const std::size_t before = Log().size();
    StartAndWait(main);
    EXPECT_FALSE(startEnabled);
    EXPECT_FALSE(chooseAgainEnabled);
    EXPECT_TRUE(stopEnabled);
    EXPECT_TRUE(stopFocused);
    EXPECT_TRUE(percentShown.endsWith("% 完成")) << percentShown.toStdString();
    std::vector<std::string> lines = TextsFrom(before);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1], "正在复制...");
    EXPECT_EQ(lines[2], "已删除未完成的目标文件: /images/out.img.platix-part");
    EXPECT_EQ(lines[4].rfind("操作已取消, 在偏移 ", 0), 0u) << lines[4];
    EXPECT_TRUE(main.btRunBenchmarks->isEnabled());
    EXPECT_FALSE(main.btStop->isEnabled());
    EXPECT_FALSE(t.app.Stop.Raised());
    // The time left of a job that did not end is not left standing.
    EXPECT_TRUE(main.lbTimeLeft->text().isEmpty());
    // Nothing half-written is left, under either name.
    EXPECT_FALSE(t.backend.Exists("/images/out.img"));
    EXPECT_FALSE(t.backend.Exists("/images/out.img.platix-part"));

    // Start again: a new job from offset 0 to the end.
    t.backend.onCall = nullptr;
    StartAndWait(main);
    EXPECT_EQ(LastLine(), "任务完成.");
    EXPECT_EQ(Contents("/images/out.img"), original);
}

// The job runs on a thread of its own: while its blocks are slow to read, the
// window handles a timer at once, and the copy goes on while a question is open.
TEST_F(CopyRoadTest, TheWindowAnswersWhileACopyRuns) {
    const std::vector<std::uint8_t> original = Pattern(1 << 20);
    t.backend.AddFile("/images/big.img", original);
    WillChooseFileSource("/images/big.img");
    WillNameFileTarget("/images/out.img", "原始镜像 (dd 镜像) (*.img)");
    Main().show();
    ASSERT_FALSE(program->EndRequested);
    gui::TFmMain& main = Main();
    std::atomic<int> reads{0};
    t.backend.onCall = [&reads](const Call& call) {
        if (call.op != Op::Read || call.path != "/images/big.img") return;
        ++reads;
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
    };
    main.btRunBenchmarks->click();
    ASSERT_TRUE(main.Job->Running());

    QElapsedTimer clock;
    clock.start();
    qint64 firedAfter = -1;
    QTimer::singleShot(10, &main, [&] { firedAfter = clock.elapsed(); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return firedAfter >= 0; }, 2000));
    // Well under one block's read: the window's thread does not wait for the copy.
    EXPECT_LT(firedAfter, 300);
    EXPECT_TRUE(main.Job->Running());

    int readsWhileAsked = 0;
    WhenModalNamed(QStringLiteral("CloseQuestion"), [&](QWidget* box) {
        const int before = reads;
        EXPECT_TRUE(QTest::qWaitFor([&] { return reads >= before + 2; }, 5000));
        readsWhileAsked = reads - before;
        PressButton(box, "继续复制");
    });
    EXPECT_FALSE(main.close());
    EXPECT_GE(readsWhileAsked, 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !main.Job->Running(); }, 60000));
    t.backend.onCall = nullptr;
    EXPECT_EQ(LastLine(), "任务完成.");
    EXPECT_TRUE(main.btRunBenchmarks->isEnabled());
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(Contents("/images/out.img"), original);
}

// The verify check box is off on a first run and remembered once changed.
TEST_F(CopyRoadTest, TheVerifyBoxIsRemembered) {
    EXPECT_FALSE(Main().cbVerify->isChecked());
    EXPECT_FALSE(t.app.VerifyAfterWrite);
    Main().cbVerify->click();
    EXPECT_TRUE(t.app.VerifyAfterWrite);
    const auto& stored = t.backend.Object("/settings/Platix.verify").data;
    EXPECT_EQ(std::string(stored.begin(), stored.end()), "1");
    RestartProgram();
    EXPECT_TRUE(Main().cbVerify->isChecked());
    EXPECT_TRUE(t.app.VerifyAfterWrite);
}

TEST_F(CopyRoadTest, ClosingDuringACopyStopsItFirst) {
    t.backend.AddFile("/images/big.img", Pattern(4 << 20));
    WillChooseFileSource("/images/big.img");
    WillNameFileTarget("/images/out.imgc");
    Main().show();
    ASSERT_FALSE(program->EndRequested);
    gui::TFmMain& main = Main();
    DuringCopyAt("/images/big.img", 1 << 20, [&] {
        WhenModalNamed(QStringLiteral("CloseQuestion"), [](QWidget* box) { PressButton(box, "停止并退出"); });
        main.close();
    });
    StartAndWait(main);
    EXPECT_EQ(LastLine().rfind("操作已取消, 在偏移 ", 0), 0u) << LastLine();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !main.isVisible(); }));
    EXPECT_EQ(t.backend.OpenHandles(), 0u);
}

TEST_F(CopyRoadTest, ClosingDuringTheOverwriteQuestionClosesTheWindow) {
    t.backend.AddFile("/images/disk.img", Pattern(1 << 20));
    AddDisks(1);
    WillChooseFileSource("/images/disk.img");
    WillChooseDiskTarget(0);
    Main().show();
    ASSERT_FALSE(program->EndRequested);
    gui::TFmMain& main = Main();
    WhenModal([&main](QWidget* box) {
        main.close();
        static_cast<QMessageBox*>(box)->button(QMessageBox::Yes)->click();
    });
    StartAndWait(main);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !main.isVisible(); }));
    EXPECT_EQ(t.backend.OpenHandles(), 0u);
    EXPECT_EQ(Contents(PhysicalDrivePath(0)), std::vector<std::uint8_t>(1 << 20, 0));
}

TEST_F(CopyRoadTest, ConfirmationBeforeADiskIsOverwritten) {
    const std::vector<std::uint8_t> original = Pattern(1 << 20);
    t.backend.AddFile("/images/disk.img", original);
    AddDisks(1);  // disk 0: 1 MiB
    WillChooseFileSource("/images/disk.img");
    WillChooseDiskTarget(0);
    Main().show();
    ASSERT_FALSE(program->EndRequested);
    const std::string targetName = FormatDriveTitle(t.app.Catalogue.TargetTable, 1);
    std::vector<std::string> lines = Log();
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[3], " * * * * * 重要提示: 在复制过程中,");
    EXPECT_EQ(lines[4], "目标上的所有数据都将会被不可逆转地覆盖, 请谨慎操作!");
    EXPECT_EQ(lines[5], "");
    EXPECT_EQ(lines[7], "目标: " + targetName);
    gui::TFmMain& main = Main();

    // Cancel: nothing happens.
    BoxSeen box;
    AnswerNextBox(box, QMessageBox::Cancel);
    StartAndWait(main);
    EXPECT_EQ(box.name, "TaskDialog");
    EXPECT_EQ(box.title, "警告");
    EXPECT_EQ(box.text, "目标设备上的所有数据都将被覆盖");
    EXPECT_EQ(box.informative.toStdString(), "你确定要继续?\n\n以下设备上的数据将被覆盖:\n\n" + targetName);
    EXPECT_EQ(box.icon, QMessageBox::Warning);
    EXPECT_EQ(box.buttons, QMessageBox::Yes | QMessageBox::Cancel);
    EXPECT_FALSE(box.ownerless);
    EXPECT_EQ(Log().size(), 8u);
    EXPECT_TRUE(main.btRunBenchmarks->isEnabled());

    // Yes: the disk receives the image.
    AnswerNextBox(box, QMessageBox::Yes);
    StartAndWait(main);
    EXPECT_EQ(LastLine(), "任务完成.");
    EXPECT_EQ(Contents(PhysicalDrivePath(0)), original);
    EXPECT_TRUE(main.btRunBenchmarks->isEnabled());
}

// Enter on the main window presses Start; a second Enter on the question cancels.
TEST_F(CopyRoadTest, EnterTwiceDoesNotOverwriteADisk) {
    t.backend.AddFile("/images/disk.img", Pattern(1 << 20));
    AddDisks(1);
    WillChooseFileSource("/images/disk.img");
    WillChooseDiskTarget(0);
    Main().show();
    ASSERT_FALSE(program->EndRequested);
    gui::TFmMain& main = Main();
    const std::size_t before = Log().size();
    bool asked = false;
    WhenModal([&asked](QWidget* box) {
        asked = true;
        QTest::keyClick(box, Qt::Key_Return);
    });
    QTest::keyClick(main.Log_BenchMark, Qt::Key_Return);
    EXPECT_TRUE(asked);
    EXPECT_EQ(Log().size(), before);
    EXPECT_EQ(Contents(PhysicalDrivePath(0)), std::vector<std::uint8_t>(1 << 20, 0));
    EXPECT_TRUE(main.btRunBenchmarks->isEnabled());
}

// A sector that stays unreadable costs only its 512 bytes; the event log names it
// and sums the losses up before the outcome.
TEST_F(CopyRoadTest, AnUnreadableSectorIsNamedAndSummedUpInTheEventLog) {
    std::vector<std::uint8_t> original = Pattern(1 << 20);
    t.backend.AddFile("/images/bad.img", original).faults.push_back(Fault{Op::Read, 524288 + 700, 524288 + 701});
    WillChooseFileSource("/images/bad.img");
    WillNameFileTarget("/images/out.img", "原始镜像 (dd 镜像) (*.img)");
    Main().show();
    ASSERT_FALSE(program->EndRequested);
    const std::size_t before = Log().size();
    StartAndWait(Main());
    std::vector<std::string> lines = TextsFrom(before);
    // The copy pass skips the block after the failed one; the second pass reads it,
    // the third trims the failed block down to its bad sector.
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[2], "第 2 遍: 读取第一遍跳过的区域 (65,536 字节)");
    EXPECT_EQ(lines[3], "第 2 遍结束: 已救回 983,040 字节, 无法读取 0 字节");
    EXPECT_EQ(lines[4], "第 3 遍: 从边缘修剪无法读取的区域 (65,536 字节)");
    EXPECT_EQ(lines[5], "第 3 遍结束: 已救回 1,048,064 字节, 无法读取 512 字节");
    EXPECT_EQ(lines[6], "发生读取错误,在偏移 524,800;  LBA 1025   (无法纠正的错误)");
    EXPECT_EQ(lines[7].rfind("平均速度:", 0), 0u) << lines[7];
    EXPECT_EQ(lines[8], "无法读取 1 个扇区 (512 字节), 已用零代替.");
    EXPECT_EQ(lines[9], "任务完成.");
    std::fill(original.begin() + 524800, original.begin() + 524800 + 512, 0);
    EXPECT_EQ(Contents("/images/out.img"), original);
}

// The window handles its input while a failed block is gone over again: Stop is
// seen there, and the job ends without leaving a file.
TEST_F(CopyRoadTest, StopDuringTheRetryOfAFailedBlock) {
    t.backend.AddFile("/images/bad.img", Pattern(1 << 20)).faults.push_back(Fault{Op::Read, 524288, 524289});
    WillChooseFileSource("/images/bad.img");
    WillNameFileTarget("/images/out.img", "原始镜像 (dd 镜像) (*.img)");
    Main().show();
    ASSERT_FALSE(program->EndRequested);
    gui::TFmMain& main = Main();
    DuringCopyAt("/images/bad.img", 524288, [&] { QTest::mouseClick(main.btStop, Qt::LeftButton); });
    const std::size_t before = Log().size();
    StartAndWait(main);
    std::vector<std::string> lines = TextsFrom(before);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[2], "已删除未完成的目标文件: /images/out.img.platix-part");
    EXPECT_EQ(lines[4], "操作已取消, 在偏移 524,288    LBA 1024");
    EXPECT_FALSE(t.backend.Exists("/images/out.img"));
}

}  // namespace
}  // namespace platix::testing
