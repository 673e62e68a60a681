/*
 * Exercises running other programs through the device layer, either in one call that collects
 * output and status or as a started process with piped streams. A started program's pipes are
 * ordinary device handles that the test reads, writes and closes itself, and its process is then
 * waited for separately.
 */
#include <gtest/gtest.h>

#include <string>

#include "device/device_io.h"

namespace platix {
namespace {

std::string ReadAll(Handle h) {
    std::string text;
    char piece[256];
    // Reading goes on until a call returns 0 or less, so a read error ends the text just as the
    // end of the stream does.
    for (std::int64_t n; (n = ReadDevice(h, piece, sizeof piece)) > 0;) text.append(piece, static_cast<std::size_t>(n));
    return text;
}

TEST(LinuxPrograms, RunCollectsBothStreamsAndTheExitStatus) {
    std::string output;
    int status = -1;
    ASSERT_TRUE(RunProgram({"sh", "-c", "echo out; echo err >&2; exit 3"}, output, status));
    // Both streams land in one string, in the order in which the program wrote them.
    EXPECT_EQ(output, "out\nerr\n");
    EXPECT_EQ(status, 3);
    // Arguments are never read by a shell of ours: a ';' stays an argument.
    ASSERT_TRUE(RunProgram({"echo", "a; rm -rf x", "$HOME"}, output, status));
    EXPECT_EQ(output, "a; rm -rf x $HOME\n");
}

TEST(LinuxPrograms, MissingProgramIsFileNotFound) {
    std::string output;
    int status = -1;
    EXPECT_FALSE(RunProgram({"platix-no-such-program"}, output, status));
    EXPECT_EQ(LastError(), kErrorFileNotFound);
}

TEST(LinuxPrograms, PipesBothWays) {
    ProgramStart start;
    start.Arguments = {"tr", "a-z", "A-Z"};
    start.Input = ProgramStream::Pipe;
    StartedProgram started;
    ASSERT_TRUE(StartProgram(start, started));
    ASSERT_EQ(WriteDevice(started.Input, "disk\n", 5), 5);
    // tr reads until its input ends, so without this close it would keep waiting and the read
    // below would never finish.
    CloseDevice(started.Input);
    EXPECT_EQ(ReadAll(started.Output), "DISK\n");
    CloseDevice(started.Output);
    int status = -1;
    ASSERT_TRUE(WaitProgram(started.Process, -1, status));
    EXPECT_EQ(status, 0);
}

TEST(LinuxPrograms, WaitTimesOutAndStopEnds) {
    ProgramStart start;
    start.Arguments = {"sleep", "30"};
    start.Output = ProgramStream::Null;
    start.Error = ProgramStream::Null;
    StartedProgram started;
    ASSERT_TRUE(StartProgram(start, started));
    int status = -1;
    // The limit of 20 ms is far below the 30 seconds of sleep. Running out of time leaves the
    // process alive and still known, so it can be stopped next.
    EXPECT_FALSE(WaitProgram(started.Process, 20, status));
    EXPECT_EQ(LastError(), kErrorWaitTimeout);
    ASSERT_TRUE(StopProgram(started.Process, false));
    ASSERT_TRUE(WaitProgram(started.Process, -1, status));
    // A program ended by a signal reports 128 plus the signal number, here 143 for SIGTERM, which
    // is 15.
    EXPECT_EQ(status, 128 + 15);
    // Waited for: forgotten.
    EXPECT_FALSE(StopProgram(started.Process, true));
}

TEST(LinuxPrograms, StandardStreamsAreInputAndOutputOnly) {
    EXPECT_EQ(StandardStream(2), kInvalidHandle);
    const Handle out = StandardStream(1);
    ASSERT_NE(out, kInvalidHandle);
    char byte = 0;
    EXPECT_EQ(ReadDevice(out, &byte, 1), -1);  // written only
    CloseDevice(out);
}

}  // namespace
}  // namespace platix
