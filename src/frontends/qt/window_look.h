// The look of the windows on the desktop: the form font taken from the desktop's
// general UI font, the optional switch to Calibri, and the list theme.
#pragma once

#include <QFont>
#include <QStringList>

class QWidget;

namespace platix::gui {

// Linux desktops count as the modern platform: the task dialog and the font
// switch are always available.
constexpr bool IsVistaOrLater() { return true; }

// Gives `font` the desktop's general UI font, or the application default when the
// desktop names none.
void UseIconTitleFont(QFont& font);

// Switches `font` to Calibri, 2 points larger, when Calibri is installed and the
// font is not Calibri already.
void UseVistaFont(QFont& font);
// The same against a given list of installed font families.
void UseVistaFont(QFont& font, const QStringList& installedFamilies);

// The drive lists keep the style's own look; nothing to switch on Linux.
void UseExplorerTheme(QWidget* window);

}  // namespace platix::gui
