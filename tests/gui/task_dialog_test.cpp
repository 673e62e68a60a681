/*
 * Checks how a flag mask, an icon number and three texts turn into a QMessageBox, and how the way
 * the box ends turns into a result code. BuildTaskDialog returns a box that can be inspected
 * without being shown. ShowTaskDialog blocks until the box is answered, so the tests that call it
 * queue the answer with WhenModal beforehand.
 */
#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest/QTest>

#include "gui_fixture.h"
#include "modal_driver.h"
#include "frontends/qt/task_dialog.h"

namespace platix::testing {
namespace {

using namespace platix::gui;

TEST(TaskDialogTest, FlagsGiveTheButtons) {
    struct Case {
        int flags;
        QMessageBox::StandardButtons buttons;
    };
    // The flags are single bits that add up: 10 is 2 + 8 and gives Yes and Cancel, 63 is the sum
    // of all six. An empty mask still gives OK, so the box can be answered.
    const Case cases[] = {
        {0, QMessageBox::Ok},
        {1, QMessageBox::Ok},
        {2, QMessageBox::Yes},
        {4, QMessageBox::No},
        {8, QMessageBox::Cancel},
        {16, QMessageBox::Retry},
        {32, QMessageBox::Close},
        {10, QMessageBox::Yes | QMessageBox::Cancel},
        {63, QMessageBox::Ok | QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel | QMessageBox::Retry |
                 QMessageBox::Close},
    };
    for (const Case& c : cases) {
        auto box = BuildTaskDialog(nullptr, "t", "i", "c", kTaskIconNone, c.flags);
        EXPECT_EQ(box->standardButtons(), c.buttons) << c.flags;
    }
}

// A number without an icon of its own, such as 7, gives NoIcon.
TEST(TaskDialogTest, IconNumbersGiveTheIcons) {
    const std::pair<int, QMessageBox::Icon> cases[] = {
        {0, QMessageBox::NoIcon},         {81, QMessageBox::Information}, {84, QMessageBox::Warning},
        {98, QMessageBox::Critical},      {99, QMessageBox::Question},    {7, QMessageBox::NoIcon},
    };
    for (const auto& [number, icon] : cases)
        EXPECT_EQ(BuildTaskDialog(nullptr, "t", "i", "c", number, 1)->icon(), icon) << number;
}

TEST(TaskDialogTest, TitleInstructionAndContent) {
    auto box = BuildTaskDialog(nullptr, "警告", "目标设备上的所有数据都将被覆盖", "你确定要继续?\r\n\r\n/dev/sdb",
                               kTaskIconWarning, 10);
    EXPECT_EQ(box->windowTitle(), "警告");
    EXPECT_EQ(box->text(), "目标设备上的所有数据都将被覆盖");
    // CR LF pairs in the content come out as plain line feeds.
    EXPECT_EQ(box->informativeText(), "你确定要继续?\n\n/dev/sdb");
}

TEST(TaskDialogTest, EachButtonGivesItsResult) {
    const std::pair<QMessageBox::StandardButton, int> cases[] = {
        {QMessageBox::Ok, kTaskResultOk},         {QMessageBox::Yes, kTaskResultYes},
        {QMessageBox::No, kTaskResultNo},         {QMessageBox::Cancel, kTaskResultCancel},
        {QMessageBox::Retry, kTaskResultRetry},   {QMessageBox::Close, kTaskResultClose},
    };
    for (const auto& [button, code] : cases) {
        // The init capture copies the structured binding, which a lambda could not capture by
        // plain name before C++20.
        WhenModal([button = button](QWidget* modal) {
            static_cast<QMessageBox*>(modal)->button(button)->click();
        });
        // Mask 63 puts all six buttons on the box; button() returns null for one that is absent,
        // and the click would then crash.
        EXPECT_EQ(ShowTaskDialog(nullptr, "t", "i", "c", kTaskIconQuestion, 63), code) << code;
    }
}

TEST(TaskDialogTest, ClosingTheConfirmationCountsAsCancel) {
    WhenModal([](QWidget* modal) { modal->close(); });
    // Mask 10 includes Cancel, which QMessageBox takes as its escape button. Without an escape
    // button it would ignore the close and the call would go on waiting.
    EXPECT_EQ(ShowTaskDialog(nullptr, "警告", "i", "c", kTaskIconWarning, 10), kTaskResultCancel);
    // A box that was never answered.
    auto box = BuildTaskDialog(nullptr, "t", "i", "c", kTaskIconWarning, 10);
    // No button was clicked here, and that reads as Cancel too.
    EXPECT_EQ(TaskDialogResult(*box), kTaskResultCancel);
}

TEST(TaskDialogTest, ButtonsSpeakChineseAndCancelIsTheDefault) {
    const std::pair<QMessageBox::StandardButton, QString> texts[] = {
        {QMessageBox::Ok, "确定"},     {QMessageBox::Yes, "是"},      {QMessageBox::No, "否"},
        {QMessageBox::Cancel, "取消"}, {QMessageBox::Retry, "重试"}, {QMessageBox::Close, "关闭"},
    };
    auto all = BuildTaskDialog(nullptr, "t", "i", "c", kTaskIconQuestion, 63);
    for (const auto& [button, text] : texts) EXPECT_EQ(all->button(button)->text(), text) << text.toStdString();
    EXPECT_EQ(all->defaultButton(), all->button(QMessageBox::Cancel));

    // Enter on the overwrite question answers Cancel; a box without Cancel keeps its OK.
    WhenModal([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Return); });
    EXPECT_EQ(ShowTaskDialog(nullptr, "警告", "i", "c", kTaskIconWarning, kTaskButtonYes + kTaskButtonCancel),
              kTaskResultCancel);
    WhenModal([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Return); });
    EXPECT_EQ(ShowTaskDialog(nullptr, "错误", "i", "c", kTaskIconWarning, kTaskButtonOk), kTaskResultOk);
}

}  // namespace
}  // namespace platix::testing
