#include "modal_driver.h"

#include <QApplication>
#include <QTimer>

namespace platix::testing {

void WhenModal(std::function<void(QWidget*)> action) {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action = std::move(action)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) return;
        timer->stop();
        timer->deleteLater();
        action(modal);
    });
    timer->start(5);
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
