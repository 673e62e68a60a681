// deploy: one image to many machines at once over multicast. udpcast's
// udp-sender and udp-receiver move the bytes; this program starts them through
// the device seam, feeds the receiver's output into the same stream reader as
// "copy - TARGET" (which checks the digest), and reads their exit status.
#include <iostream>
#include <string>
#include <vector>

#include "catalogue/drive_table.h"
#include "image/image_format.h"
#include "device/device_io.h"
#include "device/error_text.h"
#include "frontends/cli/cli_commands.h"

namespace platix::cli {
namespace {

// How long the sender waits for its receivers by default, from the first one on.
constexpr long long kDefaultMaxWaitSeconds = 600;
// How often the sender asks a silent receiver before it goes on without it.
constexpr const char* kRetriesUntilDrop = "20";
// How long a receiver waits for a sender that went silent during the transfer (a
// sender stopped, hung or cut off the network): it would otherwise wait forever.
constexpr long long kDefaultReceiveTimeoutSeconds = 60;

void AddInterface(std::vector<std::string>& args, const Options& options) {
    if (options.interface.empty()) return;
    args.push_back("--interface");
    args.push_back(options.interface);
}

// A tool that is not there, or could not be started: said with its package.
int NotStarted(const std::string& tool, std::ostream& err) {
    const std::uint32_t code = LastError();
    if (code == kErrorFileNotFound)
        err << "找不到 " << tool << ": 请安装 udpcast (Debian 软件包 udpcast).\n";
    else
        err << "无法启动 " << tool << ": " << ErrorText(code) << '\n';
    return kExitCannotOpen;
}

int Send(const Options& options, std::ostream& out, std::ostream& err) {
    const std::string& path = options.operands[1];
    TDeviceTable entry;
    if (!IsCompressedImageName(path) || !ProbeImageFile(path, entry) || !entry.IsCompressed) {
        err << "deploy send 需要一个可读的压缩镜像 (.imgc): " << path << '\n';
        return kExitNotFound;
    }
    const long long wait = options.maxWaitSeconds > 0 ? options.maxWaitSeconds : kDefaultMaxWaitSeconds;
    ProgramStart start;
    start.Arguments = {"udp-sender", "--file", path, "--nokbd", "--min-receivers", std::to_string(options.receivers),
                       "--max-wait", std::to_string(wait), "--start-timeout", std::to_string(wait),
                       "--retries-until-drop", kRetriesUntilDrop};
    AddInterface(start.Arguments, options);
    if (!options.maxBitrate.empty()) {
        start.Arguments.push_back("--max-bitrate");
        start.Arguments.push_back(options.maxBitrate);
    }
    start.Input = ProgramStream::Null;
    start.Output = ProgramStream::Null;
    start.Error = ProgramStream::Inherit;
    out << "发送 " << path << " (" << entry.FileSize << " 字节), 等待 " << options.receivers << " 个接收端..."
        << std::endl;
    StartedProgram sender;
    if (!StartProgram(start, sender)) return NotStarted("udp-sender", err);
    int status = 0;
    if (!WaitProgram(sender.Process, -1, status)) {
        err << "无法等待 udp-sender 结束: " << ErrorText(LastError()) << '\n';
        StopProgram(sender.Process, true);
        return kExitTerminated;
    }
    if (status != 0) {
        err << "发送失败: udp-sender 以代码 " << status << " 结束 (没有接收端, 或网络出错).\n";
        return kExitTerminated;
    }
    out << "镜像已发送完毕.\n";
    return kExitDone;
}

int Receive(const Options& options, std::ostream& out, std::ostream& err) {
    ProgramStart start;
    start.Arguments = {"udp-receiver", "--nokbd"};
    if (options.maxWaitSeconds > 0) {
        start.Arguments.push_back("--start-timeout");
        start.Arguments.push_back(std::to_string(options.maxWaitSeconds));
    }
    const long long silence =
        options.receiveTimeoutSeconds > 0 ? options.receiveTimeoutSeconds : kDefaultReceiveTimeoutSeconds;
    start.Arguments.push_back("--receive-timeout");
    start.Arguments.push_back(std::to_string(silence));
    AddInterface(start.Arguments, options);
    start.Input = ProgramStream::Null;
    start.Output = ProgramStream::Pipe;
    start.Error = ProgramStream::Inherit;
    StartedProgram receiver;
    if (!StartProgram(start, receiver)) return NotStarted("udp-receiver", err);
    Options copy = options;
    copy.command = Command::Copy;
    copy.operands = {"-", options.operands[1]};
    // The copy takes the pipe over: whatever ends it, the receiver sees its reader go.
    const int code = RunCopyFrom(copy, receiver.Output, out, err);
    int status = 0;
    // After a failed copy the receiver may be ending on its own (its exit closed the
    // pipe): a moment to read its status before it is stopped.
    const bool endedAlone = WaitProgram(receiver.Process, code == kExitDone ? 30000 : 2000, status);
    bool ended = endedAlone;
    if (!ended) {
        StopProgram(receiver.Process, false);
        ended = WaitProgram(receiver.Process, 5000, status);
        if (!ended) {
            StopProgram(receiver.Process, true);
            WaitProgram(receiver.Process, -1, status);
        }
    }
    if (code == kExitDone && status != 0)
        err << "udp-receiver 以代码 " << status << " 结束; 收到的镜像完整, 摘要已检查.\n";
    if (code != kExitDone && endedAlone && status != 0)
        err << "udp-receiver 以代码 " << status << " 结束 (发送端沉默超过 " << silence
            << " 秒, 没有发送端, 或网络出错).\n";
    if (code != kExitDone) err << "接收未完成: 目标不完整 (" << options.operands[1] << ").\n";
    return code;
}

}  // namespace

int RunDeploy(const Options& options, std::ostream& out, std::ostream& err) {
    return options.operands[0] == "send" ? Send(options, out, err) : Receive(options, out, err);
}

}  // namespace platix::cli
