/*
 * Tests the parallel, perpendicular and stretch line tools on the Plan view, driven by real mouse
 * events through the fixture. Small 2-D helpers (difference, dot, cross, length, signed offset)
 * turn each expectation into a geometric identity checked to 1e-9. Most tests run over three
 * picked lines (oblique, vertical, horizontal), and several also try a placing click that snaps to
 * a line's end. Each run arms a tool with Arm, picks with one click and places with a second.
 * World converts a screen position into the world point the view actually saw. PanelRecorder
 * stands in for the line panel to record what the parallel tool enables and shows.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "shapes/LinePanel.h"
#include "tests/app/PlanStage.h"

namespace {

// A segment's start and end, taken from a shape's first two points.
struct Seg {
    PointD s, e;
};

PointD Sub(PointD a, PointD b) {
    return PointD{a.x - b.x, a.y - b.y};
}
double Dot(PointD a, PointD b) {
    return a.x * b.x + a.y * b.y;
}
// Zero for parallel vectors; its sign tells on which side of a that b lies.
double Cross(PointD a, PointD b) {
    return a.x * b.y - a.y * b.x;
}
double Len(PointD v) {
    return std::hypot(v.x, v.y);
}
// Signed distance of p from the infinite line of `seg`.
double Off(const Seg& seg, PointD p) {
    const PointD d = Sub(seg.e, seg.s);
    // Positive on the left of the s-to-e direction; for example, seg (0,0)-(2,0) and p (1,3) give
    // d = (2,0), cross 2*3 - 0*1 = 6, divided by 2 gives 3.
    return Cross(d, Sub(p, seg.s)) / Len(d);
}

Seg EndsOf(const Shape* s) {
    // Only x and y of the first two points are read, so the checks are in plan coordinates.
    return Seg{PointD{s->points[0].x, s->points[0].y}, PointD{s->points[1].x, s->points[1].y}};
}

// Records what the tools switch on the line panel.
class PanelRecorder : public LinePanel {
public:
    // Each override only keeps the last value it was given, so a test reads the panel's state
    // after any step.
    void EnableDistanceEdit(bool on) override { distanceEdit = on; }
    void EnableDistanceOk(bool on) override { distanceOk = on; }
    void EnableKind(Kind kind, bool on) override { kinds[static_cast<int>(kind)] = on; }
    void ShowDistance(double d) override { shown = d; }
    bool distanceEdit = false, distanceOk = false;
    // Indexed by the Kind cast to int; every entry starts true, so a false shows that a tool
    // switched that kind off.
    bool kinds[3] = {true, true, true};
    double shown = 0;
};

// The line tools driven through the Plan view by real mouse events, offscreen.
class LineToolsTest : public PlanStage {
protected:
    void SetUp() override {
        PlanStage::SetUp();
        // Lines a few pixels wide, so that a pick rounded to a pixel hits.
        frame->projectData.lineWidth = 0.06;
    }
    void TearDown() override {
        // Drops any recorder a test registered, since the recorder lives on that test's stack and
        // is gone after it.
        SetParallDlgInstance(nullptr);
        PlanStage::TearDown();
    }

    // Where a click at (x, y) lands in the world.
    PointD World(double x, double y) {
        // Moving the mouse there and reading cursorWorld gives the point after rounding to a
        // pixel, so expectations use it rather than the raw (x, y).
        QTest::mouseMove(view, At(x, y));
        return view->Port().cursorWorld;
    }
    void ClickAt(double x, double y) {
        Click(x, y);
        // Each click is followed by a repaint before the next event.
        view->repaint();
    }
    void Arm(int mode) {
        // Sets the mode directly and starts the Plan's shape tool, without going through a menu.
        FrameState().iMode = mode;
        Plan().StartPlanShape(mode);
    }
};

struct LineCase {
    const char* name;
    PointD a, b;   // the picked line
    PointD pick;   // where it is picked
    PointD place;  // the placing click
};

// Each pick lies on its line: (3.5, 2.5) is the oblique line's midpoint, (4, 3) is on x = 4, and
// (5, 3) is on y = 3.
const LineCase kCases[] = {
    {"oblique", {1, 1}, {6, 4}, {3.5, 2.5}, {3, 6}},
    {"vertical", {4, 1}, {4, 7}, {4, 3}, {7, 5}},
    {"horizontal", {1, 3}, {7, 3}, {5, 3}, {2, 6}},
};

}  // namespace

TEST_F(LineToolsTest, ParallelCopyPassesThroughTheClickOrTheSnappedEnd) {
    for (const LineCase& c : kCases) {
        SCOPED_TRACE(c.name);
        for (bool snapped : {false, true}) {
            SCOPED_TRACE(snapped ? "snapped" : "free");
            Plan().drawList.DeleteAll();
            Sline* original = DrawLine(c.a, c.b);
            // A short line whose end the placing click may snap to.
            const Sline* target = DrawLine(PointD{9.5, 9.0}, PointD{8.5, 8.5});
            const PointD end{target->points[1].x, target->points[1].y};
            const Seg before = EndsOf(original);
            const std::size_t undo = Plan().UndoCount();

            Arm(ToolMode::ParalLine);
            ClickAt(c.pick.x, c.pick.y);
            const PointD place = snapped ? PointD{end.x + 2 * Pixel(), end.y - Pixel()} : c.place;
            ClickAt(place.x, place.y);
            // A snapped placing must pass exactly through the end; a free one must pass through
            // the world point of the click.
            const PointD q = snapped ? end : World(place.x, place.y);

            // The drawing holds the original, the target and the new copy.
            ASSERT_EQ(Plan().drawList.size(), 3u);
            Shape* copy = Plan().drawList.back();
            ASSERT_NE(copy, original);
            const Seg got = EndsOf(copy);
            // Same direction and length, moved straight across, through Q.
            EXPECT_NEAR(Off(got, q), 0, 1e-9);
            EXPECT_NEAR(Cross(Sub(got.e, got.s), Sub(before.e, before.s)), 0, 1e-9);
            EXPECT_NEAR(Dot(Sub(got.s, before.s), Sub(before.e, before.s)), 0, 1e-9);
            EXPECT_NEAR(Len(Sub(got.e, got.s)), Len(Sub(before.e, before.s)), 1e-9);
            auto* line = dynamic_cast<Sline*>(copy);
            EXPECT_TRUE(line->bModify);
            EXPECT_EQ(line->nodeA, nullptr);
            EXPECT_EQ(Plan().UndoCount(), undo + 1);
            EXPECT_NE(Plan().placedShape, nullptr);
            // After a copy is placed the new-shape tool is armed again, so EndCurrentTool closes
            // it before the next case.
            EXPECT_EQ(Plan().currentTool, &Plan().newShapeTool) << "armed again";
            Plan().EndCurrentTool();
        }
    }
    EXPECT_TRUE(messages.Texts().empty());
}

TEST_F(LineToolsTest, PerpendicularStandsOnTheSnappedEndOrCrossesTheMiddle) {
    for (const LineCase& c : kCases) {
        SCOPED_TRACE(c.name);
        for (bool atEnd : {false, true}) {
            SCOPED_TRACE(atEnd ? "picked at the end" : "picked in the middle");
            Plan().drawList.DeleteAll();
            Sline* original = DrawLine(c.a, c.b);
            const Seg before = EndsOf(original);
            const PointD dir = Sub(before.e, before.s);
            const double length = Len(dir);

            Arm(ToolMode::PerpenLine);
            // Picked on the line a pixel inside its end, where the end snaps.
            const PointD nearEnd{before.e.x - dir.x / length * Pixel(),
                                 before.e.y - dir.y / length * Pixel()};
            const PointD pick = atEnd ? nearEnd : c.pick;
            ClickAt(pick.x, pick.y);
            ClickAt(c.place.x, c.place.y);
            const PointD q = World(c.place.x, c.place.y);

            // The perpendicular is the only new shape beside the original.
            ASSERT_EQ(Plan().drawList.size(), 2u);
            const Seg got = EndsOf(Plan().drawList.back());
            EXPECT_NEAR(Dot(Sub(got.e, got.s), dir), 0, 1e-9) << "perpendicular";
            EXPECT_NEAR(Len(Sub(got.e, got.s)), length, 1e-9);
            EXPECT_NEAR(Off(got, q), 0, 1e-9) << "moved through the click";
            if (atEnd) {
                // One end on the picked line, the other a line's length off it.
                const double offS = Off(before, got.s), offE = Off(before, got.e);
                EXPECT_NEAR(std::min(std::abs(offS), std::abs(offE)), 0, 1e-9);
                EXPECT_NEAR(std::max(std::abs(offS), std::abs(offE)), length, 1e-9);
            } else {
                // A middle pick gives a perpendicular whose midpoint lies on the picked line.
                const PointD mid{(got.s.x + got.e.x) / 2, (got.s.y + got.e.y) / 2};
                EXPECT_NEAR(Off(before, mid), 0, 1e-9) << "crosses the line at its middle";
            }
            Plan().EndCurrentTool();
        }
    }
    EXPECT_TRUE(messages.Texts().empty());
}

// Oblique line picked at its snapped end: the perpendicular stands on the
// upper side of the line.
TEST_F(LineToolsTest, PerpendicularOnTheEndOfAnObliqueLineIsAbove) {
    Sline* original = DrawLine(PointD{1, 1}, PointD{6, 4});
    const Seg before = EndsOf(original);
    Arm(ToolMode::PerpenLine);
    const PointD dir = Sub(before.e, before.s);
    ClickAt(before.e.x - dir.x / Len(dir) * Pixel(), before.e.y - dir.y / Len(dir) * Pixel());
    // The placing click snaps to the picked line's own end: no move.
    ClickAt(before.e.x + Pixel(), before.e.y);
    ASSERT_EQ(Plan().drawList.size(), 2u);
    const Seg got = EndsOf(Plan().drawList.back());
    EXPECT_NEAR(got.e.x, before.e.x, 1e-9);
    EXPECT_NEAR(got.e.y, before.e.y, 1e-9);
    // The direction is (5, 3), so a positive offset of sqrt(34), about 5.83, puts the start on the
    // left of it, the upper side.
    EXPECT_NEAR(Off(before, got.s), Len(dir), 1e-9) << "above the line";
}

TEST_F(LineToolsTest, StretchMovesTheNearerEndAlongTheLine) {
    for (const LineCase& c : kCases) {
        SCOPED_TRACE(c.name);
        for (bool snapped : {false, true}) {
            SCOPED_TRACE(snapped ? "snapped" : "free");
            Plan().drawList.DeleteAll();
            Sline* line = DrawLine(c.a, c.b);
            const Sline* target = DrawLine(PointD{9.5, 9.0}, PointD{8.5, 8.5});
            const PointD end{target->points[1].x, target->points[1].y};
            const Seg before = EndsOf(line);
            const std::size_t undo = Plan().UndoCount();

            Arm(ToolMode::StretchLine);
            // Picked nearer the end.
            const PointD pick{before.s.x + 0.8 * (before.e.x - before.s.x),
                              before.s.y + 0.8 * (before.e.y - before.s.y)};
            ClickAt(pick.x, pick.y);
            const PointD place = snapped ? PointD{end.x + 2 * Pixel(), end.y - Pixel()} : c.place;
            ClickAt(place.x, place.y);
            const PointD q = snapped ? end : World(place.x, place.y);

            // Stretching changes the picked line itself: only it and the target are in the
            // drawing.
            ASSERT_EQ(Plan().drawList.size(), 2u) << "nothing is produced";
            const Seg got = EndsOf(line);
            EXPECT_EQ(got.s.x, before.s.x) << "the start stays";
            EXPECT_EQ(got.s.y, before.s.y);
            EXPECT_NEAR(Off(before, got.e), 0, 1e-9) << "the end stays on the line";
            // The new end is the foot of the perpendicular from Q; for the horizontal case
            // (1,3)-(7,3) placed at (2,6), the end moves to about (2, 3).
            EXPECT_NEAR(Dot(Sub(q, got.e), Sub(before.e, before.s)), 0, 1e-6) << "at the foot of Q";
            // Only the coordinate along a level or upright line changes.
            if (std::string(c.name) == "vertical") {
                EXPECT_EQ(got.e.x, before.e.x);
            }
            if (std::string(c.name) == "horizontal") {
                EXPECT_EQ(got.e.y, before.e.y);
            }
            EXPECT_TRUE(line->bModify);
            EXPECT_EQ(Plan().UndoCount(), undo + 1);
            Plan().EndCurrentTool();
        }
    }
}

TEST_F(LineToolsTest, PicksOfAnythingButAThinLineAreRefused) {
    Sline* band = DrawLine(PointD{1, 5}, PointD{8, 5});
    // A width of 0.5 makes this a band, which none of the three tools accepts as a pick.
    band->SetWidth(0.5);
    const struct {
        int mode;
        const char* text;
    } tools[] = {{ToolMode::ParalLine, "Укажите прямую или сплайн"},
                 {ToolMode::PerpenLine, "Укажите прямую"},
                 {ToolMode::StretchLine, "Укажите прямую"}};
    for (const auto& t : tools) {
        messages.Clear();
        Arm(t.mode);
        // An empty click and a click on the band each give the tool's own message, so two
        // identical texts are expected.
        ClickAt(3, 2);  // empty
        ClickAt(4, 5);  // a band line
        EXPECT_EQ(messages.Texts(), std::vector<std::string>(2, t.text));
        EXPECT_EQ(Plan().placedShape->iState, 0) << "still waiting for the pick";
        Plan().EndCurrentTool();
        EXPECT_EQ(Plan().drawList.size(), 1u);
    }
}

TEST_F(LineToolsTest, UndoAndRedoOfEachTool) {
    Sline* original = DrawLine(PointD{1, 2}, PointD{7, 2});
    const Seg before = EndsOf(original);
    Arm(ToolMode::ParalLine);
    // The parallel copy goes through y 5, the perpendicular stands at x 3, and the stretch takes
    // the end at (7, 2) out to x 9.
    ClickAt(4, 2);
    ClickAt(4, 5);
    Arm(ToolMode::PerpenLine);
    ClickAt(3, 2);
    ClickAt(5, 4);
    Arm(ToolMode::StretchLine);
    ClickAt(6, 2);
    ClickAt(9, 2);
    ASSERT_EQ(Plan().drawList.size(), 3u);
    EXPECT_NEAR(EndsOf(Plan().drawList.front()).e.x, 9, Pixel());

    // The stretch changed the original in place, so undoing it keeps three shapes and restores the
    // end x.
    frame->OnUndo();  // the stretch
    ASSERT_EQ(Plan().drawList.size(), 3u);
    EXPECT_EQ(EndsOf(Plan().drawList.front()).e.x, before.e.x);
    frame->OnUndo();  // the perpendicular
    EXPECT_EQ(Plan().drawList.size(), 2u);
    frame->OnUndo();  // the parallel
    EXPECT_EQ(Plan().drawList.size(), 1u);
    frame->OnRedo();
    frame->OnRedo();
    frame->OnRedo();
    ASSERT_EQ(Plan().drawList.size(), 3u);
    EXPECT_NEAR(EndsOf(Plan().drawList.front()).e.x, 9, Pixel());
    // After the redos, the second shape is the parallel copy again, at y 5.
    EXPECT_NEAR(EndsOf(*std::next(Plan().drawList.begin())).s.y, 5, Pixel());
    EXPECT_TRUE(messages.Texts().empty());
}

// Leaving a tool after its pick and before the placing click leaves the
// Plan as it was: no copy on top of the original, no half-made stretch.
TEST_F(LineToolsTest, LeavingAfterThePickDiscardsThePreview) {
    Sline* line = DrawLine(PointD{1, 1}, PointD{6, 4});
    const Seg before = EndsOf(line);
    const std::size_t undo = Plan().UndoCount();
    for (int mode : {ToolMode::ParalLine, ToolMode::PerpenLine, ToolMode::StretchLine}) {
        SCOPED_TRACE(mode);
        Arm(mode);
        // (5, 3.4) lies on the line from (1,1) to (6,4), so every tool takes it as a pick.
        ClickAt(5, 3.4);
        EXPECT_EQ(Plan().placedShape->iState, 1);
        MoveTo(8, 7);  // the stretch preview moves the line itself
        // Ending the mode before the placing click must undo the preview: the line's ends,
        // modified flag and undo count are back as before, and the idle tool is current.
        frame->ResetMode(false);
        ASSERT_EQ(Plan().drawList.size(), 1u);
        const Seg after = EndsOf(line);
        EXPECT_EQ(after.s.x, before.s.x);
        EXPECT_EQ(after.e.x, before.e.x);
        EXPECT_EQ(after.e.y, before.e.y);
        EXPECT_FALSE(line->bModify);
        EXPECT_EQ(Plan().UndoCount(), undo);
        EXPECT_EQ(Plan().currentTool, &Plan().idleTool);
    }
}

TEST_F(LineToolsTest, TypedDistanceOffsetsOrRepeatsTheLastLine) {
    PanelRecorder panel;
    SetParallDlgInstance(&panel);
    DrawLine(PointD{1, 2}, PointD{7, 2});
    const double y0 = EndsOf(Plan().drawList.back()).s.y;
    const std::size_t undo = Plan().UndoCount();
    Arm(ToolMode::ParalLine);

    // With nothing picked the last line is repeated at the distance.
    view->ApplyTypedDistance(1.5);
    view->ApplyTypedDistance(1.5);
    ASSERT_EQ(Plan().drawList.size(), 3u);
    EXPECT_NEAR(EndsOf(Plan().drawList.back()).s.y, y0 + 3, 1e-9);
    EXPECT_EQ(Plan().UndoCount(), undo + 2);

    // A picked line is offset; negative goes down.
    ClickAt(4, y0);
    // Picking turns on the distance field and its OK and turns off kinds 1 and 2 until the copy is
    // made.
    EXPECT_TRUE(panel.distanceEdit);
    EXPECT_TRUE(panel.distanceOk);
    EXPECT_FALSE(panel.kinds[1]);
    EXPECT_FALSE(panel.kinds[2]);
    MoveTo(4, 4);
    // The panel shows the cursor's signed offset from the picked line.
    EXPECT_NEAR(panel.shown, World(4, 4).y - y0, 1e-3) << "the distance shown";
    view->ApplyTypedDistance(-0.5);
    ASSERT_EQ(Plan().drawList.size(), 4u);
    EXPECT_NEAR(EndsOf(Plan().drawList.back()).s.y, y0 - 0.5, 1e-9);
    EXPECT_TRUE(panel.kinds[1]);
    EXPECT_TRUE(panel.kinds[2]);

    // Distance 0: the copy slides along its line, centred at the click's foot.
    ClickAt(4, y0);
    // A distance of 0 makes no copy yet; the next click places a copy on the picked line itself,
    // slid to centre at the click's foot, with the length of 6 kept.
    view->ApplyTypedDistance(0);
    EXPECT_EQ(Plan().drawList.size(), 4u);
    ClickAt(8, 5);
    ASSERT_EQ(Plan().drawList.size(), 5u);
    const Seg slid = EndsOf(Plan().drawList.back());
    EXPECT_EQ(slid.s.y, y0);
    EXPECT_NEAR((slid.s.x + slid.e.x) / 2, World(8, 5).x, 1e-9);
    EXPECT_NEAR(std::abs(slid.e.x - slid.s.x), 6, Pixel() * 2);
    EXPECT_FALSE(panel.distanceOk);
    // The recorder is unregistered before the test returns, as well as in TearDown.
    SetParallDlgInstance(nullptr);

    // Outside the parallel tool a typed distance does nothing.
    Arm(ToolMode::StretchLine);
    // The stretch tool ignores a typed distance, so the drawing keeps five shapes.
    view->ApplyTypedDistance(1);
    EXPECT_EQ(Plan().drawList.size(), 5u);
}
