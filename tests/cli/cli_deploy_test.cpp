// deploy send and deploy receive between network namespaces of the test's own:
// a switch namespace holding a bridge, and one namespace per machine joined to it
// by a veth pair, addresses from 198.18.0.0/15 only. Nothing of it touches the
// machine's own network namespace. Needs root and udpcast; skips otherwise.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/file_text.h"
#include "support/loop_device.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

extern char** environ;

namespace platix::testing {
namespace {

bool Run(const std::vector<std::string>& args) { return RunProgram(args).code == 0; }

// The namespaces, the bridge and the veth pairs, taken down again with every
// process still in them, also when the test fails.
class Network {
public:
    explicit Network(int machines) {
        // Sets the switch and the machines up; Ready() says whether every step worked.
        const std::string tag = std::to_string(getpid() % 100000);
        switch_ = "pxsw" + tag;
        ok_ = Run({"ip", "netns", "add", switch_});
        if (!ok_) return;
        namespaces_.push_back(switch_);
        ok_ = Run({"ip", "netns", "exec", switch_, "ip", "link", "add", "br0", "type", "bridge"}) &&
              Run({"ip", "netns", "exec", switch_, "ip", "link", "set", "br0", "up"});
        for (int k = 0; ok_ && k < machines; ++k) {
            const std::string name = "pxm" + std::to_string(k) + "-" + tag;
            const std::string port = "p" + std::to_string(k);
            ok_ = Run({"ip", "netns", "add", name});
            if (!ok_) break;
            namespaces_.push_back(name);
            machines_.push_back(name);
            const std::string address = "198.18.0." + std::to_string(k + 1) + "/24";
            ok_ = Run({"ip", "link", "add", port, "netns", switch_, "type", "veth", "peer", "name", "eth0", "netns",
                       name}) &&
                  Run({"ip", "netns", "exec", switch_, "ip", "link", "set", port, "master", "br0", "up"}) &&
                  Run({"ip", "netns", "exec", name, "ip", "link", "set", "lo", "up"}) &&
                  Run({"ip", "netns", "exec", name, "ip", "addr", "add", address, "brd", "+", "dev", "eth0"}) &&
                  Run({"ip", "netns", "exec", name, "ip", "link", "set", "eth0", "up"});
        }
    }
    ~Network() {
        for (const std::string& name : namespaces_) {
            for (pid_t pid : Pids(name)) kill(pid, SIGKILL);
            Run({"ip", "netns", "del", name});
        }
    }
    Network(const Network&) = delete;
    Network& operator=(const Network&) = delete;

    bool Ready() const { return ok_; }
    const std::string& Machine(int k) const { return machines_[static_cast<std::size_t>(k)]; }
    static std::vector<pid_t> Pids(const std::string& name) {
        std::vector<pid_t> pids;
        std::istringstream lines(RunProgram({"ip", "netns", "pids", name}).out);
        for (std::string line; std::getline(lines, line);)
            if (!line.empty()) pids.push_back(static_cast<pid_t>(std::stol(line)));
        return pids;
    }

private:
    std::string switch_;
    std::vector<std::string> namespaces_, machines_;
    bool ok_ = false;
};

// platix-cli in a machine's namespace, its output into files of its own.
class CliProcess {
public:
    CliProcess(const std::string& ns, std::vector<std::string> args, const std::string& log) {
        std::vector<std::string> all = {"ip", "netns", "exec", ns, PLATIX_CLI_PATH};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~CliProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            Wait();
        }
    }
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    // Waits up to `seconds` for the program to end: false if it still runs.
    bool EndsWithin(int seconds) {
        for (int i = 0; i < seconds * 10 && pid_ > 0; ++i) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
        return pid_ <= 0;
    }
    int Wait() {
        if (pid_ <= 0) return code_;
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return code_;
    }

private:
    pid_t pid_ = -1;
    int code_ = -1;
};

class DeployTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "needs root (network namespaces)";
        if (!HasProgram("udp-sender") || !HasProgram("udp-receiver") || !HasProgram("ip"))
            GTEST_SKIP() << "needs udpcast and iproute2";
    }
    std::string File(const std::string& name) { return dir.File(name); }

    // A disk-like file of `size` bytes and its compressed image.
    std::string MakeImage(std::size_t size) {
        std::mt19937 random(5);
        std::string data(size, '\0');
        for (std::size_t p = 0; p < size; p += 65536)
            if ((p / 65536) % 2 == 0)
                for (std::size_t i = p; i < std::min(size, p + 65536); ++i) data[i] = static_cast<char>(random());
        std::ofstream(File("disk.img"), std::ios::binary) << data;
        EXPECT_EQ(RunProgram({PLATIX_CLI_PATH, "copy", File("disk.img"), File("disk.imgc")}).code, 0);
        return data;
    }

    TempDir dir;
};

// One sender, two receivers, one onto a file and one onto a loop disk: both
// targets hold the image's disk, and both checked its digest.
TEST_F(DeployTest, TwoReceiversGetTheImageWhole) {
    Network net(3);
    ASSERT_TRUE(net.Ready());
    const std::string data = MakeImage(8 * 1048576);
    std::ofstream(File("loop.raw")).close();
    std::filesystem::resize_file(File("loop.raw"), data.size());
    LoopDevice loop(File("loop.raw"));
    ASSERT_TRUE(loop.Attached());
    CliProcess r1(net.Machine(1), {"deploy", "receive", "--interface", "eth0", "--max-wait", "60s", File("r1.img")},
                  File("r1.log"));
    CliProcess r2(net.Machine(2),
                  {"deploy", "receive", "--yes", "--interface", "eth0", "--max-wait", "60s", loop.Path()},
                  File("r2.log"));
    CliProcess sender(net.Machine(0), {"deploy", "send", "--receivers", "2", "--interface", "eth0", "--max-wait",
                                       "60s", File("disk.imgc")},
                      File("send.log"));
    EXPECT_EQ(sender.Wait(), 0) << ReadAll(File("send.log"));
    EXPECT_EQ(r1.Wait(), 0) << ReadAll(File("r1.log"));
    EXPECT_EQ(r2.Wait(), 0) << ReadAll(File("r2.log"));
    EXPECT_TRUE(ReadAll(File("r1.img")) == data);
    EXPECT_TRUE(ReadAll(loop.Path()) == data);
    for (const char* log : {"r1.log", "r2.log"})
        EXPECT_NE(ReadAll(File(log)).find("摘要相符"), std::string::npos) << ReadAll(File(log));
}

// Runs `during` once the receiver's `part` file has grown past 2 MiB, with the
// transfer under way. False if that point never came.
template <class Action>
bool WhenUnderWay(const std::string& part, Action during) {
    for (int i = 0; i < 3000; ++i) {
        std::error_code error;
        if (std::filesystem::exists(part, error) && std::filesystem::file_size(part, error) > 2 * 1048576) {
            during();
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Signals the program `name` in namespace `ns` (only a process found there).
void Signal(const std::string& ns, const std::string& name, int signal) {
    for (pid_t pid : Network::Pids(ns))
        if (pid > 0 && ReadAll("/proc/" + std::to_string(pid) + "/comm").starts_with(name)) kill(pid, signal);
}

// A sender that stops halfway (alive, but silent): the receiver gives up after its
// receive timeout, names the sender's silence and leaves no target file.
TEST_F(DeployTest, ASilentSenderEndsTheReceiver) {
    Network net(2);
    ASSERT_TRUE(net.Ready());
    MakeImage(24 * 1048576);
    CliProcess receiver(net.Machine(1), {"deploy", "receive", "--interface", "eth0", "--max-wait", "60s",
                                         "--receive-timeout", "3s", File("r.img")},
                        File("r.log"));
    CliProcess sender(net.Machine(0), {"deploy", "send", "--interface", "eth0", "--max-wait", "60s",
                                       "--max-bitrate", "40m", File("disk.imgc")},
                      File("send.log"));
    ASSERT_TRUE(WhenUnderWay(File("r.img.platix-part"),
                             [&] { Signal(net.Machine(0), "udp-sender", SIGSTOP); }))
        << ReadAll(File("r.log"));
    ASSERT_TRUE(receiver.EndsWithin(120)) << ReadAll(File("r.log"));
    EXPECT_EQ(receiver.Wait(), 1);
    const std::string log = ReadAll(File("r.log"));
    EXPECT_NE(log.find("发送端沉默超过 3 秒"), std::string::npos) << log;
    EXPECT_NE(log.find("目标不完整"), std::string::npos) << log;
    EXPECT_FALSE(std::filesystem::exists(File("r.img")));
    EXPECT_FALSE(std::filesystem::exists(File("r.img.platix-part")));
}

// A receiver whose udp-receiver dies halfway: the sender and the other receiver
// finish, and the broken one says its target is incomplete and leaves no file.
TEST_F(DeployTest, AReceiverKilledHalfwayLeavesTheOthersDone) {
    Network net(3);
    ASSERT_TRUE(net.Ready());
    const std::string data = MakeImage(24 * 1048576);
    CliProcess r1(net.Machine(1), {"deploy", "receive", "--interface", "eth0", "--max-wait", "60s", File("r1.img")},
                  File("r1.log"));
    CliProcess r2(net.Machine(2), {"deploy", "receive", "--interface", "eth0", "--max-wait", "60s", File("r2.img")},
                  File("r2.log"));
    // A few seconds for the image: time to see the transfer under way.
    CliProcess sender(net.Machine(0), {"deploy", "send", "--receivers", "2", "--interface", "eth0", "--max-wait",
                                       "60s", "--max-bitrate", "40m", File("disk.imgc")},
                      File("send.log"));
    const std::string part = File("r2.img.platix-part");
    ASSERT_TRUE(WhenUnderWay(part, [&] { Signal(net.Machine(2), "udp-receiver", SIGKILL); }))
        << ReadAll(File("r2.log"));
    EXPECT_EQ(sender.Wait(), 0) << ReadAll(File("send.log"));
    EXPECT_EQ(r1.Wait(), 0) << ReadAll(File("r1.log"));
    EXPECT_EQ(r2.Wait(), 1) << ReadAll(File("r2.log"));
    EXPECT_TRUE(ReadAll(File("r1.img")) == data);
    EXPECT_FALSE(std::filesystem::exists(File("r2.img")));
    EXPECT_FALSE(std::filesystem::exists(part));
    EXPECT_NE(ReadAll(File("r2.log")).find("目标不完整"), std::string::npos) << ReadAll(File("r2.log"));
}

}  // namespace
}  // namespace platix::testing
