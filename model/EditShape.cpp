#include "model/EditShape.h"

#include "model/Manag.h"
#include "model/Shape.h"
#include "model/Shell.h"
#include "model/ViewPort.h"

void EditShape::PaintPass(QPainter& g, const ViewPort& vp) {
    if (!vp.pointerInside) {
        for (Shape* s : *list)
            s->bHover = false;
        return;
    }
    for (Shape* s : *list) s->HitTest(g, vp);
}

void EditShape::OnButtonDown(const ViewPort& vp) {
    for (Shape* s : *list) s->OnEditClick(vp);
}

void EditShape::Leave() {
    for (Shape* s : *list) s->CancelEdit();
    for (ViewId v : {ViewId::LeftPhoto, ViewId::RightPhoto})
        if (Manag* page = ShellInstance().ShownPage(v)) page->SetShowDelta(false);
}
