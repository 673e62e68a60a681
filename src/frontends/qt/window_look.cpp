/*
 * Picks the window fonts: the desktop's general font, or Calibri where it is installed.
 * UseExplorerTheme does nothing.
 */
#include "frontends/qt/window_look.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>

namespace platix::gui {

void UseIconTitleFont(QFont& font) {
    const QFont system = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font = system.family().isEmpty() ? QApplication::font() : system;
}

void UseVistaFont(QFont& font) { UseVistaFont(font, QFontDatabase::families()); }

void UseVistaFont(QFont& font, const QStringList& installedFamilies) {
    if (!IsVistaOrLater()) return;
    const QString calibri = QStringLiteral("Calibri");
    // This test also makes repeated calls harmless: a font already switched does not grow by
    // another 2 points.
    if (font.family().compare(calibri, Qt::CaseInsensitive) == 0) return;
    if (!installedFamilies.contains(calibri, Qt::CaseInsensitive)) return;
    // QFontInfo also knows the point size of a font given in pixels.
    font.setPointSizeF(QFontInfo(font).pointSizeF() + 2);
    // The family changes last because the size is measured on the old font; 9 points become 11.
    font.setFamily(calibri);
}

void UseExplorerTheme(QWidget*) {}

}  // namespace platix::gui
