#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "model/DimPoint.h"
#include "model/PointD.h"
#include "model/ShapeList.h"
#include "model/XmlDoc.h"

class MapNode;
class QPainter;
class ViewPort;

// The base of everything a view draws: nodes, pictures, the measuring
// object, Plan drawings, construction tools. The editing tools drive a shape
// only through these virtual operations; keep them in this order.
class Shape {
public:
    Shape() = default;
    // Copies every base field, the list entry and owner included; appending
    // the copy to a list overwrites both.
    Shape(const Shape&) = default;
    Shape& operator=(const Shape&) = delete;

    virtual ~Shape() = default;
    virtual void Draw(QPainter& g, const ViewPort& vp);
    // Decides and records (bHover) whether the cursor is over the shape; may
    // draw a hover mark.
    virtual bool HitTest(QPainter& g, const ViewPort& vp);
    virtual void DrawPreview(QPainter& g, const ViewPort& vp);
    virtual void OnClick(const ViewPort& vp);
    virtual void OnEditClick(const ViewPort& vp);
    virtual bool AddTypedPoint(PointD p);
    virtual bool UndoPoint();
    virtual bool RedoPoint();
    virtual bool ReservedQuery();
    virtual void Finish();
    virtual void CancelEdit();
    virtual bool IsComplete();
    virtual std::vector<PointD> GetOutlinePoints() = 0;
    virtual void SetOwner(ShapeList* list);
    // Appends an "Object" element under the document's root; a class that
    // keeps this default is not saved.
    virtual std::optional<XmlDoc::Position> SaveXml(XmlDoc& xml);
    virtual void SetMonochrome(bool monochrome);
    virtual void UpdateLabel(bool withCoordinates);
    virtual void Rotate(double angle, PointD centre);
    virtual void Translate(double x, double y, double z);
    // The shapes a completed construction tool made; the caller owns them.
    virtual std::vector<Shape*> GetProducedShapes();
    // An independent copy, or null for classes that are never copied.
    virtual Shape* Clone() const;
    virtual void SetColor(int r, int g, int b);

    // Takes the point state of another shape (snap, points, completion,
    // series, layer), leaving identity, colour, owner and edit state alone.
    void CopyPointState(const Shape& other);
    // Snapping while drawing or dragging: the next point jumps to the first
    // node, corner or line end under the cursor, each candidate's own hit
    // test deciding. The result is kept in the snap fields.
    bool SnapToNode(QPainter& g, const ViewPort& vp, bool enable, bool usePlanNodes);
    bool SnapToSlineEnd(QPainter& g, const ViewPort& vp);
    bool SnapToDimPlanEnd(QPainter& g, const ViewPort& vp);
    // The object under the cursor for this shape: its own list first, then,
    // on the shown Plan, the drawing objects by pick priority.
    Shape* FindShapeAt(QPainter& g, const ViewPort& vp);

    // Shared bodies of UndoPoint and RedoPoint for the line-like classes.
    bool UndoLastPoint();
    bool RedoLastPoint();

    std::optional<ShapeList::iterator> listPos;  // entry in the holding list
    int iPick = 0;                               // pick priority on the Plan
    bool bHover = false;
    bool bSnap = false;
    PointD snapPos;
    int snapNumber = -1;
    int snapPage1 = -1;
    int snapPage2 = -1;
    int snapMonoPage = -1;
    MapNode* snapNode = nullptr;  // not owned
    MapNode* nodeA = nullptr;     // not owned
    MapNode* nodeB = nullptr;     // not owned
    bool bTool = false;           // a construction tool
    int rc = 0, gc = 0, bc = 0;
    std::vector<DimPoint> points;
    std::vector<DimPoint> redoPoints;
    std::uint64_t minPoints = 0;
    struct AuxPoints {
        std::vector<PointD> first;
        std::vector<PointD> second;
        std::uint64_t count = 1;
    } auxPoints;
    ShapeList* owner = nullptr;  // not owned
    int iState = 0;              // 0 idle, 1 dragging; subclasses add more
    int iLine = -1;
    bool bPlan = false;
    bool bComplete = false;
    int iLayer = 0;  // draw order
    int iSubState = 0;
    int orientNumber = 1;  // series of the measuring object
};
