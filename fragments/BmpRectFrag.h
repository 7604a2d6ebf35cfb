#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/BmpRectStream.h"
#include "model/DimPoint.h"
#include "model/PointD.h"

class DocStorage;
class Manag;
class ManagPlan;
class MapNode;

// A picture lying on the Plan at its real size: a road sign, a marking, a
// vehicle. It hangs by an anchor point (a point of the picture, measured from
// its lower-left corner along the bottom and up the left edge, in metres) and
// turns towards a direction point. points[0] is the anchor point P0 on the
// Plan (end 0, nodeA when placed on a node), points[1] the direction point P1
// (end 1, nodeB). vecBeg and vecEnd hold the picture's base segment: its
// lower-left corner and a point along its bottom edge.
//
// Sizes are millimetres in files and on screen, metres on the Plan. A factor
// of exactly 1.0 means "not set": the picture then keeps one Plan unit per
// pixel (width) or its own proportions (height).
//
// Every fragment holds its picture's bytes itself (shared, never changed,
// with its copies), so a copy never depends on the one it came from.
class BmpRectFrag : public BmpRectStream {
public:
    static constexpr double kUnset = 1.0;
    static constexpr double kStretchStep = 1.0081;

    BmpRectFrag();
    // Member by member, without the move backup.
    BmpRectFrag(const BmpRectFrag& other);
    ~BmpRectFrag() override;

    void Draw(QPainter& g, const ViewPort& vp) override;
    bool HitTest(QPainter& g, const ViewPort& vp) override;
    void DrawPreview(QPainter& g, const ViewPort& vp) override;
    void OnClick(const ViewPort& vp) override;
    void OnEditClick(const ViewPort& vp) override;
    void CancelEdit() override;
    std::optional<XmlDoc::Position> SaveXml(XmlDoc& xml) override;
    void Rotate(double angle, PointD centre) override;
    void Translate(double x, double y, double z) override;
    // A new fragment with a copy of everything, sized from its factors; its
    // height factor is always set afterwards, so key scaling acts on a real
    // height. Never the fragment itself.
    Shape* Clone() const override;

    // The base segment (lower-left corner S and a point E along the bottom
    // edge) for an anchor point and a direction point; false, and nothing
    // computed, when the two points are equal.
    bool ComputeBaseSegment(PointD p0, PointD p1, PointD& s, PointD& e) const;
    // Stores the base segment and lays the four corners along it.
    void SetReferenceSegment(PointD s, PointD e);

    // The picture from a fragment file's or document's stream, sized from
    // the factors and placed by the two points. Throws Err with a Russian
    // reason when the bytes are not a picture, are damaged or too large.
    void LoadPictureFromStream(std::shared_ptr<const std::string> bytes, const std::string& name,
                               const DimPoint& p0, const DimPoint& p1);
    // A picture file, one Plan unit per pixel, lower-left corner at the
    // origin, bottom edge along +x. False (no picture) when it cannot be read
    // as a picture; LoadProblem() then may say why.
    bool LoadPictureFile(const std::string& path);
    // Width and height in millimetres (a height of 0 follows the picture's
    // proportions); the fragment keeps its place.
    void SetSizeMm(double lengthMm, double widthMm);
    // The + and - keys while placing: stretches by one step along the
    // directions the settings allow (X, Y).
    void ScaleUp();
    void ScaleDown();
    double GetLengthMm() const;
    double GetWidthMm() const;
    // The anchor offset from the picture's lower-left corner, metres.
    void SetAnchorNode(const MapNode& node);
    void SetAnchorOffset(PointD offset) { anchorOffset = offset; }
    PointD GetAnchorOffset() const { return anchorOffset; }
    // Attached ends move to their nodes. A free direction point keeps its
    // place relative to the anchor, so a fragment placed with a fixed
    // direction keeps it.
    void FollowAnchorNodes();
    // Places the picture by its two defining points, if it has them.
    void Place();
    // The picture is placed but its bytes do not decode (checked at the
    // smallest size, which is cheap): true when it does. A picture of more
    // than a few megapixels is not decoded here but in the background, and
    // taken as decoding until its draw says otherwise.
    bool DecodesWhole();

    // Reads an "Object" of type "BmpRect" of the Plan: the picture from the
    // stream the element names in `storage`, attached ends looked up in
    // `manager`. Null when "name", "vecBeg" or "vecEnd" is missing; throws
    // Err (Russian) when the stream is missing or is no picture.
    static BmpRectFrag* LoadXml(const XmlDoc& xml, XmlRange element, Manag* manager,
                                DocStorage& storage);
    // The same children under a "BmpRect" element of `parent` (car pieces).
    void SaveXmlElement(XmlDoc& xml, XmlDoc::Position parent);

    double widthFactor = kUnset;   // width, mm x planScale
    double heightFactor = kUnset;  // height, mm x planScale
    PointD anchorOffset;           // smx, smy: metres from the lower-left corner
    std::string pictureTitle;      // the picture file's name without folder and extension
    double fsc = 1.0;              // factor of the anchor offset
    double stretchStep = kStretchStep;
    PointD dragPoint;                         // last cursor position while moving
    std::unique_ptr<BmpRectFrag> editBackup;  // the fragment as it was when a move began

private:
    // One step of the + or - key along the directions the settings allow.
    void Stretch(bool up);
    void SizeFromFactors();
    void WriteChildren(XmlDoc& xml, XmlDoc::Position element);
    void DrawCorners(QPainter& g);
    void Snap(QPainter& g, const ViewPort& vp);
    DimPoint ClickRecord(const ViewPort& vp) const;
    MapNode* SnappedNode() const;
};

// The + and - keys on the Plan: while a fragment waits to be placed and key
// scaling is on, it stretches by one step. True when it did.
bool StepFragmentScale(ManagPlan& plan, int toolMode, bool plus);

// Registers the fragment with the factory (code 10), the Plan reader
// ("BmpRect"), the copy, the undo refresh and the node follow-up.
void RegisterFragmentShapes();
