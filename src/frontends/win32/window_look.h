// The look of the windows: the form font (the icon-title font, Calibri from
// Windows Vista on), fonts that can show Chinese text, and the explorer theme of
// the drive lists.
//
// How a face is chosen for Chinese text: a face is kept when the font the system
// gives for it has glyphs for a sample of the program's Chinese texts (tested with
// GetGlyphIndicesW, which sees no font linking). Otherwise the first face that
// passes the test is taken from a list of common Chinese faces (Microsoft YaHei UI,
// Microsoft YaHei, SimSun, Noto Sans CJK SC, ...), and failing those the first
// face the system lists for the GB2312 character set (EnumFontFamiliesExW) that
// passes. Without any such face the requested face is kept.
#pragma once

#include <windows.h>

#include <string>

namespace platix::win32 {

bool IsVistaOrLater();

// A font description: face, height in pixels (negative: character height), weight,
// underline.
struct FontChoice {
    std::wstring Face;
    int Height = -11;
    int Weight = FW_NORMAL;
    bool Underline = false;
};

// Sizes and fonts follow the DPI of the monitor a window is on: every length of a
// layout is written for 96 DPI and scaled with Scaled.
constexpr UINT kBaseDpi = 96;
// The DPI of the screen the system was started with.
UINT SystemDpi();
// The DPI of `window`'s monitor: GetDpiForWindow, bound at run time (Windows 10
// 1607 on), else the system DPI.
UINT WindowDpi(HWND window);
// `pixels` at 96 DPI, at `dpi`.
int Scaled(int pixels, UINT dpi);
// The outer size of a window with a client area of `width` x `height` at `dpi`
// (AdjustWindowRectExForDpi where there is one).
SIZE FrameSize(int width, int height, DWORD style, DWORD exStyle, UINT dpi);

// The icon-title font of the system at `dpi`, the stock GUI font's description
// when it cannot be asked for.
FontChoice IconTitleFont(UINT dpi);
// From Windows Vista on, Calibri 2 points larger when it is installed and the face
// is not Calibri already.
void UseVistaFont(FontChoice& font, UINT dpi);
// The form font of the main window and both selection dialogs.
FontChoice FormFont(UINT dpi);
// A face of `face`'s name when it has the Chinese glyphs, else a face that has them.
std::wstring FaceForChinese(const std::wstring& face);
// Whether the system's font for `face` has glyphs for the sample Chinese text.
bool FaceHasChineseGlyphs(const std::wstring& face);
bool FontInstalled(const std::wstring& face);
// Creates the font, its face chosen by FaceForChinese. The caller deletes it.
HFONT CreateFontFor(const FontChoice& choice);
// Character height (negative) of `points` at `dpi`.
int PointsToHeight(int points, UINT dpi);
// The height of a line of `font`'s text (ascent and descent).
int LineHeight(HFONT font);
// The width and height of `text` in `font`.
SIZE TextSize(HFONT font, const std::wstring& text);

// The explorer theme for a list view, from Windows Vista on.
void UseExplorerTheme(HWND window);

}  // namespace platix::win32
