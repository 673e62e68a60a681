// The console on Windows: Ctrl-C and Ctrl-Break through a console control handler,
// and the program's UTF-8 written to the console as UTF-16.
#include "device/windows/windows_system.h"

#include <atomic>

#include "device/console.h"
#include "device/windows/windows_console_stream.h"

namespace platix {
namespace {

std::atomic<bool> stopKey{false};

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI OnConsoleControl(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        stopKey = true;
        return TRUE;
    }
    return FALSE;  // closing the console or logging off: the default handling
}

}  // namespace

void CatchStopKeys() { SetConsoleCtrlHandler(OnConsoleControl, TRUE); }

void ReleaseStopKeys() { SetConsoleCtrlHandler(OnConsoleControl, FALSE); }

bool StopKeyPressed() { return stopKey; }

void PrepareConsoleOutput() {
    SetConsoleOutputCP(CP_UTF8);
    RouteConsoleStreams();
}

// Some consoles accept the escape mode and still print the escapes as text; the
// line is redrawn with blanks instead, which every console shows right.
bool ConsoleTakesEscapes(int /*stream*/) { return false; }

}  // namespace platix
