/*
 * Implements the fillet tool. Two clicks pick straight lines and store each click's foot on its
 * line and the lines' intersection I; a third click, or the panel's radius OK, fixes the radius.
 * BuildFillet turns the radius into a centre and two touching points on the bisector of the corner
 * that Corner finds, and checks them against the scene bounds. It then cuts both lines in place
 * through CutLine and queues any split-off piece and the arc in produced_, which the host takes
 * through GetProducedShapes. Meanwhile the preview draws the circle that RadiusFromCursor derives
 * from the pointer, and the live tool is reachable through a file-wide pointer.
 */
#include "shapes/FilletLine.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "model/Settings.h"
#include "model/DimPoint.h"
#include "model/Geometry.h"
#include "model/NumberFormat.h"
#include "model/PlanSearch.h"
#include "model/ViewPort.h"
#include "platform/MessageBox.h"
#include "shapes/Arc1.h"
#include "shapes/DimAngle.h"
#include "shapes/LineGeometry.h"
#include "shapes/LinePanel.h"
#include "shapes/Sline.h"

namespace {

// Each constructor sets this, and only the destructor of the tool it still names clears it, so the
// newest tool wins.
FilletLine* g_instance = nullptr;

// The radius the construction takes for a typed 0 or a pointer outside the
// corner: a sharp corner.
constexpr double kTinyRadius = 0.001;

PointD Add(PointD a, PointD b) {
    return PointD{a.x + b.x, a.y + b.y};
}
PointD Sub(PointD a, PointD b) {
    return PointD{a.x - b.x, a.y - b.y};
}
PointD Scale(PointD a, double s) {
    return PointD{a.x * s, a.y * s};
}
double Dot(PointD a, PointD b) {
    return a.x * b.x + a.y * b.y;
}
double Cross(PointD a, PointD b) {
    return a.x * b.y - a.y * b.x;
}
double Length(PointD a) {
    return std::hypot(a.x, a.y);
}
// Divides by the length, so a zero vector gives non-finite parts; Corner rules that out before
// calling it.
PointD Unit(PointD a) {
    return Scale(a, 1 / Length(a));
}

PointD ToPoint(const DimPoint& p) {
    return PointD{p.x, p.y};
}

// A new end made by the cut: a position that names no node.
DimPoint FreeEnd(PointD p) {
    // Only x and y are set; every other field keeps what DimPoint's default construction gives.
    DimPoint d;
    d.x = p.x;
    d.y = p.y;
    return d;
}

bool SamePoint6(PointD a, PointD b) {
    return EqualTo6Decimals(a.x, b.x) && EqualTo6Decimals(a.y, b.y);
}

bool AxisParallel(const Sline& line) {
    return line.IsHorizontal() || line.IsVertical();
}

}  // namespace

const char* const FilletLine::kBeyondPlanMessage =
    "Дуга скругления с этим радиусом выходит за пределы Плана (±100 км) и не будет сохранена. "
    "Введите меньший радиус.";

FilletLine* FilletLineInstance() {
    return g_instance;
}

// Registers itself as the live tool at state 0, waiting for the first line.
FilletLine::FilletLine() {
    bTool = true;
    iState = 0;
    g_instance = this;
}

// Deletes only what GetProducedShapes never handed over; the global pointer is cleared only if no
// newer tool has replaced it.
FilletLine::~FilletLine() {
    for (Shape* s : produced_)
        delete s;
    if (g_instance == this)
        g_instance = nullptr;
}

void FilletLine::Finish() {
    bComplete = iState == 2;
}

// std::exchange leaves produced_ empty, so each shape is handed over once and the destructor no
// longer deletes it.
std::vector<Shape*> FilletLine::GetProducedShapes() {
    return std::exchange(produced_, {});
}

bool FilletLine::Corner(PointD& u1, PointD& u2) const {
    if (!line1 || !line2)
        return false;
    const PointD d1 = Sub(F1, I), d2 = Sub(F2, I);
    // A foot at the intersection names no side of it.
    if ((d1.x == 0 && d1.y == 0) || (d2.x == 0 && d2.y == 0))
        return false;
    if (!std::isfinite(Length(d1)) || !std::isfinite(Length(d2)))
        return false;
    u1 = Unit(d1);
    u2 = Unit(d2);
    return true;
}

double FilletLine::RadiusFromCursor(PointD cursor, PointD& centre) const {
    PointD u1, u2;
    if (!Corner(u1, u2)) {
        centre = I;
        return kTinyRadius;
    }
    // half is half the corner's angle: u1 and u2 at 90 degrees give 45. The clamp keeps rounding
    // from pushing the dot product outside acos's domain.
    const double half = std::acos(std::clamp(Dot(u1, u2), -1.0, 1.0)) / 2;
    const PointD bisector = Unit(Add(u1, u2));
    const PointD v = Sub(cursor, I);
    const double rho = Length(v);
    const double turn = Cross(u1, u2);
    // Inside means v is not at I, lies on u2's turning side of u1 and on u1's turning side of u2
    // (the wedge between them), and points ahead along the bisector.
    const bool inside =
        rho > 0 && Cross(u1, v) * turn >= 0 && Cross(v, u2) * turn >= 0 && Dot(v, bisector) > 0;
    if (!inside) {
        // Outside, the 0.001 circle still touches both lines, so its centre lies r / sin(half)
        // along the bisector.
        centre = Add(I, Scale(bisector, kTinyRadius / std::sin(half)));
        return kTinyRadius;
    }
    // The larger circle touching both lines through the cursor: its centre
    // lies on the bisector at D from I.
    const double cosBeta = Dot(v, bisector) / rho;
    const double cosHalf = std::cos(half);
    // From |v - D b| = D sin(half) comes D^2 cos^2(half) - 2 rho cosBeta D + rho^2 = 0, and the
    // larger root is taken. Inside the wedge cosBeta >= cos(half), so the max only absorbs
    // rounding. Example: a right corner with the cursor 1 along the bisector gives cosBeta 1 and
    // cos^2(half) 0.5, so D = 1.7071 / 0.5 = 3.414 and the radius is 3.414 x 0.7071 = 2.414.
    const double d = rho *
                     (cosBeta + std::sqrt(std::max(0.0, cosBeta * cosBeta - cosHalf * cosHalf))) /
                     (cosHalf * cosHalf);
    centre = Add(I, Scale(bisector, d));
    return d * std::sin(half);
}

void FilletLine::ArcAngles(double& start, double& sweep) const {
    sweep = RadToDeg(AngleBetween(C, T1, T2));
    // Directions counter-clockwise from +x, in [0, 360).
    auto direction = [&](PointD t) {
        const double a = RadToDeg(AngleBetween(C, PointD{C.x + 1, C.y}, t));
        return t.y < C.y ? 360 - a : a;
    };
    const double a1 = direction(T1);
    const double a2 = direction(T2);
    // The start is 360 minus the direction of the touching point from which the short way runs in
    // that negated measure. a1 = 0, a2 = 90 passes the first test and gives 360 - 90 = 270; a1 =
    // 90, a2 = 0 fails both tests and gives 360 - 90 = 270 too, so the order of T1 and T2 does not
    // matter.
    if ((a2 > a1 && a2 - a1 < 180) || (a2 <= a1 && a1 - a2 >= 180))
        start = 360 - a2;
    else
        start = 360 - a1;
}

void FilletLine::CutLine(Sline& line, PointD t, PointD u, double radius) {
    // A line with fewer than two point records is left as it is.
    if (line.points.size() < 2)
        return;
    const DimPoint recS = line.points[0], recE = line.points[1];
    const PointD s = ToPoint(recS), e = ToPoint(recE);
    // T lies between an end and I: on the y coordinates of a vertical line,
    // on the x coordinates otherwise.
    const bool byY = line.IsVertical();
    auto between = [&](PointD k) {
        const double kc = byY ? k.y : k.x, ic = byY ? I.y : I.x, tc = byY ? t.y : t.x;
        return std::min(kc, ic) <= tc && tc <= std::max(kc, ic);
    };
    const bool sKeeps = between(s), eKeeps = between(e);
    // If neither end has t between itself and I, the line is left whole and no piece is made.
    if (!sKeeps && !eKeeps)
        return;
    // Both ends beyond T: the farther one is kept.
    const bool keepStart = sKeeps && (!eKeeps || Dot(Sub(s, I), u) >= Dot(Sub(e, I), u));
    const DimPoint& keptRec = keepStart ? recS : recE;
    const DimPoint& otherRec = keepStart ? recE : recS;
    MapNode* keptNode = keepStart ? line.nodeA : line.nodeB;
    MapNode* otherNode = keepStart ? line.nodeB : line.nodeA;
    const PointD other = ToPoint(otherRec);

    const bool arc = radius > 0;
    // Only a part that runs on past the intersection becomes a piece.
    if (arc && !SamePoint6(other, I) && Dot(Sub(other, I), u) < 0) {
        auto* piece = new Sline(line);
        piece->outlineHover = false;
        piece->SetEnds(otherRec, FreeEnd(I));
        piece->nodeA = otherNode;
        piece->nodeB = nullptr;
        produced_.push_back(piece);
    }
    // The ends tied in memory are those their records name.
    line.SetEnds(keptRec, FreeEnd(arc ? t : I));
    // The kept end becomes point 0 and nodeA whichever end it was, so keeping end B swaps the
    // line's record order.
    line.nodeA = keptNode;
    line.nodeB = nullptr;
}

bool FilletLine::BuildFillet() {
    PointD u1, u2;
    // With no corner nothing is cut, and true lets the callers still finish the tool.
    if (!Corner(u1, u2))
        return true;
    const double typed = Settings().filletRadius;
    // A radius of 0 (or below) cuts both lines to the intersection.
    const double radius = typed > 0 ? typed : kTinyRadius;
    const double half = std::acos(std::clamp(Dot(u1, u2), -1.0, 1.0)) / 2;
    const PointD bisector = Unit(Add(u1, u2));
    const PointD centre = Add(I, Scale(bisector, radius / std::sin(half)));
    const double along = radius / std::tan(half);
    // Example: a right corner with radius 2 gives half 45 degrees and along = 2 / tan 45 = 2. The
    // centre lies 2 / sin 45 = 2.83 along the bisector, at (2, 2) when u1 = (1,0) and u2 = (0,1).
    const PointD t1 = Add(I, Scale(u1, along)), t2 = Add(I, Scale(u2, along));
    // What the document could not read back is not drawn.
    if (!WithinScene(centre) || !WithinScene(t1) || !WithinScene(t2) ||
        !(typed > 0 || WithinScene(I))) {
        // The refusal comes before anything changes: r, C, T1, T2 and both lines stay as they
        // were.
        platform::ShowMessage(kBeyondPlanMessage);
        return false;
    }
    r = radius;
    C = centre;
    T1 = t1;
    T2 = t2;

    // The arc's colour is taken before the cuts; they keep it anyway.
    const bool axis1 = AxisParallel(*line1), axis2 = AxisParallel(*line2);
    const Sline& source = axis1 != axis2 && axis2 ? *line2 : *line1;
    const int red = source.rc, green = source.gc, blue = source.bc;
    const double width = source.picsPlan;

    CutLine(*line1, T1, u1, typed);
    CutLine(*line2, T2, u2, typed);
    if (typed <= 0)
        return true;
    double start = 0, sweep = 0;
    ArcAngles(start, sweep);
    // A horizontal and a vertical line: a quarter, on a whole quadrant.
    if ((line1->IsHorizontal() && line2->IsVertical()) ||
        (line1->IsVertical() && line2->IsHorizontal())) {
        sweep = 90;
        // Rounds the start onto a multiple of 90: 269.9999 gives 270, and 359.9999 gives 360,
        // which fmod folds to 0.
        start = std::fmod(std::round(start / 90) * 90, 360.0);
    }
    // The arc uses the typed radius, equal to r here, and takes the tool's orientation and plan
    // flags.
    auto* arc = new Arc1(C, typed, start, sweep, false);
    arc->SetColorAndWidth(red, green, blue, width);
    arc->orientNumber = orientNumber;
    arc->bPlan = bPlan;
    produced_.push_back(arc);
    return true;
}

void FilletLine::ApplyTypedRadius() {
    // Before both lines are picked, a message asks for the missing line and nothing is built.
    if (iState == 0) {
        platform::ShowMessage("Выберите первую прямую.");
        return;
    }
    if (iState == 1) {
        platform::ShowMessage("Выберите вторую прямую.");
        return;
    }
    // A refusal leaves the tool in state 2, so another radius can still be tried.
    if (!BuildFillet())
        return;
    Finish();
    linepanel::EnableRadius(true);
}

void FilletLine::OnClick(const ViewPort& vp) {
    const PointD click = vp.cursorWorld;
    switch (iState) {
        case 0: {
            // Only a hovered straight line is accepted; anything else, or nothing, gets a message
            // and the state stays the same.
            auto* line = dynamic_cast<Sline*>(FindHoveredLine());
            if (!line) {
                platform::ShowMessage("Укажите прямую");
                return;
            }
            line1 = line;
            F1 = FootOnLine(*line, click);
            iState = 1;
            return;
        }
        case 1: {
            auto* line = dynamic_cast<Sline*>(FindHoveredLine());
            if (!line) {
                platform::ShowMessage("Укажите прямую");
                return;
            }
            // RefuseSecondLine may turn the pair down, and the state then stays at 1.
            if (RefuseSecondLine(line1, line))
                return;
            line2 = line;
            F2 = FootOnLine(*line, click);
            I = DimAngle::LineIntersection(*line1, *line2);
            iState = 2;
            return;
        }
        case 2: {
            ProjectSettings& pd = Settings();
            // A radius typed and not yet used makes the arc, not the pointer.
            double typed = 0;
            // A refused entry makes the click do nothing.
            switch (linepanel::TakeTypedRadius(typed)) {
                case LinePanel::Typed::Refused:
                    return;
                case LinePanel::Typed::Taken:
                    pd.filletRadius = typed;
                    break;
                case LinePanel::Typed::None: {
                    PointD centre;
                    // The pointer's radius is stored in the settings before BuildFillet runs, so
                    // it stays there even if the fillet is refused.
                    pd.filletRadius = RadiusFromCursor(click, centre);
                    linepanel::ShowRadius(RoundTo3Decimals(pd.filletRadius));
                    break;
                }
            }
            if (!BuildFillet())
                return;
            // Finish marks the tool complete, since the state is 2.
            Finish();
            linepanel::EnableRadius(true);
            return;
        }
        default:
            return;
    }
}

void FilletLine::DrawPreview(QPainter& g, const ViewPort& vp) {
    switch (iState) {
        case 0:
            FindLineAt(g, vp);
            return;
        case 1:
            line1->DrawHighlightIfThin(g, vp);
            FindLineAt(g, vp);
            return;
        case 2: {
            PointD centre;
            // This is the radius a click here would take when nothing is typed, shown rounded to
            // three decimals.
            const double radius = RadiusFromCursor(vp.cursorWorld, centre);
            linepanel::ShowRadius(RoundTo3Decimals(radius));
            // The whole circle, so that the user sees where it touches.
            Arc1 circle(centre, radius, 0, 360, false);
            circle.SetColorAndWidth(line1->rc, line1->gc, line1->bc, line1->picsPlan);
            circle.DrawPreview(g, vp);
            return;
        }
        default:
            return;
    }
}
