#pragma once

#include <QtGlobal>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/DimPoint.h"
#include "model/DrawKit.h"
#include "model/PointD.h"
#include "model/Shape.h"
#include "model/XmlDoc.h"

class QPainter;
class ViewPort;

// A numbered situation point. On a photo page it is a clicked pixel (y up)
// that forms a stereo pair with the node of the same number on its partner
// page; on the Plan it is the point reconstructed from such a pair (nodeA and
// nodeB name the two photo nodes). Camera standpoints, single-photo points
// and the corners of the measuring object derive from it.
//
// Photo nodes are drawn in device pixels after the view transform is reset,
// so `size` is pixels at every zoom; Plan nodes are drawn under the view
// transform, so `size` is metres.
class MapNode : public Shape {
public:
    // A pen as the node keeps it: its colour on screen and when printed, and
    // its width in the units of the surface the node is drawn on.
    struct NodePen {
        draw::ColorPair color;
        double width = 0;
    };

    static constexpr quint32 kGreen = 0xFF00FF00;
    static constexpr quint32 kRed = 0xFFFF0000;
    static constexpr quint32 kBlack = 0xFF000000;
    static constexpr quint32 kWhite = 0xFFFFFFFF;
    static constexpr quint32 kOtherPairGreen = 0x9600FF00;

    MapNode();
    MapNode(PointD p, const std::string& name);
    // Copies the node's own state; the Shape part starts as a new shape has
    // it, except bPlan and the source nodes.
    MapNode(const MapNode& other);
    MapNode& operator=(const MapNode& other);
    ~MapNode() override = default;

    void Draw(QPainter& g, const ViewPort& vp) override;
    bool HitTest(QPainter& g, const ViewPort& vp) override;
    void DrawPreview(QPainter& g, const ViewPort& vp) override;
    void OnClick(const ViewPort& vp) override;
    void OnEditClick(const ViewPort& vp) override;
    std::vector<PointD> GetOutlinePoints() override;
    std::optional<XmlDoc::Position> SaveXml(XmlDoc& xml) override;
    void SetMonochrome(bool on) override;
    void UpdateLabel(bool showHeight) override;
    void Rotate(double angle, PointD centre) override;
    void Translate(double dx, double dy, double dz) override;
    Shape* Clone() const override;
    void SetColor(int r, int g, int b) override;
    virtual void SetSize(float w);
    virtual DimPoint GetPointRecord();

    // --- texts ---
    void SetLabel(const std::string& text) { label = text; }
    std::string GetLabel() const { return label; }
    void SetInfo(const std::string& text) { info = text; }
    std::string GetInfo() const { return info; }
    // Sets the description and copies it, with the display flags, to the
    // other nodes of the same point (the node-parameter dialog's OK).
    void SetInfoAndPropagate(const std::string& text);
    // The description on one line: CR dropped, LF made a space.
    std::string GetInfoOneLine() const;

    // --- numbering and labels ---
    void SetNumberAndPair(int n, int p1, int p2);
    void SetNumberAndPartner(int n, ShapeList* partner, int own);
    void Renumber(int n);
    // The discrepancy of a stereo point in place of its partner photo.
    virtual void ShowDelta(bool on);
    // A stereo Plan node: made from two photo nodes.
    bool IsStereoPlanNode() const { return nodeA && nodeB; }

    // --- size, colour, geometry ---
    void MarkAsPlanNode();
    // The anchor mark of a fragment: a red pen of width 2. A test seam on
    // purpose for now: its program caller is the fragment manager, which is
    // not built yet; until then only the tests call it.
    void SetRedPen();
    void SetPoint3D(double x, double y, double z);
    void RotateAboutPoint(double cx, double cy, double cz, double angle);
    void RotateAboutXAxis(double angle);
    void RotateAboutYAxis(double angle);

    // The hover test alone: nothing drawn; sets and answers bHover.
    bool TestHover(const ViewPort& vp);

    // Reads an element written by SaveXml on the photo page numbered
    // `ownPage`. `partnerOf` turns the stored partner page number into that
    // page's node list (null: no such page). Null when a needed value is
    // missing or out of range, or the partner is not found.
    static MapNode* LoadXml(const XmlDoc& xml, XmlRange element, int ownPage,
                            const std::function<ShapeList*(int)>& partnerOf);

    PointD position;
    double X = 0, Y = 0, Z = 0;
    double initialX = 0, initialY = 0, initialZ = 0;
    double delt = -1.0;                // skew distance of the two rays of the pair
    double base = 0;                   // intersection-angle measure of the pair
    ShapeList* partnerList = nullptr;  // the partner page's node list; not owned
    int page1 = -1, page2 = -1;        // the pair of a stereo Plan node
    int number = -1;
    int partnerPage = -1;
    int ownPage = -1;
    bool showDelta = false;
    bool bShowNomer = true;
    bool bShowInfo = false;
    std::string label;
    std::string info;  // the description, saved as "str2"
    // The name of a stereo point (the stereo-point dialog's name column),
    // kept on both photo nodes of the pair. Every pair numbers its points
    // from 1, so a name belongs to its point, not to its number. Unset on a
    // point read from a document that kept only the document's list of names
    // by number, until the reader gives it the name of its number.
    std::optional<std::string> pointName;
    // Who the node is, for as long as the program runs: every node, a copy
    // too, gets a number of its own that no other node ever had. The nodes of
    // the general plan's copy of a partial plan keep the number of the node
    // each was made from (`madeFrom`), so that what is drawn on the general
    // plan follows its point from one copy to the next, whatever the
    // point's number or place in the list becomes.
    const std::uint64_t identity = NextIdentity();
    std::uint64_t madeFrom = 0;
    NodePen pen;
    std::optional<NodePen> dragPen;
    std::optional<NodePen> selectedPen;
    draw::ColorPair brush;
    draw::ColorPair otherPairBrush;
    // Corners of the drawn label and description at the last paint, in
    // drawing coordinates: (left, top), (right, top), (left, bottom), (right, bottom).
    std::array<PointD, 4> labelBox{};
    double size = 1;
    double halfSize = 7;
    bool monochrome = false;  // drawn with the print colours

protected:
    // The second click of a move: the node is put down at the cursor, on the ground.
    void DropAtCursor(const ViewPort& vp);
    // The node's point where it is drawn: drawing space on the Plan, device
    // pixels on a photo (the painter's transform is reset then).
    QPointF PlaceForDrawing(QPainter& g, const ViewPort& vp) const;
    // The four black flanks and the two centre lines of the cross.
    void DrawCross(QPainter& g, QPointF at, const NodePen& centrePen) const;
    // Label and description at their places; records labelBox.
    void DrawTexts(QPainter& g, QPointF at, double fontSize, bool bold, quint32 argb);
    QPen QtPen(const NodePen& p) const;
    void SetLabelNumberPartner();
    // "number(x, y, z)" with the coordinates of `at` to the document's decimals.
    std::string CoordinateLabel(const MapNode& at) const;
    bool IsSelected() const;

    // Helpers of the element readers of the node classes. A stored point or
    // page number counts from 1; anything else, or a value an int cannot
    // hold, marks a damaged element.
    static bool ReadStoredNumber(const XmlDoc& xml, XmlRange el, const char* name, int& out);
    // The first "PointD" child; its coordinates must be finite.
    static bool ReadPosition(const XmlDoc& xml, XmlRange el, PointD& out);
    // The optional display flags and description.
    static void ReadDisplay(const XmlDoc& xml, XmlRange el, MapNode& node);
    static void WriteDisplay(XmlDoc& xml, XmlDoc::Position el, const MapNode& node);
    // Writes the "PointD" child ReadPosition reads.
    static void WritePosition(XmlDoc& xml, XmlDoc::Position el, PointD p);

private:
    void Init();
    static std::uint64_t NextIdentity();
};

// Registers the node classes with the shape factory, the class tests and
// the copy by class.
void RegisterNodeShapes();
