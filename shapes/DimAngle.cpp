/*
 * Runs the angle dimension tool. The first two clicks pick straight lines and drop each click onto
 * its line as F1 and F2. LineIntersection then finds their meeting point C, and ComputeAngles
 * finds the arc's start and sweep. The third click sets the radius as its distance from C and
 * hands over one arrowed Arc1. DrawPreview follows the same states, drawing a trial arc while the
 * radius is chosen.
 */
#include "shapes/DimAngle.h"

#include <QPainter>

#include <cmath>

#include "model/Settings.h"
#include "model/Geometry.h"
#include "model/PlanSearch.h"
#include "model/ViewPort.h"
#include "platform/MessageBox.h"
#include "shapes/Arc1.h"
#include "shapes/Sline.h"

namespace {

constexpr int kLayerDimension = 90;

double Distance(PointD a, PointD b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// The straight line under the cursor, or null after telling the user.
Sline* PickedLine() {
    auto* line = dynamic_cast<Sline*>(FindHoveredLine());
    if (!line)
        platform::ShowMessage("Укажите прямую");
    return line;
}

}  // namespace

// Horizontal and vertical lines are read off directly, because the perpendicular slope -1 / k
// needs k neither 0 nor undefined. Example: on y = x from p (2, 0), kn is -1, the perpendicular is
// y = -x + 2, and the foot is (1, 1).
PointD FootOnLine(const Sline& line, PointD p) {
    const PointD s = line.Ends().s;
    if (line.IsHorizontal())
        return PointD{p.x, s.y};
    if (line.IsVertical())
        return PointD{s.x, p.y};
    double k = 0, b = 0;
    line.GetSlopeIntercept(k, b);
    const double kn = -1 / k;
    return IntersectLines(k, b, kn, p.y - kn * p.x);
}

bool RefuseSecondLine(const Sline* first, const Sline* second) {
    if (first == second) {
        platform::ShowMessage("Укажите вторую прямую");
        return true;
    }
    if (LinesParallel(first, second)) {
        platform::ShowMessage("Линии параллельны. Укажите другую прямую");
        return true;
    }
    return false;
}

// The colour comes from the project's dimension-line settings.
DimAngle::DimAngle() {
    const ProjectSettings& pd = Settings();
    rc = pd.rDimLine;
    gc = pd.gDimLine;
    bc = pd.bDimLine;
    iLayer = kLayerDimension;
    bTool = true;
}

DimAngle::~DimAngle() = default;

// Only the made arc (state 3) completes the tool.
void DimAngle::Finish() {
    bComplete = iState == 3;
}

// Slope-intercept form cannot hold a vertical line, so each axis-parallel case is solved apart.
// Example: a at y = 2 and b on y = 2x gives x = (2 - 0) / 2, so the point is (1, 2).
PointD DimAngle::LineIntersection(const Sline& a, const Sline& b) {
    const bool aVertical = a.IsVertical(), aHorizontal = !aVertical && a.IsHorizontal();
    const bool bVertical = b.IsVertical(), bHorizontal = !bVertical && b.IsHorizontal();
    double ka = 0, ba = 0, kb = 0, bb = 0;
    if (!aVertical && !aHorizontal && !bVertical && !bHorizontal) {
        a.GetSlopeIntercept(ka, ba);
        b.GetSlopeIntercept(kb, bb);
        return IntersectLines(ka, ba, kb, bb);
    }
    const PointD sa = a.Ends().s, sb = b.Ends().s;
    if (aVertical && bHorizontal)
        return PointD{sa.x, sb.y};
    if (aHorizontal && bVertical)
        return PointD{sb.x, sa.y};
    if (aVertical || aHorizontal) {
        b.GetSlopeIntercept(kb, bb);
        if (aVertical)
            return PointD{sa.x, kb * sa.x + bb};
        return PointD{(sa.y - bb) / kb, sa.y};
    }
    a.GetSlopeIntercept(ka, ba);
    if (bVertical)
        return PointD{sb.x, ka * sb.x + ba};
    return PointD{(sb.y - ba) / ka, sb.y};
}

void DimAngle::ComputeAngles(double& startOut, double& sweepOut) const {
    sweepOut = RadToDeg(AngleBetween(C, F1, F2));
    // Directions counter-clockwise from +x, in [0, 360).
    auto direction = [&](PointD f) {
        // AngleBetween gives only 0 to 180 degrees from +x, so a point below C is mirrored to 360
        // - d.
        const double d = RadToDeg(AngleBetween(C, PointD{C.x + 1, C.y}, f));
        return C.y > f.y ? 360 - d : d;
    };
    const double l = direction(F1);
    const double m = direction(F2);
    // The arc runs clockwise on the Plan: it starts at the ray counter-
    // clockwise of the other one, within the angle between them.
    if ((m <= l && l - m < 180) || (m > l && m - l >= 180))
        startOut = 360 - l;
    else
        startOut = 360 - m;
}

void DimAngle::OnClick(const ViewPort& vp) {
    const PointD click = vp.cursorWorld;
    switch (iState) {
        case 0: {
            Sline* line = PickedLine();
            if (!line)
                return;
            line1 = line;
            F1 = FootOnLine(*line, click);
            iState = 1;
            return;
        }
        case 1: {
            Sline* line = PickedLine();
            // The second line is refused before anything is stored, so a refused click keeps state
            // 1 and the first line.
            if (!line || RefuseSecondLine(line1, line))
                return;
            line2 = line;
            F2 = FootOnLine(*line, click);
            // C and the angles need both lines, so they are computed only here.
            C = LineIntersection(*line1, *line2);
            ComputeAngles(start, sweep);
            iState = 2;
            return;
        }
        case 2: {
            third = click;
            // The radius is the distance from C to this click, and the arc copies the tool's
            // orientNumber and bPlan.
            auto* arc = new Arc1(C, Distance(C, click), start, sweep, true);
            arc->SetColorAndWidth(rc, gc, bc, 1.0);
            arc->orientNumber = orientNumber;
            arc->bPlan = bPlan;
            result.push_back(arc);
            iState = 3;
            Finish();
            return;
        }
        default:
            return;
    }
}

void DimAngle::DrawPreview(QPainter& g, const ViewPort& vp) {
    switch (iState) {
        case 0:
            FindLineAt(g, vp);
            return;
        case 1:
            if (line1)
                line1->DrawHighlightIfThin(g, vp);
            FindLineAt(g, vp);
            return;
        case 2: {
            // A throwaway arc with the final angles follows the cursor for its radius.
            Arc1 arc(C, Distance(C, vp.cursorWorld), start, sweep, true);
            arc.SetColorAndWidth(rc, gc, bc, 1.0);
            arc.DrawPreview(g, vp);
            return;
        }
        default:
            return;
    }
}
