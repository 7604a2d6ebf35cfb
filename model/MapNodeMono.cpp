/*
 * Gives the single-photo point its cyan pens, its two label forms, and its drawing, editing and
 * storage. A photo node labels itself "n*" through SetNumber. A Plan copy, known by a set
 * sourceNode, labels itself "n(page)" through SetNumberAndPage. With heights shown, the label
 * gives the coordinates of the node itself or, for a photo node, of the Plan node the shell finds
 * for it. A move takes two edit clicks, and after the drop the shell updates the Plan copy.
 */
#include "model/MapNodeMono.h"

#include <QPainter>

#include "model/Settings.h"
#include "model/MainFrameState.h"
#include "model/NodeRef.h"
#include "model/NumberFormat.h"
#include "model/Shell.h"
#include "model/ViewPort.h"
#include "platform/MessageBox.h"

MapNodeMono::MapNodeMono() {
    InitPens();
}

Shape* MapNodeMono::Clone() const {
    return new MapNodeMono(*this);
}

void MapNodeMono::InitPens() {
    // Only the screen colour of the main pen becomes cyan; its print colour stays as it was until
    // SetMonochrome makes it black.
    pen = NodePen{{kCyan, pen.color.print}, 1.0};
    dragPen = NodePen{{kCyan, kCyan}, 2.0};
    selectedPen = NodePen{{kRed, kRed}, 3.0};
    brush.normal = kCyan;
}

void MapNodeMono::SetSize(float w) {
    // Whatever the base SetSize does to otherPairBrush is undone, and the screen colours are set
    // to cyan again after it. dragPen is set by InitPens in the constructor, so it can be
    // dereferenced here.
    const draw::ColorPair keep = otherPairBrush;
    MapNode::SetSize(w);
    otherPairBrush = keep;
    pen.color.normal = kCyan;
    dragPen->color = draw::ColorPair{kCyan, kCyan};
    brush.normal = kCyan;
}

void MapNodeMono::SetMonochrome(bool on) {
    // The print colours become black whether `on` is true or false; only the flag decides which
    // colour of each pair is drawn.
    pen.color.print = kBlack;
    brush.print = kBlack;
    monochrome = on;
}

void MapNodeMono::SetNumber(int n) {
    number = n;
    label = FormatInt(n) + "*";
}

void MapNodeMono::SetNumberAndPage(int n, int page) {
    number = n;
    photoPage = page;
    label = FormatInt(n) + "(" + FormatInt(page) + ")";
}

void MapNodeMono::UpdateLabel(bool showHeight) {
    // Without heights, the label is rebuilt from number and photoPage, as "n(page)" for a Plan
    // copy and "n*" for a photo node.
    if (!showHeight) {
        if (sourceNode)
            SetNumberAndPage(number, photoPage);
        else
            SetNumber(number);
        return;
    }
    const MapNode* shown = this;
    if (!sourceNode) {
        shown = ShellInstance().FindPlanNode(*this);
        // Not on the Plan yet: nothing to show, the label stays.
        if (!shown)
            return;
    }
    label = CoordinateLabel(*shown);
}

void MapNodeMono::ShowDelta(bool on) {
    showDelta = on;
}

DimPoint MapNodeMono::GetPointRecord() {
    return DimPoint{position.x, position.y, Z, number, DimPoint::kNone, DimPoint::kNone, photoPage};
}

void MapNodeMono::Draw(QPainter& g, const ViewPort& vp) {
    if (!Settings().bShowNode)
        return;
    g.save();
    const QPointF at = PlaceForDrawing(g, vp);
    // A single-photo point is selected as (number, -2, -2, its photo).
    const MainFrameState& fs = FrameState();
    const bool selected = fs.iSelNode == number && fs.iSelPage1 == NodeRef::kNone &&
                          fs.iSelPage2 == NodeRef::kNone && fs.iSelPage3 == photoPage;
    // The selected pen is used only on screen; in monochrome, even a selected point is drawn with
    // the normal pen.
    DrawCross(g, at, selected && selectedPen && !monochrome ? *selectedPen : pen);
    // The text height follows size: at size 1 the font is 16, at size 0.5 it is 8.
    DrawTexts(g, at, 16.0 * size, false, brush.Current(monochrome));
    g.restore();
}

void MapNodeMono::OnEditClick(const ViewPort& vp) {
    if (!FrameState().bEditIdle || !Settings().bShowNode)
        return;
    // A hovered click with iState 0 picks the node. Once iState is 1, the next click is a drop
    // wherever the cursor is, hovered or not.
    if (bHover && iState == 0) {
        iState = 1;
    } else if (iState == 1) {
        // A drop is refused where a click would be: the point stays where
        // it was, still picked, for a drop on the ground.
        Shell& shell = ShellInstance();
        if (const std::string why = shell.MonoDropRefusal(owner, vp.cursorWorld); !why.empty()) {
            platform::ShowMessage(why);
            return;
        }
        DropAtCursor(vp);
        shell.UpdateMonoNodeOnPlan(*this, owner);
    }
}

std::optional<XmlDoc::Position> MapNodeMono::SaveXml(XmlDoc& xml) {
    if (!xml.HasRoot())
        return std::nullopt;
    const auto el = xml.AddElement(xml.Root(), "Object");
    xml.SetAttribute(el, "type", "MapNodeMono");
    xml.AddValueInt(el, "orientNumber", orientNumber);
    xml.AddValueInt(el, "number", number);
    // The readers have always taken these; writing them keeps a point's
    // description and display across saving.
    WriteDisplay(xml, el, *this);
    WritePosition(xml, el, position);
    return el;
}

MapNodeMono* MapNodeMono::LoadXml(const XmlDoc& xml, XmlRange el, int pageNumber) {
    int n = 0;
    PointD p;
    // The number must count from 1 and the position must be finite; otherwise null is returned
    // before anything is allocated.
    if (!ReadStoredNumber(xml, el, "number", n) || !ReadPosition(xml, el, p))
        return nullptr;
    auto* node = new MapNodeMono;
    node->SetNumber(n);
    // Z starts at 0, and the page comes from the caller, not from the element.
    node->SetPoint3D(p.x, p.y, 0);
    node->photoPage = pageNumber;
    ReadDisplay(xml, el, *node);
    return node;
}
