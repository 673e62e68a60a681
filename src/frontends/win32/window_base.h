// A window of the program: a top-level window of its own class whose messages go
// to a member function, its child controls, the modal loop the dialogs run in, and
// the pump the copy loop calls between blocks.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace platix::win32 {

class Window {
public:
    virtual ~Window();
    Window() = default;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    HWND Handle() const { return hwnd_; }
    // The DPI the window's sizes and fonts are made for.
    UINT Dpi() const { return dpi_; }

protected:
    // Creates the top-level window with a client area of `width` x `height` at 96
    // DPI, scaled to the DPI of the monitor it comes up on.
    void CreateTopLevel(const wchar_t* className, const std::string& caption, DWORD style, int width, int height,
                        HWND owner);
    virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam);
    // Called on WM_DPICHANGED with Dpi() already the new value, before the window
    // takes the size the system suggests: the fonts made anew for it.
    virtual void DpiChanged() {}
    // `pixels` at 96 DPI, at the window's DPI.
    int Px(int pixels) const;

    HWND hwnd_ = nullptr;
    UINT dpi_ = 96;

private:
    static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
};

// A child control with an id, given `font` (not owned).
HWND MakeControl(HWND parent, const wchar_t* className, const std::string& text, DWORD style, int x, int y, int width,
                 int height, int id, HFONT font, DWORD exStyle = 0);
// Gives `control` a font (not owned) and redraws it.
void SetControlFont(HWND control, HFONT font);
std::string WindowText(HWND window);
void SetWindowText(HWND window, const std::string& text);
// Centres `window` on the work area of the screen, or on `over` when given.
void CentreWindow(HWND window, HWND over = nullptr);
// A window of the calling thread with this caption (UTF-8), or nullptr.
HWND FindProgramWindow(const std::string& caption);

// Runs a modal loop for `window` over `owner` (disabled meanwhile) until `done`
// becomes true or the application quits; keyboard navigation, Enter for the
// default button and Escape through IsDialogMessage. The window is shown first and
// hidden at the end.
void RunModal(HWND window, HWND owner, const bool& done);
// Called with each modal window of the program right after it is shown, before its
// loop runs: the task dialog, the windows of RunModal. Tests drive the windows
// from here.
extern std::function<void(HWND)> ModalShown;

// Handles every pending message once and returns; a WM_QUIT is put back.
void PumpPendingMessages();

}  // namespace platix::win32
