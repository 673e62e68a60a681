// Other programs of the system, started with posix_spawn from an argument list,
// and this program's own standard streams as handles.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "device/linux/linux_backend.h"

// Handed to posix_spawnp, so a started program gets this program's environment.
extern char** environ;

namespace platix {
namespace {

// A reader that goes away must show up as a failed write (EPIPE), not end this
// program in the middle of a job; started programs get the default back.
void IgnoreBrokenPipes() {
    // A function-local static runs its initializer once, even when several threads arrive
    // together.
    static const bool once = [] {
        std::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    (void)once;
}

// One pipe seen from both sides; -1 marks an end that is not open, which CloseEnds relies on.
struct PipeEnds {
    int ours = -1, theirs = -1;
};

// Returns 0 or the errno. Both ends are close-on-exec; the copy dup2 makes on a standard stream is
// not, so that one survives the exec.
int MakePipe(bool theyRead, PipeEnds& ends) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
    ends.ours = theyRead ? fds[1] : fds[0];
    ends.theirs = theyRead ? fds[0] : fds[1];
    return 0;
}

void CloseEnds(PipeEnds& ends) {
    if (ends.ours >= 0) ::close(ends.ours);
    if (ends.theirs >= 0) ::close(ends.theirs);
    ends = {};
}

}  // namespace

// Builds pipes, then the list of actions the child performs, then spawns. A failure sets err,
// which skips the remaining steps but still reaches the cleanup below.
bool LinuxBackend::StartProgram(const ProgramStart& start, StartedProgram& started) {
    started = {};
    // ToOutput makes sense only for the error stream: its case below always copies 1 onto 2.
    if (start.Arguments.empty() || start.Input == ProgramStream::ToOutput ||
        start.Output == ProgramStream::ToOutput) {
        Fail(EINVAL);
        return false;
    }
    IgnoreBrokenPipes();

    PipeEnds pipes[3];
    const ProgramStream kinds[3] = {start.Input, start.Output, start.Error};
    int err = 0;
    for (int stream = 0; stream < 3 && err == 0; ++stream)
        if (kinds[stream] == ProgramStream::Pipe) err = MakePipe(stream == 0, pipes[stream]);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    for (int stream = 0; stream < 3 && err == 0; ++stream) {
        switch (kinds[stream]) {
            case ProgramStream::Inherit:
                break;
            case ProgramStream::Null:
                err = posix_spawn_file_actions_addopen(&actions, stream, "/dev/null", stream == 0 ? O_RDONLY : O_WRONLY,
                                                       0);
                break;
            case ProgramStream::Pipe:
                err = posix_spawn_file_actions_adddup2(&actions, pipes[stream].theirs, stream);
                break;
            case ProgramStream::ToOutput:
                // Actions run in the order added, so stream 1 already has its final target when 2
                // becomes its copy.
                err = posix_spawn_file_actions_adddup2(&actions, 1, 2);
                break;
        }
    }
    // The program gets its three standard streams and nothing else of ours. A
    // server or a file system daemon that outlives this program would otherwise
    // keep a pipe this program's caller reads from ever reaching its end.
    if (err == 0) err = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // An ignored signal stays ignored across exec and a blocked one stays blocked. Resetting both
    // gives the program a normal SIGPIPE and lets the SIGTERM of StopProgram reach it.
    sigset_t defaults, none;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigemptyset(&none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    // A new session has no controlling terminal, so Ctrl+C typed at ours does not reach the
    // program.
    if (start.OwnSession) flags |= POSIX_SPAWN_SETSID;
    if (err == 0) err = posix_spawnattr_setsigdefault(&attributes, &defaults);
    if (err == 0) err = posix_spawnattr_setsigmask(&attributes, &none);
    if (err == 0) err = posix_spawnattr_setflags(&attributes, flags);

    std::vector<char*> argv;
    // The pointers borrow from start.Arguments, which stays unchanged until the spawn returns.
    for (const std::string& argument : start.Arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // Searches PATH when the name has no slash, and returns the error instead of setting errno.
    if (err == 0) err = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);

    // Our copies of the child's ends must go: while we held a write end, reading the program's
    // output would never reach its end.
    for (PipeEnds& ends : pipes) {
        if (ends.theirs >= 0) ::close(ends.theirs);
        ends.theirs = -1;
    }
    if (err != 0) {
        for (PipeEnds& ends : pipes) CloseEnds(ends);
        Fail(err);
        return false;
    }
    const std::string name = "program " + start.Arguments[0];
    Handle* mine[3] = {&started.Input, &started.Output, &started.Error};
    for (int stream = 0; stream < 3; ++stream)
        if (pipes[stream].ours >= 0)
            *mine[stream] = Adopt(pipes[stream].ours, name, stream == 0 ? kGenericWrite : kGenericRead);
    // Callers get a number of our own, not the pid; programs_ maps it back.
    started.Process = nextProgram_++;
    programs_[started.Process] = pid;
    Succeed();
    return true;
}

// A negative timeout blocks until the program ends, 0 checks once, and a positive one polls. A
// timeout keeps the entry so the caller can wait again; a collected program is forgotten, because
// the kernel may reuse its pid.
bool LinuxBackend::WaitProgram(ProcessHandle process, int timeoutMs, int& exitStatus) {
    const auto known = programs_.find(process);
    if (known == programs_.end()) {
        Fail(kErrorInvalidHandle, ECHILD);
        return false;
    }
    const auto ends = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    auto step = std::chrono::milliseconds(1);
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(known->second, &status, timeoutMs < 0 ? 0 : WNOHANG);
        if (done == known->second) {
            // Death by a signal is reported the way shells do: SIGKILL, 9, gives 137.
            exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            programs_.erase(known);
            Succeed();
            return true;
        }
        if (done < 0 && errno != EINTR) {
            const int err = errno;
            programs_.erase(known);
            Fail(err);
            return false;
        }
        // Tested after waitpid, so a program that ended during the last sleep still counts as
        // finished.
        if (timeoutMs >= 0 && std::chrono::steady_clock::now() >= ends) {
            Fail(kErrorWaitTimeout, ETIMEDOUT);
            return false;
        }
        if (timeoutMs >= 0) {
            std::this_thread::sleep_for(step);
            // Sleeps of 1, 2, 4, 8, 16 and then 20 ms: short programs are noticed quickly, long
            // ones cost little.
            step = std::min(step * 2, std::chrono::milliseconds(20));
        }
    }
}

// Only sends the signal. The entry stays, and WaitProgram is still needed to collect the exit
// status.
bool LinuxBackend::StopProgram(ProcessHandle process, bool force) {
    const auto known = programs_.find(process);
    if (known == programs_.end()) {
        Fail(kErrorInvalidHandle, ESRCH);
        return false;
    }
    if (::kill(known->second, force ? SIGKILL : SIGTERM) != 0) {
        Fail(errno);
        return false;
    }
    Succeed();
    return true;
}

Handle LinuxBackend::StandardStream(int stream) {
    if (stream != 0 && stream != 1) {
        Fail(EINVAL);
        return kInvalidHandle;
    }
    IgnoreBrokenPipes();
    // Duplicates to descriptor 3 or above, so closing the copy leaves the real stream open and the
    // copy never occupies a standard stream's number.
    const int fd = ::fcntl(stream, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) {
        Fail(errno);
        return kInvalidHandle;
    }
    Succeed();
    return Adopt(fd, stream == 0 ? "standard input" : "standard output", stream == 0 ? kGenericRead : kGenericWrite);
}

}  // namespace platix
