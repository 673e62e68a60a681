/*
 * Runs the program's start with and without a stored acceptance of the terms, then opens the about
 * box from the main window. The terms dialog blocks inside CreateProgram or RunProgram, so
 * whatever answers or records it has to be set up before that call. The stored answer lives in the
 * in-memory backend of t, which outlasts program, and this is what lets one test start the program
 * twice.
 */
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include "gui_fixture.h"
#include "modal_driver.h"
#include "frontends/qt/about_box.h"
#include "frontends/qt/click_label.h"
#include "frontends/qt/terms_dialog.h"
#include "shell/shell_texts.h"

namespace platix::testing {
namespace {

using gui::TfmLicenseAgreement;

class TermsTest : public GuiTest {};

TEST_F(TermsTest, FirstRunShowsTheTermsBeforeTheMainWindowAndAcceptingStoresOne) {
    // Both flags start at the opposite of what is expected, so the test fails if the callback
    // never runs.
    bool mainVisible = true;
    bool aboutCreated = true;
    QString caption;
    // Runs while CreateProgram is still waiting for the answer: program is already set, but its
    // windows may not exist yet, hence the null test on FmMain.
    WhenModal([&](QWidget* modal) {
        caption = modal->windowTitle();
        mainVisible = program->FmMain && program->FmMain->isVisible();
        aboutCreated = program->fmAbout != nullptr;
        auto* dialog = static_cast<TfmLicenseAgreement*>(modal);
        EXPECT_EQ(dialog->size(), QSize(618, 388));
        // The free licence's terms, with the two answers named as the buttons say them.
        const QString terms = dialog->Memo1->toPlainText();
        EXPECT_EQ(terms, QString::fromStdString(TermsText()));
        EXPECT_TRUE(terms.contains("GNU 通用公共许可证"));
        EXPECT_EQ(dialog->Button1->text(), "同意");
        EXPECT_EQ(dialog->Button2->text(), "拒绝");
        // The terms quote the button captions, so a caption and the text have to change together.
        EXPECT_TRUE(terms.contains("\"" + dialog->Button1->text() + "\""));
        EXPECT_TRUE(terms.contains("\"" + dialog->Button2->text() + "\""));
        dialog->Button1->click();
    });
    CreateProgram();
    EXPECT_EQ(caption, "许可协议");
    EXPECT_FALSE(mainVisible);
    EXPECT_FALSE(aboutCreated);
    EXPECT_TRUE(program->fmLicenseAgreement->TermsAccepted);
    EXPECT_FALSE(program->EndRequested);
    EXPECT_EQ(StoredAgreement(), "1");

    // The next run of this version shows nothing.
    ModalRecorder recorder;
    // Ends the first run before the second begins; the stored "1" stays behind in the backend.
    program.reset();
    CreateProgram();
    // Lets a dialog that was only queued come up before the recorder is checked.
    QApplication::processEvents();
    EXPECT_TRUE(recorder.names.isEmpty());
    EXPECT_FALSE(program->EndRequested);
}

// The first way clicks the refusing button, the second closes the window; neither may leave an
// agreement file, not even one that says no.
TEST_F(TermsTest, DecliningOrTheCloseBoxEndsTheProgramAndStoresNothing) {
    const std::function<void(TfmLicenseAgreement*)> ways[] = {
        [](TfmLicenseAgreement* dialog) { dialog->Button2->click(); },
        [](TfmLicenseAgreement* dialog) { dialog->close(); },
    };
    for (const auto& way : ways) {
        WhenModal([&](QWidget* modal) { way(static_cast<TfmLicenseAgreement*>(modal)); });
        CreateProgram();
        EXPECT_TRUE(program->EndRequested);
        EXPECT_FALSE(program->fmLicenseAgreement->TermsAccepted);
        EXPECT_EQ(StoredAgreement(), "<none>");
    }
}

TEST_F(TermsTest, OnlyExactlyOneInThisVersionsFileCounts) {
    struct Case {
        const char* path;
        std::string content;
    };
    // Acceptance is the single character "1" with nothing after it, so even a trailing line end
    // brings the terms back. The last case has the right content under another version's path.
    const Case cases[] = {
        {kAgreementPath, "1\n"},
        {kAgreementPath, "1\r\n"},
        {kAgreementPath, ""},
        {kAgreementPath, "0"},
        {"/settings/Platix.1.19.agreement", "1"},
    };
    for (const Case& c : cases) {
        // Needed for the case that writes to another path: an agreement left at kAgreementPath
        // would suppress the dialog.
        t.backend.Remove(kAgreementPath);
        t.backend.AddFile(c.path, std::vector<std::uint8_t>(c.content.begin(), c.content.end()));
        ModalRecorder recorder;
        CreateProgram();
        QApplication::processEvents();
        EXPECT_EQ(recorder.names, QStringList{"fmLicenseAgreement"}) << c.path << " " << c.content;
        t.backend.Remove(c.path);
    }
}

TEST_F(TermsTest, DecliningEndsTheProgramBeforeTheMainWindowShows) {
    bool mainShown = false;
    QTimer watcher;
    // Each tick looks for a visible main window before it rejects the terms, so a main window
    // standing behind the dialog is noticed. The timer keeps firing because the modal dialog runs
    // an event loop of its own.
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->objectName() == "FmMain" && window->isVisible()) mainShown = true;
        if (auto* terms = qobject_cast<QDialog*>(QApplication::activeModalWidget())) terms->reject();
    });
    watcher.start(5);
    // Blocks until the program ends; declining is a normal end with exit code 0.
    EXPECT_EQ(gui::RunProgram(t.app, {}), 0);
    EXPECT_FALSE(mainShown);
}

TEST_F(TermsTest, TheAboutBoxOpensFromTheMainWindow) {
    AcceptTermsBefore();
    CreateProgram();
    Main().show();
    gui::TfmAbout& about = *program->fmAbout;
    EXPECT_EQ(about.windowTitle(), "关于");
    EXPECT_EQ(about.size(), QSize(450, 243));
    EXPECT_EQ(about.parentWidget(), &Main());
    EXPECT_TRUE(about.Memo1->isReadOnly());
    EXPECT_EQ(about.btClose->text(), "关闭");

    const QStringList lines = about.Memo1->toPlainText().split('\n');
    // Stops the test here on a wrong count, since the indexing below would run out of range. The
    // 17 entries are 16 lines and the empty piece that split() leaves after the final line end.
    ASSERT_EQ(lines.size(), 17);
    EXPECT_EQ(lines[0], "Platix 1.20");
    EXPECT_TRUE(lines[1].isEmpty() && lines[2].isEmpty() && lines[4].isEmpty());
    EXPECT_EQ(lines[3], QString::fromStdString(CopyrightLine()));
    EXPECT_TRUE(lines[5].contains("LZO"));
    EXPECT_TRUE(lines[6].contains("Oberhumer"));
    EXPECT_FALSE(lines[7].isEmpty());
    EXPECT_TRUE(lines[9].contains("xxHash"));
    EXPECT_TRUE(lines[16].isEmpty());  // the text ends with a line end

    bool shownModal = false;
    WhenModal([&](QWidget* modal) {
        shownModal = modal == &about;
        about.btClose->click();
    });
    // The click returns only after the box is closed again, so the callback above has to be
    // waiting already.
    QTest::mouseClick(Main().lbAbout, Qt::LeftButton);
    EXPECT_TRUE(shownModal);
    EXPECT_FALSE(about.isVisible());
}

}  // namespace
}  // namespace platix::testing
