#include "app/SmallButtDlg.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QToolButton>

#include <utility>

namespace {

QToolButton* StepButton(QWidget* parent, const char* text, const char* tip,
                        std::function<void()> action) {
    auto* b = new QToolButton(parent);
    b->setText(QString::fromUtf8(text));
    b->setToolTip(QString::fromUtf8(tip));
    b->setAutoRaise(false);
    QObject::connect(b, &QToolButton::clicked, parent, [action = std::move(action)] {
        if (action) action();
    });
    return b;
}

}  // namespace

SmallButtDlg::SmallButtDlg(QWidget* view, std::function<void()> previous,
                           std::function<void()> next)
    : QWidget(view),
      previous_(StepButton(this, "<<", "Предыдущий снимок", std::move(previous))),
      next_(StepButton(this, ">>", "Следующий снимок", std::move(next))) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addWidget(previous_);
    layout->addWidget(next_);
    adjustSize();
    view->installEventFilter(this);
    PlaceInCorner();
    show();
}

void SmallButtDlg::EnableButtons(bool enable) {
    previous_->setEnabled(enable);
    next_->setEnabled(enable);
}

bool SmallButtDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) PlaceInCorner();
    return QWidget::eventFilter(watched, event);
}

void SmallButtDlg::PlaceInCorner() {
    if (QWidget* view = parentWidget())
        move(view->width() - width(), view->height() - height());
}
