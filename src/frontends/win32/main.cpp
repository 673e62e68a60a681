// The entry of platix.exe.
#include <windows.h>

#include <shellapi.h>

#include "frontends/win32/program.h"
#include "frontends/win32/prompts.h"
#include "frontends/win32/win_text.h"
#include "shell/app_state.h"
#include "shell/command_line.h"

namespace {

// "--help" and "--version" of a program without a console of its own: into the
// file or pipe its output goes to when a script redirects it, else in a message
// box, as other Windows desktop programs answer "/?".
int ShowInfo(const std::string& text, const std::string& caption) {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    const DWORD type = out == nullptr || out == INVALID_HANDLE_VALUE ? FILE_TYPE_UNKNOWN : GetFileType(out);
    if (type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE) {
        DWORD written = 0;
        return WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ? 0 : 1;
    }
    platix::win32::ShowMessageBox(nullptr, text, caption, MB_OK | MB_ICONINFORMATION);
    return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    std::vector<std::string> arguments;
    int count = 0;
    if (wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i) arguments.push_back(platix::win32::Utf8(words[i]));
        LocalFree(words);
    }
    // Answered before any window.
    switch (platix::InfoRequestOf(arguments)) {
        case platix::InfoRequest::Help: return ShowInfo(platix::DesktopUsageText(), "Platix");
        case platix::InfoRequest::Version: return ShowInfo(platix::DesktopVersionText(), "Platix");
        case platix::InfoRequest::None: break;
    }
    platix::AppState app;
    return platix::win32::RunProgram(app, std::move(arguments));
}
