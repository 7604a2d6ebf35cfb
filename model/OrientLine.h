#pragma once

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include <QPen>

#include "model/BaseDraw.h"
#include "model/PointD.h"
#include "model/XmlDoc.h"

class MapNode;
class QPainter;
class ViewPort;

// A stitch line: drawn on a photo between two situation points that can also
// be found on a photo of another measuring object's series. Two such lines,
// one on each series, give the stitch that brings the later series into the
// earlier one's frame. Its ends are stereo points of the page (nodeA, nodeB);
// points[0] and points[1] are their photo positions (y up).
class OrientLine : public BaseDraw {
public:
    static constexpr const char* kPromptFirst =
        "Укажите первую сходственную точку для связывания мерных объектов.";
    static constexpr const char* kPromptSecond =
        "Укажите вторую сходственную точку для связывания мерных объектов.";
    static constexpr const char* kPromptThird =
        "Укажите третью сходственную точку для связывания мерных объектов.";
    static constexpr const char* kSamePoint =
        "Эта точка уже выбрана для линии связывания. Укажите другую точку.";
    // A photo stitches by one line: a second would be saved but never used.
    static constexpr const char* kOneLinePerPhoto =
        "На этом снимке уже есть линия связывания мерных объектов. Чтобы провести другую, "
        "сначала удалите прежнюю: меню «Редактирование», «Удалить объект».";

    OrientLine();
    // Tied to the same nodes; no edit backup.
    OrientLine(const OrientLine& other);
    ~OrientLine() override;

    void Draw(QPainter& g, const ViewPort& vp) override;
    bool HitTest(QPainter& g, const ViewPort& vp) override;
    void DrawPreview(QPainter& g, const ViewPort& vp) override;
    void OnClick(const ViewPort& vp) override;
    bool UndoPoint() override { return UndoLastPoint(); }
    bool RedoPoint() override { return RedoLastPoint(); }
    void Finish() override;
    void CancelEdit() override;
    std::vector<PointD> GetOutlinePoints() override;
    std::optional<XmlDoc::Position> SaveXml(XmlDoc& xml) override;
    Shape* Clone() const override;
    void SetColor(int r, int g, int b) override;

    // Both ends stand on situation points: only then can it be saved or
    // take part in a stitch.
    bool HasBothEnds() const { return points.size() >= 2 && nodeA && nodeB; }
    // Only a situation point marked on two photos has a Plan position that
    // both series can name; single-photo points and corners are refused as ends.
    static bool IsStitchEnd(const MapNode* node);

    std::array<PointD, 4> bandCorners{};  // never computed here
    bool bOutlineHover = false;
    double wdt = -1;  // band width; -1: a thin line
    std::unique_ptr<OrientLine> backup;  // restored by CancelEdit
    QPen arrowPen;  // the arrow is drawn and picked by it

private:
    void DrawArrow(QPainter& g, const ViewPort& vp, PointD from, PointD to) const;
};
