#include "app/SmallButtDlg.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QToolButton>

#include <utility>

#include "app/ViewWidget.h"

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
    // A press on the panel never reaches the photo under it, not even on a
    // disabled button.
    setAttribute(Qt::WA_NoMousePropagation);
    for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(previous_),
                       static_cast<QWidget*>(next_)})
        w->installEventFilter(this);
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
    // The press gave the view the keyboard: it was the click that made the
    // view the active one, so the view's next click is not taken for that.
    const bool press =
        event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
    if (press && watched != parentWidget())
        if (auto* view = qobject_cast<ViewWidget*>(parentWidget())) view->ActOnNextClick();
    return QWidget::eventFilter(watched, event);
}

void SmallButtDlg::PlaceInCorner() {
    if (QWidget* view = parentWidget())
        move(view->width() - width(), view->height() - height());
}
