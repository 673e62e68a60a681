// A desktop program on the in-memory backend: the windows of one run, created on
// demand, with fatal errors raised as exceptions.
#pragma once

#include <gtest/gtest.h>

#include <QPushButton>
#include <QString>
#include <QtTest/QTest>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "frontends/qt/main_window.h"
#include "frontends/qt/program.h"
#include "support/test_app.h"

// Readable QString values in test failures.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace platix::testing {

// Clicks Start and waits until the job it started (if any) has ended and the
// window has shown all of it. The job runs on its own thread meanwhile.
inline void StartAndWait(gui::TFmMain& main) {
    main.btRunBenchmarks->click();
    EXPECT_TRUE(QTest::qWaitFor([&main] { return !main.Job->Running(); }, 60000)) << "the job did not end";
}

inline constexpr const char* kAgreementPath = "/settings/Platix.1.20.agreement";

class GuiTest : public ::testing::Test {
protected:
    void AcceptTermsBefore() { t.backend.AddFile(kAgreementPath, {'1'}); }

    // Creates the windows as the program does at start-up.
    gui::Program& CreateProgram(std::vector<std::string> arguments = {}) {
        program = std::make_unique<gui::Program>(t.app, std::move(arguments));
        gui::CreateWindows(*program);
        return *program;
    }
    gui::TFmMain& Main() { return *program->FmMain; }

    std::string StoredAgreement() {
        if (!t.backend.Exists(kAgreementPath)) return "<none>";
        const auto& data = t.backend.Object(kAgreementPath).data;
        return std::string(data.begin(), data.end());
    }

    TestApp t;
    std::unique_ptr<gui::Program> program;
};

}  // namespace platix::testing
