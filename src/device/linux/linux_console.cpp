// The terminal on Linux: stop keys are signals; terminals take UTF-8 and escapes.
#include <csignal>

#include "device/console.h"

namespace platix {
namespace {

volatile std::sig_atomic_t stopKey = 0;

extern "C" void OnStopSignal(int) { stopKey = 1; }

}  // namespace

void CatchStopKeys() {
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
}

void ReleaseStopKeys() {
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

bool StopKeyPressed() { return stopKey != 0; }

void PrepareConsoleOutput() {}

bool ConsoleTakesEscapes(int) { return true; }

}  // namespace platix
