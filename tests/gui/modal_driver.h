// Answers modal windows in widget tests, the way a user would.
#pragma once

#include <QWidget>
#include <functional>

namespace platix::testing {

// Runs `action` on the next modal window as soon as it is up, then stops watching.
// Call it before the code that opens the window.
void WhenModal(std::function<void(QWidget*)> action);
// The same for the next modal window with the given object name.
void WhenModalNamed(const QString& name, std::function<void(QWidget*)> action);

// Clicks the button of `box` that shows `text`; fails the test when there is none.
void PressButton(QWidget* box, const QString& text);

// Records the object name of every modal window that comes up and closes it at
// once, until the watcher is destroyed.
class ModalRecorder {
public:
    ModalRecorder();
    ~ModalRecorder();
    ModalRecorder(const ModalRecorder&) = delete;
    ModalRecorder& operator=(const ModalRecorder&) = delete;

    QStringList names;

private:
    QObject* timer_;
};

}  // namespace platix::testing
