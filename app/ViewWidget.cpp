#include "app/ViewWidget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>

#include "model/BmpRect.h"
#include "model/Manag.h"
#include "model/ManagPlan.h"
#include "model/MainFrameState.h"
#include "model/PlanManagers.h"
#include "model/Shape.h"
#include "model/ToolMode.h"
#include "platform/MessageBox.h"

ViewWidget::ViewWidget(ViewId id, QWidget* parent) : QWidget(parent), id_(id) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);  // the cursor readouts, hover and previews follow every move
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

void ViewWidget::mousePressEvent(QMouseEvent* event) {
    const PointD device{event->position().x(), event->position().y()};
    if (event->button() == Qt::MiddleButton) {
        panning_ = true;
        port_.dragRef = device;
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    setFocus();
    port_.SetCursorDevice(device);
    if (id_ == ViewId::Plan) PlanClick();
    update();
}

void ViewWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::MiddleButton) panning_ = false;
}

void ViewWidget::mouseMoveEvent(QMouseEvent* event) {
    const PointD device{event->position().x(), event->position().y()};
    lastCursor_ = device;
    if (panning_) port_.DragTo(device);
    port_.SetCursorDevice(device);
    update();
}

void ViewWidget::wheelEvent(QWheelEvent* event) {
    port_.ZoomAt(event->angleDelta().y(), lastCursor_);
    port_.SetCursorDevice(lastCursor_);
    update();
}

void ViewWidget::PlanClick() {
    PlanManagers* plans = PlanManagersInstance();
    if (!plans) return;
    ManagPlan& plan = plans->Shown();
    const int mode = FrameState().iMode;
    auto passAndRearm = [&](bool remeasure) {
        if (!plan.bCreating || plan.currentTool != &plan.newShapeTool) return;
        plan.currentTool->OnButtonDown(port_);
        if (!plan.placedShape || !plan.placedShape->IsComplete()) return;
        plan.EndCurrentTool();
        if (remeasure) ShellInstance().RecomputeOrientation(false);
        plan.SaveUndoPoint();
        plan.StartNewShape(mode);
        if (plan.bCreating && plan.placedShape) plan.placedShape->bPlan = true;
    };
    switch (mode) {
        case ToolMode::DimLine:
        case ToolMode::DimPlan:
            passAndRearm(true);
            break;
        case ToolMode::MapNode:
        case ToolMode::MapNodeMono:
            platform::ShowMessage("Сит.точка не может быть установленна на План.");
            break;
        case ToolMode::Sline:
        case ToolMode::DimSpline:
        case ToolMode::RectShape:
        case ToolMode::DimAngle:
        case ToolMode::ParalLine:
        case ToolMode::PerpenLine:
        case ToolMode::StretchLine:
        case ToolMode::FilletLine:
        case ToolMode::ChangeParam:
        case ToolMode::MyText:
            passAndRearm(false);
            break;
        case ToolMode::Move:
        case ToolMode::PickVoronka:
            plan.currentTool->OnButtonDown(port_);
            break;
        case ToolMode::Spline:
        case ToolMode::Voronka:
            if (plan.bCreating) plan.currentTool->OnButtonDown(port_);
            break;
        case ToolMode::None:
            plan.SelectPlanNodeAt(port_);
            break;
        default:
            break;
    }
}
