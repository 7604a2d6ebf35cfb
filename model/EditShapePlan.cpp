#include "model/EditShapePlan.h"

#include <algorithm>
#include <vector>

#include "model/MainFrameState.h"
#include "model/Manag.h"
#include "model/Shape.h"
#include "model/ShapeRegistry.h"
#include "model/Shell.h"
#include "model/ToolMode.h"

namespace {

EditShapePlan::PointRemoval& Removal() {
    static EditShapePlan::PointRemoval removal;
    return removal;
}

bool Is(const Shape* s, ShapeKind k) {
    return ShapeRegistry::IsKind(*s, k);
}

bool IsSituationPoint(const Shape* s) {
    return (Is(s, ShapeKind::MapNode) || Is(s, ShapeKind::MapNodeMono)) &&
           !Is(s, ShapeKind::TsNode);
}

}  // namespace

void EditShapePlan::SetPointRemoval(PointRemoval removal) {
    Removal() = std::move(removal);
}

void EditShapePlan::PaintPass(QPainter& g, const ViewPort& vp) {
    const MainFrameState& frame = FrameState();
    if (!frame.bEditIdle)
        return;
    if (UnhoverOutside(vp, {list, nodeList}))
        return;
    const int mode = frame.iMode;
    if (mode == ToolMode::Delete && nodeList) {
        for (Shape* n : *nodeList) {
            if (Is(n, ShapeKind::Orientir) || Is(n, ShapeKind::TsNode))
                continue;
            if (n->HitTest(g, vp))
                return;
        }
    }
    Shape* chosen = nullptr;
    auto firstHit = [&](auto&& eligible) {
        for (Shape* s : *list)
            if (eligible(s) && s->HitTest(g, vp))
                return s;
        return static_cast<Shape*>(nullptr);
    };
    chosen = firstHit([](Shape* s) {
        return !Is(s, ShapeKind::Orientir) && !Is(s, ShapeKind::TsNode) &&
               !Is(s, ShapeKind::Voronka) && !Is(s, ShapeKind::BmpRect) && !Is(s, ShapeKind::Arc1);
    });
    if (!chosen && mode == ToolMode::Delete)
        chosen =
            firstHit([](Shape* s) { return Is(s, ShapeKind::Voronka) || Is(s, ShapeKind::Arc1); });
    if (!chosen && mode == ToolMode::Move)
        chosen = firstHit([](Shape* s) { return Is(s, ShapeKind::Arc1); });
    if (!chosen && (mode == ToolMode::Move || mode == ToolMode::Delete))
        chosen = firstHit([](Shape* s) { return Is(s, ShapeKind::BmpRect); });
    if (chosen)
        for (Shape* s : *list)
            s->bHover = (s == chosen);
}

void EditShapePlan::OnButtonDown(const ViewPort& vp) {
    for (Shape* s : *list) {
        if (Is(s, ShapeKind::Orientir) || Is(s, ShapeKind::MapNode) || Is(s, ShapeKind::Voronka))
            continue;
        s->OnEditClick(vp);
    }
}

bool EditShapePlan::DeleteSelected() {
    if (FrameState().iMode == ToolMode::Delete && nodeList) {
        for (Shape* n : *nodeList) {
            if (n->bHover && IsSituationPoint(n) && Removal()) {
                Removal()(*n, true);
                return true;
            }
        }
    }
    for (auto it = list->begin(); it != list->end(); ++it) {
        Shape* s = *it;
        if (Is(s, ShapeKind::Orientir) || !s->bHover)
            continue;
        if (Is(s, ShapeKind::MapNode) || Is(s, ShapeKind::MapNodeMono)) {
            // A photo point never goes alone: its partner, its Plan point and
            // the numbers after it go along, whichever view has the keyboard.
            if (Removal() && Removal()(*s, false))
                return true;
            continue;
        }
        // What belongs to the shape (a curve's length label) goes with it.
        const std::vector<Shape*> dependents = ShapeRegistry::Dependents(*s, *list);
        list->Erase(it);
        if (manager)
            manager->Retire(s);
        for (Shape* d : dependents) {
            const auto at = std::find(list->begin(), list->end(), d);
            if (at == list->end())
                continue;
            list->Erase(at);
            if (manager)
                manager->Retire(d);
        }
        return true;
    }
    return false;
}
