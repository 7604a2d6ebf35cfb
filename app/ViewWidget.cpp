#include "app/ViewWidget.h"

#include <QPainter>
#include <QResizeEvent>

#include "model/BmpRect.h"
#include "model/Manag.h"
#include "model/ManagPlan.h"
#include "model/PlanManagers.h"

ViewWidget::ViewWidget(ViewId id, QWidget* parent) : QWidget(parent), id_(id) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(0, 0);
    port_.InitMatrix();
}

void ViewWidget::resizeEvent(QResizeEvent* event) {
    port_.Resize(event->size().width(), event->size().height());
    QWidget::resizeEvent(event);
}

void ViewWidget::focusInEvent(QFocusEvent* event) {
    update();
    QWidget::focusInEvent(event);
}

void ViewWidget::FitToWindow() {
    if (fitLocked) return;
    try {
        if (id_ == ViewId::Plan) {
            if (PlanManagers* plans = PlanManagersInstance())
                port_.FitToBounds(plans->Shown().EstimateBounds(), 0);
        } else if (Manag* page = ShellInstance().ShownPage(id_)) {
            port_.FitToBounds(page->EstimateBounds(page->pagePicture.get()), 0);
        }
    } catch (const Err&) {
        // Nothing to fit: the view stays as it is.
    }
    update();
}

void ViewWidget::paintEvent(QPaintEvent*) {
    QPainter g(this);
    g.fillRect(rect(), palette().color(QPalette::Window));
    g.setRenderHint(QPainter::Antialiasing);
    if (id_ == ViewId::Plan) {
        if (PlanManagers* plans = PlanManagersInstance()) plans->Shown().PaintPlan(g, port_);
    } else if (Manag* page = ShellInstance().ShownPage(id_)) {
        page->pagePicture->Draw(g, port_);
        page->Paint(g, port_);
    }
    g.resetTransform();
    if (hasFocus()) {
        // The focused view is framed in the active-view colour.
        g.setPen(QPen(QColor(255, 0, 128), 2));
        g.setBrush(Qt::NoBrush);
        g.drawRect(rect().adjusted(1, 1, -1, -1));
    }
}
