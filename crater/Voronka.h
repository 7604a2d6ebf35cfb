#pragma once

#include <QPainterPath>
#include <QtGlobal>

#include <cstdint>
#include <optional>
#include <vector>

#include "crater/VoronkaLayer.h"
#include "model/Point3D.h"
#include "model/PointD.h"
#include "model/Shape.h"
#include "model/XmlDoc.h"

class Manag;
class MapNode;
struct CraterChargeInput;
struct CraterChargeResult;

// An explosion crater on the Plan, outlined by five existing nodes picked in
// order: four on the rim, each next to the previous one, then the bottom. It
// keeps references to the nodes, not copies, so it moves with them; it also
// keeps the parameters of its last charge computation so that they are saved.
class Voronka : public Shape {
public:
    static constexpr quint32 kColor = 0xFFFC3CD9;
    static constexpr double kRimTension = 0.8;

    // Pens from the document's line width; no nodes, no parameters.
    Voronka();
    Voronka(const Voronka& other);
    ~Voronka() override;

    void Draw(QPainter& g, const ViewPort& vp) override;
    bool HitTest(QPainter& g, const ViewPort& vp) override;
    void DrawPreview(QPainter& g, const ViewPort& vp) override;
    void OnClick(const ViewPort& vp) override;
    void OnEditClick(const ViewPort& vp) override;
    // The corners of the box round the rim as drawn.
    std::vector<PointD> GetOutlinePoints() override;
    std::optional<XmlDoc::Position> SaveXml(XmlDoc& xml) override;
    void SetMonochrome(bool on) override;
    Shape* Clone() const override;

    // Rim nodes 1..4 (nodeA, nodeB, rim3, rim4) and the bottom node.
    std::vector<MapNode*> Nodes() const;
    bool HasAllNodes() const;
    // The X, Y, Z of the rim nodes 1..4 and of the bottom node.
    std::vector<Point3D> CollectNodePoints() const;
    // Tells the open crater wizard this crater's geometry.
    void SendGeometryToDialog();
    // The node pointers the crater keeps, for redirection and dependant tests.
    std::vector<MapNode**> NodeRefs();

    // What a charge computation of this crater starts from / stores in it.
    // A stopped computation stores nothing, so bSetParam says that the
    // parameters hold values of a computation.
    void ApplyCharge(const CraterChargeInput& in, const CraterChargeResult& result);
    // The computation another copy of this crater holds; true when that
    // changed anything here.
    bool TakeChargeOf(const Voronka& other);

    // Names the crater through its copies: the undo history's copies and the
    // craters an undo or redo puts back keep it, while every crater built or
    // read gets its own. Holders that must not outlive an object find the
    // crater by this instead of keeping its address.
    std::uint64_t Identity() const { return identity_; }

    MapNode* rim3 = nullptr;    // opposite rim node 1; not owned
    MapNode* rim4 = nullptr;    // opposite rim node 2; not owned
    MapNode* bottom = nullptr;  // not owned
    bool bSetParam = false;
    double rPrin = 0;
    double hPrin = 0;
    std::vector<VoronkaLayer> layers;  // top first
    double glubina = 0;
    int number = 0;  // 1-based among the craters of its Plan, set when shown in the wizard
    quint32 penArgb = kColor;
    double penWidth = 0.02;
    double widePenWidth = 0.05;
    // Print style: the outline in black at its own widths, so the
    // colour comes back unchanged when the style is switched off.
    bool monochrome = false;

private:
    static std::uint64_t NextIdentity();

    std::uint64_t identity_ = NextIdentity();

    // Plan points (y up) of the rim nodes present.
    std::vector<PointD> RimPoints() const;
    // The closed rim curve through the rim points, in drawing space.
    QPainterPath RimPath(double tension) const;
    // The four lines from the rim down to the bottom, in drawing space.
    QPainterPath SpokePath(PointD to) const;
    void Stroke(QPainter& g, const ViewPort& vp, const QPainterPath& path, double width) const;
};

// Reads an "Object" of type "Voronka"; null unless all five nodes are found
// in `manager`.
Voronka* LoadVoronkaXml(const XmlDoc& xml, XmlRange element, Manag* manager);

// 1-based position of the crater among the craters of the plan's drawing
// list; 0 when it is not there.
int VoronkaIndex(const Manag& plan, const Voronka* crater);
