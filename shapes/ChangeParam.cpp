#include "shapes/ChangeParam.h"

#include <cmath>

#include "model/MainFrameState.h"
#include "model/Manag.h"
#include "model/MapNode.h"
#include "model/Shell.h"
#include "platform/MessageBox.h"
#include "shapes/ParamDialogs.h"
#include "shapes/Sline.h"
#include "shapes/Spline.h"

namespace {

// Pen width and line type of the objects the dialog offers them for:
// straight lines and curves.
bool ReadLineStyle(Shape& s, double& width, int& dashType) {
    if (auto* line = dynamic_cast<Sline*>(&s)) {
        width = line->picsPlan;
        dashType = line->dashType;
        return true;
    }
    if (auto* curve = dynamic_cast<Spline*>(&s)) {
        width = curve->picsPlan;
        dashType = curve->dashType;
        return true;
    }
    return false;
}

void WriteLineStyle(Shape& s, double width, int dashType) {
    if (auto* line = dynamic_cast<Sline*>(&s)) {
        line->picsPlan = width;
        line->dashType = dashType;
    } else if (auto* curve = dynamic_cast<Spline*>(&s)) {
        curve->picsPlan = width;
        curve->dashType = dashType;
        curve->RebuildHandles();  // the edit handles are sized by the pen
    }
}

// Widths closer than this are one width: the spin's steps up and down
// leave a rounding remainder, which is no change the user made.
constexpr double kSameWidth = 1e-9;

bool SameWidth(double a, double b) {
    return std::abs(a - b) <= kSameWidth;
}

bool SameParams(const ShapeParams& a, const ShapeParams& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.layer == b.layer &&
           (!a.lineMode || (SameWidth(a.width, b.width) && a.dashType == b.dashType));
}

}  // namespace

ChangeParam::ChangeParam() {
    bTool = true;
}

ChangeParam::~ChangeParam() {
    for (Shape* s : produced)
        delete s;
}

void ChangeParam::Finish() {
    bComplete = iState == 3;
}

void ChangeParam::DrawPreview(QPainter& g, const ViewPort& vp) {
    if (iState == 0)
        target = FindShapeAt(g, vp);
}

void ChangeParam::OnClick(const ViewPort&) {
    if (iState != 0)
        return;
    if (!target) {
        platform::ShowMessage("Укажите объект для редактирования.");
        return;
    }
    if (auto* node = dynamic_cast<MapNode*>(target))
        EditNode(*node);
    else
        EditShape(*target);
}

void ChangeParam::EditNode(MapNode& node) {
    // The dialog stores the texts and passes them on to the node's copies.
    // Nodes are outside the Plan's undo history, so there is no undo point.
    if (AskNodeInfo(node))
        FrameState().bModified = true;
}

void ChangeParam::EditShape(Shape& shape) {
    ShapeParams params;
    params.r = shape.rc;
    params.g = shape.gc;
    params.b = shape.bc;
    params.layer = shape.iLayer;
    params.lineMode = ReadLineStyle(shape, params.width, params.dashType);
    const ShapeParams before = params;
    // OK with nothing changed is no change: no history step that undoes
    // nothing, and the document stays as saved.
    if (!AskShapeParams(params) || SameParams(params, before))
        return;
    if (SameWidth(params.width, before.width))
        params.width = before.width;
    shape.SetColor(params.r, params.g, params.b);
    shape.iLayer = params.layer;
    if (params.lineMode)
        WriteLineStyle(shape, params.width, params.dashType);
    FrameState().bModified = true;
    // A change on the Plan is one step of its undo history; the photo pages
    // have none the user can reach.
    Shell& shell = ShellInstance();
    if (Manag* plan = shell.ShownPlan(); plan && owner == &plan->nodeList)
        plan->SaveUndoPoint();
    shell.RedrawAllViews();
}
