/*
 * A modal dialog runs its own nested event loop and blocks the code that opened it, so timers do
 * the watching: they still fire inside that loop. Every 5 ms each looks at the active modal widget
 * and hands a match to the action, or records and closes it. qApp must exist first.
 */
#include "modal_driver.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>

namespace platix::testing {

void WhenModal(std::function<void(QWidget*)> action) {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action = std::move(action)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) return;
        // Stopped before the action runs, because the action may start another event loop in which
        // this timer would fire again. deleteLater, because the timer is still emitting.
        timer->stop();
        timer->deleteLater();
        action(modal);
    });
    timer->start(5);
}

void WhenModalNamed(const QString& name, std::function<void(QWidget*)> action) {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, name, action = std::move(action)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || modal->objectName() != name || !modal->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        action(modal);
    });
    timer->start(5);
}

void PressButton(QWidget* box, const QString& text) {
    for (QAbstractButton* button : box->findChildren<QAbstractButton*>()) {
        if (button->text() == text) {
            button->click();
            return;
        }
    }
    ADD_FAILURE() << "no button " << text.toStdString();
    // Closing lets the blocked caller return, so a missing button cannot hang the test.
    box->close();
}

ModalRecorder::ModalRecorder() {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [this] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            names << modal->objectName();
            modal->close();
        }
    });
    timer->start(5);
    timer_ = timer;
}

ModalRecorder::~ModalRecorder() { delete timer_; }

}  // namespace platix::testing
