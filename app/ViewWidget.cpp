#include "app/ViewWidget.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "model/DrawKit.h"
#include "model/BmpRect.h"
#include "model/Manag.h"
#include "model/ManagPlan.h"
#include "model/MainFrameState.h"
#include "model/MapNode.h"
#include "model/MapNodeMono.h"
#include "model/MapNodeOrient.h"
#include "model/Orientir.h"
#include "model/PlanManagers.h"
#include "model/Shape.h"
#include "model/ToolMode.h"
#include "model/TsNode.h"
#include "app/ButtDlg.h"
#include "app/MainFrame.h"
#include "app/MapNodeDlg.h"
#include "app/WaitingPlacement.h"
#include "document/ProjectData.h"
#include "model/NumberFormat.h"
#include "orientation/PhotoSet.h"
#include "orientation/PointMulti2.h"
#include "orientation/Reconstruction.h"
#include "orientation/StereoTransfer.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "shapes/MyText.h"
#include "shapes/FilletLine.h"
#include "shapes/ParalLine.h"
#include "shapes/Spline.h"

#include <QKeyEvent>

#include "model/ShapeRegistry.h"

ViewWidget::ViewWidget(ViewId id, QWidget* parent) : QWidget(parent), id_(id) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);  // the cursor readouts, hover and previews follow every move
    setMinimumSize(0, 0);
    port_.InitMatrix();
    port_.pointerInside = false;  // until the pointer comes
}

bool ViewWidget::StartPlacingPicture(Shape* shape) {
    PlanManagers* plans = PlanManagersInstance();
    if (!shape || !plans || id_ != ViewId::Plan)
        return false;
    if (!ShapeRegistry::IsKind(*shape, ShapeKind::BmpRectFrag) &&
        !ShapeRegistry::IsKind(*shape, ShapeKind::CarFrag))
        return false;
    // A copy of a placed picture is not placed yet.
    shape->points.clear();
    shape->redoPoints.clear();
    shape->bComplete = false;
    FrameState().iMode = ToolMode::BmpRectFrag;
    // Each placement counts its own second from the focus coming back,
    // whatever an earlier placement left half done.
    stampPending_ = true;
    ManagPlan& plan = plans->Shown();
    // A shape still held by the creation tool is abandoned, not leaked.
    if (plan.newShapeTool.shape && plan.newShapeTool.shape != shape)
        delete plan.newShapeTool.shape;
    // It joins the plan shown: saved with that plan's series, drawn y up.
    shape->orientNumber = plan.orientNumber;
    shape->bPlan = true;
    plan.placedShape = shape;
    plan.newShapeTool.shape = shape;
    plan.currentTool = &plan.newShapeTool;
    plan.bCreating = true;
    shape->SetOwner(&plan.nodeList);
    setFocus();
    if (CMainFrame* frame = MainFrameInstance())
        UpdatePlacingHint(*frame);
    return true;
}

void ViewWidget::LeaveCurrentTool() {
    PlanManagers* plans = PlanManagersInstance();
    if (!plans)
        return;
    ManagPlan& plan = plans->Shown();
    if (plan.bCreating && plan.currentTool == &plan.newShapeTool && plan.newShapeTool.shape)
        plan.EndCurrentTool();
    if (CMainFrame* frame = MainFrameInstance())
        UpdatePlacingHint(*frame);
    update();
}

void ViewWidget::CompletePlanShape(ManagPlan& plan, int mode, bool remeasure) {
    plan.EndCurrentTool();
    if (remeasure)
        ShellInstance().RecomputeOrientation(false);
    plan.SaveUndoPoint();
    plan.StartPlanShape(mode);
}

void ViewWidget::AddTypedLinePoint(PointD point) {
    PlanManagers* plans = PlanManagersInstance();
    if (!plans)
        return;
    ManagPlan& plan = plans->Shown();
    if (FrameState().iMode == ToolMode::Sline && plan.bCreating &&
        plan.currentTool == &plan.newShapeTool && plan.newShapeTool.shape) {
        plan.currentTool->OnTypedPoint(point);
        if (plan.placedShape && plan.placedShape->IsComplete())
            CompletePlanShape(plan, ToolMode::Sline);
    }
    update();
}

void ViewWidget::ApplyTypedDistance(double distance) {
    PlanManagers* plans = PlanManagersInstance();
    if (!plans)
        return;
    ManagPlan& plan = plans->Shown();
    if (!plan.bCreating || plan.currentTool != &plan.newShapeTool)
        return;
    auto* tool = dynamic_cast<ParalLine*>(plan.newShapeTool.shape);
    if (!tool)
        return;
    tool->ApplyTypedDistance(distance, plan.LastShape());
    if (tool->IsComplete())
        CompletePlanShape(plan, FrameState().iMode);
    update();
}

namespace {

// The curve being drawn on the shown plan in the curve mode, if any.
Spline* CurveBeingDrawn() {
    PlanManagers* plans = PlanManagersInstance();
    if (!plans || FrameState().iMode != ToolMode::Spline)
        return nullptr;
    ManagPlan& plan = plans->Shown();
    return plan.bCreating ? dynamic_cast<Spline*>(plan.newShapeTool.shape) : nullptr;
}

// Why the curve cannot join the Plan; null when it can. A curve of one
// point or none, or of points all on one spot, would be stored unseen:
// nothing to hover, measure or delete.
const char* CurveRefusal(const Spline& curve) {
    const auto& points = curve.points;
    if (points.empty())
        return kCurveWithoutPointsText;
    if (points.size() < 2)
        return kCurveOfOnePointText;
    const bool oneSpot = std::all_of(points.begin(), points.end(), [&](const DimPoint& p) {
        return p.x == points.front().x && p.y == points.front().y;
    });
    return oneSpot ? kCurveOfOneSpotText : nullptr;
}

// The curve joins the Plan, with the next curve number, as an undo step.
void JoinCurve(ManagPlan& plan, Spline& curve) {
    curve.bComplete = true;
    curve.number = NextSplineNumber(plan);
    plan.EndCurrentTool();
    plan.SaveUndoPoint();
}

}  // namespace

void ViewWidget::FinishSpline() {
    if (Spline* curve = CurveBeingDrawn()) {
        ForgetStepsUnderCurve();
        ManagPlan& plan = PlanManagersInstance()->Shown();
        // Refused, the points clicked so far stay.
        if (const char* refusal = CurveRefusal(*curve)) {
            platform::ShowMessage(refusal);
        } else {
            JoinCurve(plan, *curve);
            plan.StartPlanShape(ToolMode::Spline);
        }
    }
    update();
}

void ViewWidget::KeepCurveBeingDrawn() {
    ForgetStepsUnderCurve();
    Spline* curve = CurveBeingDrawn();
    if (curve && !CurveRefusal(*curve))
        JoinCurve(PlanManagersInstance()->Shown(), *curve);
    update();
}

bool ViewWidget::UndoCurvePoint() {
    Spline* curve = CurveBeingDrawn();
    if (!curve || curve->points.empty())
        return false;
    curve->UndoPoint();
    update();
    return true;
}

bool ViewWidget::RedoCurvePoint() {
    Spline* curve = CurveBeingDrawn();
    if (!curve)
        return false;
    // A history step taken back after the curve's points went is the later
    // one: it comes back first.
    if (curveOfSteps_ == curve && stepsUnderCurve_ > 0)
        return false;
    if (curve->redoPoints.empty())
        return false;
    curve->RedoPoint();
    update();
    return true;
}

void ViewWidget::ForgetStepsUnderCurve() {
    curveOfSteps_ = nullptr;
    stepsUnderCurve_ = 0;
}

void ViewWidget::NoteHistoryStepUnderCurve(bool undo) {
    const Spline* curve = CurveBeingDrawn();
    if (!curve)
        return;
    if (curveOfSteps_ != curve) {
        curveOfSteps_ = curve;
        stepsUnderCurve_ = 0;
    }
    stepsUnderCurve_ = undo ? stepsUnderCurve_ + 1 : std::max(0, stepsUnderCurve_ - 1);
}

void ViewWidget::ApplyTypedRadius() {
    PlanManagers* plans = PlanManagersInstance();
    FilletLine* tool = FilletLineInstance();
    if (!plans || !tool)
        return;
    ManagPlan& plan = plans->Shown();
    // Only the tool armed on the shown Plan takes it.
    if (!plan.bCreating || plan.currentTool != &plan.newShapeTool ||
        plan.newShapeTool.shape != tool)
        return;
    tool->ApplyTypedRadius();
    if (tool->IsComplete())
        CompletePlanShape(plan, FrameState().iMode);
    update();
}

void ViewWidget::SetNewShapeColor(int r, int g, int b) {
    PlanManagers* plans = PlanManagersInstance();
    if (!plans)
        return;
    ManagPlan& plan = plans->Shown();
    Shape* shape = plan.bCreating ? plan.newShapeTool.shape : nullptr;
    if (!shape)
        return;
    const int mode = FrameState().iMode;
    const bool matches =
        (mode == ToolMode::Sline && ShapeRegistry::IsKind(*shape, ShapeKind::Sline)) ||
        (mode == ToolMode::RectShape && ShapeRegistry::IsKind(*shape, ShapeKind::RectShape)) ||
        (mode == ToolMode::Spline && ShapeRegistry::IsKind(*shape, ShapeKind::Spline));
    if (!matches)
        return;
    shape->SetColor(r, g, b);
    update();
}

void ViewWidget::StartCrater() {
    PlanManagers* plans = PlanManagersInstance();
    if (!plans)
        return;
    FrameState().iMode = ToolMode::Voronka;
    plans->Shown().StartPlanShape(ToolMode::Voronka);
}

bool ViewWidget::StartJoiningPlan() {
    PlanManagers* plans = PlanManagersInstance();
    if (!plans || id_ != ViewId::Plan || plans->IsGeneralPlanShown())
        return false;
    FrameState().iMode = ToolMode::PointMulti2;
    plans->Shown().StartPlanShape(ToolMode::PointMulti2);
    update();
    return true;
}

namespace {

// Screen pixels: how near a joining click must come to the spot that joins
// without a shift, or to the anchor's height, to be taken as exactly that.
constexpr double kJoinSnapPixels = 5;

}  // namespace

PointD ViewWidget::JoinPoint(int mode) const {
    const PointD at = port_.cursorWorld;
    const PlanManagers* plans = PlanManagersInstance();
    if (!plans || plans->General().Parts().empty())
        return at;
    const ManagPlanSum& general = plans->General();
    const ViewPort::Matrix& m = port_.GetMatrix();
    const double pixelsPerMetre =
        std::hypot(static_cast<double>(m.m11), static_cast<double>(m.m12));
    if (!(pixelsPerMetre > 0))
        return at;
    if (mode == ToolMode::JoinAnchor) {
        // The partial plan's point taken by the first click, where it stands
        // on that plan: the anchor there joins the plan without a shift.
        const PointD home = general.Parts().back()->copy->origin;
        if (std::hypot(at.x - home.x, at.y - home.y) * pixelsPerMetre <= kJoinSnapPixels)
            return home;
    } else if (mode == ToolMode::JoinAngle) {
        const PointD pivot = general.pivot;
        if ((at.x - pivot.x) * pixelsPerMetre > kJoinSnapPixels &&
            std::abs(at.y - pivot.y) * pixelsPerMetre <= kJoinSnapPixels)
            return PointD{at.x, pivot.y};
    }
    return at;
}

void ViewWidget::JoinClick(int mode) {
    PlanManagers* plans = PlanManagersInstance();
    ManagPlanSum& general = plans->General();
    const PointD at = port_.cursorWorld;
    if (mode == ToolMode::JoinAnchor) {
        general.FixAnchor(JoinPoint(mode));
        FrameState().iMode = ToolMode::JoinAngle;
        return;
    }
    if (mode == ToolMode::JoinAngle) {
        general.FixAngle(JoinPoint(mode));  // ends the mode
        FrameState().bModified = true;
        return;
    }
    ManagPlan& plan = plans->Shown();
    if (plans->IsGeneralPlanShown() || !plan.bCreating || plan.currentTool != &plan.newShapeTool)
        return;
    plan.currentTool->OnButtonDown(port_);
    auto* marker = dynamic_cast<PointMulti2*>(plan.placedShape);
    if (!marker || !marker->IsComplete())
        return;
    const PointD anchor = marker->anchor;
    plan.EndCurrentTool();  // the marker stays on the partial plan, unseen
    const std::size_t before = general.Parts().size();
    general.AddPartialPlan(anchor, plan);
    if (general.Parts().size() == before) {  // already a part: refused
        FrameState().iMode = ToolMode::None;
        return;
    }
    plans->Show(0);
    // The plan appears with its anchor at the cursor and follows it.
    general.FollowCursor(at);
    FrameState().iMode = ToolMode::JoinAnchor;
}

void ViewWidget::resizeEvent(QResizeEvent* event) {
    port_.Resize(event->size().width(), event->size().height());
    // A photo view shows its photo fitted to the new size, not a corner of
    // it at full size; the Plan stays in view whatever moves the splitters
    // or sizes the window.
    if (id_ != ViewId::Plan || firstFit_ == FirstFit::Done)
        FitToWindow();
    QWidget::resizeEvent(event);
    // The palettes follow the Plan view and the photo row above it.
    if (id_ != ViewId::RightPhoto)
        if (CMainFrame* frame = MainFrameInstance())
            frame->PlaceToolPanels();
}

void ViewWidget::focusInEvent(QFocusEvent* event) {
    // The focus that a menu, a dialog or the window's activation gives back
    // leaves the next click alone; only a click that makes this view the
    // active one is taken for that.
    if (event->reason() == Qt::MouseFocusReason)
        NoteActivatingClick();
    NotePictureFocus();
    if (CMainFrame* frame = MainFrameInstance()) {
        frame->NoteViewFocused(id_);
        // A picture on the pointer: the next click now places it.
        if (id_ == ViewId::Plan)
            UpdatePlacingHint(*frame);
    }
    update();
    QWidget::focusInEvent(event);
}

void ViewWidget::focusOutEvent(QFocusEvent* event) {
    // A picture on the pointer: the next click only brings the Plan back.
    if (id_ == ViewId::Plan)
        if (CMainFrame* frame = MainFrameInstance())
            UpdatePlacingHint(*frame);
    QWidget::focusOutEvent(event);
}

bool ViewWidget::event(QEvent* event) {
    if (event->type() != QEvent::FocusIn && event->type() != QEvent::FocusOut)
        CheckPictureSecond();
    return QWidget::event(event);
}

void ViewWidget::NotePictureFocus() {
    if (id_ != ViewId::Plan || FrameState().iMode != ToolMode::BmpRectFrag || !stampPending_)
        return;
    pictureFocusStamp_ = platform::ElapsedMs();
    stampPending_ = false;
}

void ViewWidget::CheckPictureSecond() {
    if (id_ != ViewId::Plan || FrameState().iMode != ToolMode::BmpRectFrag)
        return;
    if (!WithinPictureSecond())
        stampPending_ = true;
}

bool ViewWidget::WithinPictureSecond() const {
    // A clock that went back counts as within the second.
    const std::int64_t since = platform::ElapsedMs() - pictureFocusStamp_;
    return since >= 0 && since < 1000;
}

void ViewWidget::NoteActivatingClick() {
    const CMainFrame* frame = MainFrameInstance();
    ignoreFirstClick_ = id_ != ViewId::Plan && frame && frame->LastActiveView() != id_;
}

void ViewWidget::enterEvent(QEnterEvent* event) {
    PointerArrived();
    QWidget::enterEvent(event);
}

void ViewWidget::leaveEvent(QEvent* event) {
    PointerLeft();
    QWidget::leaveEvent(event);
}

void ViewWidget::PointerArrived() {
    port_.pointerInside = true;
    // A leave that never came (a grab, a window over the view) leaves no
    // other view hovering where the pointer was.
    if (CMainFrame* frame = MainFrameInstance())
        for (ViewId other : {ViewId::LeftPhoto, ViewId::RightPhoto, ViewId::Plan})
            if (ViewWidget* v = frame->View(other); v && v != this && v->PointerInside())
                v->PointerLeft();
}

void ViewWidget::PointerLeft() {
    port_.pointerInside = false;
    Manag* shown = nullptr;
    if (id_ == ViewId::Plan) {
        if (PlanManagers* plans = PlanManagersInstance())
            shown = &plans->Shown();
    } else {
        shown = ShellInstance().ShownPage(id_);
    }
    if (shown)
        shown->ClearHover();
    update();
}

void ViewWidget::FitToWindow() {
    if (fitLocked)
        return;
    try {
        if (id_ == ViewId::Plan) {
            if (PlanManagers* plans = PlanManagersInstance()) {
                FitPlan(*plans);
                settleFit_ = true;
            }
        } else if (Manag* page = ShellInstance().ShownPage(id_)) {
            // The photo alone: points and their labels beside it would make
            // the fit coarser than the one the photo had when it was loaded.
            const std::vector<PointD> corners = page->pagePicture->GetOutlinePoints();
            if (!corners.empty()) {
                double minX = corners[0].x, maxX = minX, minY = corners[0].y, maxY = minY;
                for (const PointD& c : corners) {
                    minX = std::min(minX, c.x);
                    maxX = std::max(maxX, c.x);
                    minY = std::min(minY, c.y);
                    maxY = std::max(maxY, c.y);
                }
                port_.FitToBounds(RectD(minX, minY, maxX, maxY), 0);
            }
        }
    } catch (const Err&) {
        // Nothing to fit: the view stays as it is.
    }
    // Held redraws (a batch job): painted with the view afterwards.
    if (FrameState().bRedraw)
        update();
}

namespace {

// The photo view beside a photo view.
ViewId OtherPhoto(ViewId view) {
    return view == ViewId::LeftPhoto ? ViewId::RightPhoto : ViewId::LeftPhoto;
}

// The tool modes whose click puts a point on the photo or moves one there.
bool PlacesPointOnPhoto(int mode) {
    switch (mode) {
        case ToolMode::MapNode:
        case ToolMode::MapNodeMono:
        case ToolMode::Orientir:
        case ToolMode::DimLine:
        case ToolMode::Move:
            return true;
        default:
            return false;
    }
}

// The tool modes whose clicks put points on a photo, move them, pick them
// for a line or pick one (or another object) for its parameters dialog.
bool PicksPointsOnPhoto(int mode) {
    return PlacesPointOnPhoto(mode) || mode == ToolMode::OrientLine ||
           mode == ToolMode::ChangeParam;
}

// The point on the click's spot that a new one would duplicate: a stereo
// point of the pair being marked (the page's points whose partner is
// `partner`), or a mono point of the photo. Points of other pairs and of
// the other kind may share a target.
const MapNode* MarkedPointAt(const Manag& page, const Manag* partner, bool mono,
                             const ViewPort& port) {
    const double reach = port.SpotReach();
    const PointD c = port.cursorWorld;
    for (Shape* s : page.nodeList) {
        auto* node = dynamic_cast<MapNode*>(s);
        if (!node || node->number < 1 || dynamic_cast<TsNode*>(node) ||
            dynamic_cast<MapNodeOrient*>(node))
            continue;
        const bool isMono = dynamic_cast<MapNodeMono*>(node) != nullptr;
        if (isMono != mono)
            continue;
        if (!mono && !(partner && node->partnerList == &partner->nodeList))
            continue;
        if (ViewPort::OnSpot(node->position, c, reach))
            return node;
    }
    return nullptr;
}

// A click on a point already marked on the photo puts no second point of
// its kind (and pair) on it: the user is told, and nothing changes.
bool RefusedOnMarkedPoint(const Manag& page, const Manag* partner, bool mono,
                          const ViewPort& port) {
    const MapNode* marked = MarkedPointAt(page, partner, mono, port);
    if (!marked)
        return false;
    platform::ShowMessage(std::string("На этом месте снимка уже стоит ") +
                          (mono ? "моно точка " : "стереоточка ") + std::to_string(marked->number) +
                          ". Укажите другое место.");
    return true;
}

// The page other than `clicked` whose point (or corner, or dimension) was
// picked for a move and waits to be put down there, and what it is.
struct WaitingPick {
    const Manag* page = nullptr;
    std::string what;
    bool feminine = false;
};
WaitingPick PickWaitingElsewhere(const Manag& clicked) {
    CMainFrame* frame = MainFrameInstance();
    if (!frame)
        return {};
    for (Manag* page : frame->photoSet.pages) {
        if (page == &clicked)
            continue;
        Shape* picked = page->editTool.Picked();
        if (!picked)
            continue;
        WaitingPick w{page, "Объект", false};
        if (ShapeRegistry::IsKind(*picked, ShapeKind::DimLine))
            w.what = "Размер";
        else if (ShapeRegistry::IsKind(*picked, ShapeKind::MyText))
            w.what = "Текст";
        else if (auto* mono = dynamic_cast<MapNodeMono*>(picked))
            w = {page, "Моно точка " + std::to_string(mono->number), true};
        else if (auto* node = dynamic_cast<MapNode*>(picked))
            w = {page, "Стереоточка " + std::to_string(node->number), true};
        else if (auto* object = dynamic_cast<Orientir*>(picked))
            for (const MapNodeOrient& corner : object->corners)
                if (corner.iState == 1)
                    w = {page, "Угол " + corner.GetLabel() + " мерного объекта", false};
        return w;
    }
    return {};
}

// The number the next stereo point of a photo takes: looked up, since a
// document made elsewhere need not number its points from 1.
int NextNodeNumber(Manag& page, Manag& other) {
    return page.NextStereoNumber(other);
}

// The texts over the views: Arial's metric twin, sized in pixels.
QFont LabelFont(int pixels, bool bold) {
    QFont font("Liberation Sans");
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

}  // namespace

std::string ViewWidget::PageCaption(int pageNumber, int orientNumber, int multiOrient) {
    if (pageNumber < 1)
        return {};
    std::string text = std::to_string(pageNumber);
    if (multiOrient >= 2)
        text += "(м.о.№" + std::to_string(orientNumber) + ")";
    return text;
}

void ViewWidget::UpdateCaption(int multiOrient) {
    const Manag* page = ShellInstance().ShownPage(id_);
    caption_ =
        page ? PageCaption(page->pageNumber, page->orientNumber, multiOrient) : std::string();
    // Held redraws (a batch job) paint the caption with the view afterwards.
    if (FrameState().bRedraw)
        update();
}

void ViewWidget::ClearCaption() {
    caption_.clear();
    update();
}

std::string ViewWidget::PlanReadout(PointD world, int decimals) {
    return " X " + FormatFixed(world.x, decimals) + "\n Y " + FormatFixed(world.y, decimals);
}

std::string ViewWidget::PlanTitle(int planIndex, int multiOrient) {
    if (multiOrient < 2)
        return {};
    return planIndex == 0 ? "Общий план " : "Мерн.объект №" + std::to_string(planIndex);
}

void ViewWidget::paintEvent(QPaintEvent*) {
    const draw::ScreenScope screen;
    QPainter g(this);
    // Photos lie on a grey-blue ground; the Plan is drawn on white paper.
    g.fillRect(rect(), id_ == ViewId::Plan ? QColor(Qt::white) : QColor(146, 155, 201));
    g.setRenderHint(QPainter::Antialiasing);
    if (id_ == ViewId::Plan && firstFit_ == FirstFit::Armed) {
        firstFit_ = FirstFit::Done;
        FitToWindow();
    }
    if (id_ == ViewId::Plan) {
        PaintPlan(g);
    } else if (Manag* page = ShellInstance().ShownPage(id_)) {
        page->pagePicture->Draw(g, port_);
        page->Paint(g, port_);
    }
    g.resetTransform();
    if (id_ != ViewId::Plan) {
        const bool showReadout = !readout.empty() && FrameState().iMode == ToolMode::MapNode &&
                                 FrameState().stereoPending && hasFocus();
        const std::string& text = showReadout ? readout : caption_;
        if (!text.empty()) {
            g.setFont(LabelFont(25, true));
            g.setPen(QColor(255, 165, 0));
            g.drawText(QPointF(2, 2 + 25), QString::fromStdString(text));
        }
    }
    // The Plan's left edge lies under the group palette.
    CMainFrame* frame = MainFrameInstance();
    const int margin = id_ == ViewId::Plan && frame ? frame->PlanPaletteMargin() : 0;
    if (hasFocus()) {
        // The focused view is framed in the active-view colour.
        g.setPen(QPen(QColor(255, 0, 128), 2));
        g.setBrush(Qt::NoBrush);
        if (margin > 0) {
            const int w = width(), h = height();
            g.drawLine(0, 0, w, 0);
            g.drawLine(1, h - 1, w, h - 1);
            g.drawLine(margin + 1, 1, margin + 1, h - 1);
            g.drawLine(w - 1, 1, w - 1, h - 1);
        } else {
            g.drawRect(rect().adjusted(1, 1, -1, -1));
        }
    }
    if (id_ == ViewId::Plan) {
        g.setFont(LabelFont(13, false));
        g.setPen(QColor(255, 0, 128));
        const ProjectData& data = ProjectDataInstance();
        if (hasFocus())
            g.drawText(QRectF(margin, 0, width() - margin, height()), Qt::AlignLeft | Qt::AlignTop,
                       QString::fromStdString(PlanReadout(port_.cursorWorld, data.iZnak)));
        PlanManagers* plans = PlanManagersInstance();
        const std::string title = PlanTitle(plans ? plans->ShownIndex() : 1, data.iMultiOrient);
        if (!title.empty())
            g.drawText(QRectF(0, 0, width(), height()), Qt::AlignRight | Qt::AlignTop,
                       QString::fromStdString(title));
    }
}

namespace {

bool SameMatrix(const ViewPort::Matrix& a, const ViewPort::Matrix& b) {
    return a.m11 == b.m11 && a.m12 == b.m12 && a.m21 == b.m21 && a.m22 == b.m22 && a.dx == b.dx &&
           a.dy == b.dy;
}

// Enough for the labels' share to settle; a fit that still moves after that
// stays where it is.
constexpr int kSettleRounds = 8;

}  // namespace

void ViewWidget::FitPlan(PlanManagers& plans) {
    // The part under the group palette stays free.
    CMainFrame* frame = MainFrameInstance();
    port_.FitToBounds(plans.Shown().EstimateBounds(), frame ? frame->PlanPaletteMargin() : 0);
    fitted_ = port_.GetMatrix();
}

void ViewWidget::PaintPlan(QPainter& g) {
    PlanManagers* plans = PlanManagersInstance();
    if (!plans)
        return;
    for (int round = 0;; ++round) {
        g.save();
        plans->Shown().PaintPlan(g, port_);
        g.restore();
        if (!settleFit_ || round == kSettleRounds || !SameMatrix(port_.GetMatrix(), fitted_))
            break;
        const ViewPort::Matrix drawnAt = fitted_;
        try {
            FitPlan(*plans);
        } catch (const Err&) {
            break;
        }
        if (SameMatrix(fitted_, drawnAt))
            break;
        g.fillRect(rect(), Qt::white);
    }
    settleFit_ = false;
}

void ViewWidget::mousePressEvent(QMouseEvent* event) {
    const PointD device{event->position().x(), event->position().y()};
    PointerArrived();
    // A click into a window that is not active comes before the focus does.
    if (!hasFocus())
        NoteActivatingClick();
    if (!isActiveWindow())
        NotePictureFocus();
    if (event->button() == Qt::MiddleButton) {
        panning_ = true;
        ignoreFirstClick_ = false;
        port_.dragRef = device;
        UpdatePointer();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    setFocus();
    if (ignoreFirstClick_) {
        ignoreFirstClick_ = false;
        // Where clicks put or pick points on a photo, a dropped click would
        // be a point in the wrong place: there the click that makes the view
        // the active one acts as well.
        if (id_ == ViewId::Plan || !PicksPointsOnPhoto(FrameState().iMode))
            return;
    }
    port_.SetCursorDevice(device);
    // The click takes what is under it: hovering and snapping run in the
    // paint, which may not have run since the pointer came here.
    repaint();
    if (id_ == ViewId::Plan)
        PlanClick();
    else
        PhotoClick();
    update();
}

void ViewWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && FrameState().iMode == ToolMode::Delete) {
        if (CMainFrame* frame = MainFrameInstance())
            frame->DeleteSelected();
        update();
        return;
    }
    mousePressEvent(event);
}

void ViewWidget::keyPressEvent(QKeyEvent* event) {
    // D on the left photo recomputes the orientation with new poses.
    if (id_ == ViewId::LeftPhoto && event->key() == Qt::Key_D) {
        ShellInstance().RecomputeOrientation(true);
        ShellInstance().RedrawAllViews();
    }
    QWidget::keyPressEvent(event);
}

void ViewWidget::PhotoClick() {
    Shell& shell = ShellInstance();
    Manag* page = shell.ShownPage(id_);
    if (!page)
        return;
    Manag* other = shell.ShownPage(OtherPhoto(id_));
    const int mode = FrameState().iMode;
    // A point beside the photo has no photo content: nothing is placed there
    // (a page without a photo has its own word for the measuring object).
    const bool hasPicture = page->pagePicture->HasPicture();
    if (PlacesPointOnPhoto(mode) && !page->pagePicture->ContainsPoint(port_.cursorWorld) &&
        (hasPicture || mode != ToolMode::Orientir)) {
        if (CMainFrame* frame = MainFrameInstance())
            frame->ShowStatusText(kOutsidePhotoText);
        return;
    }
    const bool oriented = page->FindOrientir() != nullptr;
    switch (mode) {
        case ToolMode::MapNode: {
            if (!oriented && !ProjectDataInstance().bCalib) {
                platform::ShowMessage("Установите мерный объект на снимок");
                break;
            }
            if (!other || RefusedOnMarkedPoint(*page, other, false, port_))
                break;
            page->StartNewShape(ToolMode::MapNode);
            if (!page->bCreating)
                break;
            const int n = NextNodeNumber(*page, *other);
            lastStereoNumber_ = n;
            page->NumberPlacedNode(n, &other->nodeList);
            page->RemoveLineView(n);
            page->currentTool->OnButtonDown(port_);
            page->EndCurrentTool();
            ProcessStereoNode(n);
            if (MapNodeDlg* dialog = MapNodeDlgInstance())
                dialog->OnPointAdded(id_ == ViewId::LeftPhoto);
            break;
        }
        case ToolMode::MapNodeMono: {
            if (!oriented) {
                platform::ShowMessage("Установите мерный объект на снимок");
                break;
            }
            if (RefusedOnMarkedPoint(*page, nullptr, true, port_))
                break;
            // A ray that never meets the ground ahead would put the point
            // behind the camera.
            if (const std::string why = MonoPointRefusal(*page, port_.cursorWorld); !why.empty()) {
                platform::ShowMessage(why);
                break;
            }
            page->StartNewShape(ToolMode::MapNodeMono);
            if (!page->bCreating)
                break;
            const int n = page->NextMonoNumber();
            page->NumberPlacedMonoNode(n);
            page->currentTool->OnButtonDown(port_);
            page->EndCurrentTool();
            PlaceMonoNodeOnPlan(n, *page);
            break;
        }
        case ToolMode::Orientir:
            if (page->pagePicture->HasPicture())
                page->currentTool->OnButtonDown(port_);
            else
                platform::ShowMessage("Для установки мерного объекта загрузите снимок.");
            break;
        case ToolMode::DimLine:
        case ToolMode::ChangeParam:
            if (!page->bCreating || page->currentTool != &page->newShapeTool)
                break;
            page->currentTool->OnButtonDown(port_);
            if (page->placedShape && page->placedShape->IsComplete()) {
                page->EndCurrentTool();
                if (mode == ToolMode::DimLine)
                    shell.RecomputeOrientation(false);
                else
                    page->SaveUndoPoint();
                page->StartNewShape(mode);
            }
            break;
        case ToolMode::OrientLine:
            // The line's second point ends its tool and computes the stitch.
            if (!page->bCreating || page->currentTool != &page->newShapeTool)
                break;
            page->currentTool->OnButtonDown(port_);
            break;
        case ToolMode::Move: {
            // What was picked on another photo is put down on that photo
            // only: this click neither drops it here nor picks a second
            // thing, and the user is told where the pick waits.
            const WaitingPick waiting = PickWaitingElsewhere(*page);
            if (waiting.page) {
                const std::string photo = "снимке " + std::to_string(waiting.page->pageNumber);
                platform::ShowMessage(waiting.what + (waiting.feminine ? " выбрана" : " выбран") +
                                      " для перемещения на " + photo + ". Укажите " +
                                      (waiting.feminine ? "её" : "его") + " новое место на " +
                                      photo + ".");
                break;
            }
            page->currentTool->OnButtonDown(port_);
            break;
        }
        case ToolMode::None:
            page->SelectNodeAt(port_);
            break;
        default:
            break;
    }
    shell.RedrawAllViews();
}

void ViewWidget::mouseReleaseEvent(QMouseEvent* event) {
    CMainFrame* frame = MainFrameInstance();
    if (event->button() == Qt::MiddleButton) {
        StopPanning();
        if (frame)
            frame->ClearViewPanFlags();
    }
    if (event->button() == Qt::RightButton) {
        ignoreFirstClick_ = false;
        if (frame)
            frame->ShowViewMenu(this, event->position().toPoint());
    }
}

void ViewWidget::mouseMoveEvent(QMouseEvent* event) {
    const PointD device{event->position().x(), event->position().y()};
    lastCursor_ = device;
    PointerArrived();
    if (panning_)
        port_.DragTo(device);
    UpdatePointer();
    port_.SetCursorDevice(device);
    // The partial plan being joined follows the cursor here, not in the
    // paint: a paint changes nothing.
    if (id_ == ViewId::Plan &&
        (FrameState().iMode == ToolMode::JoinAnchor || FrameState().iMode == ToolMode::JoinAngle))
        if (PlanManagers* plans = PlanManagersInstance())
            plans->General().FollowCursor(JoinPoint(FrameState().iMode));
    // The hidden palette's readout follows the cursor too.
    if (id_ == ViewId::Plan)
        if (CMainFrame* frame = MainFrameInstance(); frame && frame->pButtDlg)
            frame->pButtDlg->ShowCursorPosition(port_.cursorWorld);
    // While a stereo point waits for its partner, the readout shows the
    // skew of the rays through the cursor and the point on the other photo.
    if (id_ != ViewId::Plan && FrameState().iMode == ToolMode::MapNode) {
        Manag* page = ShellInstance().ShownPage(id_);
        CMainFrame* frame = MainFrameInstance();
        if (page && frame && (page->FindOrientir() || ProjectDataInstance().bCalib)) {
            const ViewWidget* otherView = frame->View(OtherPhoto(id_));
            const int waiting = otherView ? otherView->LastStereoNumber() : 0;
            if (id_ == ViewId::LeftPhoto)
                ShowLeftCursorReadout(port_.cursorWorld, waiting);
            else
                ShowRightCursorReadout(port_.cursorWorld, waiting);
        }
    }
    update();
}

void ViewWidget::StopPanning() {
    panning_ = false;
    UpdatePointer();
}

void ViewWidget::UpdatePointer() {
    const Qt::CursorShape shape = panning_                                 ? Qt::ClosedHandCursor
                                  : FrameState().iMode == ToolMode::MyText ? Qt::IBeamCursor
                                                                           : Qt::ArrowCursor;
    if (shape == Qt::ArrowCursor) {
        if (testAttribute(Qt::WA_SetCursor))
            unsetCursor();
    } else if (!testAttribute(Qt::WA_SetCursor) || cursor().shape() != shape) {
        setCursor(shape);
    }
}

void ViewWidget::wheelEvent(QWheelEvent* event) {
    port_.ZoomAt(event->angleDelta().y(), lastCursor_);
    // The right photo view zooms two steps a notch, as it always did.
    if (id_ == ViewId::RightPhoto)
        port_.ZoomAt(event->angleDelta().y(), lastCursor_);
    port_.SetCursorDevice(lastCursor_);
    update();
}

void ViewWidget::PlanClick() {
    PlanManagers* plans = PlanManagersInstance();
    if (!plans)
        return;
    ManagPlan& plan = plans->Shown();
    const int mode = FrameState().iMode;
    // True when the shape was completed and a new one started.
    auto passAndRearm = [&](bool remeasure) {
        if (!plan.bCreating || plan.currentTool != &plan.newShapeTool)
            return false;
        plan.currentTool->OnButtonDown(port_);
        if (!plan.placedShape || !plan.placedShape->IsComplete())
            return false;
        CompletePlanShape(plan, mode, remeasure);
        return true;
    };
    switch (mode) {
        case ToolMode::DimLine:
        case ToolMode::DimPlan:
            passAndRearm(true);
            break;
        case ToolMode::MapNode:
        case ToolMode::MapNodeMono:
            platform::ShowMessage("Сит.точка не может быть установлена на План.");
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
            passAndRearm(false);
            break;
        case ToolMode::MyText:
            // The next text's dialog opens at once; its cancel ends the
            // tool, and the click then goes on to select the node under it.
            if (passAndRearm(false))
                if (auto* text = dynamic_cast<MyText*>(plan.placedShape); text && !text->AskText())
                    plan.SelectPlanNodeAt(port_);
            break;
        case ToolMode::Move:
        case ToolMode::PickVoronka:
            plan.currentTool->OnButtonDown(port_);
            break;
        case ToolMode::BmpRectFrag:
            // One picture per placement: the tool is not armed again, and a
            // click after it says so.
            if (!plan.bCreating) {
                if (CMainFrame* frame = MainFrameInstance())
                    frame->ShowStatusText(kPlacedText);
                break;
            }
            if (WithinPictureSecond())
                break;
            plan.currentTool->OnButtonDown(port_);
            if (plan.placedShape && plan.placedShape->IsComplete()) {
                plan.EndCurrentTool();
                plan.SaveUndoPoint();
            }
            break;
        case ToolMode::Spline:
        case ToolMode::Voronka:
            if (plan.bCreating)
                plan.currentTool->OnButtonDown(port_);
            break;
        case ToolMode::PointMulti2:
        case ToolMode::JoinAnchor:
        case ToolMode::JoinAngle:
            JoinClick(mode);
            break;
        case ToolMode::None:
            plan.SelectPlanNodeAt(port_);
            break;
        default:
            break;
    }
    if (CMainFrame* frame = MainFrameInstance())
        UpdatePlacingHint(*frame);
}
