#include "model/Draw.h"

void Draw::PaintPass(QPainter&, const ViewPort&) {}
void Draw::OnButtonDown(const ViewPort&) {}
bool Draw::OnTypedPoint(PointD) { return false; }
bool Draw::DeleteSelected() { return false; }
void Draw::Leave() {}
bool Draw::UndoPoint() { return false; }
bool Draw::RedoPoint() { return false; }
bool Draw::IsBaseDrawShape() { return false; }
bool Draw::IsToolShape() { return false; }
