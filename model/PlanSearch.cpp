#include "model/PlanSearch.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "model/Manag.h"
#include "model/MapNode.h"
#include "model/Orientir.h"
#include "model/PlanLineShape.h"
#include "model/Shape.h"
#include "model/ShapeRegistry.h"
#include "model/Shell.h"

namespace {

bool Is(const Shape* s, ShapeKind k) { return ShapeRegistry::IsKind(*s, k); }

// Walks the shown Plan's drawing objects of the families through their outline.
template <class Test>
Shape* FirstOutline(std::initializer_list<ShapeKind> kinds, Test&& test) {
    ShapeList* shapes = ShownPlanShapes();
    if (!shapes) return nullptr;
    for (Shape* s : *shapes) {
        if (std::none_of(kinds.begin(), kinds.end(), [&](ShapeKind k) { return Is(s, k); }))
            continue;
        if (auto* o = dynamic_cast<OutlineShape*>(s))
            if (Shape* hit = test(*o)) return hit;
    }
    return nullptr;
}

bool SnapToEnds(Shape& self, QPainter& g, const ViewPort& vp, ShapeKind kind) {
    ShapeList* shapes = ShownPlanShapes();
    if (!shapes) return false;
    for (Shape* s : *shapes) {
        if (!Is(s, kind)) continue;
        auto* holder = dynamic_cast<EndMarkerHolder*>(s);
        if (!holder) continue;
        MapNode& start = holder->StartMarker();
        MapNode& end = holder->EndMarker();
        start.HitTest(g, vp);
        end.HitTest(g, vp);
        for (MapNode* marker : {&start, &end}) {
            if (marker->bHover) {
                self.bSnap = true;
                self.snapPos = marker->position;
                self.snapNumber = marker->number;
                return true;
            }
            self.bSnap = false;
        }
    }
    return false;
}

}  // namespace

ShapeList* ShownPlanNodes() {
    const Shell& shell = ShellInstance();
    if (shell.IsGeneralPlanShown())
        if (ShapeList* gathered = shell.GeneralPlanNodes()) return gathered;
    Manag* plan = shell.ShownPlan();
    return plan ? &plan->nodeList : nullptr;
}

ShapeList* ShownPlanShapes() {
    const Shell& shell = ShellInstance();
    if (shell.IsGeneralPlanShown())
        if (ShapeList* gathered = shell.GeneralPlanShapes()) return gathered;
    Manag* plan = shell.ShownPlan();
    return plan ? &plan->drawList : nullptr;
}

bool Shape::SnapToNode(QPainter& g, const ViewPort& vp, bool enable, bool usePlanNodes) {
    if (!enable) return false;
    ShapeList* candidates = owner;
    if (usePlanNodes || (bPlan && ShellInstance().IsGeneralPlanShown()) || !owner)
        candidates = ShownPlanNodes();
    if (!candidates) return false;
    for (Shape* c : *candidates) {
        if (auto* node = dynamic_cast<MapNode*>(c)) {
            node->HitTest(g, vp);
            if (node->bHover) {
                bSnap = true;
                snapPos = node->position;
                snapNumber = node->number;
                snapPage1 = node->page1;
                snapPage2 = node->page2;
                snapNode = node;
                return true;
            }
            bSnap = false;
            snapNode = nullptr;
        } else if (auto* o = dynamic_cast<Orientir*>(c)) {
            o->HitTest(g, vp);
            if (o->GetHoveredCorner(snapPos, snapNumber)) {
                bSnap = true;
                snapNode = o->CornerById(snapNumber);
                return true;
            }
            bSnap = false;
            snapNode = nullptr;
        }
    }
    return false;
}

bool Shape::SnapToSlineEnd(QPainter& g, const ViewPort& vp) {
    return SnapToEnds(*this, g, vp, ShapeKind::Sline);
}

bool Shape::SnapToDimPlanEnd(QPainter& g, const ViewPort& vp) {
    return SnapToEnds(*this, g, vp, ShapeKind::DimPlan);
}

bool ByPickPriority(const Shape* a, const Shape* b) { return a->iPick > b->iPick; }

Shape* Shape::FindShapeAt(QPainter& g, const ViewPort& vp) {
    if (!owner) return nullptr;
    Manag* plan = ShellInstance().ShownPlan();
    const bool onPlan = plan && owner == &plan->nodeList;
    // The general plan shows its parts' points as its own: they are picked
    // there too (their texts go to the points they were copied from).
    ShapeList* nodes = onPlan ? ShownPlanNodes() : owner;
    if (!nodes) nodes = owner;
    for (Shape* s : *nodes) {
        if (Is(s, ShapeKind::Orientir) || Is(s, ShapeKind::TsNode)) continue;
        if (s->HitTest(g, vp)) return s;
    }
    if (!onPlan) return nullptr;
    std::vector<Shape*> sorted(plan->drawList.begin(), plan->drawList.end());
    std::stable_sort(sorted.begin(), sorted.end(), ByPickPriority);
    for (Shape* s : sorted) {
        if (Is(s, ShapeKind::Voronka)) continue;
        if (s->HitTest(g, vp)) return s;
    }
    return nullptr;
}

Shape* FindSlineAt(QPainter& g, const ViewPort& vp) {
    return FirstOutline({ShapeKind::Sline},
                        [&](OutlineShape& o) { return o.HitTestOutline(g, vp); });
}

Shape* FindHoveredSline() {
    return FirstOutline({ShapeKind::Sline}, [](OutlineShape& o) { return o.HoveredOrNull(); });
}

Shape* FindSplineAt(QPainter& g, const ViewPort& vp) {
    return FirstOutline({ShapeKind::Spline},
                        [&](OutlineShape& o) { return o.HitTestOutline(g, vp); });
}

Shape* FindLineAt(QPainter& g, const ViewPort& vp) {
    return FirstOutline({ShapeKind::ThinSline, ShapeKind::Spline},
                        [&](OutlineShape& o) { return o.HitTestOutline(g, vp); });
}

Shape* FindHoveredLine() {
    return FirstOutline({ShapeKind::ThinSline, ShapeKind::Spline},
                        [](OutlineShape& o) { return o.HoveredOrNull(); });
}
