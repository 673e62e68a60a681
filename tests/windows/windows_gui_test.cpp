// platix.exe's windows under Wine, driven through their messages on the in-memory
// backend: the terms once per version, the preselection and Continue of both
// dialogs, the file rows with their open and save dialogs, the overwrite question
// and its default, Start and Stop, closing during a copy, and a file -> .imgc ->
// file round trip through the windows with the copy options.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "frontends/win32/main_window_job.h"
#include "gui_driver.h"
#include "shell/app_copy.h"
#include "shell/app_scan.h"
#include "shell/settings_store.h"
#include "shell/shell_texts.h"
#include "frontends/win32/about_box.h"
#include "frontends/win32/main_window.h"
#include "frontends/win32/program.h"
#include "frontends/win32/terms_dialog.h"
#include "support/storage_buffers.h"
#include "support/test_app.h"

namespace platix::testing {
namespace {

using win32::DriveDialog;
using win32::FileDialogRequest;

// Under Wine the windows need an X server; without one every modal loop waits for
// input that never comes. Windows itself always has a desktop.
bool WineWithoutDisplay() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr || GetProcAddress(ntdll, "wine_get_version") == nullptr) return false;
    return GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) == 0 &&
           GetEnvironmentVariableW(L"WAYLAND_DISPLAY", nullptr, 0) == 0;
}

class WindowsGuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedFileDialog_ = win32::RunFileDialog;
        savedMessageBox_ = win32::ShowMessageBox;
        if (WineWithoutDisplay())
            GTEST_SKIP() << "no display: the windows need an X server under Wine (tools/windows-ci.sh starts Xvfb)";
        win32::RunFileDialog = [this](HWND, FileDialogRequest& request) {
            fileDialogs.push_back(request);
            if (fileAnswers.empty()) return false;
            request.Path = fileAnswers.front();
            fileAnswers.erase(fileAnswers.begin());
            return !request.Path.empty();
        };
        win32::ShowMessageBox = [this](HWND owner, const std::string& text, const std::string& caption, UINT) {
            boxes.push_back({text, caption, owner == nullptr});
            return IDOK;
        };
    }
    void TearDown() override {
        program.reset();
        win32::RunFileDialog = savedFileDialog_;
        win32::ShowMessageBox = savedMessageBox_;
    }

    void AcceptTermsBefore() { WriteSetting(AgreementFileName(), "1"); }
    win32::Program& CreateProgram() {
        program = std::make_unique<win32::Program>(t.app, std::vector<std::string>{});
        win32::CreateWindows(*program);
        return *program;
    }
    DriveDialog& Source() { return *program->FmChoose; }
    DriveDialog& Target() { return *program->fmSelectTarget; }
    win32::TFmMain& Main() { return *program->FmMain; }

    // Disks 0 .. n-1, disk k of (k + 1) MiB, model "Disk k".
    void AddDisks(int n) {
        for (int k = 0; k < n; ++k)
            AddIdentifiedDisk(t.backend, static_cast<std::uint32_t>(k), (k + 1) * std::int64_t{1 << 20}, 512, 11,
                              {"", "Disk " + std::to_string(k), "1.0", SwappedSerial("S" + std::to_string(k)), false, {}});
    }
    // A file of `size` bytes: counting bytes, a stretch of zeros, more counting.
    void AddSample(const std::string& path, std::size_t size) {
        std::vector<std::uint8_t> bytes(size);
        for (std::size_t i = 0; i < size; ++i) bytes[i] = i % 3 == 1 || (i > size / 3 && i < size / 2) ? 0 : std::uint8_t(i * 7);
        t.backend.AddFile(path, bytes);
    }
    std::vector<std::uint8_t> Contents(const std::string& path) {
        const MemoryObject& file = t.backend.Object(path);
        return file.Bytes(0, file.Size());
    }
    bool RunSource(std::function<void(DriveDialog&)> act) {
        scanText = ScanSourceTable(t.app).StatusText;
        Source().ShowScanResult(scanText);
        steps.Then([this, act](HWND) { act(Source()); });
        return Source().Choose();
    }
    bool RunTarget(std::function<void(DriveDialog&)> act) {
        Target().ShowScanResult(ScanTargetTable(t.app, t.app.Catalogue.SourceSelection).StatusText);
        steps.Then([this, act](HWND) { act(Target()); });
        return Target().Choose();
    }
    // The main window's first showing with the given answers in both dialogs.
    void ShowMain(std::function<void(DriveDialog&)> source, std::function<void(DriveDialog&)> target) {
        steps.Then([this, source](HWND) { source(Source()); });
        steps.Then([this, target](HWND) { target(Target()); });
        win32::ConnectCopyJob(*program);
        Main().Show();
    }
    // The first row of each dialog: disk 0 onto disk 1.
    void ShowMainDiskToDisk() {
        auto firstRow = [](DriveDialog& d) {
            ClickRow(d, 0);
            PostClick(d.btContinue);
        };
        ShowMain(firstRow, firstRow);
    }
    // Clicks Start and handles the window's messages until the job it started (if
    // any) has ended and the window has shown all of it.
    void StartAndWait() {
        Click(Main().btRunBenchmarks);
        WaitForJob();
    }
    void WaitForJob() {
        const ULONGLONG until = GetTickCount64() + 60000;
        while (Main().Job->Running() && GetTickCount64() < until) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
            win32::PumpPendingMessages();
        }
        EXPECT_FALSE(Main().Job->Running()) << "the job did not end";
    }
    // Every read of `path` takes `ms` milliseconds (the job's thread waits).
    void SlowReadsOf(const std::string& path, int ms) {
        t.backend.onCall = [path, ms](const Call& call) {
            if (call.op == Op::Read && call.path == path) Sleep(static_cast<DWORD>(ms));
        };
    }
    std::vector<std::string> LogTexts() {
        std::vector<std::string> texts;
        std::string all = Text(Main().Log_BenchMark);
        const std::string prefix = t.backend.timestamp + "   ";
        std::size_t start = 0;
        while (start <= all.size()) {
            std::size_t end = all.find("\r\n", start);
            if (end == std::string::npos) end = all.size();
            std::string line = all.substr(start, end - start);
            texts.push_back(line.rfind(prefix, 0) == 0 ? line.substr(prefix.size()) : line);
            start = end + 2;
        }
        return texts;
    }
    bool Logged(const std::string& text) {
        for (const std::string& line : LogTexts())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    struct Box {
        std::string text, caption;
        bool ownerless;
    };
    TestApp t;
    ModalSteps steps;
    std::unique_ptr<win32::Program> program;
    std::vector<FileDialogRequest> fileDialogs;
    std::vector<std::string> fileAnswers;
    std::string scanText;
    std::vector<Box> boxes;

private:
    std::function<bool(HWND, FileDialogRequest&)> savedFileDialog_;
    std::function<int(HWND, const std::string&, const std::string&, UINT)> savedMessageBox_;
};

TEST_F(WindowsGuiTest, TermsAreAskedOncePerVersionAndDecliningEnds) {
    // Declined: nothing stored, the program ends.
    steps.Then([this](HWND window) {
        EXPECT_EQ(Text(window), "许可协议");
        // The free licence's terms, one line per line of the memo.
        std::string terms;
        for (const std::string& line : TermsTextLines()) terms += line + "\r\n";
        EXPECT_EQ(Text(program->fmLicenseAgreement->Memo1), terms);
        HWND decline = FindButton(window, "拒绝");
        ASSERT_NE(decline, nullptr);
        ASSERT_NE(FindButton(window, "同意"), nullptr);
        PostClick(decline);
    });
    CreateProgram();
    EXPECT_TRUE(program->EndRequested);
    EXPECT_EQ(ReadSetting(AgreementFileName()), "");

    // Accepted: "1" stored, the run goes on; the next run does not ask again.
    steps.Then([](HWND window) { PostClick(FindButton(window, "同意")); });
    CreateProgram();
    EXPECT_FALSE(program->EndRequested);
    EXPECT_TRUE(program->fmLicenseAgreement->TermsAccepted);
    EXPECT_EQ(ReadSetting(AgreementFileName()), "1");
    const int shownBefore = steps.shown;
    CreateProgram();
    EXPECT_EQ(steps.shown, shownBefore);
    EXPECT_FALSE(program->EndRequested);

    // Another version's acceptance has no effect: the close box declines.
    t.backend.Remove(SettingsPath(AgreementFileName()));
    WriteSetting("/Platix.1.19.agreement", "1");
    steps.Then([](HWND window) { PostMessageW(window, WM_CLOSE, 0, 0); });
    CreateProgram();
    EXPECT_TRUE(program->EndRequested);
    EXPECT_TRUE(steps.Done());
}

TEST_F(WindowsGuiTest, SourceDialogPreselectsTheLastDiskOrTheRememberedRow) {
    AcceptTermsBefore();
    AddDisks(2);
    CreateProgram();
    struct Case {
        const char* remembered;
        int expectedRow;
    };
    // Rows: Disk 0, Disk 1, the file row.
    for (const Case& c : {Case{"", 1}, Case{"1", 0}, Case{"3", 2}, Case{"7", 1}, Case{"x", 1}}) {
        SCOPED_TRACE(c.remembered);
        WriteSetting(kSourceDiskIndexFile, c.remembered);
        t.app.Catalogue.SourceSelection = -1;
        int selected = -2;
        bool continueEnabled = false;
        std::array<std::string, 6> fileRow;
        const bool chosen = RunSource([&](DriveDialog& d) {
            selected = d.SelectedRow();
            continueEnabled = IsWindowEnabled(d.btContinue);
            fileRow = d.RowTexts(d.RowCount() - 1);
            PostClick(d.btContinue);
            // The refused file row keeps the dialog open: leave it by its close box.
            if (c.expectedRow == 2) PostMessageW(d.Handle(), WM_CLOSE, 0, 0);
        });
        EXPECT_EQ(selected, c.expectedRow);
        EXPECT_TRUE(continueEnabled);
        EXPECT_EQ(fileRow[0], "文件");
        EXPECT_EQ(fileRow[1], "双击打开文件");
        EXPECT_EQ(chosen, c.expectedRow != 2) << "the file row without an image is refused";
    }
    EXPECT_EQ(Source().RowTexts(0)[1], "Disk 0");
    EXPECT_EQ(Source().StatusText(), scanText);
    EXPECT_NE(scanText, "");
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().text, "请先选择文件: 双击此行, 打开要读取的镜像文件.");
    EXPECT_TRUE(boxes.back().ownerless);
}

TEST_F(WindowsGuiTest, SourceFileRowOpensAnImageAndRemembersIt) {
    AcceptTermsBefore();
    AddDisks(1);
    AddSample("/images/usb.img", 5000);
    t.backend.AddFile("/images/broken.imgc", {'x'});
    CreateProgram();
    // A cancelled dialog after the click leaves Continue disabled; a broken image
    // shows the task dialog; a good one fills the row and enables Continue.
    fileAnswers = {"", "/images/broken.imgc", "/images/usb.img"};
    std::array<std::string, 6> row;
    const bool chosen = RunSource([&](DriveDialog& d) {
        DoubleClickRow(d, 1);
        EXPECT_FALSE(IsWindowEnabled(d.btContinue));
        steps.Then([](HWND task) {
            EXPECT_EQ(Text(task), "错误");
            PressTaskButton(task, IDOK);
        });
        DoubleClickRow(d, 1);
        EXPECT_EQ(d.RowTexts(1)[1], "双击打开文件");
        DoubleClickRow(d, 1);
        row = d.RowTexts(1);
        EXPECT_TRUE(IsWindowEnabled(d.btContinue));
        // A double-click on a disk row opens nothing.
        Notify(d, 0, NM_DBLCLK);
        d.SelectRow(1);
        PostClick(d.btContinue);
    });
    EXPECT_TRUE(chosen);
    EXPECT_EQ(row[0], "文件");
    EXPECT_EQ(row[4], "10");
    EXPECT_EQ(fileDialogs.size(), 3u);
    EXPECT_EQ(fileDialogs[0].FilterIndex, 3);
    EXPECT_FALSE(fileDialogs[0].Save);
    EXPECT_EQ(ReadSetting(kSourceDiskFilePathFile), "/images/usb.img");
    EXPECT_EQ(ReadSetting(kSourceDiskIndexFile), "2");
    EXPECT_EQ(ReadSetting(kOpenDialogDirFile), "/images");
}

TEST_F(WindowsGuiTest, TargetDialogPreselectsTheFileRowWithContinueDisabled) {
    AcceptTermsBefore();
    AddDisks(3);
    CreateProgram();
    t.app.Catalogue.SourceSelection = -1;
    ASSERT_TRUE(RunSource([](DriveDialog& d) { PostClick(d.btContinue); }));  // Disk 2
    fileAnswers = {"/images/out.imgc"};
    std::vector<bool> enabled;
    std::array<std::string, 6> named;
    const bool chosen = RunTarget([&](DriveDialog& d) {
        EXPECT_EQ(d.RowCount(), 3) << "the source disk is left out";
        EXPECT_EQ(d.SelectedRow(), 2);
        enabled.push_back(IsWindowEnabled(d.btContinue));
        ClickRow(d, 0);
        enabled.push_back(IsWindowEnabled(d.btContinue));
        ClickRow(d, 2);
        enabled.push_back(IsWindowEnabled(d.btContinue));
        ClickRow(d, -1);
        enabled.push_back(IsWindowEnabled(d.btContinue));
        DoubleClickRow(d, 2);
        enabled.push_back(IsWindowEnabled(d.btContinue));
        named = d.RowTexts(2);
        PostClick(d.btContinue);
    });
    EXPECT_TRUE(chosen);
    EXPECT_EQ(enabled, (std::vector<bool>{false, true, false, false, true}));
    EXPECT_EQ(named, (std::array<std::string, 6>{"文件", "/images/out.imgc", "", "", "", " "}));
    ASSERT_EQ(fileDialogs.size(), 1u);
    EXPECT_TRUE(fileDialogs[0].Save);
    EXPECT_EQ(fileDialogs[0].FilterIndex, 2);
    EXPECT_EQ(ReadSetting(kSaveDialogFilterIndexFile), "2");
    EXPECT_EQ(ReadSetting(kSaveDialogDirFile), "/images");
    EXPECT_FALSE(t.backend.Exists("/images/out.imgc")) << "the trial file is removed again";
    EXPECT_EQ(t.app.Catalogue.TargetSelection, 3);
}

// A disk smaller than the source is refused with a box of its own; the dialog stays.
TEST_F(WindowsGuiTest, TargetDialogRefusesADiskSmallerThanTheSource) {
    AcceptTermsBefore();
    AddDisks(3);
    CreateProgram();
    t.app.Catalogue.SourceSelection = -1;
    ASSERT_TRUE(RunSource([](DriveDialog& d) { PostClick(d.btContinue); }));  // Disk 2, 3 MiB
    const bool chosen = RunTarget([&](DriveDialog& d) {
        ClickRow(d, 0);  // Disk 0, 1 MiB
        PostClick(d.btContinue);
        PostKey(d.DriveList, VK_ESCAPE);
    });
    EXPECT_FALSE(chosen);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "目标磁盘太小");
    EXPECT_NE(boxes[0].text.find("小于源"), std::string::npos) << boxes[0].text;
    EXPECT_LE(t.app.Catalogue.TargetSelection, 0);
}

TEST_F(WindowsGuiTest, EscapeInADialogEndsTheProgram) {
    AcceptTermsBefore();
    AddDisks(1);
    CreateProgram();
    const bool chosen = RunSource([](DriveDialog& d) { PostKey(d.DriveList, VK_ESCAPE); });
    EXPECT_FALSE(chosen);
    EXPECT_TRUE(program->EndRequested);

    // In the target dialog Escape goes back, as "< 返回" does; the program goes on.
    program->EndRequested = false;
    t.app.Catalogue.SourceSelection = 1;
    EXPECT_FALSE(RunTarget([](DriveDialog& d) { PostKey(d.DriveList, VK_ESCAPE); }));
    EXPECT_FALSE(program->EndRequested);
    EXPECT_TRUE(Target().WentBack());
}

// After a job, "重新选择..." runs both dialogs again and sets the window up
// for a job on the new pair; leaving the dialogs without a choice keeps the pair.
TEST_F(WindowsGuiTest, ChoosingSourceAndTargetAgainAfterAJob) {
    AcceptTermsBefore();
    AddSample("/images/a.img", 1 << 20);
    AddSample("/images/b.img", 300 * 512);
    CreateProgram();
    fileAnswers = {"/images/a.img", "/images/one.img"};
    ShowMain([](DriveDialog& d) { DoubleClickRow(d, 0); PostClick(d.btContinue); },
             [](DriveDialog& d) { DoubleClickRow(d, 0); PostClick(d.btContinue); });
    ASSERT_FALSE(program->EndRequested);
    EXPECT_EQ(Text(Main().btChooseAgain), "重新选择...");
    StartAndWait();
    ASSERT_TRUE(Logged("任务完成."));
    EXPECT_TRUE(IsWindowEnabled(Main().btChooseAgain));

    // Escape in the target dialog goes back; Escape in the source dialog then keeps
    // the pair of the first job.
    steps.Then([this](HWND) { PostClick(Source().btContinue); });
    steps.Then([this](HWND) { PostKey(Target().DriveList, VK_ESCAPE); });
    steps.Then([this](HWND) { PostKey(Source().DriveList, VK_ESCAPE); });
    Click(Main().btChooseAgain);
    EXPECT_TRUE(steps.Done());
    EXPECT_FALSE(program->EndRequested);
    EXPECT_EQ(Text(Main().lbTargetdiskname), "[文件] /images/one.img");

    fileAnswers = {"/images/b.img", "/images/two.img"};
    steps.Then([this](HWND) {
        DoubleClickRow(Source(), 0);
        PostClick(Source().btContinue);
    });
    steps.Then([this](HWND) {
        DoubleClickRow(Target(), 0);
        PostClick(Target().btContinue);
    });
    Click(Main().btChooseAgain);
    EXPECT_TRUE(steps.Done());
    ASSERT_FALSE(program->EndRequested);
    EXPECT_EQ(Text(Main().lbTargetdiskname), "[文件] /images/two.img");
    EXPECT_EQ(Main().StatusPanelText(2), "[文件] /images/two.img");
    EXPECT_EQ(Text(Main().lbCurrentPercent), "");
    EXPECT_TRUE(IsWindowEnabled(Main().btRunBenchmarks));
    StartAndWait();
    EXPECT_EQ(LogTexts().back(), "任务完成.");
    EXPECT_EQ(Contents("/images/two.img"), Contents("/images/b.img"));
    EXPECT_EQ(Contents("/images/one.img"), Contents("/images/a.img"));
}

// A size the user gives a dialog is kept for the next time it opens.
TEST_F(WindowsGuiTest, TheDialogsRememberTheirSizeAndShowDevicePaths) {
    AcceptTermsBefore();
    AddDisks(1);
    CreateProgram();
    std::string path;
    EXPECT_FALSE(RunSource([&path](DriveDialog& d) {
        wchar_t text[128] = {};
        ListView_GetItemText(d.DriveList, 0, 6, text, 128);
        path = win32::Utf8(text);
        d.SetClientSize({900, 420});
        PostMessageW(d.Handle(), WM_CLOSE, 0, 0);
    }));
    EXPECT_EQ(path, PhysicalDrivePath(0));
    EXPECT_EQ(ReadSetting(kSourceDialogSizeFile), "900x420");
    DialogSize shown;
    EXPECT_FALSE(RunSource([&shown](DriveDialog& d) {
        shown = d.ClientSize();
        PostMessageW(d.Handle(), WM_CLOSE, 0, 0);
    }));
    EXPECT_EQ(shown, (DialogSize{900, 420}));
}

TEST_F(WindowsGuiTest, OverwriteQuestionHasCancelAsDefaultAndCancelChangesNothing) {
    AcceptTermsBefore();
    AddDisks(2);
    CreateProgram();
    // The smaller disk onto the larger one: a smaller target is refused.
    ShowMainDiskToDisk();
    ASSERT_FALSE(program->EndRequested);
    const std::size_t linesBefore = LogTexts().size();
    std::string title, instruction;
    bool cancelIsDefault = false, yesIsDefault = true;
    steps.Then([&](HWND task) {
        title = Text(task);
        HWND yes = FindButton(task, "是"), cancel = FindButton(task, "取消");
        ASSERT_NE(yes, nullptr);
        ASSERT_NE(cancel, nullptr);
        cancelIsDefault = IsDefaultButton(cancel) || GetFocus() == cancel;
        yesIsDefault = IsDefaultButton(yes);
        PressTaskButton(task, IDCANCEL);
    });
    StartAndWait();
    EXPECT_TRUE(steps.Done());
    EXPECT_EQ(title, "警告");
    EXPECT_TRUE(cancelIsDefault);
    EXPECT_FALSE(yesIsDefault);
    EXPECT_EQ(LogTexts().size(), linesBefore);
    EXPECT_TRUE(IsWindowEnabled(Main().btRunBenchmarks));
    EXPECT_FALSE(IsWindowEnabled(Main().btStop));
}

// "扩展最后一个分区" is usable for a disk with a partition table onto a larger
// disk; ticked, it is what the next job does, and a running job keeps it as it is.
TEST_F(WindowsGuiTest, TheGrowBoxServesALargerDiskTarget) {
    AcceptTermsBefore();
    AddDisks(2);
    std::vector<std::uint8_t>& first = t.backend.Object("\\\\.\\PhysicalDrive0").data;
    first.assign(1 << 20, 0);
    const std::uint8_t entry[16] = {0, 0, 0, 0, 0x83, 0, 0, 0, 64, 0, 0, 0, 0x80, 0x07, 0, 0};
    std::copy(std::begin(entry), std::end(entry), first.begin() + 446);
    first[510] = 0x55;
    first[511] = 0xAA;
    CreateProgram();
    ShowMainDiskToDisk();  // disk 1 is twice as large
    ASSERT_FALSE(program->EndRequested);
    EXPECT_EQ(Text(Main().cbGrowLast), "扩展最后一个分区");
    ASSERT_TRUE(IsWindowEnabled(Main().cbGrowLast));
    EXPECT_FALSE(t.app.GrowLast);
    Click(Main().cbGrowLast);
    EXPECT_TRUE(t.app.GrowLast);
    EXPECT_EQ(Contents(SettingsPath(kGrowLastFile)), (std::vector<std::uint8_t>{'1'}));
    Main().SetOptionsEnabled(false);
    EXPECT_FALSE(IsWindowEnabled(Main().cbGrowLast));
    Main().SetOptionsEnabled(true);
    EXPECT_TRUE(IsWindowEnabled(Main().cbGrowLast));
    EXPECT_TRUE(t.app.GrowLast);
}

TEST_F(WindowsGuiTest, StartCopiesAndStopStopsBetweenBlocks) {
    AcceptTermsBefore();
    AddDisks(1);
    t.backend.Object("\\\\.\\PhysicalDrive0").data.assign(1 << 20, 0x5a);
    CreateProgram();
    fileAnswers = {"/images/disk.img"};
    ShowMain([](DriveDialog& d) { PostClick(d.btContinue); },
             [](DriveDialog& d) {
                 DoubleClickRow(d, d.RowCount() - 1);
                 PostClick(d.btContinue);
             });
    ASSERT_FALSE(program->EndRequested);
    EXPECT_EQ(Text(Main().Handle()), "Platix 1.20");
    EXPECT_EQ(Text(Main().lbTargetdiskname), "[文件] /images/disk.img");
    EXPECT_EQ(Main().StatusPanelText(1), ">>>");
    EXPECT_EQ(Main().StatusPanelText(2), "[文件] /images/disk.img");
    EXPECT_TRUE(IsDefaultButton(Main().btRunBenchmarks));

    // A whole copy: Start is disabled meanwhile, Stop enabled and focused.
    StartAndWait();
    EXPECT_TRUE(Logged("任务完成."));
    EXPECT_TRUE(IsWindowEnabled(Main().btRunBenchmarks));
    EXPECT_FALSE(IsWindowEnabled(Main().btStop));
    EXPECT_EQ(Text(Main().lbCurrentPercent).empty(), false);
    // A job that ended leaves no time left standing beside its outcome.
    EXPECT_EQ(Text(Main().lbTimeLeft), "");
    EXPECT_EQ(Contents("/images/disk.img"), std::vector<std::uint8_t>(1 << 20, 0x5a));

    // Start again: the image just written is replaced only after asking.
    std::string question;
    steps.Then([&](HWND task) {
        question = Text(task);
        PressTaskButton(task, IDCANCEL);
    });
    StartAndWait();
    EXPECT_EQ(question, "警告");
    EXPECT_EQ(Contents("/images/disk.img"), std::vector<std::uint8_t>(1 << 20, 0x5a));

    // Stop, clicked while the copy runs, ends it after the block under way.
    steps.Then([](HWND task) { PressTaskButton(task, IDYES); });
    SlowReadsOf("\\\\.\\PhysicalDrive0", 50);
    Click(Main().btRunBenchmarks);
    EXPECT_FALSE(IsWindowEnabled(Main().btRunBenchmarks));
    const ULONGLONG until = GetTickCount64() + 10000;
    while (!IsWindowEnabled(Main().btStop) && GetTickCount64() < until) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        win32::PumpPendingMessages();
    }
    EXPECT_EQ(GetFocus(), Main().btStop);
    PostClick(Main().btStop);
    WaitForJob();
    t.backend.onCall = nullptr;
    EXPECT_TRUE(Logged("操作已取消"));
    // The time left of a job that did not end is not left standing.
    EXPECT_EQ(Text(Main().lbTimeLeft), "");
    EXPECT_FALSE(t.app.Stop.Raised());
    EXPECT_TRUE(IsWindowEnabled(Main().btRunBenchmarks));
    EXPECT_FALSE(IsWindowEnabled(Main().btStop));
}

TEST_F(WindowsGuiTest, ClosingDuringACopyAsksWithContinueAsDefault) {
    AcceptTermsBefore();
    AddDisks(1);
    CreateProgram();
    fileAnswers = {"/images/disk.img"};
    ShowMain([](DriveDialog& d) { PostClick(d.btContinue); },
             [](DriveDialog& d) {
                 DoubleClickRow(d, d.RowCount() - 1);
                 PostClick(d.btContinue);
             });
    ASSERT_FALSE(program->EndRequested);

    // "继续复制" (the default): the copy goes on to its end and the window stays.
    bool continueIsDefault = false;
    std::atomic<bool> asking{true};
    steps.Then([&](HWND task) {
        EXPECT_EQ(Text(task), "警告");
        HWND keepOn = FindButton(task, "继续复制");
        ASSERT_NE(keepOn, nullptr);
        ASSERT_NE(FindButton(task, "停止并退出"), nullptr);
        continueIsDefault = IsDefaultButton(keepOn) || GetFocus() == keepOn;
        PostClick(keepOn);
        asking = false;
    });
    // The job waits at its first read until the question is answered, then reads slowly.
    t.backend.onCall = [this, &asking](const Call& call) {
        if (call.op != Op::Read || call.path != "\\\\.\\PhysicalDrive0") return;
        while (asking && !t.app.Stop.Raised()) Sleep(5);
        Sleep(30);
    };
    PostMessageW(Main().Handle(), WM_CLOSE, 0, 0);
    StartAndWait();
    EXPECT_TRUE(continueIsDefault);
    EXPECT_TRUE(Logged("任务完成."));
    EXPECT_FALSE(program->EndRequested);

    // "停止并退出": the copy stops, then the window closes and the program ends.
    asking = true;
    steps.Then([](HWND task) { PressTaskButton(task, IDYES); });  // replace the image just written
    // The job waits at its first read until the answer has raised Stop.
    steps.Then([](HWND task) { PostClick(FindButton(task, "停止并退出")); });
    Click(Main().btRunBenchmarks);
    PostMessageW(Main().Handle(), WM_CLOSE, 0, 0);
    WaitForJob();
    t.backend.onCall = nullptr;
    EXPECT_TRUE(Logged("操作已取消"));
    win32::PumpPendingMessages();
    EXPECT_TRUE(program->EndRequested);
    EXPECT_EQ(t.app.Source.Device, kInvalidHandle);
    EXPECT_EQ(t.app.Target.Device, kInvalidHandle);
    EXPECT_TRUE(steps.Done());
}

TEST_F(WindowsGuiTest, FileToCompressedImageToFileThroughTheWindows) {
    AcceptTermsBefore();
    AddSample("/images/sample.img", 3 * 1024 * 1024 + 100);
    // Saved into a compressed image.
    CreateProgram();
    fileAnswers = {"/images/sample.img", "/images/sample.imgc"};
    ShowMain([](DriveDialog& d) { DoubleClickRow(d, 0); PostClick(d.btContinue); },
             [](DriveDialog& d) { DoubleClickRow(d, 0); PostClick(d.btContinue); });
    ASSERT_FALSE(program->EndRequested);
    // The copy options: the exact encoder applies to a compressed image, off at first
    // (the fast level); both are remembered.
    EXPECT_TRUE(IsWindowEnabled(Main().cbExactLevel));
    EXPECT_EQ(SendMessageW(Main().cbExactLevel, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(t.app.Level, CompressionLevel::Fast);
    Click(Main().cbExactLevel);
    Click(Main().cbVerify);
    EXPECT_EQ(t.app.Level, CompressionLevel::Exact);
    EXPECT_TRUE(t.app.VerifyAfterWrite);
    StartAndWait();
    EXPECT_TRUE(Logged("校验完成"));
    EXPECT_TRUE(Logged("任务完成."));
    program.reset();

    // Written back into a raw file; the source row remembers the first image.
    CloseCopyHandles(t.app);
    t.app.Catalogue = DriveCatalogue{};
    CreateProgram();
    fileAnswers = {"/images/sample.imgc", "/images/back.img"};
    std::array<std::string, 6> remembered;
    ShowMain(
        [&](DriveDialog& d) {
            remembered = d.RowTexts(0);
            DoubleClickRow(d, 0);
            PostClick(d.btContinue);
        },
        [](DriveDialog& d) { DoubleClickRow(d, 0); PostClick(d.btContinue); });
    ASSERT_FALSE(program->EndRequested);
    EXPECT_EQ(remembered[4], "6145");
    // Remembered: verify on; the exact encoder checked but off for a raw target.
    EXPECT_EQ(SendMessageW(Main().cbVerify, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageW(Main().cbExactLevel, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_FALSE(IsWindowEnabled(Main().cbExactLevel));
    EXPECT_EQ(t.app.Level, CompressionLevel::Fast);
    StartAndWait();
    EXPECT_TRUE(Logged("任务完成."));
    const std::vector<std::uint8_t> back = Contents("/images/back.img");
    const std::vector<std::uint8_t> original = Contents("/images/sample.img");
    ASSERT_GE(back.size(), original.size());
    EXPECT_TRUE(std::equal(original.begin(), original.end(), back.begin()));
}

// "< 返回" in the target dialog leads back to the source dialog with the source
// chosen still selected; the road then goes on to the main window.
TEST_F(WindowsGuiTest, BackFromTheTargetDialogKeepsTheSourceChosen) {
    AcceptTermsBefore();
    AddDisks(2);
    CreateProgram();
    fileAnswers = {"/images/disk.img"};
    int selectedAgain = -1;
    bool backShown = false;
    steps.Then([this](HWND) {
        ClickRow(Source(), 1);
        PostClick(Source().btContinue);
    });
    steps.Then([&](HWND) {
        backShown = IsWindowVisible(Target().btBack) && Text(Target().btBack) == "< 返回";
        PostClick(Target().btBack);
    });
    steps.Then([&](HWND) {
        selectedAgain = Source().SelectedRow();
        PostClick(Source().btContinue);
    });
    steps.Then([this](HWND) {
        DoubleClickRow(Target(), Target().RowCount() - 1);
        PostClick(Target().btContinue);
    });
    win32::ConnectCopyJob(*program);
    Main().Show();
    ASSERT_FALSE(program->EndRequested);
    EXPECT_TRUE(steps.Done());
    EXPECT_TRUE(backShown);
    EXPECT_FALSE(IsWindowVisible(Source().btBack));
    EXPECT_EQ(selectedAgain, 1);
    EXPECT_EQ(t.app.Catalogue.SourceSelection, 2);
    EXPECT_EQ(Text(Main().lbTargetdiskname), "[文件] /images/disk.img");
}

// The job runs on a thread of its own: while its blocks are slow to read, a timer
// of the window's thread is handled at once.
TEST_F(WindowsGuiTest, TheWindowAnswersWhileACopyRuns) {
    AcceptTermsBefore();
    AddDisks(1);
    CreateProgram();
    fileAnswers = {"/images/disk.img"};
    ShowMain([](DriveDialog& d) { PostClick(d.btContinue); },
             [](DriveDialog& d) {
                 DoubleClickRow(d, d.RowCount() - 1);
                 PostClick(d.btContinue);
             });
    ASSERT_FALSE(program->EndRequested);
    SlowReadsOf("\\\\.\\PhysicalDrive0", 600);
    Click(Main().btRunBenchmarks);
    ASSERT_TRUE(Main().Job->Running());

    static ULONGLONG firedAt;
    firedAt = 0;
    const ULONGLONG started = GetTickCount64();
    const UINT_PTR timer = SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR, DWORD) { firedAt = GetTickCount64(); });
    while (firedAt == 0 && GetTickCount64() < started + 2000) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        win32::PumpPendingMessages();
    }
    KillTimer(nullptr, timer);
    ASSERT_NE(firedAt, 0u);
    // Well under one block's read: the window's thread does not wait for the copy.
    EXPECT_LT(firedAt - started, 300u);
    EXPECT_TRUE(Main().Job->Running());
    WaitForJob();
    t.backend.onCall = nullptr;
    EXPECT_TRUE(Logged("任务完成."));
}

// The shown child windows of `parent`, at any depth, by their parent.
std::vector<HWND> ShownChildren(HWND parent) {
    std::vector<HWND> found;
    EnumChildWindows(
        parent,
        [](HWND child, LPARAM data) -> BOOL {
            if (IsWindowVisible(child)) reinterpret_cast<std::vector<HWND>*>(data)->push_back(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

bool IsFrame(HWND window) {
    wchar_t cls[64] = {};
    GetClassNameW(window, cls, 64);
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    return (std::wstring(cls) == L"Button" && (style & BS_TYPEMASK) == BS_GROUPBOX) ||
           std::wstring(cls) == WC_TABCONTROLW;
}

bool Contains(const RECT& outer, const RECT& inner) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// No two shown windows of one parent overlap, except a group box or the tab
// control around what it frames; each lies inside its parent; a check box is as
// wide as its text and mark.
void ExpectNothingOverlaps(HWND main, const char* when) {
    const std::vector<HWND> shown = ShownChildren(main);
    for (HWND w : shown) {
        RECT area{}, parentArea{};
        GetWindowRect(w, &area);
        GetClientRect(GetParent(w), &parentArea);
        MapWindowPoints(GetParent(w), nullptr, reinterpret_cast<POINT*>(&parentArea), 2);
        EXPECT_TRUE(Contains(parentArea, area)) << when << ": " << Text(w) << " leaves its parent";
        const LONG_PTR style = GetWindowLongPtrW(w, GWL_STYLE);
        if ((style & BS_TYPEMASK) == BS_AUTOCHECKBOX) {
            HDC dc = GetDC(w);
            SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(w, WM_GETFONT, 0, 0)));
            SIZE text{};
            const std::wstring caption = win32::Wide(Text(w));
            GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &text);
            ReleaseDC(w, dc);
            EXPECT_GE(area.right - area.left, text.cx + GetSystemMetrics(SM_CXMENUCHECK)) << when << ": " << Text(w);
        }
        for (HWND other : shown) {
            if (other <= w || GetParent(other) != GetParent(w)) continue;
            RECT b{}, overlap{};
            GetWindowRect(other, &b);
            if (!IntersectRect(&overlap, &area, &b)) continue;
            const bool framed = (IsFrame(w) && Contains(area, b)) || (IsFrame(other) && Contains(b, area));
            EXPECT_TRUE(framed) << when << ": \"" << Text(w) << "\" overlaps \"" << Text(other) << "\"";
        }
    }
}

// With a compressed image as target both option boxes are in use; nothing of the
// window hides another part of it, at its smallest size or larger.
TEST_F(WindowsGuiTest, NoTwoControlsOverlap) {
    AcceptTermsBefore();
    AddSample("/images/sample.img", 1 << 20);
    CreateProgram();
    fileAnswers = {"/images/sample.img", "/images/sample.imgc"};
    ShowMain([](DriveDialog& d) { DoubleClickRow(d, 0); PostClick(d.btContinue); },
             [](DriveDialog& d) { DoubleClickRow(d, 0); PostClick(d.btContinue); });
    ASSERT_FALSE(program->EndRequested);
    EXPECT_TRUE(IsWindowEnabled(Main().cbExactLevel));
    Main().SetPercentText("100% 完成");
    Main().SetSpeedText("1,234.5 MB/s");
    Main().SetTimeLeftText("剩余 12:00:00");
    Main().SetSectorText("当前扇区: 1,953,525,168");
    for (const SIZE size : {SIZE{100, 100}, SIZE{1400, 900}}) {
        SetWindowPos(Main().Handle(), nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
        win32::PumpPendingMessages();
        ExpectNothingOverlaps(Main().Handle(), size.cx == 100 ? "smallest" : "larger");
    }
}

TEST_F(WindowsGuiTest, AboutBoxShowsTheProductAndCloses) {
    AcceptTermsBefore();
    CreateProgram();
    std::string caption, text;
    steps.Then([&](HWND window) {
        caption = Text(window);
        text = Text(program->fmAbout->Memo1);
        PostClick(program->fmAbout->btClose);
    });
    program->FmMain->lbAboutClick();
    EXPECT_EQ(caption, "关于");
    EXPECT_EQ(text.rfind("Platix 1.20\r\n\r\n\r\n", 0), 0u);
}

}  // namespace
}  // namespace platix::testing
