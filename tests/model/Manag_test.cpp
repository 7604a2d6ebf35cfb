#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <memory>

#include "model/MainFrameState.h"
#include "model/Manag.h"
#include "model/MapNode.h"
#include "model/Shape.h"
#include "model/ShapeRegistry.h"
#include "model/Shell.h"
#include "model/ToolMode.h"
#include "model/ViewPort.h"
#include "platform/MessageBox.h"

namespace {

int g_live = 0;

// A two-click line that saves itself, hovers when the cursor is within 0.5 of
// its first point, and counts its instances so leaks and double frees show.
struct TestLine : Shape {
    TestLine() {
        ++g_live;
        iLayer = 50;
    }
    TestLine(const TestLine& o) : Shape(o) { ++g_live; }
    ~TestLine() override { --g_live; }
    void OnClick(const ViewPort& vp) override {
        points.push_back(DimPoint{vp.cursorWorld.x, vp.cursorWorld.y, 0});
        if (points.size() == 2) bComplete = true;
    }
    bool HitTest(QPainter&, const ViewPort& vp) override {
        bHover = !points.empty() && std::abs(points[0].x - vp.cursorWorld.x) < 0.5 &&
                 std::abs(points[0].y - vp.cursorWorld.y) < 0.5;
        return bHover;
    }
    void OnEditClick(const ViewPort&) override { edited += bHover; }
    void CancelEdit() override {
        iState = 0;
        ++cancelled;
    }
    std::vector<PointD> GetOutlinePoints() override {
        std::vector<PointD> out;
        for (const auto& p : points) out.push_back(PointD{p.x, p.y});
        return out;
    }
    std::optional<XmlDoc::Position> SaveXml(XmlDoc& xml) override {
        auto el = xml.AddElement(xml.Root(), "Object");
        xml.SetAttribute(el, "type", "TestLine");
        xml.AddValueInt(el, "orientNumber", orientNumber);
        for (const auto& p : points) p.SaveXml(xml, el);
        return el;
    }
    Shape* Clone() const override { return new TestLine(*this); }
    int edited = 0;
    int cancelled = 0;
};

// A picture-like shape that is never copied, always hovered when tested.
struct TestPicture : TestLine {
    bool HitTest(QPainter&, const ViewPort&) override { return bHover = true; }
    Shape* Clone() const override { return nullptr; }
};

// A construction tool: complete after one click, makes two lines.
struct TestTool : TestLine {
    TestTool() { bTool = true; }
    void OnClick(const ViewPort& vp) override {
        points.push_back(DimPoint{vp.cursorWorld.x, vp.cursorWorld.y, 0});
        bComplete = true;
    }
    std::vector<Shape*> GetProducedShapes() override {
        auto* a = new TestLine;
        auto* b = new TestLine;
        a->points = {points[0], points[0]};
        b->points = {points[0], points[0]};
        return {a, b};
    }
};

// A manager whose creation and edit tools work on the drawing list, as the
// Plan's do.
struct PlanLike : Manag {
    PlanLike() {
        newShapeTool.list = &drawList;
        editPlanTool.list = &drawList;
        editTool.list = &drawList;
        orientNumber = 2;
    }
};

std::string DrawListXml(const Manag& m) {
    XmlDoc xml;
    xml.CreateRoot("name");
    for (Shape* s : m.drawList) s->SaveXml(xml);
    return xml.Serialize();
}

class ManagTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_live = 0;
        ShapeRegistry::RegisterCreator(ShapeType::Sline, [] { return new TestLine; });
        ShapeRegistry::RegisterCreator(ShapeType::DimAngle, [] { return new TestTool; });
        ShapeRegistry::RegisterKind<TestPicture>(ShapeKind::BmpRect);
        FrameState() = MainFrameState{};
        vp.InitMatrix();
        vp.Resize(800, 600);
    }
    void TearDown() override { FrameState() = MainFrameState{}; }

    void ClickAt(Manag& m, double x, double y) {
        vp.cursorWorld = PointD{x, y};
        m.currentTool->OnButtonDown(vp);
    }
    // What the Plan view does with a click of a creation mode.
    void PlanClick(Manag& m, int mode, double x, double y) {
        ClickAt(m, x, y);
        if (m.placedShape && m.currentTool == &m.newShapeTool && m.placedShape->IsComplete()) {
            m.EndCurrentTool();
            m.SaveUndoPoint();
            m.StartNewShape(mode);
        }
    }
    void DrawLine(Manag& m, double x) {
        if (m.currentTool != &m.newShapeTool) m.StartNewShape(ToolMode::Sline);
        PlanClick(m, ToolMode::Sline, x, 0);
        PlanClick(m, ToolMode::Sline, x, 1);
    }

    ShapeRegistry::Scope scope;
    ViewPort vp;
    platform::MessageRecorder messages;
};

}  // namespace

TEST_F(ManagTest, ShapeRouteFromFactoryToListAndRearm) {
    {
        PlanLike m;
        m.StartNewShape(ToolMode::Sline);
        ASSERT_TRUE(m.bCreating);
        ASSERT_EQ(m.currentTool, &m.newShapeTool);
        Shape* first = m.placedShape;
        EXPECT_EQ(first->orientNumber, 2);
        EXPECT_EQ(first->owner, &m.nodeList) << "also on the Plan the owner is the node list";

        PlanClick(m, ToolMode::Sline, 1, 2);
        EXPECT_FALSE(first->IsComplete());
        EXPECT_TRUE(m.drawList.empty());
        PlanClick(m, ToolMode::Sline, 3, 4);
        ASSERT_EQ(m.drawList.size(), 1u);
        EXPECT_EQ(m.drawList.front(), first);
        EXPECT_EQ(first->points[1].x, 3);
        EXPECT_EQ(m.UndoCount(), 2u);
        // The same tool is armed again with a fresh shape.
        EXPECT_EQ(m.currentTool, &m.newShapeTool);
        EXPECT_NE(m.placedShape, first);
        EXPECT_TRUE(m.bCreating);
    }
    EXPECT_EQ(g_live, 0);
}

TEST_F(ManagTest, UnknownTypeLeavesTheToolAlone) {
    Manag m;
    for (int t : {2, 5, 15, 33, 0, 35, -1}) {
        m.StartNewShape(t);
        EXPECT_FALSE(m.bCreating) << t;
        EXPECT_EQ(m.currentTool, &m.idleTool) << t;
        EXPECT_EQ(m.placedShape, nullptr);
    }
}

TEST_F(ManagTest, LeavingMidwayDropsTheShapeAndToolsProduceShapes) {
    {
        PlanLike m;
        m.StartNewShape(ToolMode::Sline);
        ClickAt(m, 1, 1);
        m.EndCurrentTool();  // one point only: dropped
        EXPECT_TRUE(m.drawList.empty());
        EXPECT_EQ(m.currentTool, &m.idleTool);
        EXPECT_FALSE(m.bCreating);
        EXPECT_EQ(g_live, 0);

        m.StartNewShape(ToolMode::DimAngle);
        ClickAt(m, 5, 5);
        m.EndCurrentTool();
        EXPECT_EQ(m.drawList.size(), 2u) << "the products, never the tool";
        EXPECT_EQ(g_live, 2);
        for (Shape* s : m.drawList) EXPECT_EQ(typeid(*s), typeid(TestLine));
    }
    EXPECT_EQ(g_live, 0);
}

TEST_F(ManagTest, UndoAndRedoWalkTheWholeHistory) {
    PlanLike m;
    std::vector<std::string> states{DrawListXml(m)};
    for (int i = 0; i < 12; ++i) {
        DrawLine(m, i);
        states.push_back(DrawListXml(m));
    }
    m.EndCurrentTool();
    ASSERT_EQ(m.UndoCount(), 13u);
    for (int i = 11; i >= 0; --i) {
        m.Undo();
        EXPECT_EQ(DrawListXml(m), states[i]) << "after undo to " << i;
    }
    EXPECT_TRUE(messages.Texts().empty());
    m.Undo();
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Нет действия для отмены."});
    EXPECT_EQ(DrawListXml(m), states[0]);
    for (int i = 1; i <= 12; ++i) {
        m.Redo();
        EXPECT_EQ(DrawListXml(m), states[i]) << "after redo to " << i;
    }
    m.Redo();
    EXPECT_EQ(messages.Texts().back(), "Нет действия для возврата.");
    EXPECT_EQ(DrawListXml(m), states[12]);
    // Restored shapes belong to the node list, as every Plan shape does.
    for (Shape* s : m.drawList) EXPECT_EQ(s->owner, &m.nodeList);
}

TEST_F(ManagTest, NewActionAfterUndoDropsTheRedoBranch) {
    PlanLike m;
    DrawLine(m, 1);
    DrawLine(m, 2);
    DrawLine(m, 3);
    m.EndCurrentTool();
    m.Undo();
    m.Undo();
    EXPECT_EQ(m.drawList.size(), 1u);
    m.Redo();
    EXPECT_EQ(m.drawList.size(), 2u);
    const std::string beforeFourth = DrawListXml(m);
    DrawLine(m, 4);
    m.EndCurrentTool();
    EXPECT_EQ(m.UndoCount(), 4u) << "the snapshot with three lines is gone";
    m.Redo();
    EXPECT_EQ(messages.Texts().back(), "Нет действия для возврата.");
    ASSERT_EQ(m.drawList.size(), 3u);
    std::vector<double> xs;
    for (Shape* s : m.drawList) xs.push_back(s->points[0].x);
    EXPECT_EQ(xs, (std::vector<double>{1, 2, 4}));
    m.Undo();
    EXPECT_EQ(DrawListXml(m), beforeFourth);
}

TEST_F(ManagTest, EditsInPlaceAreUndoneAndUnchangedObjectsKeepTheirState) {
    PlanLike m;
    DrawLine(m, 1);
    DrawLine(m, 2);
    m.EndCurrentTool();
    const std::string twoLines = DrawListXml(m);
    // An edit moves the first line where it lies in the list.
    m.drawList.front()->points[0].x = 10;
    m.SaveUndoPoint();
    const std::string moved = DrawListXml(m);
    m.drawList.back()->points[1].y = -3;
    m.SaveUndoPoint();
    const std::string bothMoved = DrawListXml(m);
    m.Undo();
    EXPECT_EQ(DrawListXml(m), moved);
    m.Undo();
    EXPECT_EQ(DrawListXml(m), twoLines);
    // Editing the restored copies and storing again forgets the old branch.
    m.drawList.back()->points[0].x = 7;
    m.SaveUndoPoint();
    m.Undo();
    EXPECT_EQ(DrawListXml(m), twoLines);
    m.Redo();
    EXPECT_EQ(m.drawList.back()->points[0].x, 7);
    EXPECT_NE(DrawListXml(m), bothMoved);
}

TEST_F(ManagTest, FreshManagerHasNothingToUndoOrRedo) {
    Manag m;
    m.Undo();
    m.Redo();
    EXPECT_EQ(messages.Texts(),
              (std::vector<std::string>{"Нет действия для отмены.", "Нет действия для возврата."}));
    EXPECT_EQ(m.UndoCount(), 1u);
}

TEST_F(ManagTest, UndoCommandWhileDrawingCancelsTheModeFirst) {
    {
        PlanLike m;
        DrawLine(m, 1);
        ClickAt(m, 7, 7);  // a second line half drawn
        FrameState().iMode = ToolMode::Sline;
        EXPECT_FALSE(m.UndoCommand());
        EXPECT_EQ(m.currentTool, &m.idleTool);
        EXPECT_EQ(FrameState().iMode, ToolMode::None);
        EXPECT_TRUE(m.drawList.empty()) << "the half line is dropped, the first line undone";
        EXPECT_TRUE(m.RedoCommand());
        EXPECT_EQ(m.drawList.size(), 1u);
    }
    EXPECT_EQ(g_live, 0);
}

TEST_F(ManagTest, ResetUndoKeepsOnlyThePresent) {
    PlanLike m;
    DrawLine(m, 1);
    DrawLine(m, 2);
    m.EndCurrentTool();
    m.ResetUndo();
    EXPECT_EQ(m.UndoCount(), 1u);
    m.Undo();
    EXPECT_EQ(messages.Texts().back(), "Нет действия для отмены.");
    EXPECT_EQ(m.drawList.size(), 2u);
}

TEST_F(ManagTest, UncopyableShapesLeaveTheListOnUndo) {
    PlanLike m;
    auto* picture = new TestPicture;
    m.drawList.Add(picture);
    DrawLine(m, 1);
    m.EndCurrentTool();
    EXPECT_EQ(m.drawList.size(), 2u);
    m.Undo();
    m.Redo();
    ASSERT_EQ(m.drawList.size(), 1u);
    EXPECT_EQ(typeid(*m.drawList.front()), typeid(TestLine));
}

TEST_F(ManagTest, PlanHoverPrefersLinesToPictures) {
    PlanLike m;
    auto* picture = new TestPicture;
    auto* line = new TestLine;
    line->points = {DimPoint{0, 0, 0}, DimPoint{1, 1, 0}};
    m.drawList.Add(picture);
    m.drawList.Add(line);
    m.currentTool = &m.editPlanTool;
    QImage img(10, 10, QImage::Format_ARGB32);
    QPainter g(&img);

    FrameState().iMode = ToolMode::Move;
    vp.cursorWorld = PointD{0, 0};
    m.currentTool->PaintPass(g, vp);
    EXPECT_TRUE(line->bHover);
    EXPECT_FALSE(picture->bHover) << "the line wins over the picture";

    vp.cursorWorld = PointD{9, 9};
    m.currentTool->PaintPass(g, vp);
    EXPECT_TRUE(picture->bHover) << "only the picture is under the cursor";
    EXPECT_FALSE(line->bHover);

    // While something is dragged the hover state stays.
    FrameState().bEditIdle = false;
    vp.cursorWorld = PointD{0, 0};
    m.currentTool->PaintPass(g, vp);
    EXPECT_TRUE(picture->bHover);
    EXPECT_FALSE(line->bHover);
    FrameState().bEditIdle = true;

    // Pictures are not hovered outside the move and delete modes.
    picture->bHover = false;
    FrameState().iMode = ToolMode::None;
    vp.cursorWorld = PointD{9, 9};
    m.currentTool->PaintPass(g, vp);
    EXPECT_FALSE(picture->bHover);
}

TEST_F(ManagTest, DeleteKeepsListsAndHistoryConsistent) {
    {
        PlanLike m;
        DrawLine(m, 1);
        DrawLine(m, 2);
        m.EndCurrentTool();
        m.currentTool = &m.editPlanTool;
        FrameState().iMode = ToolMode::Delete;
        QImage img(10, 10, QImage::Format_ARGB32);
        QPainter g(&img);
        vp.cursorWorld = PointD{2, 0};
        m.currentTool->PaintPass(g, vp);
        ASSERT_TRUE(m.currentTool->DeleteSelected());
        m.SaveUndoPoint();
        ASSERT_EQ(m.drawList.size(), 1u);
        EXPECT_EQ(m.drawList.front()->points[0].x, 1);
        EXPECT_FALSE(m.currentTool->DeleteSelected()) << "nothing hovered any more";

        // Undo brings the line back as a fresh copy; redo removes it again.
        m.Undo();
        EXPECT_EQ(m.drawList.size(), 2u);
        m.Redo();
        EXPECT_EQ(m.drawList.size(), 1u);
        // The other tools never delete.
        EXPECT_FALSE(m.editTool.DeleteSelected());
        EXPECT_FALSE(m.newShapeTool.DeleteSelected());
        EXPECT_FALSE(m.editCraterTool.DeleteSelected());
    }
    EXPECT_EQ(g_live, 0) << "a deleted shape is freed with its manager, never twice";
}

TEST_F(ManagTest, EditClicksAndLeave) {
    PlanLike m;
    auto* line = new TestLine;
    line->points = {DimPoint{0, 0, 0}, DimPoint{1, 1, 0}};
    line->bHover = true;
    line->iState = 1;
    m.drawList.Add(line);
    m.currentTool = &m.editTool;
    m.currentTool->OnButtonDown(vp);
    EXPECT_EQ(line->edited, 1);
    m.EndCurrentTool();
    EXPECT_EQ(line->cancelled, 1);
    EXPECT_EQ(line->iState, 0);
    EXPECT_EQ(m.currentTool, &m.idleTool);
}

TEST_F(ManagTest, BoundsOfEverythingTheManagerHolds) {
    PlanLike m;
    try {
        m.EstimateBounds();
        FAIL();
    } catch (const Err& e) {
        EXPECT_EQ(e.Message(), "EstimateBounds() : bound is empty");
    }
    TestLine extra;
    extra.points = {DimPoint{-1, -2, 0}, DimPoint{4, 3, 0}};
    RectD r = m.EstimateBounds(&extra);
    EXPECT_EQ(r.minX, -1);
    EXPECT_EQ(r.maxY, 3);
    DrawLine(m, 10);
    m.EndCurrentTool();
    r = m.EstimateBounds(&extra);
    EXPECT_EQ(r.maxX, 10);
    EXPECT_EQ(r.minY, -2);
}

// Leaving an edit tool switches the discrepancy display off on the photos shown.
TEST_F(ManagTest, LeavingTheEditToolHidesDiscrepanciesOnShownPhotos) {
    struct PagesShell : Shell {
        Manag* left = nullptr;
        Manag* ShownPage(ViewId v) const override { return v == ViewId::LeftPhoto ? left : nullptr; }
    } shell;
    Manag page, plan;
    auto* node = new MapNode;
    page.nodeList.Add(node);
    page.SetShowDelta(true);
    ASSERT_TRUE(node->showDelta);
    shell.left = &page;
    Shell* previous = SetShellInstance(&shell);
    plan.currentTool = &plan.editTool;
    plan.EndCurrentTool();
    SetShellInstance(previous);
    EXPECT_FALSE(node->showDelta);
}
