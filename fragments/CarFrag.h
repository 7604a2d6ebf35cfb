#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/DimPoint.h"
#include "model/PointD.h"
#include "model/Shape.h"
#include "model/ValueRange.h"

class BmpRect;
class BmpRectFrag;
class DocStorage;
class Manag;
class MapNode;

// A car outline on the Plan, seen from above or from the side, made of three
// pictures of a template set: the front piece (bumper to front axle), the
// centre piece (the wheelbase) and the rear piece. Its dimensions stretch the
// pieces, so one template set serves cars of any size.
//
// Like a fragment it hangs by an anchor point (anchorOffset: metres from
// corner C0 along the car and across it) at points[0] and turns towards
// points[1]; ends placed on nodes follow them.
class CarFrag : public Shape {
public:
    // Neighbouring pieces overlap by this much (metres) to hide the seams.
    static constexpr double kGap = 0.005;

    CarFrag();
    CarFrag(const CarFrag& other);
    ~CarFrag() override;

    void Draw(QPainter& g, const ViewPort& vp) override;
    bool HitTest(QPainter& g, const ViewPort& vp) override;
    void DrawPreview(QPainter& g, const ViewPort& vp) override;
    void OnClick(const ViewPort& vp) override;
    void OnEditClick(const ViewPort& vp) override;
    // A move or turn given up: the car goes back where it was.
    void CancelEdit() override;
    std::vector<PointD> GetOutlinePoints() override;
    std::optional<XmlDoc::Position> SaveXml(XmlDoc& xml) override;
    // Turns both defining points about the centre, attached or not.
    void Rotate(double angle, PointD centre) override;
    void Translate(double x, double y, double z) override;
    Shape* Clone() const override;

    // No vehicle is longer, wider or higher, millimetres.
    static constexpr double kMaxSizeMm = ranges::kCarSizeMm.hi;

    // Reads the template set of a view (1 top, 2 side) from a folder ending
    // in a separator: "pered<view>.frag", "center<view>.frag",
    // "zad<view>.frag". False, the car unchanged, when one is missing, holds
    // no picture or gives a piece a size no vehicle has; `told` (when given)
    // is then set when the files are there and the user was told why they
    // cannot be used.
    bool LoadTemplates(const std::string& folder, int view, bool* told = nullptr);
    // The dimensions in millimetres; refused with "Некорректные размеры."
    // (false, the car unchanged) when length, width or wheelbase is not a
    // number above 0, the overhang is below 0, one exceeds kMaxSizeMm, or the
    // wheelbase and the overhang together exceed the length.
    bool SetDimensions(double dlina, double shirina, double baza, double kapot);
    static bool DimensionsValid(double dlina, double shirina, double baza, double kapot);
    // Lays the car along +x from p.
    void LayoutPieces(PointD p);
    bool ComputeBaseSegment(PointD p0, PointD p1, PointD& s, PointD& e) const;
    void PlacePieces(PointD s, PointD e);
    // Places the car by its two defining points, if it has them.
    void Place();
    void FollowAnchorNodes();
    void SetAnchorNode(const MapNode& node);

    bool TemplatesLoaded() const { return templatesLoaded; }
    BmpRectFrag* Front() const { return pered.get(); }
    BmpRectFrag* Centre() const { return center.get(); }
    BmpRectFrag* Rear() const { return zad.get(); }
    std::vector<BmpRect*> Pieces() const;
    const std::array<PointD, 4>& Corners() const { return corners; }

    // Reads an "Object" of type "CarFrag" of the Plan with its three pieces'
    // pictures from `storage`. Null when "vecBeg" or "vecEnd" is missing;
    // throws Err (Russian) when a piece or its picture is missing or damaged,
    // or the dimensions are wrong.
    static CarFrag* LoadXml(const XmlDoc& xml, XmlRange element, Manag* manager,
                            DocStorage& storage);

    double dlina = 0, shirina = 0, baza = 0, kapot = 0;  // millimetres
    int vid = 1;                                         // 1 top, 2 side
    int type = 0, kyzov = 0;
    PointD anchorOffset;  // smx, smy
    double gap = kGap;
    PointD dragPoint;

private:
    struct Backup {
        std::vector<DimPoint> points;
        MapNode* nodeA;
        MapNode* nodeB;
        PointD anchorOffset, s, e;
    };
    void ApplyDimensions();
    void DrawPieces(QPainter& g, const ViewPort& vp);
    void Snap(QPainter& g, const ViewPort& vp);
    DimPoint ClickRecord(const ViewPort& vp) const;
    MapNode* SnappedNode() const;

    std::unique_ptr<BmpRectFrag> pered, center, zad;
    std::array<PointD, 4> corners{};
    PointD vecBeg, vecEnd;
    bool templatesLoaded = false;
    double centreOffset = 0, rearOffset = 0;
    double length = 0, width = 0;
    std::optional<Backup> editBackup;
};

// Registers the car with the Plan reader ("CarFrag"), the copy, the undo
// refresh, the node follow-up and the document's picture store.
void RegisterCarShapes();
