#include "model/EditShape.h"

#include "model/Manag.h"
#include "model/Shape.h"
#include "model/Shell.h"
#include "model/ViewPort.h"

bool EditShape::UnhoverOutside(const ViewPort& vp, std::initializer_list<ShapeList*> lists) {
    if (vp.pointerInside)
        return false;
    for (ShapeList* l : lists)
        if (l)
            for (Shape* s : *l)
                s->bHover = false;
    return true;
}

void EditShape::PaintPass(QPainter& g, const ViewPort& vp) {
    if (UnhoverOutside(vp, {list}))
        return;
    for (Shape* s : *list)
        s->HitTest(g, vp);
}

void EditShape::OnButtonDown(const ViewPort& vp) {
    for (Shape* s : *list)
        s->OnEditClick(vp);
}

void EditShape::Leave() {
    for (Shape* s : *list)
        s->CancelEdit();
    for (ViewId v : {ViewId::LeftPhoto, ViewId::RightPhoto})
        if (Manag* page = ShellInstance().ShownPage(v))
            page->SetShowDelta(false);
}
