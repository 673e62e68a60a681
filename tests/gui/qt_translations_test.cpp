// Qt's own dialogs and buttons speak Chinese once the program has set itself up.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QPushButton>
#include <algorithm>

#include "gui_fixture.h"
#include "frontends/qt/program.h"

namespace platix::testing {
namespace {

// One character from U+4E00 to U+9FFF, the CJK Unified Ideographs block, is enough. Untranslated
// "OK" (0x4F, 0x4B) gives false, and so does an empty text.
bool HasChinese(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; });
}

TEST(QtTranslationsTest, QtsOwnTextsAreChinese) {
    const QString file = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_zh_CN.qm");
    // Without the .qm file there is no translation to load, which says nothing about the program,
    // so the test skips instead of failing.
    if (!QFileInfo::exists(file)) GTEST_SKIP() << "Qt's Chinese translation is not installed";
    const struct {
        const char* context;
        const char* text;
    } cases[] = {
        {"QPlatformTheme", "OK"},
        {"QPlatformTheme", "Cancel"},
        {"QPlatformTheme", "&Yes"},
        {"QFileDialog", "Save As"},
        {"QFileDialog", "Files of type:"},
        {"QFileDialog", "%1 already exists.\nDo you want to replace it?"},
    };
    // English until the program sets itself up.
    for (const auto& c : cases) EXPECT_EQ(QCoreApplication::translate(c.context, c.text), QString::fromUtf8(c.text));

    // translate() looks a text up at the time of the call, so the same pairs are checked before
    // and after this line. The loop above would fail if the translators were already installed.
    gui::SetUpApplication();
    for (const auto& c : cases)
        EXPECT_TRUE(HasChinese(QCoreApplication::translate(c.context, c.text))) << c.context << " " << c.text;
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), "取消");
    EXPECT_TRUE(HasChinese(buttons.button(QDialogButtonBox::Ok)->text()));
}

}  // namespace
}  // namespace platix::testing
