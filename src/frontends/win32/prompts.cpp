/*
 * Shows the program's messages, questions and file dialogs. ShowTaskDialog uses the task dialog
 * from Vista on and turns the same request into a message box on older systems; AskStopCopyAndQuit
 * tries the task dialog first and falls back if that fails. Button flags, result codes and Windows
 * button ids are separate numberings, translated here. Message boxes and file dialogs go through
 * two replaceable function objects.
 */
#include "frontends/win32/prompts.h"

#include <commctrl.h>
#include <commdlg.h>

#include "shell/shell_texts.h"
#include "frontends/win32/win_text.h"
#include "frontends/win32/window_base.h"
#include "frontends/win32/window_look.h"

namespace platix::win32 {
namespace {

using TaskDialogIndirectFn = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

HRESULT CALLBACK TaskDialogEvent(HWND window, UINT notification, WPARAM, LPARAM, LONG_PTR) {
    // The window handle exists only once TDN_CREATED arrives, so this is the earliest moment to
    // report the dialog to ModalShown, if one is set.
    if (notification == TDN_CREATED && ModalShown) ModalShown(window);
    return S_OK;
}

PCWSTR TaskIcon(int icon) {
    switch (icon) {
        case kTaskIconInformation: return TD_INFORMATION_ICON;
        case kTaskIconWarning: return TD_WARNING_ICON;
        case kTaskIconError: return TD_ERROR_ICON;
        case kTaskIconQuestion: return MAKEINTRESOURCEW(32514);  // IDI_QUESTION
        default: return nullptr;
    }
}

int ResultOfButton(int button) {
    switch (button) {
        case IDCANCEL: return kTaskResultCancel;
        case IDRETRY: return kTaskResultRetry;
        case IDYES: return kTaskResultYes;
        case IDNO: return kTaskResultNo;
        case IDCLOSE: return kTaskResultClose;
        default: return kTaskResultOk;
    }
}

// Inverse of ResultOfButton for the listed codes. Both fall back to OK, so a new result code needs
// a case in each.
int ButtonOfResult(int result) {
    switch (result) {
        case kTaskResultCancel: return IDCANCEL;
        case kTaskResultRetry: return IDRETRY;
        case kTaskResultYes: return IDYES;
        case kTaskResultNo: return IDNO;
        case kTaskResultClose: return IDCLOSE;
        default: return IDOK;
    }
}

// Runs the task dialog with custom buttons; `answer` is the pressed button's id.
bool RunTaskDialog(HWND owner, const std::string& title, const std::string& instruction, const std::string& content,
                   PCWSTR icon, const std::vector<TASKDIALOG_BUTTON>& buttons, int defaultButton, int& answer) {
    HMODULE comctl = LoadLibraryW(L"comctl32.dll");
    if (comctl == nullptr) return false;
    // Looked up at run time because older comctl32 versions lack this export, and a static import
    // would keep the program from starting there. False tells the caller that no dialog was shown.
    auto run = reinterpret_cast<TaskDialogIndirectFn>(
        reinterpret_cast<void*>(GetProcAddress(comctl, "TaskDialogIndirect")));
    if (run == nullptr) {
        FreeLibrary(comctl);
        return false;
    }
    // These strings must live until the dialog returns, since config holds only pointers into
    // them.
    const std::wstring wTitle = Wide(title), wInstruction = Wide(instruction), wContent = Wide(content);
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = owner;
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
    config.pszWindowTitle = wTitle.c_str();
    config.pszMainInstruction = wInstruction.c_str();
    config.pszContent = wContent.c_str();
    config.pszMainIcon = icon;
    config.pButtons = buttons.data();
    config.cButtons = static_cast<UINT>(buttons.size());
    config.nDefaultButton = defaultButton;
    config.pfCallback = TaskDialogEvent;
    answer = IDCANCEL;
    const HRESULT shown = run(&config, &answer, nullptr, nullptr);
    // Released only after the dialog has closed, as its code runs inside this library.
    FreeLibrary(comctl);
    return SUCCEEDED(shown);
}

int DefaultMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) {
    return MessageBoxW(owner, Wide(text).c_str(), Wide(caption).c_str(), type);
}

bool DefaultFileDialog(HWND owner, FileDialogRequest& request) {
    const std::wstring filter = ImageFileFilter();
    const std::wstring folder = Wide(request.Folder);
    // Starts out empty, so no file name is suggested; the size counts characters, not bytes, and
    // matches nMaxFile.
    wchar_t path[32768] = {};
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = static_cast<DWORD>(request.FilterIndex);
    dialog.lpstrFile = path;
    dialog.nMaxFile = 32768;
    // A remembered folder may have been deleted or its drive removed. Only an existing directory
    // is passed on; otherwise Windows picks the starting folder.
    const DWORD attributes = folder.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) dialog.lpstrInitialDir = folder.c_str();
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_NOCHANGEDIR;
    BOOL chosen;
    if (request.Save) {
        dialog.lpstrDefExt = L"imgc";
        dialog.Flags |= OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
        chosen = GetSaveFileNameW(&dialog);
    } else {
        dialog.Flags |= OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
        chosen = GetOpenFileNameW(&dialog);
    }
    // On cancel or failure the request stays untouched, so the caller keeps its earlier path and
    // filter.
    if (!chosen || path[0] == L'\0') return false;
    request.Path = Utf8(path);
    request.FilterIndex = static_cast<int>(dialog.nFilterIndex);
    return true;
}

}  // namespace

// Callers reach the dialogs through these objects, so assigning another function replaces the real
// dialog everywhere at once.
std::function<int(HWND, const std::string&, const std::string&, UINT)> ShowMessageBox = DefaultMessageBox;
std::function<bool(HWND, FileDialogRequest&)> RunFileDialog = DefaultFileDialog;

std::wstring ImageFileFilter() {
    // The dialog wants name\0pattern\0...\0\0.
    std::wstring filter = Wide(kImageFileFilter);
    // For example "A|*.a" becomes A\0*.a, and the two zeros appended below end the list. The
    // result must stay a wstring with its length, as copying it from c_str() would stop after "A".
    for (wchar_t& c : filter)
        if (c == L'|') c = L'\0';
    filter.append(2, L'\0');
    return filter;
}

std::vector<TaskButton> TaskButtons(int flags) {
    std::vector<TaskButton> buttons;
    if (flags & kTaskButtonOk) buttons.push_back({kTaskResultOk, L"确定"});
    if (flags & kTaskButtonYes) buttons.push_back({kTaskResultYes, L"是"});
    if (flags & kTaskButtonNo) buttons.push_back({kTaskResultNo, L"否"});
    if (flags & kTaskButtonRetry) buttons.push_back({kTaskResultRetry, L"重试"});
    if (flags & kTaskButtonCancel) buttons.push_back({kTaskResultCancel, L"取消"});
    if (flags & kTaskButtonClose) buttons.push_back({kTaskResultClose, L"关闭"});
    // Without a known flag there is still one button to close the dialog with.
    if (buttons.empty()) buttons.push_back({kTaskResultOk, L"确定"});
    return buttons;
}

int ShowTaskDialog(HWND owner, const std::string& title, const std::string& instruction, const std::string& content,
                   int icon, int buttons, int defaultResult) {
    const std::vector<TaskButton> shown = TaskButtons(buttons);
    if (IsVistaOrLater()) {
        // Custom buttons carry the Chinese captions whatever the system's language.
        std::vector<TASKDIALOG_BUTTON> custom;
        // Each entry points to the caption inside shown, which therefore has to outlive the dialog
        // and must not be changed meanwhile. The standard ids let ResultOfButton translate the
        // answer back.
        for (const TaskButton& button : shown) custom.push_back({ButtonOfResult(button.Result), button.Caption.c_str()});
        int answer = 0;
        if (!RunTaskDialog(owner, title, instruction, content, TaskIcon(icon), custom,
                           defaultResult != 0 ? ButtonOfResult(defaultResult) : 0, answer))
            return 0;
        return ResultOfButton(answer);
    }
    UINT type = MB_TASKMODAL;
    switch (icon) {
        case kTaskIconInformation: type |= MB_ICONINFORMATION; break;
        case kTaskIconWarning: type |= MB_ICONWARNING; break;
        case kTaskIconError: type |= MB_ICONERROR; break;
        case kTaskIconQuestion: type |= MB_ICONQUESTION; break;
        default: break;
    }
    const bool yes = buttons & kTaskButtonYes, no = buttons & kTaskButtonNo, cancel = buttons & kTaskButtonCancel;
    // A message box offers only fixed button sets, so the fullest match is tested first: yes, no
    // and cancel would otherwise lose cancel. With none matching, type keeps MB_OK, which is 0.
    if (yes && no && cancel) type |= MB_YESNOCANCEL;
    else if (yes && no) type |= MB_YESNO;
    else if (buttons & kTaskButtonRetry) type |= MB_RETRYCANCEL;
    else if (cancel) type |= MB_OKCANCEL;
    // Cancel is the third button beside yes and no, but the second beside OK or retry. OK and
    // cancel with cancel as default thus gives MB_OKCANCEL with MB_DEFBUTTON2.
    if (defaultResult == kTaskResultCancel) type |= (yes && no) ? MB_DEFBUTTON3 : MB_DEFBUTTON2;
    const int answer = ShowMessageBox(nullptr, content, title, type);
    return ResultOfButton(answer);
}

bool AskStopCopyAndQuit(HWND owner) {
    // Chosen apart from the standard ids: Escape or the close box answers IDCANCEL (2), which
    // differs from kStop, so the copy goes on.
    constexpr int kStop = 100, kKeepOn = 101;
    const std::wstring stop = Wide(kCloseQuestionStop), keepOn = Wide(kCloseQuestionContinue);
    const std::vector<TASKDIALOG_BUTTON> buttons = {{kStop, stop.c_str()}, {kKeepOn, keepOn.c_str()}};
    int answer = kKeepOn;
    if (!RunTaskDialog(owner, kCloseQuestionTitle, kCloseQuestionText, kCloseQuestionContent, TD_WARNING_ICON, buttons,
                       kKeepOn, answer)) {
        const std::string text = std::string(kCloseQuestionText) + "\r\n\r\n" + kCloseQuestionContent;
        // Here OK means stop and cancel means go on; the second button is the default, so a stray
        // Enter does not end the copy.
        return ShowMessageBox(owner, text, kCloseQuestionTitle, MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2) == IDOK;
    }
    return answer == kStop;
}

}  // namespace platix::win32
