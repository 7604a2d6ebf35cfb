/*
 * Draws and moves the lettered corner marks and adds their series to the point record. The
 * constructor numbers the names A to D as -1 to -4 and leaves any other name with MapNode's
 * number. After the second click of a move drops a mark, the shell recomputes the orientation and
 * refreshes its delta-nodes dialog.
 */
#include "model/MapNodeOrient.h"

#include <QPainter>

#include "model/Settings.h"
#include "model/MainFrameState.h"
#include "model/Shell.h"
#include "model/ViewPort.h"

MapNodeOrient::MapNodeOrient(PointD p, const std::string& name) : MapNode(p, name) {
    if (name == "A")
        number = -1;
    else if (name == "B")
        number = -2;
    else if (name == "C")
        number = -3;
    else if (name == "D")
        number = -4;
}

DimPoint MapNodeOrient::GetPointRecord() {
    DimPoint r = MapNode::GetPointRecord();
    r.series = series;
    return r;
}

void MapNodeOrient::Draw(QPainter& g, const ViewPort& vp) {
    if (!Settings().bShowOrient)
        return;
    g.save();
    const QPointF at = PlaceForDrawing(g, vp);
    // The mark is a plain cross of half-size h. Its label is offset from the centre by (0.7h,
    // -1.5h): with h 7 that is (4.9, -10.5).
    const double x = at.x(), y = at.y(), h = halfSize;
    {
        const draw::ScopedPen use(g, QtPen(pen));
        g.drawLine(QPointF(x - h, y), QPointF(x + h, y));
        g.drawLine(QPointF(x, y - h), QPointF(x, y + h));
    }
    draw::DrawText(g, label, draw::TextFont{"Arial", 12.0 * size, draw::FontRegular},
                   QPointF(x + 0.7 * h, y - 1.5 * h), brush.Current(monochrome));
    g.restore();
}

void MapNodeOrient::OnEditClick(const ViewPort& vp) {
    if (!FrameState().bEditIdle || !Settings().bShowOrient)
        return;
    if (bHover && iState == 0) {
        iState = 1;
    } else if (iState == 1) {
        DropAtCursor(vp);
        Shell& shell = ShellInstance();
        // Moving a corner changes the orientation, so it is recomputed before the dialog is
        // refreshed.
        shell.RecomputeOrientation(true);
        shell.RefreshDeltaNodesDlg();
    }
}
