#pragma once

#include <QRectF>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/DimPoint.h"
#include "model/PointD.h"
#include "model/Shape.h"
#include "model/XmlDoc.h"

class Manag;
class ManagPlan;
class QPainter;
class ViewPort;

// A line of lettering on the Plan, placed at an anchor point by one of six
// anchor positions, optionally framed and joined by a leader line to a
// second point. The anchor hangs on nodeA and the leader end on nodeB when
// they were placed on nodes; they then follow the nodes.
class MyText : public Shape {
public:
    // The size list the + and - keys step through (without the dialog's 0.5).
    static const std::vector<double>& KeySizes();
    // Dialog sizes are printer's points of a 16-point reference: the Plan
    // height is size x this.
    static constexpr double kSizeToHeight = 0.0625;

    MyText();
    // Copies every field, the node attachments included; no backup.
    MyText(const MyText& other);
    MyText& operator=(const MyText& other);
    ~MyText() override;

    void Draw(QPainter& g, const ViewPort& vp) override;
    bool HitTest(QPainter& g, const ViewPort& vp) override;
    void DrawPreview(QPainter& g, const ViewPort& vp) override;
    void OnClick(const ViewPort& vp) override;
    void OnEditClick(const ViewPort& vp) override;
    void CancelEdit() override;
    // The edit under way ends as the Plan shows it: the anchor at the
    // pointer (or on what it snapped to) with a leader end not placed again
    // left where it is drawn, or, once the anchor is down, the leader end at
    // the pointer. False when no edit is under way.
    bool EndEditWhereShown(const ViewPort& vp);
    std::vector<PointD> GetOutlinePoints() override;
    std::optional<XmlDoc::Position> SaveXml(XmlDoc& xml) override;
    void Rotate(double angle, PointD centre) override;
    void Translate(double dx, double dy, double dz) override;
    Shape* Clone() const override;
    void SetColor(int r, int g, int b) override;

    void SetColorRef(std::uint32_t colorRef);
    void SetTextProps(const std::string& text, float height, bool leader, int anchor,
                      std::uint32_t colorRef);
    // Attached ends move to their nodes and name them as they are now.
    void FollowNodes();
    // Asks for the text of a new text; true when it was given. A cancel
    // resets the main frame's mode, which discards this text: the caller
    // must not touch it then.
    bool AskText();
    // The + and - keys: the document's text size steps through KeySizes and
    // this text takes it.
    void StepSize(bool plus);

    // Where the text box lies for an anchor point (Plan coordinates) and a
    // measured box size: the drawing origin (top-left, y down) and the box.
    struct Layout {
        QPointF origin;
        QRectF box;  // drawing coordinates, y down
    };
    static Layout LayoutAt(PointD anchor, double width, double height, int anchorPosition);

    DimPoint DimPoint1;  // the anchor
    DimPoint DimPoint2;  // the leader end (with bVinLine)
    float shHeight = 1.0f;
    std::string str;  // UTF-8
    QRectF textBox;
    int iRadio = 0;  // anchor position 1..6; 0 is drawn like 1
    bool bVinLine = false;
    QPointF textOrigin;
    int clickState = 0;                  // 0 before the anchor click, 1 waiting for the leader end
    std::array<PointD, 4> boxCorners{};  // top-left, top-right, bottom-left, bottom-right (y down)
    std::uint32_t colref = 0;            // 0x00BBGGRR
    double penWidth = 0;                 // frame and leader, world units
    std::unique_ptr<MyText> backupCopy;
    bool bTextEntered = false;

private:
    void CopyFields(const MyText& other);
    std::uint32_t Argb() const;
    // Lays the text out at the anchor point, draws it and keeps its box;
    // the frame too when asked.
    void DrawTextAt(QPainter& g, PointD anchor, bool frame);
    void DrawLeader(QPainter& g, PointD from, PointD to) const;
    void Snap(QPainter& g, const ViewPort& vp);
    // The point a click places: the snapped node (with its identity) or the cursor.
    DimPoint ClickRecord(const ViewPort& vp) const;
    MapNode* SnappedNode() const;
    // An edit's click: the anchor (state 1) or the leader end (state 2)
    // goes where the click points.
    void TakeEditEnd(const ViewPort& vp);
    // The edit is over with the new words kept.
    void FinishEdit();
    // The node is still on the text's list (or a corner of its measuring
    // object); a deleted one is not.
    bool Holds(const MapNode* node) const;
    // The record of an end as it is to be kept: named after its node as the
    // node is now, or without a node when that was deleted.
    DimPoint StoredEnd(const DimPoint& record, MapNode* node) const;
};

// The text being edited in the move mode, or null.
MyText*& EditedTextInstance();

// Reads an "Object" of type "MyText"; null when a required value is missing.
// Attached ends are looked up in `manager` (the plan or page being read).
MyText* LoadMyTextXml(const XmlDoc& xml, XmlRange element, Manag* manager);

// The text command: a new text on the plan, its text asked for at once.
// True when the user gave one.
bool StartText(ManagPlan& plan);

// The + and - keys in the text mode (the text being placed) and the move
// mode (the text being edited); true when a text's size stepped.
bool StepTextSize(ManagPlan& plan, int toolMode, bool plus);
