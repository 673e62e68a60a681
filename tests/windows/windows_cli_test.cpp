// platix-cli.exe as a script on Windows uses it: the real program in a process of
// its own, real files, exit codes and output.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "device/windows/windows_system.h"
#include "device/windows/windows_text.h"
#include "support/temp_dir.h"

namespace platix::testing {
namespace {

struct CliRun {
    DWORD code = 0xFFFFFFFF;
    std::string out;
    std::string err;
};

std::string ReadWhole(const std::string& path) {
    std::ifstream in(std::filesystem::path(ToWide(path)), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteWhole(const std::string& path, const std::string& bytes) {
    std::ofstream(std::filesystem::path(ToWide(path)), std::ios::binary) << bytes;
}

// platix-cli.exe and platix.exe are built beside this test program.
std::wstring ProgramPath(const wchar_t* name) {
    std::wstring self(32768, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    return self.substr(0, self.find_last_of(L"\\/") + 1) + name;
}

std::wstring Quoted(const std::string& arg) { return L"\"" + ToWide(arg) + L"\""; }

HANDLE InheritableFile(const std::wstring& name, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

class WindowsCliTest : public ::testing::Test {
protected:
    // Starts platix-cli.exe with the given standard handles, which it inherits; the
    // process's handle, or nullptr.
    HANDLE Start(const std::vector<std::string>& args, HANDLE in, HANDLE out, HANDLE err,
                 const wchar_t* program = L"platix-cli.exe") {
        std::wstring command = L"\"" + ProgramPath(program) + L"\"";
        for (const std::string& a : args) command += L" " + Quoted(a);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = in;
        startup.hStdOutput = out;
        startup.hStdError = err;
        PROCESS_INFORMATION process{};
        if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
            return nullptr;
        CloseHandle(process.hThread);
        return process.hProcess;
    }
    static DWORD Finish(HANDLE process) {
        DWORD code = 0xFFFFFFFF;
        if (process == nullptr) return code;
        WaitForSingleObject(process, 120000);
        GetExitCodeProcess(process, &code);
        CloseHandle(process);
        return code;
    }

    // Runs platix-cli.exe with standard input from NUL (no console to ask on) and
    // its output into files.
    CliRun Run(const std::vector<std::string>& args, const wchar_t* program = L"platix-cli.exe") {
        const std::string outPath = dir.File("stdout.txt"), errPath = dir.File("stderr.txt");
        HANDLE in = InheritableFile(L"NUL", GENERIC_READ, OPEN_EXISTING);
        HANDLE out = InheritableFile(ToWide(outPath), GENERIC_WRITE, CREATE_ALWAYS);
        HANDLE err = InheritableFile(ToWide(errPath), GENERIC_WRITE, CREATE_ALWAYS);
        CliRun run;
        run.code = Finish(Start(args, in, out, err, program));
        CloseHandle(in);
        CloseHandle(out);
        CloseHandle(err);
        run.out = ReadWhole(outPath);
        run.err = ReadWhole(errPath);
        return run;
    }

    // Runs `sender` with its standard output into a pipe and `receiver` reading that
    // pipe as its standard input; their messages go into files. Each end of the pipe
    // is inherited by its own program only, so the receiver sees the end of the data
    // when the sender ends.
    std::pair<CliRun, CliRun> RunPiped(const std::vector<std::string>& sender,
                                       const std::vector<std::string>& receiver) {
        HANDLE readEnd = nullptr, writeEnd = nullptr;
        std::pair<CliRun, CliRun> runs;
        if (!CreatePipe(&readEnd, &writeEnd, nullptr, 0)) return runs;
        const std::string senderErr = dir.File("sender.txt"), receiverOut = dir.File("receiver-out.txt"),
                          receiverErr = dir.File("receiver.txt");
        HANDLE in = InheritableFile(L"NUL", GENERIC_READ, OPEN_EXISTING);
        HANDLE err1 = InheritableFile(ToWide(senderErr), GENERIC_WRITE, CREATE_ALWAYS);
        HANDLE out2 = InheritableFile(ToWide(receiverOut), GENERIC_WRITE, CREATE_ALWAYS);
        HANDLE err2 = InheritableFile(ToWide(receiverErr), GENERIC_WRITE, CREATE_ALWAYS);
        SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
        HANDLE first = Start(sender, in, writeEnd, err1);
        CloseHandle(writeEnd);
        SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
        HANDLE second = Start(receiver, readEnd, out2, err2);
        CloseHandle(readEnd);
        runs.first.code = Finish(first);
        runs.second.code = Finish(second);
        for (HANDLE h : {in, err1, out2, err2}) CloseHandle(h);
        runs.first.err = ReadWhole(senderErr);
        runs.second.out = ReadWhole(receiverOut);
        runs.second.err = ReadWhole(receiverErr);
        return runs;
    }

    // A disk-like file: random sectors with runs of zeros between them.
    std::string MakeSource(std::size_t sectors) {
        std::mt19937 random(7);
        std::string bytes(sectors * 512, '\0');
        for (std::size_t s = 0; s < sectors; ++s)
            if (s % 5 != 3)
                for (std::size_t i = 0; i < 512; ++i) bytes[s * 512 + i] = static_cast<char>(random() % 7 * 37);
        return bytes;
    }

    TempDir dir;
};

TEST_F(WindowsCliTest, FileToCompressedImageAndBackIsByteIdentical) {
    const std::string source = dir.File("源盘.img");
    const std::string image = dir.File("disk.imgc");
    const std::string restored = dir.File("restored.img");
    const std::string bytes = MakeSource(6000);
    WriteWhole(source, bytes);

    const CliRun save = Run({"copy", source, image});
    ASSERT_EQ(save.code, 0u) << save.out << save.err;
    EXPECT_NE(save.out.find("任务完成."), std::string::npos) << save.out;
    EXPECT_LT(ReadWhole(image).size(), bytes.size());

    const CliRun restore = Run({"copy", image, restored});
    ASSERT_EQ(restore.code, 0u) << restore.out << restore.err;
    EXPECT_TRUE(ReadWhole(restored) == bytes);

    const CliRun info = Run({"info", image});
    EXPECT_EQ(info.code, 0u) << info.err;
    EXPECT_NE(info.out.find("压缩镜像"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("6000"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("3072000"), std::string::npos) << info.out;

    const CliRun check = Run({"check", image});
    EXPECT_EQ(check.code, 0u) << check.out << check.err;
    EXPECT_NE(check.out.find("任务完成."), std::string::npos) << check.out;
}

// A file target is read back from the disk, not from the system's cache, and kept.
TEST_F(WindowsCliTest, VerifiedFileTargetsAreReadBackAndKept) {
    const std::string source = dir.File("disk.img");
    const std::string bytes = MakeSource(9001);  // an odd number of sectors
    WriteWhole(source, bytes);
    for (const char* name : {"verify.imgc", "verify.img"}) {
        const std::string target = dir.File(name);
        const CliRun run = Run({"copy", "--verify", source, target});
        ASSERT_EQ(run.code, 0u) << name << '\n' << run.out << run.err;
        EXPECT_NE(run.out.find("任务完成."), std::string::npos) << run.out;
        EXPECT_NE(GetFileAttributesW(ToWide(target).c_str()), INVALID_FILE_ATTRIBUTES) << name;
    }
    EXPECT_TRUE(ReadWhole(dir.File("verify.img")) == bytes);
    const CliRun restore = Run({"copy", dir.File("verify.imgc"), dir.File("restored.img")});
    ASSERT_EQ(restore.code, 0u) << restore.out << restore.err;
    EXPECT_TRUE(ReadWhole(dir.File("restored.img")) == bytes);
}

TEST_F(WindowsCliTest, ADamagedImageFailsTheCheck) {
    const std::string source = dir.File("disk.img");
    const std::string image = dir.File("disk.imgc");
    WriteWhole(source, MakeSource(2000));
    ASSERT_EQ(Run({"copy", source, image}).code, 0u);
    std::string damaged = ReadWhole(image);
    damaged.resize(damaged.size() - 100);
    WriteWhole(image, damaged);
    const CliRun check = Run({"check", image});
    EXPECT_NE(check.code, 0u) << check.out;
}

// "-" is standard output or input: an image, and raw data with --raw and --size, go
// from one program through a pipe into another.
TEST_F(WindowsCliTest, ImagesAndRawDataGoThroughAPipe) {
    const std::string source = dir.File("disk.img");
    const std::string bytes = MakeSource(3000);
    WriteWhole(source, bytes);
    const std::string size = std::to_string(bytes.size());
    struct Case {
        std::vector<std::string> sender, receiver;
        std::string target;
    } cases[] = {
        {{"copy", source, "-"}, {"copy", "-", dir.File("from-image.img")}, dir.File("from-image.img")},
        {{"copy", "--raw", source, "-"}, {"copy", "--size", size, "-", dir.File("from-raw.img")},
         dir.File("from-raw.img")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const auto [sender, receiver] = RunPiped(c.sender, c.receiver);
        EXPECT_EQ(sender.code, 0u) << sender.err;
        ASSERT_EQ(receiver.code, 0u) << receiver.out << receiver.err;
        EXPECT_TRUE(ReadWhole(c.target) == bytes);
    }
}

TEST_F(WindowsCliTest, AMissingSourceIsReportedNotCopied) {
    const CliRun run = Run({"copy", dir.File("absent.img"), dir.File("out.imgc")});
    EXPECT_NE(run.code, 0u);
    EXPECT_FALSE(run.err.empty() && run.out.empty());
    EXPECT_EQ(GetFileAttributesW(ToWide(dir.File("out.imgc")).c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(WindowsCliTest, DeviceNamesThatNameNoDiskAreRefused) {
    const std::string source = dir.File("disk.img");
    WriteWhole(source, MakeSource(16));
    // A disk number that no machine has: nothing is opened for writing.
    const CliRun asSource = Run({"copy", "\\\\.\\PhysicalDrive99", dir.File("out.imgc")});
    EXPECT_NE(asSource.code, 0u);
    EXPECT_NE(asSource.err.find("找不到磁盘"), std::string::npos) << asSource.err;
    const CliRun asTarget = Run({"copy", source, "\\\\.\\PhysicalDrive99"});
    EXPECT_NE(asTarget.code, 0u);
    EXPECT_FALSE(asTarget.err.empty());
}

TEST_F(WindowsCliTest, VersionAndListRun) {
    const CliRun version = Run({"--version"});
    EXPECT_EQ(version.code, 0u);
    EXPECT_NE(version.out.find("Platix 1.20"), std::string::npos) << version.out;
    // Wine offers no disks to the scan; the listing still ends normally.
    EXPECT_EQ(Run({"list"}).code, 0u);
}

// platix.exe has no console of its own: "--help" and "--version" go into the
// output a script redirected, and no window comes up.
TEST_F(WindowsCliTest, TheDesktopProgramAnswersHelpAndVersionIntoRedirectedOutput) {
    const CliRun version = Run({"--version"}, L"platix.exe");
    EXPECT_EQ(version.code, 0u);
    EXPECT_EQ(version.out, "platix Platix 1.20\n");
    const CliRun help = Run({"--help"}, L"platix.exe");
    EXPECT_EQ(help.code, 0u);
    EXPECT_EQ(help.out.rfind("用法: platix [--debug]\n", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("--version"), std::string::npos);
}

}  // namespace
}  // namespace platix::testing
