// The desktop programs' copy job with a recording window: the job runs on a thread
// of its own, and all it reports reaches the window on the window's thread, in the
// order it happened; Stop and a close during the job reach the job.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "image/image_format.h"
#include "shell/app_copy.h"
#include "shell/desktop_copy_job.h"
#include "support/storage_buffers.h"
#include "support/test_app.h"

namespace platix::testing {
namespace {

class RecordingWindow : public CopyJobView {
public:
    std::vector<std::string> seen;
    std::string timeLeft, percent;
    int timeLeftShown = 0;
    bool start = true;
    bool otherThread = false;
    bool stopAndQuit = false;
    int closeQuestions = 0;

    void SetProgressBar(int) override { Check(); }
    void SetPercentText(const std::string& text) override {
        Check();
        percent = text;
    }
    void SetSectorText(const std::string&) override { Check(); }
    void SetSpeedText(const std::string&) override { Check(); }
    void SetTimeLeftText(const std::string& text) override {
        Check();
        timeLeft = text;
        if (!text.empty()) ++timeLeftShown;
    }
    void SetStartEnabled(bool enabled) override {
        Record(enabled ? "Start on" : "Start off");
        start = enabled;
    }
    bool StartEnabled() const override { return start; }
    void SetStopEnabled(bool enabled) override { Record(enabled ? "Stop on" : "Stop off"); }
    void SetOptionsEnabled(bool enabled) override { Record(enabled ? "options on" : "options off"); }
    void ProcessEvents() override {}
    bool ConfirmOverwrite(const std::string&, const std::string&, const std::string&) override { return true; }
    void ShowMessage(const std::string& title, const std::string& instruction, const std::string& content, int,
                     const char* kind) override {
        Record(std::string("box ") + kind + ": " + title + " / " + instruction + " / " + content);
    }
    bool AskStopCopyAndQuit() override {
        ++closeQuestions;
        return stopAndQuit;
    }
    void Record(const std::string& what) {
        Check();
        seen.push_back(what);
    }

private:
    void Check() {
        if (std::this_thread::get_id() != owner_) otherThread = true;
    }
    std::thread::id owner_ = std::this_thread::get_id();
};

class DesktopCopyJobTest : public ::testing::Test {
protected:
    DesktopCopyJobTest() {
        t.app.LogSink = [this](const std::string& line) {
            t.lines.push_back(line);
            window.Record("line " + line.substr(t.backend.timestamp.size() + 3));
        };
    }

    // A raw file of `size` bytes as source, a raw file as target, both opened.
    void OpenFiles(std::int64_t size) {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 13);
        t.backend.AddFile("/in.img", bytes);
        TDeviceTable entry;
        ASSERT_TRUE(ProbeImageFile("/in.img", entry));
        t.app.Catalogue.SourceTable[1] = entry;
        t.app.Catalogue.SourceSelection = 1;
        TDeviceTable file = EmptyFileEntry();
        file.FilePath = "/out.img";
        t.app.Catalogue.TargetTable[1] = file;
        t.app.Catalogue.TargetSelection = 1;
        ASSERT_TRUE(OpenCopyHandles(t.app).Opened);
        window.seen.clear();
    }

    // The window's thread: takes what the job posts until the job has ended.
    void RunWindow(std::function<void()> meanwhile = {}) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (job.Running() && std::chrono::steady_clock::now() < until) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                woken_.wait_for(lock, std::chrono::milliseconds(20), [this] { return wake_; });
                wake_ = false;
            }
            job.Deliver();
            if (meanwhile) meanwhile();
        }
        ASSERT_FALSE(job.Running());
    }

    TestApp t;
    RecordingWindow window;
    std::mutex mutex_;
    std::condition_variable woken_;
    bool wake_ = false;
    DesktopCopyJob job{t.app, window, [this] {
                           std::lock_guard<std::mutex> lock(mutex_);
                           wake_ = true;
                           woken_.notify_one();
                       }};
};

TEST_F(DesktopCopyJobTest, TheJobReportsOnTheWindowsThreadInOrder) {
    OpenFiles(1 << 20);
    job.Start();
    EXPECT_TRUE(job.Running());
    RunWindow();
    EXPECT_FALSE(window.otherThread);
    ASSERT_EQ(window.seen.size(), 10u);
    EXPECT_EQ(window.seen, (std::vector<std::string>{"Start off", "options off", "line 正在锁定设备...", "Stop on",
                                                     "line 正在复制...", window.seen[5], "line 任务完成.", "Stop off",
                                                     "options on", "Start on"}));
    EXPECT_EQ(window.seen[5].rfind("line 平均速度:", 0), 0u) << window.seen[5];
    EXPECT_EQ(window.percent, "100% 完成");
    // The time left was shown during the job and is gone once it ended done.
    EXPECT_GT(window.timeLeftShown, 0);
    EXPECT_EQ(window.timeLeft, "");
    EXPECT_EQ(t.backend.Object("/out.img").Size(), 1 << 20);
    CloseCopyHandles(t.app);
}

// Stop is raised on the window's thread while the job reads slowly on its own.
TEST_F(DesktopCopyJobTest, StopReachesTheJobAndTheTimeLeftIsCleared) {
    OpenFiles(4 << 20);
    std::atomic<int> reads{0};
    t.backend.onCall = [&reads](const Call& call) {
        if (call.op != Op::Read || call.path != "/in.img") return;
        ++reads;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    job.Start();
    bool stopped = false;
    RunWindow([&] {
        if (reads < 3 || stopped) return;
        stopped = true;
        t.app.Stop.Raise();
    });
    EXPECT_FALSE(window.otherThread);
    ASSERT_GE(window.seen.size(), 2u);
    EXPECT_EQ(window.seen.back(), "Start on");
    EXPECT_EQ(t.Texts().back().rfind("操作已取消, 在偏移 ", 0), 0u) << t.Texts().back();
    EXPECT_EQ(window.timeLeft, "");
    EXPECT_FALSE(t.app.Stop.Raised());
    t.backend.onCall = nullptr;
    CloseCopyHandles(t.app);
}

// A close during the job asks; "停止并退出" stops it, and the window closes once the
// job has ended, with source and target closed.
TEST_F(DesktopCopyJobTest, ACloseDuringTheJobStopsItFirst) {
    OpenFiles(4 << 20);
    t.backend.onCall = [](const Call& call) {
        if (call.op == Op::Read && call.path == "/in.img") std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    job.Start();
    window.stopAndQuit = false;
    EXPECT_FALSE(job.WindowCloses());  // "继续复制"
    EXPECT_FALSE(t.app.Stop.Raised());
    window.stopAndQuit = true;
    EXPECT_FALSE(job.WindowCloses());
    EXPECT_TRUE(t.app.Stop.Raised());
    EXPECT_FALSE(job.WindowCloses());  // asked once only
    EXPECT_EQ(window.closeQuestions, 2);
    RunWindow();
    t.backend.onCall = nullptr;
    EXPECT_TRUE(t.app.CloseRequested);
    EXPECT_EQ(t.backend.OpenHandles(), 0u);
    EXPECT_TRUE(window.start);
    // Enabling Start now closes the window: the close goes through at once.
    EXPECT_TRUE(CloseWaitsForStart(t.app, true));
    EXPECT_TRUE(job.WindowCloses());
}

// A volume of the target disk cannot be locked (files are open there): after the
// job's log lines and its end, one box names the volume.
TEST_F(DesktopCopyJobTest, ABusyTargetVolumeIsNamedInABoxAfterTheJob) {
    t.backend.logicalDrives = {"D:\\"};
    AddVolumeOn(t.backend, "D:", 2, 1);
    t.backend.Object("\\\\.\\D:").Answer(kFsctlLockVolume, ControlAnswer{false, {}, kErrorSharingViolation});
    OpenFiles(1 << 20);
    TDeviceTable disk;
    disk.DevicePath = "\\\\.\\PhysicalDrive2";
    disk.DeviceNumber = 2;
    disk.IdentifyData.Model = "Disk 2";
    disk.IdentifyData.SectorSize = 512;
    disk.IdentifyData.LBA = 4096;
    t.backend.AddDisk(2, 4096 * 512);
    CloseCopyHandles(t.app);
    t.app.Catalogue.TargetTable[2] = disk;
    t.app.Catalogue.TargetSelection = 2;
    ASSERT_TRUE(OpenCopyHandles(t.app).Opened);
    window.seen.clear();

    job.Start();
    RunWindow();
    ASSERT_GE(window.seen.size(), 3u);
    EXPECT_EQ(window.seen[window.seen.size() - 4], "line 无法锁定目标设备. 请确保此设备上没有打开的文件, 然后重试.");
    EXPECT_EQ(window.seen[window.seen.size() - 2], "Start on");
    EXPECT_EQ(window.seen.back(),
              "box VolumeBusyBox: 错误 / 无法锁定目标设备 / 卷 D: 正在使用: 请关闭其上打开的文件 (或将其卸载), 然后重试.");
    // Nothing was written onto the disk.
    EXPECT_TRUE(t.backend.Object("\\\\.\\PhysicalDrive2").data.empty());
    CloseCopyHandles(t.app);
}

}  // namespace
}  // namespace platix::testing
