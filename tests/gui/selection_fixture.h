// Driving the source and target dialogs the way a user does: clicks and
// double-clicks on rows, keys, and answers to the file dialogs.
#pragma once

#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTreeWidget>
#include <QtTest/QTest>
#include <functional>
#include <string>

#include "shell/app_scan.h"
#include "frontends/qt/drive_dialog.h"
#include "frontends/qt/source_dialog.h"
#include "frontends/qt/target_dialog.h"
#include "gui_fixture.h"
#include "frontends/qt/click_label.h"
#include "modal_driver.h"
#include "shell/settings_store.h"
#include "support/storage_buffers.h"

namespace platix::testing {

inline QPoint RowCentre(gui::DriveDialog& dialog, int row) {
    return dialog.DriveList->visualItemRect(dialog.DriveList->topLevelItem(row)).center();
}

inline void ClickRow(gui::DriveDialog& dialog, int row) {
    QTest::mouseClick(dialog.DriveList->viewport(), Qt::LeftButton, {}, RowCentre(dialog, row));
}

// The events of a real double-click: press, release, press, double-click, release.
inline void DoubleClickRow(gui::DriveDialog& dialog, int row) {
    QWidget* viewport = dialog.DriveList->viewport();
    const QPoint at = RowCentre(dialog, row);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
    QTest::mousePress(viewport, Qt::LeftButton, {}, at);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
}

inline int CurrentRow(gui::DriveDialog& dialog) {
    return dialog.DriveList->indexOfTopLevelItem(dialog.DriveList->currentItem());
}

// Types `path` into the file dialog's name box (with the given filter selected
// first, when one is given) and confirms it.
inline void PickFile(QWidget* modal, const QString& path, const QString& filter = {}) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr) << modal->objectName().toStdString();
    if (!filter.isEmpty()) {
        dialog->selectNameFilter(filter);
        // As a user's choice in the list: the dialog hears of it.
        emit dialog->filterSelected(filter);
    }
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(path);
    static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
}

// A message or task dialog as it stood when it came up.
struct BoxSeen {
    QString name;
    QString title;
    QString text;
    QString informative;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    bool ownerless = false;
};

// Records the next message box and answers it with `answer`.
inline void AnswerNextBox(BoxSeen& seen, QMessageBox::StandardButton answer = QMessageBox::Ok) {
    WhenModal([&seen, answer](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (box == nullptr) {
            seen.name = QStringLiteral("<not a message box: ") + modal->objectName() + QLatin1Char('>');
            modal->close();
            return;
        }
        seen = {box->objectName(), box->windowTitle(), box->text(), box->informativeText(),
                box->icon(),       box->standardButtons(), box->parentWidget() == nullptr};
        box->button(answer)->click();
    });
}

// A run's windows with the selection dialogs at hand and disks on the in-memory
// backend.
class SelectionTest : public GuiTest {
protected:
    void SetUp() override {
        AcceptTermsBefore();
        CreateProgram();
    }
    gui::TFmChoose& Source() { return *program->FmChoose; }
    gui::TfmSelectTarget& Target() { return *program->fmSelectTarget; }

    // Disks 0 .. n-1, disk k of (k + 1) MiB, model "Disk k".
    void AddDisks(int n) {
        for (int k = 0; k < n; ++k)
            AddIdentifiedDisk(t.backend, static_cast<std::uint32_t>(k), (k + 1) * std::int64_t{1 << 20}, 512, 11,
                              {"", "Disk " + std::to_string(k), "1.0", SwappedSerial("S" + std::to_string(k)), false, {}});
    }
    void Remember(const char* name, const std::string& value) { WriteSetting(name, value); }
    std::string Remembered(const char* name) {
        return t.backend.Exists(SettingsPath(name)) ? ReadSetting(name) : "<none>";
    }

    // Scans and runs the source dialog, acting on it once it is up.
    bool RunSource(std::function<void(gui::TFmChoose&)> act) {
        Source().ShowScanResult(ScanSourceTable(t.app).StatusText);
        WhenModalNamed(QStringLiteral("FmChoose"), [this, act](QWidget*) { act(Source()); });
        return Source().ChooseSource();
    }
    bool RunTarget(std::function<void(gui::TfmSelectTarget&)> act) {
        Target().ShowScanResult(ScanTargetTable(t.app, t.app.Catalogue.SourceSelection).StatusText);
        WhenModalNamed(QStringLiteral("fmSelectTarget"), [this, act](QWidget*) { act(Target()); });
        return Target().ChooseTarget();
    }
    // Source row `sourceRow`; then the target dialog's first row, refused on Continue
    // with a box while the dialog stays, and its second row, taken. The box seen.
    BoxSeen RefusedThenTaken(int sourceRow) {
        EXPECT_TRUE(RunSource([sourceRow](gui::TFmChoose& d) {
            ClickRow(d, sourceRow);
            d.btContinue->click();
        }));
        BoxSeen box;
        EXPECT_TRUE(RunTarget([&](gui::TfmSelectTarget& d) {
            ClickRow(d, 0);
            AnswerNextBox(box);
            d.btContinue->click();
            EXPECT_TRUE(d.isVisible());
            ClickRow(d, 1);
            d.btContinue->click();
        }));
        return box;
    }
};

}  // namespace platix::testing
