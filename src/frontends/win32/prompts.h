// The program's questions and messages: the task dialog (comctl32's, looked up at
// run time; a message box where it is missing), plain message boxes, the open and
// save dialogs, and the question before closing during a copy. Message boxes and
// file dialogs go through replaceable functions so tests can answer them.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "shell/task_dialog_codes.h"

namespace platix::win32 {

// The buttons of a task dialog, with Chinese captions, in the order Windows shows
// its common buttons.
struct TaskButton {
    int Result;
    std::wstring Caption;
};
std::vector<TaskButton> TaskButtons(int flags);

// Shows the task dialog modally and returns the result code; `defaultResult` names
// the button Enter presses (0: the first). 0 when the task dialog is missing on
// Windows Vista or later.
int ShowTaskDialog(HWND owner, const std::string& title, const std::string& instruction, const std::string& content,
                   int icon, int buttons, int defaultResult = 0);

// "继续复制" (the default) or "停止并退出" over the main window; true for the latter.
bool AskStopCopyAndQuit(HWND owner);

// MessageBoxW with UTF-8 texts.
extern std::function<int(HWND owner, const std::string& text, const std::string& caption, UINT type)> ShowMessageBox;

// An open or save dialog. In: filter index (1-based) and start folder; out: path
// and filter index.
struct FileDialogRequest {
    bool Save = false;
    int FilterIndex = 1;
    std::string Folder;
    std::string Path;
};
// The filter of both file dialogs, the system's form ("name\0patterns\0...\0\0").
std::wstring ImageFileFilter();
extern std::function<bool(HWND owner, FileDialogRequest& request)> RunFileDialog;

}  // namespace platix::win32
