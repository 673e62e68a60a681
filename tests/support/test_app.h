// A fresh AppState wired to an in-memory backend and a log that tests can read.
#pragma once

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/app_state.h"
#include "support/memory_backend.h"

namespace platix::testing {

// Thrown by the test's fatal-error handler so FatalError never ends the test program.
struct FatalErrorRaised : std::runtime_error {
    FatalErrorRaised(const std::string& text, const std::string& caption)
        : std::runtime_error(text), text(text), caption(caption) {}
    std::string text;
    std::string caption;
};

// Codec threads of a copy job in tests: several (more than this machine may have
// cores, so blocks finish out of order), unless PLATIX_TEST_CODEC_THREADS names a
// number (the suite runs the copy tests once more with 1).
inline int TestCodecThreads() {
    const char* value = std::getenv("PLATIX_TEST_CODEC_THREADS");
    const int n = value != nullptr ? std::atoi(value) : 0;
    return n > 0 ? n : 3;
}

struct TestApp {
    TestApp() : guard(backend) {
        app.CodecThreads = TestCodecThreads();
        app.LogSink = [this](const std::string& line) { lines.push_back(line); };
        app.FatalHandler = [](const std::string& text, const std::string& caption) {
            throw FatalErrorRaised(text, caption);
        };
    }

    // The log lines without their timestamp and the three blanks after it.
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        const std::string prefix = backend.timestamp + "   ";
        for (const std::string& line : lines)
            out.push_back(line.rfind(prefix, 0) == 0 ? line.substr(prefix.size()) : line);
        return out;
    }

    MemoryBackend backend;
    ScopedDeviceBackend guard;
    AppState app;
    std::vector<std::string> lines;
};

}  // namespace platix::testing
