#include "app/WaitingPlacement.h"

#include <QStatusBar>
#include <QString>

#include "app/MainFrame.h"
#include "app/ViewWidget.h"
#include "model/MainFrameState.h"
#include "model/ManagPlan.h"
#include "model/PlanManagers.h"
#include "model/ShapeRegistry.h"
#include "model/ToolMode.h"
#include "shapes/DimSpline.h"
#include "shapes/MyText.h"

namespace {

enum class Waiting { Nothing, Text, LeaderEnd, LengthLabel };

struct Wait {
    Waiting what = Waiting::Nothing;
    Shape* shape = nullptr;
    bool edited = false;  // a placed text whose edit was confirmed
};

// A text of the plan whose new words were confirmed and which now follows
// the pointer (or whose leader end does) in the move mode.
MyText* EditedText(ManagPlan& plan) {
    for (Shape* s : plan.drawList)
        if (auto* text = dynamic_cast<MyText*>(s);
            text && text->backupCopy && (text->iState == 1 || text->iState == 2))
            return text;
    return nullptr;
}

Wait WaitingOn(ManagPlan& plan) {
    if (MyText* edited = EditedText(plan))
        return {edited->iState == 1 ? Waiting::Text : Waiting::LeaderEnd, edited, true};
    if (!plan.bCreating || plan.currentTool != &plan.newShapeTool || !plan.newShapeTool.shape)
        return {};
    Shape* shape = plan.newShapeTool.shape;
    if (auto* text = dynamic_cast<MyText*>(shape);
        text && text->bTextEntered && !text->IsComplete())
        return {text->clickState == 0 ? Waiting::Text : Waiting::LeaderEnd, shape};
    if (auto* label = dynamic_cast<DimSpline*>(shape); label && label->toolState == 1)
        return {Waiting::LengthLabel, shape};
    return {};
}

const char* HintFor(Waiting waiting) {
    switch (waiting) {
        case Waiting::Text:
            return "Щелчок на Плане ставит текст";
        case Waiting::LeaderEnd:
            return "Щелчок на Плане ставит конец выноски текста";
        case Waiting::LengthLabel:
            return "Щелчок на Плане ставит надпись длины";
        case Waiting::Nothing:
            break;
    }
    return nullptr;
}

// A fragment or car hanging on the pointer takes a click for its anchor,
// then one for its direction. While the Plan has not the keyboard, the
// click that brings it back places nothing (see ViewWidget).
const char* const kPictureHints[] = {
    "Щелчок на Плане ставит точку привязки фрагмента",
    "Щелчок на Плане задаёт направление фрагмента",
    "Первый щелчок на Плане вернёт окно Плана, следующий поставит точку привязки фрагмента",
    "Первый щелчок на Плане вернёт окно Плана, следующий задаст направление фрагмента",
};

const char* PictureHintFor(CMainFrame& frame) {
    if (FrameState().iMode != ToolMode::BmpRectFrag)
        return nullptr;
    ManagPlan& plan = frame.plans.Shown();
    Shape* shape = plan.bCreating && plan.currentTool == &plan.newShapeTool
                       ? plan.newShapeTool.shape
                       : nullptr;
    if (!shape || shape->IsComplete() ||
        !(ShapeRegistry::IsKind(*shape, ShapeKind::BmpRectFrag) ||
          ShapeRegistry::IsKind(*shape, ShapeKind::CarFrag)))
        return nullptr;
    const ViewWidget* view = frame.View(ViewId::Plan);
    const bool back = view && view->hasFocus();
    const int direction = shape->points.empty() ? 0 : 1;
    return kPictureHints[(back ? 0 : 2) + direction];
}

bool ShowsAHint(const QStatusBar& bar) {
    const QString shown = bar.currentMessage();
    for (Waiting w : {Waiting::Text, Waiting::LeaderEnd, Waiting::LengthLabel})
        if (shown == QString::fromUtf8(HintFor(w)))
            return true;
    for (const char* hint : kPictureHints)
        if (shown == QString::fromUtf8(hint))
            return true;
    return false;
}

}  // namespace

void PlaceWaitingObject(CMainFrame& frame) {
    ManagPlan& plan = frame.plans.Shown();
    const Wait waiting = WaitingOn(plan);
    ViewWidget* view = frame.View(ViewId::Plan);
    if (waiting.what == Waiting::Nothing || !view)
        return;
    Shape* shape = waiting.shape;
    if (waiting.edited) {
        if (!static_cast<MyText*>(shape)->EndEditWhereShown(view->Port()))
            return;
    } else {
        for (int click = 0; click < 2 && !shape->IsComplete(); ++click)
            plan.currentTool->OnButtonDown(view->Port());
        shape->Finish();
        if (!shape->IsComplete())
            return;
        plan.EndCurrentTool();
    }
    plan.SaveUndoPoint();
    frame.plans.DrawingChangedOn(plan);
    FrameState().bModified = true;
    frame.RedrawView(ViewId::Plan);
    frame.ShowStatusText(waiting.what == Waiting::LengthLabel
                             ? "Надпись длины поставлена там, где была показана"
                             : "Текст поставлен там, где был показан");
}

void UpdatePlacingHint(CMainFrame& frame) {
    QStatusBar* bar = frame.statusBar();
    const char* hint = HintFor(WaitingOn(frame.plans.Shown()).what);
    if (!hint)
        hint = PictureHintFor(frame);
    if (hint)
        // Shown for as long as it waits, not for a few seconds only.
        bar->showMessage(QString::fromUtf8(hint));
    else if (ShowsAHint(*bar))
        bar->clearMessage();
}
