/*
 * Binds each window handle to a Window object and runs the message loops. CreateTopLevel hands
 * `this` to the system, Procedure stores it in the window's user data on WM_NCCREATE, and later
 * messages go from there to the virtual HandleMessage, which may pass them on to Default. RunModal
 * knows nothing of a dialog's answer: it only watches a flag that the dialog's handlers set while
 * the loop dispatches to them.
 */
#include "frontends/win32/window_base.h"

#include "frontends/win32/win_text.h"
#include "frontends/win32/window_look.h"

namespace platix::win32 {

std::function<void(HWND)> ModalShown;

Window::~Window() {
    if (hwnd_ != nullptr) {
        // The derived part of the object is already gone here, so the messages DestroyWindow sends
        // must reach DefWindowProcW instead of this object.
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
}

void Window::CreateTopLevel(const wchar_t* className, const std::string& caption, DWORD style, int width, int height,
                            HWND owner) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    // A class is registered once per name; further windows with the same name reuse it.
    if (!GetClassInfoExW(instance, className, &cls)) {
        cls = {};
        cls.cbSize = sizeof cls;
        cls.lpfnWndProc = Procedure;
        cls.hInstance = instance;
        cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        // A system colour used as a class brush is given as its index plus one.
        cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        cls.lpszClassName = className;
        cls.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
        cls.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                    GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
        RegisterClassExW(&cls);
    }
    // The DPI is known once the window is: made at the system DPI's size first,
    // then sized for its own.
    dpi_ = SystemDpi();
    SIZE frame = FrameSize(Px(width), Px(height), style, 0, dpi_);
    // The returned handle is not needed: Procedure sets hwnd_ during this call, so messages sent
    // while the window is being created already find it.
    CreateWindowExW(0, className, Wide(caption).c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT, frame.cx, frame.cy,
                    owner, nullptr, instance, this);
    if (hwnd_ == nullptr) return;
    const UINT dpi = WindowDpi(hwnd_);
    if (dpi == dpi_) return;
    dpi_ = dpi;
    frame = FrameSize(Px(width), Px(height), style, 0, dpi_);
    SetWindowPos(hwnd_, nullptr, 0, 0, frame.cx, frame.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int Window::Px(int pixels) const { return Scaled(pixels, dpi_); }

LRESULT Window::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) { return Default(message, wParam, lParam); }

LRESULT Window::Default(UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd_, message, wParam, lParam);
}

LRESULT CALLBACK Window::Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* window = static_cast<Window*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        window->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
    }
    auto* window = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Some messages, such as WM_GETMINMAXINFO, come before WM_NCCREATE, when no object is stored
    // yet.
    if (window == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
    if (message == WM_DPICHANGED) {
        // Moved to a monitor of another DPI (or its scale changed): new fonts, and
        // the size the system suggests, which lays the controls out again.
        window->dpi_ = HIWORD(wParam) != 0 ? HIWORD(wParam) : WindowDpi(hwnd);
        window->DpiChanged();
        const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        // A window whose size did not change lays itself out anew all the same.
        SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, 0);
        return 0;
    }
    return window->HandleMessage(message, wParam, lParam);
}

HWND MakeControl(HWND parent, const wchar_t* className, const std::string& text, DWORD style, int x, int y, int width,
                 int height, int id, HFONT font, DWORD exStyle) {
    // For a child window the menu parameter carries the control's id, which comes back in the low
    // word of WM_COMMAND's wParam.
    HWND control = CreateWindowExW(exStyle, className, Wide(text).c_str(), WS_CHILD | WS_VISIBLE | style, x, y, width,
                                   height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                   GetModuleHandleW(nullptr), nullptr);
    if (font != nullptr) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return control;
}

void SetControlFont(HWND control, HFONT font) {
    if (control != nullptr) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

std::string WindowText(HWND window) {
    const int length = GetWindowTextLengthW(window);
    // The extra character is room for the terminator GetWindowTextW writes; the resize cuts it off
    // again.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    return Utf8(text);
}

void SetWindowText(HWND window, const std::string& text) { SetWindowTextW(window, Wide(text).c_str()); }

void CentreWindow(HWND window, HWND over) {
    RECT area{};
    // A hidden `over` counts as none, and the work area, which leaves out the taskbar, is used.
    if (over != nullptr && IsWindowVisible(over))
        GetWindowRect(over, &area);
    else
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    RECT own{};
    GetWindowRect(window, &own);
    const int w = own.right - own.left, h = own.bottom - own.top;
    // On a work area of 1920 x 1040 at the origin, a window of 400 x 300 goes to 760, 370.
    SetWindowPos(window, nullptr, area.left + (area.right - area.left - w) / 2, area.top + (area.bottom - area.top - h) / 2,
                 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

namespace {

struct Search {
    std::wstring caption;
    HWND found = nullptr;
};

BOOL CALLBACK MatchCaption(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<Search*>(data);
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    if (search->caption == text) {
        search->found = window;
        // FALSE stops the enumeration, so the first match is the one returned.
        return FALSE;
    }
    return TRUE;
}

}  // namespace

HWND FindProgramWindow(const std::string& caption) {
    Search search{Wide(caption)};
    EnumThreadWindows(GetCurrentThreadId(), MatchCaption, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

void RunModal(HWND window, HWND owner, const bool& done) {
    // An owner that was already disabled, say by an outer modal loop, must stay disabled when this
    // one ends.
    const bool ownerWasEnabled = owner != nullptr && IsWindowEnabled(owner);
    if (ownerWasEnabled) EnableWindow(owner, FALSE);
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    // The hook may itself finish the dialog; the loop below is then never entered.
    if (ModalShown && !done) ModalShown(window);
    MSG msg;
    // `done` is a reference and is read anew after each message, so the caller's variable must
    // outlive the loop.
    while (!done) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            // GetMessageW has taken the WM_QUIT out of the queue; posting it again lets the outer
            // loops end too.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (got < 0) break;
        if (!IsDialogMessageW(window, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    // The owner is enabled before the window is hidden; with it still disabled, Windows could
    // activate another program's window.
    if (ownerWasEnabled) EnableWindow(owner, TRUE);
    ShowWindow(window, SW_HIDE);
    if (owner != nullptr) SetActiveWindow(owner);
}

void PumpPendingMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            // Going on would fetch the WM_QUIT just posted again and again.
            return;
        }
        // No single dialog is known here, so the top-level window of each message's target handles
        // the keyboard navigation. Messages without a window are dispatched directly.
        HWND root = msg.hwnd != nullptr ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
        if (root != nullptr && IsDialogMessageW(root, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

}  // namespace platix::win32
