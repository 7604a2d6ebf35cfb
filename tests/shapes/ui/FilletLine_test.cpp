#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "shapes/Arc1.h"
#include "shapes/FilletLine.h"
#include "tests/shapes/ui/PanelStage.h"

namespace {

constexpr double kEps = 1e-9;
const double kRoot2 = std::sqrt(2.0);

struct Seg {
    PointD s, e;
};

PointD Sub(PointD a, PointD b) {
    return PointD{a.x - b.x, a.y - b.y};
}
double Dot(PointD a, PointD b) {
    return a.x * b.x + a.y * b.y;
}
double Len(PointD v) {
    return std::hypot(v.x, v.y);
}
bool Near(PointD a, PointD b, double tol = 1e-6) {
    return Len(Sub(a, b)) < tol;
}
// The same segment, either way round.
bool SameSeg(const Seg& a, const Seg& b, double tol = 1e-6) {
    return (Near(a.s, b.s, tol) && Near(a.e, b.e, tol)) ||
           (Near(a.s, b.e, tol) && Near(a.e, b.s, tol));
}
Seg EndsOf(const Shape* s) {
    return Seg{PointD{s->points[0].x, s->points[0].y}, PointD{s->points[1].x, s->points[1].y}};
}
std::string Show(const Seg& s) {
    return "(" + std::to_string(s.s.x) + ", " + std::to_string(s.s.y) + ")-(" +
           std::to_string(s.e.x) + ", " + std::to_string(s.e.y) + ")";
}

struct FilletCase {
    const char* name;
    Seg a, b;             // line 1 and line 2
    PointD pick1, pick2;  // the picking clicks, on the lines
    double radius;        // typed
    Seg a2, b2;           // line 1 and line 2 afterwards
    std::vector<Seg> pieces;
    bool arc;
    PointD centre;
};

const double h = 1 / kRoot2;

const std::vector<FilletCase>& Cases() {
    static const std::vector<FilletCase> cases = {
        // Picked on the upper right arms: those end at the touching points,
        // the lower left arms stay as lines of their own up to the crossing.
        {"X crossing",
         {{1, 1}, {9, 9}},
         {{1, 9}, {9, 1}},
         {7, 7},
         {7, 3},
         1,
         {{9, 9}, {5 + h, 5 + h}},
         {{9, 1}, {5 + h, 5 - h}},
         {{{1, 1}, {5, 5}}, {{1, 9}, {5, 5}}},
         true,
         {5 + kRoot2, 5}},
        {"L corner",
         {{2, 2}, {8, 2}},
         {{2, 2}, {2, 8}},
         {6, 2},
         {2, 6},
         1,
         {{8, 2}, {3, 2}},
         {{2, 8}, {2, 3}},
         {},
         true,
         {3, 3}},
        {"quadrant ++",
         {{1, 5}, {9, 5}},
         {{5, 1}, {5, 9}},
         {7, 5},
         {5, 7},
         1,
         {{9, 5}, {6, 5}},
         {{5, 9}, {5, 6}},
         {{{1, 5}, {5, 5}}, {{5, 1}, {5, 5}}},
         true,
         {6, 6}},
        {"quadrant -+",
         {{1, 5}, {9, 5}},
         {{5, 1}, {5, 9}},
         {3, 5},
         {5, 7},
         1,
         {{1, 5}, {4, 5}},
         {{5, 9}, {5, 6}},
         {{{9, 5}, {5, 5}}, {{5, 1}, {5, 5}}},
         true,
         {4, 6}},
        {"quadrant --",
         {{1, 5}, {9, 5}},
         {{5, 1}, {5, 9}},
         {3, 5},
         {5, 3},
         1,
         {{1, 5}, {4, 5}},
         {{5, 1}, {5, 4}},
         {{{9, 5}, {5, 5}}, {{5, 9}, {5, 5}}},
         true,
         {4, 4}},
        // The vertical line picked first.
        {"quadrant +-",
         {{5, 1}, {5, 9}},
         {{1, 5}, {9, 5}},
         {5, 3},
         {7, 5},
         1,
         {{5, 1}, {5, 4}},
         {{9, 5}, {6, 5}},
         {{{5, 9}, {5, 5}}, {{1, 5}, {5, 5}}},
         true,
         {6, 4}},
        // Typed 0: both lines end at the crossing, the rest is dropped, no arc.
        {"radius 0",
         {{1, 1}, {9, 9}},
         {{1, 9}, {9, 1}},
         {7, 7},
         {7, 3},
         0,
         {{9, 9}, {5, 5}},
         {{9, 1}, {5, 5}},
         {},
         false,
         {}},
        // The touching points lie beyond both lines: they stay as they were.
        {"radius too large",
         {{2, 2}, {8, 2}},
         {{2, 2}, {2, 8}},
         {6, 2},
         {2, 6},
         10,
         {{2, 2}, {8, 2}},
         {{2, 2}, {2, 8}},
         {},
         true,
         {12, 12}},
    };
    return cases;
}

// Two oblique lines crossing at (4, 4) at an acute angle (about 26.6
// degrees), and two at an obtuse one (about 126.9 degrees) crossing at (5, 6).
struct AngleCase {
    const char* name;
    Seg a, b;
    PointD pick1, pick2;
    PointD crossing;
    double radius;
};
const AngleCase kAngles[] = {
    {"acute", {{1, 1}, {9, 9}}, {{3, 1}, {6, 10}}, {7, 7}, {5, 7}, {4, 4}, 0.5},
    {"obtuse", {{1, 4}, {9, 8}}, {{1, 8}, {9, 4}}, {8, 7.5}, {2, 7.5}, {5, 6}, 1},
};

}  // namespace

class FilletTest : public PanelStage {
protected:
    void SetUp() override {
        PanelStage::SetUp();
        OpenPanel();
    }
    // Two lines typed in the panel, then the fillet kind with both picked.
    std::pair<Sline*, Sline*> PickPair(const Seg& a, const Seg& b, PointD pick1, PointD pick2) {
        Plan().drawList.DeleteAll();
        Sline* first = TypeLine(a.s, a.e);
        Sline* second = TypeLine(b.s, b.e);
        Kind(5);
        Click(pick1.x, pick1.y);
        Click(pick2.x, pick2.y);
        return {first, second};
    }
    void TypeRadius(double radius) {
        Type("10208", platform::FormatGeneral(radius, 15));
        Press("10181");
    }
    std::vector<Arc1*> Arcs() {
        std::vector<Arc1*> arcs;
        for (Shape* s : Plan().drawList)
            if (auto* arc = dynamic_cast<Arc1*>(s))
                arcs.push_back(arc);
        return arcs;
    }
    // The arc runs the short way between the touching points, which lie on it.
    void ExpectArcJoins(const Arc1& arc, PointD t1, PointD t2) {
        const PointD from = arc.PointAt(arc.start);
        const PointD to = arc.PointAt(arc.start + arc.sweep);
        EXPECT_TRUE((Near(from, t1) && Near(to, t2)) || (Near(from, t2) && Near(to, t1)))
            << "arc from (" << from.x << ", " << from.y << ") to (" << to.x << ", " << to.y << ")";
        EXPECT_GT(arc.sweep, 0);
        EXPECT_LT(arc.sweep, 180);
        EXPECT_FALSE(arc.bStrel);
    }
};

// Fillets with a typed radius over a table of line pairs: the lines cut at
// the touching points, the parts beyond the crossing left as lines of their
// own, the arc joining the touching points.
TEST_F(FilletTest, TypedRadiusCutsTheLinesAndJoinsThemWithAnArc) {
    for (const FilletCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        auto [first, second] = PickPair(c.a, c.b, c.pick1, c.pick2);
        ASSERT_TRUE(first && second);
        const std::size_t undo = Plan().UndoCount();
        TypeRadius(c.radius);
        EXPECT_TRUE(messages.Texts().empty());
        EXPECT_EQ(frame->projectData.filletRadius, c.radius);

        EXPECT_TRUE(SameSeg(EndsOf(first), c.a2)) << Show(EndsOf(first));
        EXPECT_TRUE(SameSeg(EndsOf(second), c.b2)) << Show(EndsOf(second));
        // The kept end stays the start.
        EXPECT_TRUE(Near(EndsOf(first).s, c.a2.s));
        std::vector<Seg> pieces;
        for (Shape* s : Plan().drawList)
            if (s != first && s != second && dynamic_cast<Sline*>(s))
                pieces.push_back(EndsOf(s));
        ASSERT_EQ(pieces.size(), c.pieces.size());
        for (const Seg& want : c.pieces)
            EXPECT_TRUE(std::any_of(pieces.begin(), pieces.end(), [&](const Seg& got) {
                return SameSeg(got, want);
            })) << Show(want);

        const std::vector<Arc1*> arcs = Arcs();
        ASSERT_EQ(arcs.size(), c.arc ? 1u : 0u);
        if (c.arc) {
            EXPECT_TRUE(Near(arcs[0]->centre, c.centre));
            EXPECT_EQ(arcs[0]->radius, c.radius);
            if (std::string(c.name) != "radius too large")
                ExpectArcJoins(*arcs[0], c.a2.e, c.b2.e);
        }
        // The typed radius makes one undo step, as a click does; the tool
        // is armed afresh.
        EXPECT_EQ(Plan().UndoCount(), undo + 1);
        EXPECT_EQ(FrameState().iMode, ToolMode::FilletLine);
        ASSERT_NE(FilletLineInstance(), nullptr);
        EXPECT_EQ(FilletLineInstance()->iState, 0);
        EXPECT_EQ(Plan().newShapeTool.shape, FilletLineInstance());
        messages.Clear();
    }
}

// A fillet made with the typed radius is one step of the Plan's history,
// as one placed with the pointer is: Ctrl+Z on the Plan view gives back the
// two whole lines, Ctrl+Y the cut lines, the pieces and the arc.
TEST_F(FilletTest, TypedFilletIsOneUndoStep) {
    auto state = [this] {
        std::vector<std::string> shapes;
        for (Shape* s : Plan().drawList) {
            if (auto* arc = dynamic_cast<Arc1*>(s))
                shapes.push_back("arc " + std::to_string(arc->centre.x) + " " +
                                 std::to_string(arc->centre.y) + " " + std::to_string(arc->radius));
            else
                shapes.push_back("line " + Show(EndsOf(s)));
        }
        return shapes;
    };
    auto keys = [this](Qt::Key key) {
        QApplication::setActiveWindow(frame);
        view->setFocus();
        QTest::keyClick(view, key, Qt::ControlModifier);
    };
    const FilletCase& c = Cases()[0];
    PickPair(c.a, c.b, c.pick1, c.pick2);
    const std::vector<std::string> whole = state();
    ASSERT_EQ(whole.size(), 2u);
    TypeRadius(c.radius);
    const std::vector<std::string> filleted = state();
    ASSERT_EQ(filleted.size(), 5u) << "two cut lines, two pieces, the arc";

    keys(Qt::Key_Z);
    EXPECT_EQ(state(), whole);
    keys(Qt::Key_Y);
    EXPECT_EQ(state(), filleted);
    keys(Qt::Key_Y);
    EXPECT_EQ(state(), filleted);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Нет действия для возврата."});
}

// A horizontal and a vertical line give a quarter arc starting at a
// multiple of 90 degrees.
TEST_F(FilletTest, HorizontalAndVerticalGiveAQuarterArc) {
    for (const FilletCase& c : Cases()) {
        if (std::string(c.name).rfind("quadrant", 0) != 0)
            continue;
        SCOPED_TRACE(c.name);
        PickPair(c.a, c.b, c.pick1, c.pick2);
        TypeRadius(c.radius);
        ASSERT_EQ(Arcs().size(), 1u);
        const Arc1& arc = *Arcs()[0];
        EXPECT_NEAR(arc.sweep, 90, kEps);
        EXPECT_NEAR(std::fmod(arc.start, 90), 0, kEps);
    }
}

// Acute and obtuse corners of oblique lines: the arc touches both lines at
// its radius from the centre, on the picked arms, and runs the short way.
TEST_F(FilletTest, AcuteAndObtuseCorners) {
    for (const AngleCase& c : kAngles) {
        SCOPED_TRACE(c.name);
        auto [first, second] = PickPair(c.a, c.b, c.pick1, c.pick2);
        TypeRadius(c.radius);
        ASSERT_EQ(Arcs().size(), 1u);
        const Arc1& arc = *Arcs()[0];
        const Seg one = EndsOf(first), two = EndsOf(second);
        // The kept ends are those on the picked arms; the cut ends touch the arc.
        auto pickedEnd = [&](const Seg& line, PointD pick) {
            return Dot(Sub(line.e, c.crossing), Sub(pick, c.crossing)) > 0 ? line.e : line.s;
        };
        EXPECT_TRUE(Near(one.s, pickedEnd(c.a, c.pick1)));
        EXPECT_TRUE(Near(two.s, pickedEnd(c.b, c.pick2)));
        for (const Seg& line : {one, two}) {
            EXPECT_NEAR(Len(Sub(line.e, arc.centre)), c.radius, 1e-9);
            // The radius to the touching point stands square on the line.
            EXPECT_NEAR(Dot(Sub(line.e, arc.centre), Sub(line.s, line.e)), 0, 1e-9);
        }
        EXPECT_GT(Dot(Sub(one.e, c.crossing), Sub(c.pick1, c.crossing)), 0);
        EXPECT_GT(Dot(Sub(two.e, c.crossing), Sub(c.pick2, c.crossing)), 0);
        ExpectArcJoins(arc, one.e, two.e);
        // Both lines cross: the other arms remain, ending at the crossing.
        EXPECT_EQ(Plan().drawList.size(), 5u);
    }
}

// The radius from the pointer: a click on the corner's bisector at rho from
// the crossing makes the arc pass through it, r = rho s / (1 - s) with s the
// sine of half the corner; a click outside the corner makes a sharp one.
TEST_F(FilletTest, PointerSetsTheRadius) {
    struct PointerCase {
        const char* name;
        Seg a, b;
        PointD pick1, pick2, crossing;
        double rho;
    };
    const PointerCase cases[] = {
        {"right angle", {{1, 1}, {9, 9}}, {{1, 9}, {9, 1}}, {7, 7}, {7, 3}, {5, 5}, 1.2},
        {"acute", kAngles[0].a, kAngles[0].b, kAngles[0].pick1, kAngles[0].pick2, {4, 4}, 1.0},
        {"obtuse", kAngles[1].a, kAngles[1].b, kAngles[1].pick1, kAngles[1].pick2, {5, 6}, 0.8},
    };
    for (const PointerCase& c : cases) {
        SCOPED_TRACE(c.name);
        PickPair(c.a, c.b, c.pick1, c.pick2);
        const PointD u1 = Sub(c.pick1, c.crossing), u2 = Sub(c.pick2, c.crossing);
        PointD bis{u1.x / Len(u1) + u2.x / Len(u2), u1.y / Len(u1) + u2.y / Len(u2)};
        bis = PointD{bis.x / Len(bis), bis.y / Len(bis)};
        const double s = std::sqrt((1 - Dot(u1, u2) / Len(u1) / Len(u2)) / 2);
        const PointD p{c.crossing.x + bis.x * c.rho, c.crossing.y + bis.y * c.rho};
        // The click lands on a whole pixel: rho and the radius as it lands.
        const PointD at = World(p.x, p.y);
        const double rho = Dot(Sub(at, c.crossing), bis);
        const double want = rho * s / (1 - s);
        const std::size_t undo = Plan().UndoCount();
        Click(p.x, p.y);

        EXPECT_NEAR(frame->projectData.filletRadius, want, 2 * Pixel());
        ASSERT_EQ(Arcs().size(), 1u);
        const Arc1& arc = *Arcs()[0];
        EXPECT_EQ(arc.radius, frame->projectData.filletRadius);
        // The arc's point nearest the crossing is the click.
        EXPECT_NEAR(Len(Sub(arc.centre, c.crossing)) - arc.radius, rho, 2 * Pixel());
        EXPECT_EQ(Control<QLineEdit>("10208")->text().toStdString(),
                  platform::FormatFixedPoint(frame->projectData.filletRadius, 3, false));
        // The view's path stores an undo step and arms a fresh tool.
        EXPECT_EQ(Plan().UndoCount(), undo + 1);
        ASSERT_NE(FilletLineInstance(), nullptr);
        EXPECT_EQ(FilletLineInstance()->iState, 0);
    }

    const PointerCase& c = cases[0];
    PickPair(c.a, c.b, c.pick1, c.pick2);
    Click(3, 5);  // left of the crossing: outside the corner
    EXPECT_EQ(frame->projectData.filletRadius, 0.001);
    ASSERT_EQ(Arcs().size(), 1u);
    EXPECT_EQ(Arcs()[0]->radius, 0.001);
    EXPECT_TRUE(messages.Texts().empty());
}

// Refused picks keep the tool where it was, each with its message.
TEST_F(FilletTest, RefusedPicksTellWhy) {
    Plan().drawList.DeleteAll();
    Sline* first = TypeLine(PointD{1, 2}, PointD{9, 2});
    TypeLine(PointD{1, 4}, PointD{9, 4});
    TypeLine(PointD{1, 6}, PointD{9, 6.0000004});  // parallel at six decimals
    Kind(5);
    Click(5, 8);  // nothing there
    Click(5, 2);
    Click(6, 2);  // the same line again
    Click(5, 4);  // parallel
    Click(5, 6);
    EXPECT_EQ(messages.Texts(),
              (std::vector<std::string>{"Укажите прямую", "Укажите вторую прямую",
                                        "Линии параллельны. Укажите другую прямую",
                                        "Линии параллельны. Укажите другую прямую"}));
    ASSERT_NE(FilletLineInstance(), nullptr);
    EXPECT_EQ(FilletLineInstance()->iState, 1);
    EXPECT_EQ(FilletLineInstance()->line1, first);
    EXPECT_EQ(Plan().drawList.size(), 3u);
}

// The arc takes the colour and pen width of line 1, or of the one line that
// is horizontal or vertical when the other is not.
TEST_F(FilletTest, ArcColourFollowsTheRightLine) {
    struct ColourCase {
        const char* name;
        Seg a, b;
        PointD pick1, pick2;
        bool fromFirst;
    };
    const ColourCase cases[] = {
        {"both oblique", {{1, 1}, {9, 9}}, {{1, 9}, {9, 1}}, {7, 7}, {7, 3}, true},
        {"horizontal and vertical", {{5, 1}, {5, 9}}, {{1, 5}, {9, 5}}, {5, 7}, {7, 5}, true},
        {"oblique and horizontal", {{1, 1}, {9, 9}}, {{1, 5}, {9, 5}}, {7, 7}, {8, 5}, false},
        {"vertical and oblique", {{5, 1}, {5, 9}}, {{1, 1}, {9, 9}}, {5, 8}, {7, 7}, true},
    };
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(c.name);
        Plan().drawList.DeleteAll();
        Sline* first = TypeLine(c.a.s, c.a.e);
        Sline* second = TypeLine(c.b.s, c.b.e);
        first->SetColor(200, 0, 0);
        first->picsPlan = 0.07;
        second->SetColor(0, 0, 200);
        second->picsPlan = 0.09;
        Kind(5);
        Click(c.pick1.x, c.pick1.y);
        Click(c.pick2.x, c.pick2.y);
        TypeRadius(0.5);
        ASSERT_EQ(Arcs().size(), 1u);
        const Arc1& arc = *Arcs()[0];
        const Sline* from = c.fromFirst ? first : second;
        EXPECT_EQ(arc.rc, from->rc);
        EXPECT_EQ(arc.bc, from->bc);
        EXPECT_EQ(arc.penWidth, from->picsPlan);
    }
}

// A fillet made on the plan of measuring object 3 is saved with that plan
// and read back into it, arc and pieces included.
TEST_F(FilletTest, FilletOnPlanThreeIsSavedAndReadBack) {
    frame->plans.Show(3);
    frame->RearmLineTool();
    const FilletCase& c = Cases()[0];  // the X crossing: two pieces and an arc
    PickPair(c.a, c.b, c.pick1, c.pick2);
    TypeRadius(1);
    EXPECT_TRUE(messages.Texts().empty());
    ASSERT_EQ(frame->plans.Plan(3).drawList.size(), 5u);
    std::vector<Seg> lines;
    for (Shape* s : frame->plans.Plan(3).drawList)
        if (dynamic_cast<Sline*>(s))
            lines.push_back(EndsOf(s));
    ASSERT_EQ(lines.size(), 4u);

    const std::string text = frame->plans.BuildPlanXml();
    ASSERT_FALSE(text.empty());
    frame->RearmLineTool();
    frame->plans.ResetPlans();
    ASSERT_TRUE(frame->plans.Plan(3).drawList.empty());
    frame->plans.ReadPlanXml(text);
    EXPECT_TRUE(messages.Texts().empty());
    EXPECT_TRUE(frame->plans.Plan(1).drawList.empty());
    const ShapeList& read = frame->plans.Plan(3).drawList;
    ASSERT_EQ(read.size(), 5u);
    int arcs = 0;
    for (Shape* s : read) {
        EXPECT_EQ(s->orientNumber, 3);
        if (auto* arc = dynamic_cast<Arc1*>(s)) {
            ++arcs;
            EXPECT_TRUE(Near(arc->centre, c.centre, 1e-5));
            EXPECT_EQ(arc->radius, 1);
            EXPECT_NEAR(arc->sweep, 90, 1e-4);
        } else {
            const Seg got = EndsOf(s);
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const Seg& l) {
                return SameSeg(l, got, 1e-5);
            })) << Show(got);
        }
    }
    EXPECT_EQ(arcs, 1);
}

// The instance pointer lives with the tool: gone when the panel closes.
TEST_F(FilletTest, ClosingThePanelClearsTheToolInstance) {
    Kind(5);
    EXPECT_NE(FilletLineInstance(), nullptr);
    Panel()->close();
    EXPECT_EQ(FilletLineInstance(), nullptr);
    EXPECT_EQ(ParallDlgInstance(), nullptr);
}
