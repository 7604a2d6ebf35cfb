#pragma once

#include <vector>

#include "model/BaseDraw.h"
#include "model/PointD.h"

class QPainter;
class ViewPort;

// The change-parameters tool: a click on an object opens a modal dialog for
// its parameters (see ParamDialogs.h). A situation point gets its number and
// description, any other object its colour and draw order, and straight
// lines and curves also their pen width and line type. It never completes,
// so it stays armed until the mode is reset.
class ChangeParam : public BaseDraw {
public:
    ChangeParam();
    ~ChangeParam() override;

    // Remembers the object under the cursor for the next click.
    void DrawPreview(QPainter& g, const ViewPort& vp) override;
    void OnClick(const ViewPort& vp) override;
    void Finish() override;
    std::vector<PointD> GetOutlinePoints() override { return {}; }
    std::vector<Shape*> GetProducedShapes() override { return produced; }

    Shape* target = nullptr;       // not owned; the object under the cursor at the last preview
    std::vector<Shape*> produced;  // always empty: the tool changes objects in place

private:
    void EditNode(MapNode& node);
    void EditShape(Shape& shape);
};
