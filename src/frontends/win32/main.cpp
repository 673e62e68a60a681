// The entry of platix.exe.
#include <windows.h>

#include <shellapi.h>

#include "shell/app_state.h"
#include "frontends/win32/program.h"
#include "frontends/win32/win_text.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    std::vector<std::string> arguments;
    int count = 0;
    if (wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i) arguments.push_back(platix::win32::Utf8(words[i]));
        LocalFree(words);
    }
    platix::AppState app;
    return platix::win32::RunProgram(app, std::move(arguments));
}
