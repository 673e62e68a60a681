// A developer tool of the Windows build: runs platix.exe's windows as a first-time
// user meets them and saves a picture of each (terms, source dialog with a sample
// image opened, target dialog with a compressed image named, main window after that
// copy, about box) as a BMP file. tools/windows-screenshot.sh runs it under Wine
// and a virtual X server and turns the pictures into PNG files.
// Usage: platix-win32-screenshot OUTPUT_FOLDER SAMPLE_IMAGE TARGET_IMAGE
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include <commctrl.h>

#include "catalogue/win32/drive_dialog.h"
#include "shell/app_copy.h"
#include "copy/win32/main_window_job.h"
#include "shell/app_state.h"
#include "shell/win32/about_box.h"
#include "shell/win32/main_window.h"
#include "shell/win32/program.h"
#include "shell/win32/prompts.h"
#include "shell/win32/win_text.h"
#include "shell/win32/window_base.h"

using namespace platix;
using namespace platix::win32;

namespace {

std::string outFolder;

// Lets the window paint, then copies its screen area into OUT/name.bmp.
void Capture(HWND window, const std::string& name) {
    SetForegroundWindow(window);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
    for (int i = 0; i < 20; ++i) {
        PumpPendingMessages();
        Sleep(25);
    }
    RECT r{};
    GetWindowRect(window, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    GdiFlush();
    const std::string path = outFolder + "\\" + name + ".bmp";
    if (FILE* file = _wfopen(Wide(path).c_str(), L"wb")) {
        BITMAPFILEHEADER header{};
        header.bfType = 0x4d42;
        header.bfOffBits = sizeof header + sizeof info.bmiHeader;
        header.bfSize = header.bfOffBits + static_cast<DWORD>(w * h * 4);
        info.bmiHeader.biHeight = h;  // bottom-up rows in the file
        fwrite(&header, sizeof header, 1, file);
        fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, file);
        for (int y = h - 1; y >= 0; --y) fwrite(static_cast<char*>(bits) + static_cast<std::size_t>(y) * w * 4, 4, w, file);
        fclose(file);
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
}

void ClickRow(DriveDialog& dialog, int row, UINT code) {
    dialog.SelectRow(row);
    NMITEMACTIVATE item{};
    item.hdr.hwndFrom = dialog.DriveList;
    item.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(dialog.DriveList));
    item.hdr.code = code;
    item.iItem = row;
    SendMessageW(dialog.Handle(), WM_NOTIFY, item.hdr.idFrom, reinterpret_cast<LPARAM>(&item));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: platix-win32-screenshot OUTPUT_FOLDER SAMPLE_IMAGE TARGET_IMAGE\n");
        return 64;
    }
    outFolder = Utf8(argv[1]);
    const std::string sample = Utf8(argv[2]), target = Utf8(argv[3]);
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES | ICC_TAB_CLASSES};
    InitCommonControlsEx(&controls);

    std::vector<std::string> answers = {sample, target};
    RunFileDialog = [&answers](HWND, FileDialogRequest& request) {
        if (answers.empty()) return false;
        request.Path = answers.front();
        answers.erase(answers.begin());
        return true;
    };

    AppState app;
    UseErrorBoxes(app);
    Program program(app, {});
    int step = 0;
    ModalShown = [&](HWND window) {
        switch (step++) {
            case 0:  // the terms
                Capture(window, "terms");
                PostMessageW(window, WM_COMMAND, 101, 0);
                break;
            case 1: {  // the source dialog: the sample image opened on the file row
                DriveDialog& d = *program.FmChoose;
                const int file = d.RowCount() - 1;
                ClickRow(d, file, NM_CLICK);
                ClickRow(d, file, NM_DBLCLK);
                Capture(window, "source-dialog");
                PostMessageW(d.btContinue, BM_CLICK, 0, 0);
                break;
            }
            case 2: {  // the target dialog: a compressed image named
                DriveDialog& d = *program.fmSelectTarget;
                const int file = d.RowCount() - 1;
                ClickRow(d, file, NM_CLICK);
                ClickRow(d, file, NM_DBLCLK);
                Capture(window, "target-dialog");
                PostMessageW(d.btContinue, BM_CLICK, 0, 0);
                break;
            }
            default:  // the about box
                Capture(window, "about");
                PostMessageW(window, WM_CLOSE, 0, 0);
                break;
        }
    };
    CreateWindows(program);
    if (program.EndRequested) return 1;
    ConnectCopyJob(program);
    program.FmMain->Show();
    if (program.EndRequested) return 1;
    SendMessageW(program.FmMain->btRunBenchmarks, BM_CLICK, 0, 0);
    Capture(program.FmMain->Handle(), "main-window");
    program.FmMain->lbAboutClick();
    CloseCopyHandles(app);
    return 0;
}
