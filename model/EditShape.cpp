#include "model/EditShape.h"

#include <cmath>
#include <limits>

#include "model/LineView.h"
#include "model/Manag.h"
#include "model/MapNode.h"
#include "model/OrientLine.h"
#include "model/Orientir.h"
#include "model/Shape.h"
#include "model/Shell.h"
#include "model/TsNode.h"
#include "model/ViewPort.h"

namespace {

// How far the cursor is from the point a shape would be picked by, in the
// list's own units; infinite for a shape that is not a point (a line, a
// text), which a point under the cursor goes before.
double PickDistance(Shape& s, const ViewPort& vp) {
    const PointD c = vp.cursorWorld;
    if (auto* node = dynamic_cast<MapNode*>(&s))
        return std::hypot(node->position.x - c.x, node->position.y - c.y);
    if (auto* object = dynamic_cast<Orientir*>(&s)) {
        double best = std::numeric_limits<double>::infinity();
        for (const MapNodeOrient& corner : object->corners)
            if (corner.bHover)
                best = std::min(best, std::hypot(corner.position.x - c.x, corner.position.y - c.y));
        return best;
    }
    return std::numeric_limits<double>::infinity();
}

}  // namespace

bool EditShape::UnhoverOutside(const ViewPort& vp, std::initializer_list<ShapeList*> lists) {
    if (vp.pointerInside)
        return false;
    for (ShapeList* l : lists)
        if (l)
            for (Shape* s : *l)
                s->bHover = false;
    return true;
}

bool EditShape::IsPicked(const Shape& s) {
    if (auto* object = dynamic_cast<const Orientir*>(&s)) {
        for (const MapNodeOrient& corner : object->corners)
            if (corner.iState == 1)
                return true;
        return false;
    }
    // These take no edit clicks: a state of theirs is no move under way.
    if (dynamic_cast<const TsNode*>(&s) || dynamic_cast<const OrientLine*>(&s) ||
        dynamic_cast<const LineView*>(&s))
        return false;
    return s.iState != 0;
}

Shape* EditShape::Picked() const {
    for (Shape* s : *list)
        if (IsPicked(*s))
            return s;
    return nullptr;
}

void EditShape::PaintPass(QPainter& g, const ViewPort& vp) {
    if (UnhoverOutside(vp, {list}))
        return;
    for (Shape* s : *list)
        s->HitTest(g, vp);
}

void EditShape::OnButtonDown(const ViewPort& vp) {
    // A shape picked before is put down by this click, and nothing else
    // takes it.
    if (Shape* picked = Picked()) {
        picked->OnEditClick(vp);
        return;
    }
    // One click picks one shape: of those under the cursor the nearest
    // point, the one drawn on top (later in the list) when equally near.
    Shape* chosen = nullptr;
    double best = std::numeric_limits<double>::infinity();
    for (Shape* s : *list) {
        if (!s->bHover || dynamic_cast<TsNode*>(s))
            continue;
        const double d = PickDistance(*s, vp);
        if (!chosen || d <= best) {
            chosen = s;
            best = d;
        }
    }
    if (chosen)
        chosen->OnEditClick(vp);
}

void EditShape::Leave() {
    for (Shape* s : *list)
        s->CancelEdit();
    for (ViewId v : {ViewId::LeftPhoto, ViewId::RightPhoto})
        if (Manag* page = ShellInstance().ShownPage(v))
            page->SetShowDelta(false);
}
