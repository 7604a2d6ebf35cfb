/*
 * Tests for Orientir, the four-cornered measuring object. They cover placing corners
 * counter-clockwise by clicks, the corner check that refuses bad corners, undo and redo, building
 * the object from the entered sides, saving and reading XML, hover, drawing, dragging a corner,
 * cloning and transforms. FakeShell is installed as the shell the object calls back into: it
 * counts each callback and answers queries from fields a test sets. The fixture installs a fresh
 * ProjectData and resets the frame state around every test, and a MessageRecorder collects each
 * message shown so the exact texts can be compared.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "document/ProjectData.h"
#include "model/Geometry.h"
#include "model/MainFrameState.h"
#include "model/Manag.h"
#include "model/ShapeRegistry.h"
#include "model/Shell.h"
#include "model/ViewPort.h"
#include "orientation/MapNodeOrient.h"
#include "orientation/Orientir.h"
#include "platform/MessageBox.h"

namespace {

// Implements every Shell hook the object uses. Calls are counted for checks after clicks and
// drags, and queries return plain fields. The default sides of 1.7 make BuildFromSides give the
// square of corners ±0.85 seen in SidesGiveThePlanFrame.
struct FakeShell : Shell {
    int objectSet = 0, recomputes = 0, deltaOpened = 0, deltaRefreshes = 0;
    bool lastRecomputeWithPoses = false;
    bool deltaOpen = false;
    // A view missing from the map counts as unlocked, as IsPhotoFitLocked shows.
    std::map<ViewId, bool> fitLock;
    double sideAB = 1.7, sideBC = 1.7;
    // Returned as the shown Plan; DrawingSidesAndCorners points it at a page holding the object to
    // check that the base side is not drawn there.
    Manag* plan = nullptr;
    // Returned for any page, so a test picks which side counts as the base side, for example 2 for
    // B-C.
    int baseSide = 0;

    void OnOrientirSet() override { ++objectSet; }
    void RecomputeOrientation(bool newPoses) override {
        ++recomputes;
        lastRecomputeWithPoses = newPoses;
    }
    bool IsDeltaNodesDlgOpen() const override { return deltaOpen; }
    // Also marks the dialog open, so a second drag finds it open and does not open it again.
    void OpenDeltaNodesDlg() override {
        ++deltaOpened;
        deltaOpen = true;
    }
    void RefreshDeltaNodesDlg() override { ++deltaRefreshes; }
    bool IsPhotoFitLocked(ViewId v) const override {
        auto it = fitLock.find(v);
        return it != fitLock.end() && it->second;
    }
    void SetPhotoFitLock(ViewId v, bool locked) override { fitLock[v] = locked; }
    double EnteredSideAB() const override { return sideAB; }
    double EnteredSideBC() const override { return sideBC; }
    Manag* ShownPlan() const override { return plan; }
    int BaseSideOfPage(const ShapeList*) const override { return baseSide; }
};

class OrientirTest : public ::testing::Test {
protected:
    // The project data and shell are installed before anything else runs, and the previous shell
    // is kept so TearDown can put it back in reverse order.
    void SetUp() override {
        SetProjectDataInstance(&pd);
        previousShell = SetShellInstance(&shell);
        // Frame state is global, so it is reset here and again in TearDown; otherwise bEditIdle
        // set false by one test would block corner pick-up in the next.
        FrameState() = MainFrameState{};
        vp.InitMatrix();
        // A 400 x 400 view: device y is 400 minus world y in the helpers below.
        vp.Resize(400, 400);
    }
    void TearDown() override {
        FrameState() = MainFrameState{};
        SetShellInstance(previousShell);
        SetProjectDataInstance(nullptr);
    }

    // A placing click takes the cursor's world position, so only cursorWorld is set before
    // OnClick.
    void Click(Orientir& o, double x, double y) {
        vp.cursorWorld = PointD{x, y};
        o.OnClick(vp);
    }
    // A square placed A, B, C, D counter-clockwise (y up).
    void PlaceSquare(Orientir& o) {
        // Clicks give A(100,100), B(300,100), C(300,300) and D(100,300), turning counter-clockwise
        // with y up.
        Click(o, 100, 100);
        Click(o, 300, 100);
        Click(o, 300, 300);
        Click(o, 100, 300);
    }
    // Fills with Qt::gray, which reads back as qRgb(160,160,164), so any drawn pixel differs from
    // the background. The painter is ended before the image is returned, so all drawing is in it.
    QImage Paint(const std::function<void(QPainter&)>& draw) {
        QImage img(400, 400, QImage::Format_RGB32);
        img.fill(Qt::gray);
        QPainter g(&img);
        draw(g);
        g.end();
        return img;
    }
    // Hovers the corner the cursor is over (photo pixels, y up), as the
    // edit tool's paint pass does, then clicks there.
    void HoverAndClick(Orientir& o, PointD at) {
        vp.cursorWorld = at;
        // Device y runs down: world (300,300) lands at device (300,100).
        vp.cursorDevice = PointD{at.x, 400 - at.y};
        // HitTest marks the corner under cursorDevice as hovered, and OnEditClick acts on that
        // hovered corner, so the order matters.
        Paint([&](QPainter& g) { o.HitTest(g, vp); });
        o.OnEditClick(vp);
    }

    ShapeRegistry::Scope scope;
    ProjectData pd;
    FakeShell shell;
    Shell* previousShell = nullptr;
    ViewPort vp;
    platform::MessageRecorder messages;
};

std::vector<std::string> Labels(const Orientir& o) {
    std::vector<std::string> out;
    for (const auto& c : o.corners)
        out.push_back(c.label);
    return out;
}

// Compared word for word with what the recorder collects, both for a click and for a drop.
const std::string kClockwise =
    "Точки мерного объекта указаны по часовой стрелке.\nУкажите точки против часовой стрелки!";

}  // namespace

TEST_F(OrientirTest, CornersArePlacedCounterClockwise) {
    Orientir o;
    // A new object sits in layer 10 and has no corners, so it is not complete.
    EXPECT_EQ(o.iLayer, 10);
    EXPECT_FALSE(o.IsComplete());
    Click(o, 100, 100);
    Click(o, 300, 100);
    Click(o, 300, 300);
    EXPECT_EQ(shell.objectSet, 0);
    Click(o, 100, 300);
    EXPECT_EQ(shell.objectSet, 1) << "corner D completes the object";
    EXPECT_EQ(Labels(o), (std::vector<std::string>{"A", "B", "C", "D"}));
    const std::vector<int> numbers{o.corners[0].number, o.corners[1].number, o.corners[2].number,
                                   o.corners[3].number};
    // Corners take the negative numbers -1 to -4 in the order placed.
    EXPECT_EQ(numbers, (std::vector<int>{-1, -2, -3, -4}));
    EXPECT_EQ(o.corners[2].position, (PointD{300, 300}));
    EXPECT_EQ(o.corners[2].Z, 0);

    Click(o, 5, 5);
    EXPECT_EQ(o.corners.size(), 4u) << "a fifth click changes nothing";
    EXPECT_EQ(shell.objectSet, 1);
    // A corner left picked up (iState 1) is reset by Finish.
    o.corners[1].iState = 1;
    o.Finish();
    EXPECT_TRUE(o.IsComplete());
    EXPECT_EQ(o.corners[1].iState, 0);
    EXPECT_TRUE(messages.Texts().empty());
}

TEST_F(OrientirTest, ClockwiseCornersAreRefusedWithAMessage) {
    Orientir o;
    Click(o, 100, 100);
    Click(o, 100, 300);
    Click(o, 300, 300);  // A, B, C turn clockwise
    ASSERT_EQ(messages.Texts(), std::vector<std::string>{kClockwise});
    EXPECT_EQ(messages.Messages()[0].buttons, platform::MsgButtons::Ok);
    // A clockwise turn throws away every corner placed so far, so the next click becomes A again.
    EXPECT_TRUE(o.corners.empty()) << "the user starts again at A";
    Click(o, 10, 10);
    EXPECT_EQ(Labels(o), std::vector<std::string>{"A"});

    // On a line there is no circle and no pose: C is refused with its own
    // message, and A and B stay.
    Orientir line;
    Click(line, 0, 0);
    Click(line, 50, 0);
    messages.Clear();
    Click(line, 100, 0);
    EXPECT_EQ(messages.Texts(),
              std::vector<std::string>{"Углы A, B, C мерного объекта лежат на одной прямой: по "
                                       "ним положение камеры не вычисляется.\nУкажите угол C в "
                                       "другом месте."});
    // Unlike the clockwise case, only the collinear C is refused; A and B remain and placing
    // continues.
    EXPECT_EQ(line.corners.size(), 2u);
    Click(line, 100, 50);
    Click(line, 0, 50);
    EXPECT_EQ(line.corners.size(), 4u);
    // o holds only A from the click at (10,10), so Finish cannot complete it.
    o.Finish();
    EXPECT_FALSE(o.IsComplete()) << "fewer than four corners";
}

TEST_F(OrientirTest, CounterClockwiseTest) {
    struct Case {
        const char* what;
        std::vector<PointD> pts;
        bool ccw;
    } cases[] = {
        {"square, y up", {{0, 0}, {1, 0}, {1, 1}}, true},
        {"mirrored", {{0, 0}, {0, 1}, {1, 1}}, false},
        {"photo pixels", {{1200, 800}, {2600, 900}, {2500, 1900}}, true},
        {"photo pixels clockwise", {{1200, 800}, {2500, 1900}, {2600, 900}}, false},
        {"A left of the centre", {{-5, 1}, {0, -5}, {5, 1}}, true},
        {"across the start of the angles", {{1, -0.1}, {1, 0.1}, {-1, 0}}, true},
        {"across the start, clockwise", {{1, 0.1}, {1, -0.1}, {-1, 0}}, false},
        {"collinear", {{0, 0}, {1, 1}, {2, 2}}, true},
        {"nearly collinear", {{0, 0}, {1, 0}, {2, 0.00005}}, true},
        {"vertical A-B", {{0, 0}, {0, 1}, {-1, 1}}, true},
        {"vertical A-B, clockwise", {{0, 0}, {0, 1}, {1, 1}}, false},
        {"fewer than three", {{0, 0}, {1, 0}}, true},
    };
    // Collinear and short lists count as counter-clockwise here; collinear corners are refused by
    // the separate on-a-line check. The cases that cross the start of the angles test the
    // wrap-around where the direction angle restarts, in both turning senses.
    for (const Case& c : cases)
        EXPECT_EQ(Orientir::IsCounterClockwise(c.pts), c.ccw) << c.what;
}

TEST_F(OrientirTest, UndoAndRedoOfCorners) {
    Orientir o;
    // Both fail on an empty object, with nothing to take back or put back.
    EXPECT_FALSE(o.UndoPoint());
    EXPECT_FALSE(o.RedoPoint());
    Click(o, 100, 100);
    Click(o, 300, 100);
    ASSERT_TRUE(o.UndoPoint());
    EXPECT_EQ(Labels(o), std::vector<std::string>{"A"});
    ASSERT_EQ(o.redoCorners.size(), 1u);
    ASSERT_TRUE(o.RedoPoint());
    EXPECT_EQ(Labels(o), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(o.corners[1].position, (PointD{300, 100}));
    // The redo list was emptied by the redo just made.
    EXPECT_FALSE(o.RedoPoint());

    // A new corner after an undo discards the one taken back.
    ASSERT_TRUE(o.UndoPoint());
    Click(o, 250, 120);
    EXPECT_TRUE(o.redoCorners.empty());
    EXPECT_EQ(o.corners[1].position, (PointD{250, 120}));
    EXPECT_EQ(o.corners[1].label, "B");

    // With minCorners 2 and two corners, undo is refused; with 0, the two corners go one by one
    // and a third undo fails.
    o.minCorners = 2;
    EXPECT_FALSE(o.UndoPoint());
    o.minCorners = 0;
    EXPECT_TRUE(o.UndoPoint());
    EXPECT_TRUE(o.UndoPoint());
    EXPECT_FALSE(o.UndoPoint());
    // Redo restores the corner taken back last, A at (100,100).
    EXPECT_TRUE(o.RedoPoint());
    EXPECT_EQ(o.corners[0].position, (PointD{100, 100}));
}

TEST_F(OrientirTest, SidesGiveThePlanFrame) {
    Orientir o;
    // With the default kind and both entered sides 1.7, the corners are ±0.85 about the centre.
    o.BuildFromSides();
    ASSERT_EQ(o.corners.size(), 4u);
    const std::vector<PointD> square{{-0.85, -0.85}, {0.85, -0.85}, {0.85, 0.85}, {-0.85, 0.85}};
    EXPECT_EQ(o.CornerPositions(), square);
    EXPECT_EQ(Labels(o), (std::vector<std::string>{"A", "B", "C", "D"}));

    pd.iMoType = 1;
    shell.sideAB = 3;
    shell.sideBC = 1;
    // Kind 1 is a rectangle from the two sides: AB 3 and BC 1 give x ±1.5 and y ±0.5.
    o.BuildFromSides();
    const std::vector<PointD> rect{{-1.5, -0.5}, {1.5, -0.5}, {1.5, 0.5}, {-1.5, 0.5}};
    EXPECT_EQ(o.CornerPositions(), rect);
    // Origin at the centre, x along A->B, y along B->C, counter-clockwise from +z.
    const auto& c = o.corners;
    EXPECT_EQ(c[0].position.x + c[2].position.x, 0);
    EXPECT_EQ(c[1].position.y - c[0].position.y, 0);
    EXPECT_GT(c[1].position.x - c[0].position.x, 0);
    EXPECT_EQ(c[2].position.x - c[1].position.x, 0);
    EXPECT_GT(c[2].position.y - c[1].position.y, 0);
    EXPECT_TRUE(Orientir::IsCounterClockwise(o.CornerPositions()));
    EXPECT_EQ(o.corners[3].number, -4);

    pd.iMoType = 2;
    // Kind 2 leaves the corners from the previous build untouched.
    o.BuildFromSides();
    EXPECT_EQ(o.CornerPositions(), rect) << "an unknown kind builds nothing";

    pd.nodeSizeP = 0.02;
    // Each corner becomes a Plan corner sized by nodeSizeP.
    o.MakePlanCorners();
    for (const auto& corner : o.corners) {
        EXPECT_TRUE(corner.bPlan);
        EXPECT_NEAR(corner.size, 0.02, 1e-9);
    }
}

TEST_F(OrientirTest, XmlElementAndReading) {
    RegisterOrientirShapes();
    Orientir o;
    o.BuildSquare(0.85);
    XmlDoc xml;
    xml.CreateRoot("name");
    ASSERT_TRUE(o.SaveXml(xml));
    const std::string text = xml.Serialize();
    // Exact text: each coordinate has six decimals, and orientNumber is 1 when never set.
    EXPECT_EQ(text,
              "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n"
              "<name>\n"
              "<Object type=\"Orientir\">\n"
              "<orientNumber>1</orientNumber>\n"
              "<A>\n<x>-0.850000</x>\n<y>-0.850000</y>\n</A>\n"
              "<B>\n<x>0.850000</x>\n<y>-0.850000</y>\n</B>\n"
              "<C>\n<x>0.850000</x>\n<y>0.850000</y>\n</C>\n"
              "<D>\n<x>-0.850000</x>\n<y>0.850000</y>\n</D>\n"
              "</Object>\n"
              "</name>\n");

    XmlDoc in;
    in.LoadString(text);
    const auto el = in.FindChildren(in.RootRange(), "Object");
    ASSERT_EQ(el.size(), 1u);
    const auto* reader = ShapeRegistry::PageReader("Orientir");
    ASSERT_NE(reader, nullptr);
    // The registered page reader rebuilds the object from the element; the read corners keep their
    // labels and numbers.
    std::unique_ptr<Shape> read((*reader)(in, el[0], XmlReadContext{}));
    ASSERT_TRUE(read);
    auto& r = dynamic_cast<Orientir&>(*read);
    EXPECT_EQ(r.CornerPositions(), o.CornerPositions());
    EXPECT_EQ(r.corners[3].label, "D");
    EXPECT_EQ(r.corners[3].number, -4);

    // Three corners are saved as they are, and a photo page reads them back
    // as an object still to be finished, without a word.
    Orientir three;
    Click(three, 100, 100);
    Click(three, 300, 100);
    Click(three, 300, 300);
    XmlDoc partial;
    partial.CreateRoot("name");
    EXPECT_TRUE(three.SaveXml(partial));
    XmlDoc back;
    back.LoadString(partial.Serialize());
    const auto saved = back.FindChildren(back.RootRange(), "Object");
    ASSERT_EQ(saved.size(), 1u);
    // LoadXml returns an object only when it has four corners; LoadPageXml accepts three, leaves
    // fault empty and returns them unfinished.
    EXPECT_EQ(Orientir::LoadXml(back, saved[0]), nullptr) << "not an object to compute with";
    std::string fault;
    std::unique_ptr<Orientir> unfinished(Orientir::LoadPageXml(back, saved[0], 1e6, fault));
    EXPECT_EQ(fault, "");
    EXPECT_EQ(unfinished->CornerPositions(), three.CornerPositions());

    struct Case {
        const char* what;
        std::string from, to;
    } cases[] = {
        {"C lacks y", "<C>\n<x>0.850000</x>\n<y>0.850000</y>\n</C>", "<C>\n<x>0.850000</x>\n</C>"},
        {"no D", "<D>\n<x>-0.850000</x>\n<y>0.850000</y>\n</D>\n", ""},
        {"coordinate not finite", "<x>0.850000</x>\n<y>-0.850000</y>",
         "<x>1e999</x>\n<y>-0.850000</y>"},
    };
    // Each damage removes or spoils one piece of the saved text, and LoadXml must then give
    // nothing.
    for (const Case& c : cases) {
        std::string damaged = text;
        const auto at = damaged.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.what;
        damaged.replace(at, c.from.size(), c.to);
        XmlDoc doc;
        doc.LoadString(damaged);
        const auto e = doc.FindChildren(doc.RootRange(), "Object");
        ASSERT_EQ(e.size(), 1u) << c.what;
        EXPECT_EQ(Orientir::LoadXml(doc, e[0]), nullptr) << c.what;
    }
}

TEST_F(OrientirTest, CornersByNumberAndHover) {
    // nodeSize sets the corner size used for hit testing and drawing.
    pd.nodeSize = 2.0;
    Orientir o;
    PlaceSquare(o);
    EXPECT_EQ(o.CornerById(-4), &o.corners[3]);
    EXPECT_EQ(o.CornerById(-1), &o.corners[0]);
    // Numbers outside -1 to -4 find no corner.
    EXPECT_EQ(o.CornerById(0), nullptr);
    EXPECT_EQ(o.CornerById(-5), nullptr);
    EXPECT_EQ(o.ResolveCorner(&o.corners[1]), &o.corners[1]);
    MapNode other;
    // A node that is not one of this object's corners, or null, resolves to the last corner, D.
    EXPECT_EQ(o.ResolveCorner(&other), &o.corners[3]);
    EXPECT_EQ(o.ResolveCorner(nullptr), &o.corners[3]);

    PointD at;
    int number = 0;
    EXPECT_FALSE(o.GetHoveredCorner(at, number));
    // Device (102,102) is two pixels from D, which is at world (100,300).
    vp.cursorDevice = PointD{102, 400 - 298};  // next to D
    Paint([&](QPainter& g) { EXPECT_TRUE(o.HitTest(g, vp)); });
    EXPECT_TRUE(o.bHover);
    ASSERT_TRUE(o.GetHoveredCorner(at, number));
    EXPECT_EQ(number, -4);
    EXPECT_EQ(at, (PointD{100, 300}));

    // Hidden situation points: the corners cannot be hovered, but are drawn.
    pd.bShowNode = false;
    // The hover flag left on D from above is cleared so the next HitTest starts afresh.
    o.corners[3].bHover = false;
    Paint([&](QPainter& g) { EXPECT_FALSE(o.HitTest(g, vp)); });
    EXPECT_FALSE(o.bHover);
    const QImage img = Paint([&](QPainter& g) { o.Draw(g, vp); });
    // With situation points hidden, the corners are still drawn: D's green cross at device
    // (100,100) reaches (105,99).
    EXPECT_EQ(img.pixel(105, 99), qRgb(0, 255, 0)) << "corner D's cross";

    // Hidden measuring objects: nothing drawn, nothing hovered.
    pd.bShowNode = true;
    pd.bShowOrient = false;
    o.bHover = true;
    Paint([&](QPainter& g) { EXPECT_FALSE(o.HitTest(g, vp)); });
    EXPECT_FALSE(o.bHover);
    const QImage hidden = Paint([&](QPainter& g) { o.Draw(g, vp); });
    // Nothing is drawn, so the pixel keeps the background grey.
    EXPECT_EQ(hidden.pixel(105, 99), qRgb(160, 160, 164));
}

TEST_F(OrientirTest, PlanCornersShowHoverButAreNeverPicked) {
    Orientir o;
    o.BuildSquare(1);
    o.MakePlanCorners();
    o.bPlan = true;
    // World (1,1) is corner C of the square built with 1.
    vp.cursorWorld = PointD{1, 1};
    Paint([&](QPainter& g) { EXPECT_FALSE(o.HitTest(g, vp)); });
    EXPECT_FALSE(o.bHover);
    // A Plan corner still marks itself hovered, yet HitTest reports nothing, so it can never be
    // picked.
    EXPECT_TRUE(o.corners[2].bHover) << "the corner marks itself";
}

TEST_F(OrientirTest, DrawingSidesAndCorners) {
    pd.nodeSize = 2.0;
    Orientir o;
    PlaceSquare(o);
    const QImage img = Paint([&](QPainter& g) { o.Draw(g, vp); });
    // Sides are drawn in qRgb(255,60,0); A-B lies along device y 300.
    EXPECT_EQ(img.pixel(200, 300), qRgb(255, 60, 0)) << "side A-B";
    EXPECT_EQ(img.pixel(100, 200), qRgb(255, 60, 0)) << "side D-A";
    // Corner A at device (100, 300): a green cross without black flanks.
    EXPECT_EQ(img.pixel(108, 299), qRgb(0, 255, 0));
    EXPECT_NE(img.pixel(108, 301), qRgb(0, 0, 0)) << "no flank below the centre line";

    // The base side drawn over in red on photos while asked for.
    pd.bVert = true;
    // With bVert set, base side 2 is redrawn in red: B-C, at device x 300; other sides stay
    // orange.
    shell.baseSide = 2;
    const QImage based = Paint([&](QPainter& g) { o.Draw(g, vp); });
    EXPECT_EQ(based.pixel(300, 200), qRgb(255, 0, 0)) << "side B-C";
    EXPECT_EQ(based.pixel(200, 300), qRgb(255, 60, 0));
    Manag plan;
    shell.plan = &plan;
    plan.nodeList.Add(&o);
    // Once the object is on the shown Plan's list, its base side is drawn like the other sides.
    const QImage onPlan = Paint([&](QPainter& g) { o.Draw(g, vp); });
    EXPECT_EQ(onPlan.pixel(300, 200), qRgb(255, 60, 0)) << "never on the Plan";
    // The object is taken off the plan's list through listPos before the plan is destroyed.
    plan.nodeList.Erase(*o.listPos);

    // Printing: black sides, white photo corners; afterwards as before.
    o.SetMonochrome(true);
    const QImage printed = Paint([&](QPainter& g) { o.Draw(g, vp); });
    EXPECT_EQ(printed.pixel(200, 300), qRgb(0, 0, 0));
    EXPECT_EQ(printed.pixel(108, 299), qRgb(255, 255, 255));
    // Turning monochrome off gives the normal colours back.
    o.SetMonochrome(false);
    const QImage after = Paint([&](QPainter& g) { o.Draw(g, vp); });
    EXPECT_EQ(after.pixel(200, 300), qRgb(255, 60, 0));

    // The placing preview: the sides so far and rubber lines to the cursor.
    Orientir part;
    Click(part, 100, 100);
    Click(part, 300, 100);
    // The cursor at world (200,350) is device (200,50). The rubber line from A, world (100,100),
    // has its midpoint at world (150,225), which is device (150,175).
    vp.cursorWorld = PointD{200, 350};
    vp.cursorDevice = PointD{200, 50};
    const QImage preview = Paint([&](QPainter& g) { part.DrawPreview(g, vp); });
    EXPECT_EQ(preview.pixel(200, 300), qRgb(255, 60, 0));
    bool rubber = false;  // A to the cursor passes (150, 175)
    // Three pixels across are checked, so the line may land one pixel either side.
    for (int dx = -1; dx <= 1; ++dx)
        rubber |= preview.pixel(150 + dx, 175) == qRgb(255, 60, 0);
    EXPECT_TRUE(rubber);
}

TEST_F(OrientirTest, DraggingACorner) {
    Orientir o;
    PlaceSquare(o);
    o.Finish();

    // Not over a corner: nothing.
    HoverAndClick(o, PointD{200, 200});
    EXPECT_EQ(o.iState, 0);
    EXPECT_EQ(shell.deltaOpened, 0);

    // Pick up C: the photo views stop fitting, the discrepancy list opens.
    HoverAndClick(o, PointD{300, 300});
    EXPECT_EQ(o.iState, 1);
    EXPECT_EQ(o.corners[2].iState, 1);
    // Picking a corner locks fitting in both photo views and opens the discrepancy dialog.
    EXPECT_TRUE(shell.IsPhotoFitLocked(ViewId::LeftPhoto));
    EXPECT_TRUE(shell.IsPhotoFitLocked(ViewId::RightPhoto));
    EXPECT_EQ(shell.deltaOpened, 1);

    // Dropping C where A, B, C turn clockwise is refused; C stays picked up.
    HoverAndClick(o, PointD{300, 50});
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{kClockwise});
    EXPECT_EQ(o.corners[2].position, (PointD{300, 300}));
    EXPECT_EQ(o.corners[2].iState, 1);
    // No refused drop asks for the orientation to be computed again.
    EXPECT_EQ(shell.recomputes, 0);

    // Dropping C on B's spot, or on the line through A and B, is refused
    // alike: no pose could be computed.
    messages.Clear();
    HoverAndClick(o, PointD{300, 100});
    HoverAndClick(o, PointD{500, 100});
    EXPECT_EQ(messages.Texts(),
              (std::vector<std::string>{
                  "Угол C мерного объекта указан на месте угла B.\nУкажите угол C в другом месте.",
                  "Углы A, B, C мерного объекта лежат на одной прямой: по ним положение камеры не "
                  "вычисляется.\nУкажите угол C в другом месте."}));
    EXPECT_EQ(o.corners[2].position, (PointD{300, 300}));
    EXPECT_EQ(o.corners[2].iState, 1);
    EXPECT_EQ(shell.recomputes, 0);

    // An accepted drop moves both position and X, ends the drag, recomputes with new poses and
    // refreshes the dialog once.
    HoverAndClick(o, PointD{320, 310});
    EXPECT_EQ(o.corners[2].position, (PointD{320, 310}));
    EXPECT_EQ(o.corners[2].X, 320);
    EXPECT_EQ(o.corners[2].iState, 0);
    EXPECT_EQ(o.iState, 0);
    EXPECT_EQ(shell.recomputes, 1);
    EXPECT_TRUE(shell.lastRecomputeWithPoses);
    EXPECT_EQ(shell.deltaRefreshes, 1);

    // D dragged across A-B crosses the sides: refused naming D, which stays
    // picked up where it was; dropped inside, it is taken.
    HoverAndClick(o, PointD{100, 300});
    messages.Clear();
    HoverAndClick(o, PointD{200, 20});
    EXPECT_EQ(messages.Texts(),
              std::vector<std::string>{
                  "Углы A, B, C, D мерного объекта указаны не по порядку: они должны идти по "
                  "краю объекта один за другим против часовой стрелки, и стороны не должны "
                  "пересекаться.\nУкажите угол D в другом месте."});
    EXPECT_EQ(o.corners[3].position, (PointD{100, 300}));
    EXPECT_EQ(o.corners[3].iState, 1);
    EXPECT_EQ(shell.recomputes, 1);
    HoverAndClick(o, PointD{110, 290});
    EXPECT_EQ(o.corners[3].position, (PointD{110, 290}));
    // The dialog was marked open by the first drag, so it is not opened again.
    EXPECT_EQ(shell.deltaOpened, 1) << "opened on the first drag only";
    EXPECT_EQ(shell.recomputes, 2);

    // While an edit is under way elsewhere, corners are not picked up.
    FrameState().bEditIdle = false;
    // With an edit under way elsewhere, clicking on A leaves it not picked up.
    HoverAndClick(o, PointD{100, 100});
    EXPECT_EQ(o.corners[0].iState, 0);
}

// The one check the click, the drop and the reader share: which corner it
// refuses, why, and which corner it names to place again.
TEST_F(OrientirTest, TheCornerCheckNamesTheCornerToPlaceAgain) {
    using K = Orientir::CornerFault::Kind;
    // A 400 x 300 photo; reach is how close, in photo pixels on each axis, a corner may come to
    // another before it counts as placed on it.
    Orientir::CornerRoom photo;
    photo.width = 400;
    photo.height = 300;
    photo.reach = 3;
    // With no picture size there is no photo edge, only a far limit, as the case at 1e6 + 1 shows.
    const Orientir::CornerRoom unknown;   // no picture, the finest reach
    Orientir::CornerRoom coarse = photo;  // a zoom where a screen pixel is 5 photo pixels
    coarse.reach = 7.5;
    const std::vector<PointD> square{{100, 100}, {300, 100}, {300, 300}, {100, 300}};
    // Copies the square with one corner moved, as after a drag.
    auto with = [&](std::size_t i, PointD p) {
        std::vector<PointD> out = square;
        out[i] = p;
        return out;
    };
    struct Case {
        const char* what;
        std::vector<PointD> corners;
        std::size_t index;
        const Orientir::CornerRoom& room;
        K kind;
        std::size_t named;
    };
    // Reach is checked per axis: (103,97) is within 3 of A on both axes and is refused, while
    // 103.5 on x is beyond and accepted. At the coarse reach of 7.5, 6 on each axis is still on A.
    // For the room with no picture, C 2.9 from the line A-B is refused and 3.1 is accepted. On the
    // photo room, C is accepted at (799,599) but refused at x 801, and A is refused at y -401. A
    // crossed or clockwise four-corner shape that passes the three-corner test is refused as out
    // of order.
    const Case cases[] = {
        {"the square, D", square, 3, photo, K::None, 0},
        {"the square, A dropped in place", square, 0, photo, K::None, 0},
        {"B within reach of A on both axes", {{100, 100}, {103, 97}}, 1, photo, K::OnCorner, 1},
        {"B just beyond reach", {{100, 100}, {103.5, 98}}, 1, photo, K::None, 0},
        {"B one pixel off, at a coarse zoom", {{100, 100}, {106, 106}}, 1, coarse, K::OnCorner, 1},
        {"C by the line A-B", {{0, 0}, {100, 0}, {200, 2.9}}, 2, unknown, K::OnLine, 2},
        {"C off the line A-B", {{0, 0}, {100, 0}, {200, 3.1}}, 2, unknown, K::None, 0},
        {"C between A and B", {{0, 0}, {100, 0}, {50, 1}}, 2, unknown, K::OnLine, 2},
        {"A, B, C clockwise", {{0, 0}, {0, 100}, {100, 100}}, 2, unknown, K::Clockwise, 2},
        {"B dragged clockwise", with(1, {50, 250}), 1, photo, K::Clockwise, 1},
        {"A, B, D, C: crossed",
         {{0, 0}, {100, 0}, {0, 100}, {100, 100}},
         3,
         unknown,
         K::OutOfOrder,
         3},
        {"a clockwise dart with A, B, C counter-clockwise",
         {{0, 0}, {60, 40}, {100, 100}, {100, 0}},
         3,
         unknown,
         K::OutOfOrder,
         3},
        {"a counter-clockwise dart",
         {{0, 0}, {100, 0}, {30, 30}, {0, 100}},
         3,
         unknown,
         K::None,
         0},
        {"A dragged above C-D", with(0, {200, 350}), 0, photo, K::OutOfOrder, 0},
        {"D dragged right of B-C", with(3, {350, 200}), 3, photo, K::OutOfOrder, 3},
        {"D dragged onto the line A-B", with(3, {-50, 101}), 3, photo, K::OnLine, 3},
        {"D dragged onto B", with(3, {301, 99}), 3, photo, K::OnCorner, 3},
        {"C within the margin of the photo", with(2, {799, 599}), 2, photo, K::None, 0},
        {"C beyond the margin", with(2, {801, 300}), 2, photo, K::FarOutside, 2},
        {"A below the margin", with(0, {100, -401}), 0, photo, K::FarOutside, 0},
        {"C far out, no picture", with(2, {300, 1e6 + 1}), 2, unknown, K::FarOutside, 2},
    };
    // The corner named is the one to place again; a fault converts to true only when its kind is
    // not None.
    for (const Case& c : cases) {
        const Orientir::CornerFault fault = Orientir::CheckCorner(c.corners, c.index, c.room);
        EXPECT_EQ(fault.kind, c.kind) << c.what;
        if (c.kind != K::None) {
            EXPECT_EQ(fault.corner, c.named) << c.what;
        }
        EXPECT_EQ(static_cast<bool>(fault), c.kind != K::None) << c.what;
    }
    // What the reader names for each.
    EXPECT_EQ(Orientir::CheckCorner(with(2, {801, 300}), 2, photo).Words(),
              "угол C: координата x «801» далеко за краем снимка");
    EXPECT_EQ(Orientir::CheckCorner(with(3, {-50, 101}), 3, photo).Words(),
              "угол D: углы D, A, B на одной прямой");
    EXPECT_EQ(Orientir::CheckCorner({{0, 0}, {2, 2}}, 1, unknown).Words(),
              "угол B: на месте угла A");
}

TEST_F(OrientirTest, CopiesTransformsAndRegistration) {
    RegisterOrientirShapes();
    Orientir o;
    PlaceSquare(o);
    o.rotation[0][0] = 1;
    o.cameraPos[2] = 5;
    o.orientNumber = 3;
    // The clone keeps the corners as MapNodeOrient with their labels, and keeps orientNumber, but
    // starts with a zero pose.
    std::unique_ptr<Shape> copy(ShapeRegistry::CloneByType(o));
    ASSERT_EQ(typeid(*copy), typeid(Orientir));
    auto& c = static_cast<Orientir&>(*copy);
    EXPECT_EQ(c.CornerPositions(), o.CornerPositions());
    EXPECT_EQ(typeid(c.corners[0]), typeid(MapNodeOrient));
    EXPECT_EQ(c.corners[3].label, "D");
    EXPECT_EQ(c.orientNumber, 3);
    EXPECT_EQ(c.rotation[0][0], 0) << "the pose is computed again";
    EXPECT_EQ(c.cameraPos[2], 0);
    // The clone's corners are its own: moving one leaves the original at 100.
    c.corners[0].position.x = 42;
    EXPECT_EQ(o.corners[0].position.x, 100);
    // Shape type number 6 creates an Orientir.
    std::unique_ptr<Shape> made(Manag::CreateShape(6));
    EXPECT_EQ(typeid(*made), typeid(Orientir));
    EXPECT_TRUE(ShapeRegistry::IsKind(o, ShapeKind::Orientir));
    EXPECT_TRUE(ShapeRegistry::IsKind(o.corners[0], ShapeKind::MapNodeOrient));

    Orientir t;
    t.BuildSquare(1);
    // BuildSquare(1) puts A at (-1,-1), so the shift by (1,2,3) gives (0,1) with Z 3.
    t.Translate(1, 2, 3);
    EXPECT_EQ(t.corners[0].position, (PointD{0, 1}));
    EXPECT_EQ(t.corners[0].Z, 3);
    // Half a turn about (1,2) takes A from (0,1) to (2,3).
    t.Rotate(kPi, PointD{1, 2});
    EXPECT_NEAR(t.corners[0].position.x, 2, 1e-12);
    EXPECT_NEAR(t.corners[0].position.y, 3, 1e-12);
    // A quarter turn about x takes Y 3 and Z 3 to Y -3 and Z 3.
    t.RotateAboutX(kPi / 2);
    EXPECT_NEAR(t.corners[0].Y, -3, 1e-12);
    EXPECT_NEAR(t.corners[0].Z, 3, 1e-12);
    t.RotateAboutY(kPi / 2);
    // A corner size of 4 gives each corner a halfSize of 28.
    t.SetCornerSize(4);
    for (const auto& corner : t.corners)
        EXPECT_EQ(corner.halfSize, 28);
    // The outline is the corners in order, A to D.
    EXPECT_EQ(t.GetOutlinePoints(), t.CornerPositions());

    MapNodeOrient odd(PointD{1, 2}, "E");
    // The label "E" is not one of A to D, so the corner keeps number -1.
    EXPECT_EQ(odd.number, -1) << "an unknown name keeps the default";
    EXPECT_EQ(odd.X, 1);
}
