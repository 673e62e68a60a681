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
#include "frontends/cli/cli_texts.h"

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
        err << Text(CliText::ToolMissing, {tool});
    else
        err << Text(CliText::ToolNotStarted, {tool, ErrorText(code)});
    return kExitCannotOpen;
}

int Send(const Options& options, std::ostream& out, std::ostream& err) {
    const std::string& path = options.operands[1];
    TDeviceTable entry;
    if (!IsCompressedImageName(path) || !ProbeImageFile(path, entry) || !entry.IsCompressed) {
        err << Text(CliText::SendNeedsImage, {path});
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
    out << Text(CliText::Sending, {path, std::to_string(entry.FileSize), std::to_string(options.receivers)})
        << std::endl;
    StartedProgram sender;
    if (!StartProgram(start, sender)) return NotStarted("udp-sender", err);
    int status = 0;
    if (!WaitProgram(sender.Process, -1, status)) {
        err << Text(CliText::CannotWaitForSender, {ErrorText(LastError())});
        StopProgram(sender.Process, true);
        return kExitTerminated;
    }
    if (status != 0) {
        err << Text(CliText::SendFailed, {std::to_string(status)});
        return kExitTerminated;
    }
    out << Text(CliText::Sent);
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
        err << Text(CliText::ReceiverEndedImageWhole, {std::to_string(status)});
    if (code != kExitDone && endedAlone && status != 0)
        err << Text(CliText::ReceiverEnded, {std::to_string(status), std::to_string(silence)});
    if (code != kExitDone) err << Text(CliText::ReceiveIncomplete, {options.operands[1]});
    return code;
}

}  // namespace

int RunDeploy(const Options& options, std::ostream& out, std::ostream& err) {
    return options.operands[0] == "send" ? Send(options, out, err) : Receive(options, out, err);
}

}  // namespace platix::cli
