#include "model/NewShape.h"

#include "model/Shape.h"
#include "model/ShapeRegistry.h"

// A manager destroyed while a shape is under construction takes it along.
NewShape::~NewShape() {
    if (!resumed)
        delete shape;
}

void NewShape::PaintPass(QPainter& g, const ViewPort& vp) {
    if (shape) shape->DrawPreview(g, vp);
}

void NewShape::OnButtonDown(const ViewPort& vp) {
    if (shape) shape->OnClick(vp);
}

bool NewShape::OnTypedPoint(PointD p) { return shape && shape->AddTypedPoint(p); }

void NewShape::Leave() {
    if (!shape) return;
    shape->Finish();
    if (resumed) {
        // It stays where it stands, with the points it has now.
        shape = nullptr;
        resumed = false;
        return;
    }
    if (shape->IsComplete()) {
        if (shape->bTool) {
            for (Shape* produced : shape->GetProducedShapes()) list->PushBack(produced);
            delete shape;
        } else {
            list->PushBack(shape);
        }
    } else {
        delete shape;
    }
    shape = nullptr;
}

bool NewShape::UndoPoint() { return shape && shape->UndoPoint(); }
bool NewShape::RedoPoint() { return shape && shape->RedoPoint(); }

bool NewShape::IsBaseDrawShape() {
    return shape && ShapeRegistry::IsKind(*shape, ShapeKind::BaseDraw);
}

bool NewShape::IsToolShape() {
    if (!shape) return false;
    for (ShapeKind k : {ShapeKind::AxialSline, ShapeKind::DimAngle, ShapeKind::ModifLine,
                        ShapeKind::ChangeParam})
        if (ShapeRegistry::IsKind(*shape, k)) return true;
    return false;
}
