#include "model/Shape.h"

void Shape::Draw(QPainter&, const ViewPort&) {}
bool Shape::HitTest(QPainter&, const ViewPort&) { return false; }
void Shape::DrawPreview(QPainter&, const ViewPort&) {}
void Shape::OnClick(const ViewPort&) {}
void Shape::OnEditClick(const ViewPort&) {}
bool Shape::AddTypedPoint(PointD) { return false; }
bool Shape::UndoPoint() { return false; }
bool Shape::RedoPoint() { return false; }
bool Shape::ReservedQuery() { return false; }
void Shape::Finish() { iState = 0; }
void Shape::CancelEdit() { iState = 0; }
bool Shape::IsComplete() { return bComplete; }
void Shape::SetOwner(ShapeList* list) { owner = list; }
std::optional<XmlDoc::Position> Shape::SaveXml(XmlDoc&) { return std::nullopt; }
void Shape::SetMonochrome(bool) {}
void Shape::UpdateLabel(bool) {}
void Shape::Rotate(double, PointD) {}
void Shape::Translate(double, double, double) {}
std::vector<Shape*> Shape::GetProducedShapes() { return {}; }
Shape* Shape::Clone() const { return nullptr; }

void Shape::SetColor(int r, int g, int b) {
    rc = r;
    gc = g;
    bc = b;
}

void Shape::CopyPointState(const Shape& o) {
    bSnap = o.bSnap;
    snapPos = o.snapPos;
    snapNumber = o.snapNumber;
    points = o.points;
    redoPoints = o.redoPoints;
    minPoints = o.minPoints;
    bComplete = o.bComplete;
    snapNode = o.snapNode;
    snapPage1 = o.snapPage1;
    snapPage2 = o.snapPage2;
    snapMonoPage = o.snapMonoPage;
    bPlan = o.bPlan;
    orientNumber = o.orientNumber;
    iLayer = o.iLayer;
}

bool Shape::UndoLastPoint() {
    if (points.size() <= minPoints) return false;
    redoPoints.push_back(points.back());
    points.pop_back();
    return true;
}

bool Shape::RedoLastPoint() {
    if (redoPoints.empty()) return false;
    points.push_back(redoPoints.back());
    redoPoints.pop_back();
    return true;
}
