// The console on Windows: Ctrl-C and Ctrl-Break through a console control handler,
// UTF-8 output, and escapes only where the console understands them.
#include "device/windows/windows_system.h"

#include <atomic>

#include "device/console.h"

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

void PrepareConsoleOutput() { SetConsoleOutputCP(CP_UTF8); }

bool ConsoleTakesEscapes(int stream) {
    const HANDLE h = GetStdHandle(stream == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (h == nullptr || h == INVALID_HANDLE_VALUE || !GetConsoleMode(h, &mode)) return false;
    if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return true;
    // Windows 10 and later turn them on when asked; older consoles refuse.
    return SetConsoleMode(h, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

}  // namespace platix
