// Driving the windows of platix.exe through their messages, in the test's own
// process: answers for the modal windows in the order they come up, clicks on
// buttons and list rows, and the texts of labels, rows and the event log.
#pragma once

#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>

#include "frontends/win32/drive_dialog.h"
#include "frontends/win32/prompts.h"
#include "frontends/win32/win_text.h"
#include "frontends/win32/window_base.h"

namespace platix::testing {

// Each modal window that comes up (our windows, the task dialog) takes the next
// step; one with no step left is a failure and is closed.
class ModalSteps {
public:
    ModalSteps() {
        win32::ModalShown = [this](HWND window) {
            ++shown;
            if (steps_.empty()) {
                ADD_FAILURE() << "unexpected modal window: " << win32::WindowText(window);
                PostMessageW(window, WM_CLOSE, 0, 0);
                return;
            }
            auto step = std::move(steps_.front());
            steps_.pop_front();
            step(window);
        };
    }
    ~ModalSteps() {
        win32::ModalShown = nullptr;
        // A quit request left by a test must not end the next test's loops.
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    void Then(std::function<void(HWND)> step) { steps_.push_back(std::move(step)); }
    bool Done() const { return steps_.empty(); }
    int shown = 0;

private:
    std::deque<std::function<void(HWND)>> steps_;
};

inline std::string Text(HWND window) { return win32::WindowText(window); }

// A click as the button gets it; handled when the loop runs.
inline void PostClick(HWND button) { PostMessageW(button, BM_CLICK, 0, 0); }
inline void Click(HWND button) { SendMessageW(button, BM_CLICK, 0, 0); }

inline bool IsDefaultButton(HWND button) {
    return (GetWindowLongPtrW(button, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
}

// The child button of `window` with this caption, searched at any depth.
inline HWND FindButton(HWND window, const std::string& caption) {
    struct Search {
        std::wstring caption;
        HWND found = nullptr;
    } search{win32::Wide(caption)};
    EnumChildWindows(
        window,
        [](HWND child, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            wchar_t text[128] = {};
            GetWindowTextW(child, text, 128);
            if (s->caption == text) {
                s->found = child;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// A click on a row as the list reports it: the row becomes the selected and
// focused one, then the dialog hears NM_CLICK (or NM_DBLCLK after a first click).
inline void Notify(win32::DriveDialog& dialog, int row, UINT code) {
    if (row >= 0) {
        dialog.SelectRow(row);
    } else {
        ListView_SetItemState(dialog.DriveList, -1, 0, LVIS_SELECTED);
    }
    NMITEMACTIVATE item{};
    item.hdr.hwndFrom = dialog.DriveList;
    item.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(dialog.DriveList));
    item.hdr.code = code;
    item.iItem = row;
    SendMessageW(dialog.Handle(), WM_NOTIFY, item.hdr.idFrom, reinterpret_cast<LPARAM>(&item));
}
inline void ClickRow(win32::DriveDialog& dialog, int row) { Notify(dialog, row, NM_CLICK); }
inline void DoubleClickRow(win32::DriveDialog& dialog, int row) {
    Notify(dialog, row, NM_CLICK);
    Notify(dialog, row, NM_DBLCLK);
}
// A key pressed in the dialog, as the message loop gets it.
inline void PostKey(HWND window, WPARAM key) {
    PostMessageW(window, WM_KEYDOWN, key, 0);
    PostMessageW(window, WM_KEYUP, key, 0xC0000000);
}

// The task dialog's button with this id, pressed as the user would.
inline void PressTaskButton(HWND taskDialog, int id) { PostMessageW(taskDialog, TDM_CLICK_BUTTON, id, 0); }

}  // namespace platix::testing
