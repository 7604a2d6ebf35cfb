#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/MapNode.h"
#include "model/MapNodeOrient.h"
#include "model/Shape.h"
#include "model/ViewPort.h"

// The measuring object: a square or rectangle of known size whose corners
// A, B, C, D are marked counter-clockwise. On a photo page its corners are
// photo pixels and it carries the pose the pose pass computed for that
// photo; on the Plan it is built from the entered sides and its frame is the
// Plan frame (origin at its centre, x along A->B, y along B->C).
class Orientir : public Shape {
public:
    static constexpr quint32 kSideColor = 0xFFFF3C00;
    static constexpr quint32 kSightColor = 0xFF00FF00;
    static constexpr quint32 kBaseSideColor = 0xFFFF0000;
    // Shown when A, B, C are placed (or a corner is dragged) clockwise.
    static constexpr const char* kClockwiseMessage =
        "Точки мерного объекта указаны по часовой стрелке.\n"
        "Укажите точки против часовой стрелки!";

    Orientir();
    Orientir(PointD a, PointD b, PointD c, PointD d);
    // Shape part, pens and corners are copied; the pose is not (the next
    // pose pass computes it).
    Orientir(const Orientir& other);
    ~Orientir() override = default;

    void Draw(QPainter& g, const ViewPort& vp) override;
    bool HitTest(QPainter& g, const ViewPort& vp) override;
    void DrawPreview(QPainter& g, const ViewPort& vp) override;
    void OnClick(const ViewPort& vp) override;
    void OnEditClick(const ViewPort& vp) override;
    bool UndoPoint() override;
    bool RedoPoint() override;
    void Finish() override;
    void CancelEdit() override;
    std::vector<PointD> GetOutlinePoints() override;
    std::optional<XmlDoc::Position> SaveXml(XmlDoc& xml) override;
    void SetMonochrome(bool on) override;
    void Rotate(double angle, PointD centre) override;
    void Translate(double dx, double dy, double dz) override;
    Shape* Clone() const override;

    // -1 A, -2 B, -3 C, -4 D; null for any other id or a missing corner.
    MapNodeOrient* CornerById(int id);
    // The node itself when it is corner A, B or C; otherwise corner D.
    MapNodeOrient* ResolveCorner(const MapNode* node);
    bool GetHoveredCorner(PointD& position, int& number) const;
    void SetCornerSize(float w);
    void MakePlanCorners();
    void RotateAboutX(double angle);
    void RotateAboutY(double angle);

    // The Plan's object from the document's kind and the entered sides.
    void BuildFromSides();
    void BuildSquare(double a);
    void BuildRectangle(double a, double b);

    // Going counter-clockwise round the circle through A, B, C, B comes
    // before C. Points on a line (no circle) pass; D is never looked at.
    static bool IsCounterClockwise(const std::vector<PointD>& corners);

    // Where the corners of a photo's object may stand: the photo's frame
    // with a margin of its larger side all round (none known: any pixel a
    // photo could have), and how near two corners, or a corner and the line
    // through two others, may come (photo pixels).
    struct CornerRoom {
        static constexpr double kAnyPhoto = 1e6;
        double width = 0, height = 0;
        double reach = ViewPort::kSpotPixels;
        bool HoldsX(double x) const;
        bool HoldsY(double y) const;
    };
    // Why a corner cannot stand where it is, and which corner is to be
    // placed again.
    struct CornerFault {
        enum class Kind { None, FarOutside, OnCorner, OnLine, Clockwise, OutOfOrder };
        Kind kind = Kind::None;
        std::size_t corner = 0;  // the corner to place again
        std::size_t other = 0;   // OnCorner: whose spot it took; OnLine: the first of the three
        char axis = 'x';         // FarOutside: the coordinate and its value
        double value = 0;
        explicit operator bool() const { return kind != Kind::None; }
        // What the user is told at a click or a drop.
        std::string Message() const;
        // What a document's reader names: "угол D: координата x «5000» ...".
        std::string Words() const;
    };
    // The one check of a corner, at the click, the drop and the open:
    // corner `index` of `corners` (A, B, C, D in order, those placed so far)
    // far beyond the photo, on the spot of another corner, on one line with
    // two corners next to it (where no pose can be computed), A, B, C
    // clockwise, or the four not going round the object counter-clockwise
    // (its sides crossing).
    static CornerFault CheckCorner(const std::vector<PointD>& corners, std::size_t index,
                                   const CornerRoom& room);
    // The room on this object's photo at the view's zoom.
    CornerRoom RoomAt(const ViewPort& vp) const;

    // Reads an element written by SaveXml; null unless all eight
    // coordinates are present and finite.
    static Orientir* LoadXml(const XmlDoc& xml, XmlRange element);
    // A photo page's object: its corners in order up to the first one not
    // stored or not a number within `bound` pixels, which `fault` then names
    // ("угол C: координата x «abc» не принята"). Never null.
    static Orientir* LoadPageXml(const XmlDoc& xml, XmlRange element, double bound,
                                 std::string& fault);

    std::vector<PointD> CornerPositions() const;
    // The four corners A, B, C, D at these places: those it has move there
    // (what hangs on them stays on them), the missing ones are added.
    void SetCorners(PointD a, PointD b, PointD c, PointD d);

    double rotation[3][3] = {};              // camera frame -> Plan frame, row by row
    double cameraPos[3] = {};                // camera position in the Plan frame
    std::vector<MapNodeOrient> corners;      // in the order placed: A, B, C, D
    std::vector<MapNodeOrient> redoCorners;  // taken back by UndoPoint, last at the end
    std::uint64_t minCorners = 0;
    MapNode::NodePen sidePen{{kSideColor, MapNode::kBlack}, 0};
    MapNode::NodePen sightPen{{kSightColor, kSightColor}, 0.2};
    MapNode::NodePen baseSidePen{{kBaseSideColor, kBaseSideColor}, 0};
    bool monochrome = false;

private:
    QPen QtPen(const MapNode::NodePen& p) const;
};

// Registers the measuring object and its corners with the shape factory, the
// class tests, the copy by class and the page reader.
void RegisterOrientirShapes();
