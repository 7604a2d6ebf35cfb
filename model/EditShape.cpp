#include "model/EditShape.h"

#include "model/Shape.h"

void EditShape::PaintPass(QPainter& g, const ViewPort& vp) {
    for (Shape* s : *list) s->HitTest(g, vp);
}

void EditShape::OnButtonDown(const ViewPort& vp) {
    for (Shape* s : *list) s->OnEditClick(vp);
}

void EditShape::Leave() {
    for (Shape* s : *list) s->CancelEdit();
}
