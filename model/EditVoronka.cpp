#include "model/EditVoronka.h"

#include "model/Shape.h"
#include "model/ShapeRegistry.h"

void EditVoronka::PaintPass(QPainter& g, const ViewPort& vp) {
    if (UnhoverOutside(vp, {list}))
        return;
    for (Shape* s : *list)
        if (ShapeRegistry::IsKind(*s, ShapeKind::Voronka))
            s->HitTest(g, vp);
}

void EditVoronka::OnButtonDown(const ViewPort& vp) {
    for (Shape* s : *list)
        if (ShapeRegistry::IsKind(*s, ShapeKind::Voronka))
            s->OnEditClick(vp);
}
