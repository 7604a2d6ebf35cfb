#pragma once

#include "model/PointD.h"

class QPainter;
class Shape;
class ShapeList;
class ViewPort;

// The idle tool and the base of every tool. Mouse input from the views
// reaches the shapes only through the current tool of a manager.
class Draw {
public:
    explicit Draw(ShapeList* list = nullptr) : list(list) {}
    virtual ~Draw() = default;
    Draw(const Draw&) = delete;
    Draw& operator=(const Draw&) = delete;

    virtual void PaintPass(QPainter& g, const ViewPort& vp);
    virtual void OnButtonDown(const ViewPort& vp);
    virtual bool OnTypedPoint(PointD p);
    virtual bool DeleteSelected();
    virtual void Leave();
    virtual bool UndoPoint();
    virtual bool RedoPoint();
    virtual bool IsBaseDrawShape();
    virtual bool IsToolShape();

    ShapeList* list;  // the list the tool works on; not owned
};
