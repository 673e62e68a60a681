// A label that acts as a link: a left click inside it runs OnClick.
#pragma once

#include <QLabel>
#include <QMouseEvent>
#include <functional>

namespace platix::gui {

class ClickLabel : public QLabel {
public:
    using QLabel::QLabel;

    std::function<void()> OnClick;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        QLabel::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick) OnClick();
    }
};

}  // namespace platix::gui
