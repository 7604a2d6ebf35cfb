#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "document/ProjectData.h"
#include "model/DrawKit.h"
#include "model/MainFrameState.h"
#include "model/ManagPlan.h"
#include "model/MapNode.h"
#include "model/MapNodeMono.h"
#include "model/PlanManagers.h"
#include "model/ShapeRegistry.h"
#include "model/ToolMode.h"
#include "model/ViewPort.h"
#include "orientation/Orientir.h"
#include "orientation/SceneShell.h"
#include "platform/MessageBox.h"
#include "shapes/MyText.h"
#include "shapes/ShapesRegistration.h"
#include "tests/shapes/PlanShapeTest.h"
#include "shapes/TextDialog.h"

namespace {

std::string InSeries(std::string text, int series) {
    const std::string from = "<orientNumber>1<";
    const std::string to = "<orientNumber>" + std::to_string(series) + "<";
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

// Answers the text questions from a list (then cancels) and keeps the requests.
struct ScriptedAnswers {
    std::vector<std::optional<TextDialogAnswer>> answers;
    std::vector<TextDialogRequest> requests;
    TextDialogHandler previous;
    ScriptedAnswers() {
        previous = SetTextDialogHandler([this](const TextDialogRequest& r) {
            requests.push_back(r);
            if (answers.empty())
                return std::optional<TextDialogAnswer>();
            auto a = answers.front();
            answers.erase(answers.begin());
            return a;
        });
    }
    ~ScriptedAnswers() { SetTextDialogHandler(previous); }
};

TextDialogAnswer Answer(const std::string& text, double size, bool leader, int anchor,
                        std::uint32_t colref = 0) {
    return TextDialogAnswer{text, size, leader, anchor, colref};
}

class MyTextTest : public PlanShapeTest<> {
protected:
    void SetUp() override {
        PlanShapeTest::SetUp();
        RegisterTextShapes();
        ProjectDataInstance().progVersion = 2;
        stereo = PlanNode(Plan(), 7, 1, 1);
        Plan().AddMonoNode(Point3D{-2, 1, 0}, 3, PhotoMono(4));
        mono = dynamic_cast<MapNodeMono*>(Plan().nodeList.back());
    }
    void TearDown() override {
        PlanShapeTest::TearDown();
        EditedTextInstance() = nullptr;
    }
    MapNode* PlanNode(ManagPlan& plan, int number, double x, double y) {
        MapNode* first = photoNodes_.emplace_back(std::make_unique<MapNode>()).get();
        MapNode* second = photoNodes_.emplace_back(std::make_unique<MapNode>()).get();
        plan.AddNodePair(Point3D{x, y, 0.4}, number, 1, 2, first, second);
        return dynamic_cast<MapNode*>(plan.nodeList.back());
    }
    MapNodeMono* PhotoMono(int number) {
        auto& m = photoMonos_.emplace_back(std::make_unique<MapNodeMono>());
        m->number = number;
        return m.get();
    }
    // One mouse move (the paint pass previews and snaps) then a click.
    void MoveAndClick(double x, double y) {
        CursorAt(x, y);
        Plan().currentTool->PaintPass(g, vp);
        Plan().currentTool->OnButtonDown(vp);
    }
    // A placed text on the plan.
    MyText* AddText(const std::string& s, PointD at, int anchor = 1) {
        auto* t = new MyText;
        t->SetTextProps(s, 0.5f, false, anchor, 0);
        t->DimPoint1.x = at.x;
        t->DimPoint1.y = at.y;
        t->bPlan = true;
        Plan().drawList.Add(t);
        t->SetOwner(&Plan().nodeList);
        return t;
    }
    // The middle of the text's drawn box, in Plan coordinates.
    PointD Middle(const MyText& t) {
        return PointD{(t.boxCorners[0].x + t.boxCorners[3].x) / 2,
                      -(t.boxCorners[0].y + t.boxCorners[3].y) / 2};
    }

    MapNode* stereo = nullptr;
    MapNodeMono* mono = nullptr;
};

}  // namespace

// Where each anchor position puts the text box, for an anchor at (10, 5) and
// a box 2 wide and 0.5 high (Plan units, y up).
TEST_F(MyTextTest, AnchorPositionsPlaceTheBoxAboutTheAnchor) {
    struct Row {
        int anchor;
        double left, right, bottom, top;
    };
    const Row table[] = {
        {1, 10, 12, 4.5, 5},  // top left
        {2, 8, 10, 4.5, 5},   // top right
        {3, 10, 12, 5, 5.5},  // bottom left
        {4, 8, 10, 5, 5.5},   // bottom right
        {5, 9, 11, 4.5, 5},   // middle of the top edge
        {6, 9, 11, 5, 5.5},   // middle of the bottom edge
        {0, 10, 12, 4.5, 5},  // a new text's 0 lies like 1
    };
    for (const Row& r : table) {
        SCOPED_TRACE(r.anchor);
        const MyText::Layout l = MyText::LayoutAt(PointD{10, 5}, 2, 0.5, r.anchor);
        EXPECT_DOUBLE_EQ(l.box.left(), r.left);
        EXPECT_DOUBLE_EQ(l.box.right(), r.right);
        // The box is kept in drawing coordinates (y down).
        EXPECT_DOUBLE_EQ(-l.box.bottom(), r.bottom);
        EXPECT_DOUBLE_EQ(-l.box.top(), r.top);
        EXPECT_EQ(l.origin, l.box.topLeft());
    }

    // A drawn text keeps the box of its measured lettering, and only the
    // inside of that box hovers it.
    for (int anchor = 1; anchor <= 6; ++anchor) {
        SCOPED_TRACE(anchor);
        MyText* t = AddText("Опора", PointD{1, 1}, anchor);
        t->Draw(g, vp);
        const QSizeF size = draw::MeasureText("Опора", draw::TextFont{"Arial", 0.5});
        const MyText::Layout l =
            MyText::LayoutAt(PointD{1, 1}, size.width(), size.height(), anchor);
        const std::vector<PointD> outline = t->GetOutlinePoints();
        ASSERT_EQ(outline.size(), 5u);
        EXPECT_EQ(outline[0], (PointD{1, 1}));
        EXPECT_NEAR(outline[1].x, l.box.left(), 1e-9);
        EXPECT_NEAR(outline[1].y, -l.box.top(), 1e-9);
        EXPECT_NEAR(outline[4].x, l.box.right(), 1e-9);
        EXPECT_NEAR(outline[4].y, -l.box.bottom(), 1e-9);
        const PointD mid = Middle(*t);
        CursorAt(mid.x, mid.y);
        EXPECT_TRUE(t->HitTest(g, vp));
        CursorAt(l.box.right() + 0.01, mid.y);
        EXPECT_FALSE(t->HitTest(g, vp));
        EXPECT_FALSE(t->bHover);
    }
}

// The + and - keys step the document's text size through their list and the
// text takes it.
TEST_F(MyTextTest, SizeKeysStepThroughTheirList) {
    struct Row {
        float from;
        bool plus;
        float to;
    };
    const Row table[] = {{8, true, 10},       {10, false, 8}, {40, true, 40}, {1, false, 1},
                         {4, true, 6},        {6, false, 4},  {16, true, 18}, {0.5f, true, 1},
                         {0.5f, false, 0.5f}, {5, true, 6},   {5, false, 4},  {39, true, 40}};
    for (const Row& r : table) {
        SCOPED_TRACE(std::to_string(r.from) + (r.plus ? " +" : " -"));
        MyText t;
        ProjectDataInstance().textSize = r.from;
        t.StepSize(r.plus);
        EXPECT_EQ(ProjectDataInstance().textSize, r.to);
        EXPECT_FLOAT_EQ(t.shHeight, r.to * 0.0625f);
    }
}

// The text command asks for the text first; the clicks then place the anchor
// and the leader end, each on the node under it.
TEST_F(MyTextTest, PlacedAfterTheDialogWithAnchorAndLeaderOnNodes) {
    ScriptedAnswers dialog;
    dialog.answers = {Answer("Ввод", 16, true, 3, 0x00FF0000), std::nullopt};
    ProjectData& pd = ProjectDataInstance();
    pd.textSize = 8;
    pd.rText = 10;
    pd.gText = 20;
    pd.bText = 30;
    pd.iTextAnchor = 2;

    ASSERT_TRUE(StartText(Plan()));
    ASSERT_EQ(dialog.requests.size(), 1u);
    EXPECT_TRUE(dialog.requests[0].newText);
    EXPECT_EQ(dialog.requests[0].size, 8);
    EXPECT_EQ(dialog.requests[0].anchor, 2);
    EXPECT_EQ(dialog.requests[0].colref, 10u + (20u << 8) + (30u << 16));
    EXPECT_EQ(FrameState().iMode, ToolMode::MyText);
    auto* text = dynamic_cast<MyText*>(Plan().newShapeTool.shape);
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->bTextEntered);
    EXPECT_EQ(text->str, "Ввод");
    EXPECT_FLOAT_EQ(text->shHeight, 1.0f);  // 16 x 0.0625
    EXPECT_EQ(text->iRadio, 3);
    EXPECT_EQ(text->colref, 0x00FF0000u);
    // The choices are the next text's defaults.
    EXPECT_EQ(pd.textSize, 16);
    EXPECT_EQ(pd.iTextAnchor, 3);
    EXPECT_TRUE(pd.bTextLeader);
    EXPECT_EQ(pd.bText, 255);

    // + while placing steps the new text.
    EXPECT_TRUE(StepTextSize(Plan(), ToolMode::MyText, true));
    EXPECT_FLOAT_EQ(text->shHeight, 18 * 0.0625f);
    EXPECT_FALSE(StepTextSize(Plan(), ToolMode::Move, true)) << "no text is being edited";

    MoveAndClick(1.02, 0.99);
    EXPECT_EQ(text->clickState, 1);
    EXPECT_FALSE(text->IsComplete());
    MoveAndClick(-2.01, 1.02);
    ASSERT_TRUE(text->IsComplete());
    EXPECT_EQ(text->nodeA, stereo);
    EXPECT_EQ(text->nodeB, mono);
    EXPECT_EQ(text->DimPoint1, (DimPoint{1, 1, 0, 7, 1, 2, DimPoint::kNone}));
    EXPECT_EQ(text->DimPoint2, (DimPoint{-2, 1, 0, 4, DimPoint::kNone, DimPoint::kNone, 3}));
    Plan().EndCurrentTool();
    EXPECT_EQ(Plan().drawList.back(), text);

    // The next text's dialog cancelled: the tool ends, the text is dropped.
    EXPECT_FALSE(StartText(Plan()));
    EXPECT_EQ(FrameState().iMode, ToolMode::None);
    Plan().EndCurrentTool();  // as the main frame's mode reset does
    EXPECT_EQ(Plan().drawList.size(), 1u);

    // A free spot attaches nothing.
    dialog.answers = {Answer("Б", 4, false, 1)};
    ASSERT_TRUE(StartText(Plan()));
    auto* free = dynamic_cast<MyText*>(Plan().newShapeTool.shape);
    MoveAndClick(3, -2);
    ASSERT_TRUE(free->IsComplete());
    EXPECT_EQ(free->nodeA, nullptr);
    EXPECT_EQ(free->DimPoint1, (DimPoint{3, -2, 0}));
}

// An edit opens the dialog with the text's values; the text then follows the
// cursor, and the next clicks drop the anchor and the leader end.
TEST_F(MyTextTest, EditedThroughTheDialogThenDroppedOnNodes) {
    MyText* t = AddText("Старый", PointD{3, 3});
    t->SetTextProps("Старый", 0.75f, false, 4, 0x123456);
    Plan().ResetUndo();
    ScriptedAnswers dialog;
    dialog.answers = {Answer("Новый", 20, true, 5, 0x0000FF)};
    ProjectDataInstance().textSize = 12;

    t->Draw(g, vp);
    const PointD mid = Middle(*t);
    CursorAt(mid.x, mid.y);
    ASSERT_TRUE(t->HitTest(g, vp));
    t->OnEditClick(vp);
    ASSERT_EQ(dialog.requests.size(), 1u);
    const TextDialogRequest& r = dialog.requests[0];
    EXPECT_FALSE(r.newText);
    EXPECT_EQ(r.text, "Старый");
    EXPECT_EQ(r.size, 12);  // 0.75 x 16
    EXPECT_EQ(r.anchor, 4);
    EXPECT_EQ(r.colref, 0x123456u);
    EXPECT_EQ(t->iState, 1);
    EXPECT_FALSE(FrameState().bEditIdle);
    EXPECT_EQ(EditedTextInstance(), t);
    EXPECT_EQ(t->str, "Новый");
    EXPECT_EQ(t->iRadio, 5);
    EXPECT_FLOAT_EQ(t->shHeight, 1.25f);
    EXPECT_EQ(ProjectDataInstance().textSize, 20);
    EXPECT_FALSE(t->HitTest(g, vp)) << "a text being moved is not hovered";

    // - while it follows the cursor.
    EXPECT_TRUE(StepTextSize(Plan(), ToolMode::Move, false));
    EXPECT_FLOAT_EQ(t->shHeight, 18 * 0.0625f);

    // The anchor onto the single-photo point keeps its photo, the leader end
    // onto the stereo point.
    CursorAt(-1.98, 1.01);
    t->Draw(g, vp);
    t->OnEditClick(vp);
    EXPECT_EQ(t->iState, 2);
    EXPECT_EQ(EditedTextInstance(), nullptr);
    EXPECT_EQ(t->nodeA, mono);
    EXPECT_EQ(t->DimPoint1, (DimPoint{-2, 1, 0, 4, DimPoint::kNone, DimPoint::kNone, 3}));
    CursorAt(1.01, 0.98);
    t->Draw(g, vp);
    t->OnEditClick(vp);
    EXPECT_EQ(t->iState, 0);
    EXPECT_EQ(t->nodeB, stereo);
    EXPECT_TRUE(FrameState().bEditIdle);
    EXPECT_EQ(t->backupCopy, nullptr);
    EXPECT_EQ(Plan().UndoCount(), 2u);

    // An edit given up restores the text as it was.
    dialog.answers = {Answer("Другой", 4, false, 1)};
    t->Draw(g, vp);
    CursorAt(Middle(*t).x, Middle(*t).y);
    ASSERT_TRUE(t->HitTest(g, vp));
    t->OnEditClick(vp);
    EXPECT_EQ(t->str, "Другой");
    t->CancelEdit();
    FrameState().bEditIdle = true;  // as the mode reset that cancels it does
    EXPECT_EQ(t->str, "Новый");
    EXPECT_EQ(t->iState, 0);
    EXPECT_EQ(t->nodeA, mono);
    EXPECT_TRUE(t->bVinLine);

    // A cancelled dialog changes nothing; hidden texts ignore edit clicks.
    dialog.answers = {std::nullopt};
    t->OnEditClick(vp);
    EXPECT_EQ(t->iState, 0);
    EXPECT_TRUE(FrameState().bEditIdle);
    ProjectDataInstance().bShowText = false;
    t->OnEditClick(vp);
    EXPECT_EQ(dialog.requests.size(), 3u);
}

// Saved with its nodes by number and photo pair (a single-photo point by its
// photo) and read back onto the plan being read.
TEST_F(MyTextTest, PlanXmlKeepsTextHeightAndNodes) {
    MyText* t = AddText("Две строки\n<a & b>", PointD{0, 0}, 6);
    t->SetTextProps(t->str, 0.8125f, true, 6, 0x00A0B0C0);
    t->nodeA = stereo;
    t->nodeB = mono;
    t->FollowNodes();
    AddText("Свободный", PointD{4.5, -1.25}, 2);
    XmlDoc xml;
    xml.CreateRoot("name");
    Plan().SaveShapesXml(xml);
    const std::string text = xml.Serialize();
    EXPECT_NE(text.find("<Object type=\"MyText\">"), std::string::npos);
    EXPECT_NE(text.find("<shHeight>0.8125</shHeight>"), std::string::npos);
    EXPECT_NE(text.find("<colref>10531008</colref>"), std::string::npos);
    EXPECT_LT(text.find("<str>"), text.find("<shHeight>"));
    EXPECT_LT(text.find("<DimPoint1>"), text.find("<DimPoint2>"));

    ManagPlan& other = plans.Plan(3);
    MapNode* otherStereo = PlanNode(other, 7, 1, 1);
    other.AddMonoNode(Point3D{-2, 1, 0}, 3, PhotoMono(4));
    MapNode* otherMono = dynamic_cast<MapNode*>(other.nodeList.back());
    EXPECT_TRUE(other.ReadPlanXml(InSeries(text, 3)).empty());
    ASSERT_EQ(other.drawList.size(), 2u);
    auto* r = dynamic_cast<MyText*>(other.drawList.front());
    auto* f = dynamic_cast<MyText*>(other.drawList.back());
    ASSERT_TRUE(r && f);
    EXPECT_EQ(r->str, "Две строки\n<a & b>");
    EXPECT_FLOAT_EQ(r->shHeight, 0.8125f);
    EXPECT_EQ(r->iRadio, 6);
    EXPECT_TRUE(r->bVinLine);
    EXPECT_EQ(r->colref, 0x00A0B0C0u);
    EXPECT_EQ(r->orientNumber, 3);
    EXPECT_EQ(r->nodeA, otherStereo);
    EXPECT_EQ(r->nodeB, otherMono);
    EXPECT_EQ(r->DimPoint2.page3, 3);
    EXPECT_EQ(f->nodeA, nullptr);
    EXPECT_FALSE(f->bVinLine);
    EXPECT_EQ(f->DimPoint1, (DimPoint{4.5, -1.25, 0}));

    // Documents without a version number kept dialog sizes.
    const std::string old =
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<name>\n"
        "<Object type=\"MyText\">\n<orientNumber>1</orientNumber>\n"
        "<str>T</str>\n<shHeight>16</shHeight>\n<iRadio>1</iRadio>\n"
        "<bVinLine>0</bVinLine>\n<colref>0</colref>\n"
        "<DimPoint1>\n<DimPoint>\n<x>1</x>\n<y>2</y>\n</DimPoint>\n"
        "</DimPoint1>\n</Object>\n</name>\n";
    for (int version : {-1, 2}) {
        SCOPED_TRACE(version);
        ProjectDataInstance().progVersion = version;
        ManagPlan& p = plans.Plan(5);
        p.Reset();
        p.ReadPlanXml(InSeries(old, 5));
        ASSERT_EQ(p.drawList.size(), 1u);
        EXPECT_FLOAT_EQ(dynamic_cast<MyText*>(p.drawList.front())->shHeight,
                        version == -1 ? 1.0f : 16.0f);
    }
    // A text without any of its four values is dropped.
    for (const std::string tag :
         {"<str>T</str>", "<shHeight>16</shHeight>", "<iRadio>1</iRadio>", "<colref>0</colref>"}) {
        SCOPED_TRACE(tag);
        std::string cut = InSeries(old, 5);
        cut.erase(cut.find(tag), tag.size());
        ManagPlan& p = plans.Plan(5);
        p.Reset();
        EXPECT_EQ(p.ReadPlanXml(cut).size(), 1u);
        EXPECT_TRUE(p.drawList.empty());
    }
}

// Tied ends follow their nodes (after a move, undo and redo) and keep
// naming them; free ends move and turn with their plan.
TEST_F(MyTextTest, FollowsItsNodesAndMovesWithItsPlan) {
    MyText* t = AddText("A", PointD{1, 1});
    t->nodeA = mono;
    t->FollowNodes();
    MyText* free = AddText("B", PointD{2, 3});
    Plan().ResetUndo();

    Plan().MoveMonoNode(photoMonos_.front().get(), Point3D{-3, 2, 0});
    EXPECT_EQ(t->DimPoint1, (DimPoint{-3, 2, 0, 4, DimPoint::kNone, DimPoint::kNone, 3}));
    Plan().SaveUndoPoint();
    Plan().MoveMonoNode(photoMonos_.front().get(), Point3D{-4, 0.5, 0});
    Plan().Undo();
    auto* restored = dynamic_cast<MyText*>(Plan().drawList.front());
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->nodeA, mono);
    EXPECT_EQ(restored->DimPoint1.x, -4);
    EXPECT_EQ(restored->DimPoint1.y, 0.5);
    EXPECT_EQ(restored->DimPoint1.page3, 3);

    free = dynamic_cast<MyText*>(Plan().drawList.back());
    Plan().TranslatePlan(Point3D{1, -1, 0}, false);
    EXPECT_EQ(free->DimPoint1.x, 3);
    EXPECT_EQ(free->DimPoint1.y, 2);
    restored = dynamic_cast<MyText*>(Plan().drawList.front());
    EXPECT_EQ(restored->DimPoint1.x, mono->position.x) << "a tied end stays on its node";
    EXPECT_EQ(restored->DimPoint1.y, mono->position.y);
    free->Rotate(std::acos(-1.0) / 2, PointD{0, 0});
    EXPECT_NEAR(free->DimPoint1.x, -2, 1e-12);
    EXPECT_NEAR(free->DimPoint1.y, 3, 1e-12);
}

// Saved after its node's number changed, a text names the node as it is
// now; a text whose node was deleted keeps its place and names none.
TEST_F(MyTextTest, NodesRenumberedOrDeletedAreNamedAsTheyAreNow) {
    MapNode* eight = PlanNode(Plan(), 8, 2, -1);
    MyText* onEight = AddText("8", PointD{0, 0});
    onEight->nodeA = eight;
    onEight->FollowNodes();
    MyText* onSeven = AddText("7", PointD{0, 0});
    onSeven->nodeA = stereo;
    onSeven->FollowNodes();
    Plan().DeletePlanNodePair(photoNodes_.front().get());
    ASSERT_EQ(eight->number, 7);
    XmlDoc xml;
    xml.CreateRoot("name");
    Plan().SaveShapesXml(xml);

    ManagPlan& other = plans.Plan(3);
    MapNode* seven = PlanNode(other, 7, 2, -1);
    EXPECT_TRUE(other.ReadPlanXml(InSeries(xml.Serialize(), 3)).empty());
    ASSERT_EQ(other.drawList.size(), 2u);
    auto* first = dynamic_cast<MyText*>(other.drawList.front());
    auto* second = dynamic_cast<MyText*>(other.drawList.back());
    EXPECT_EQ(first->nodeA, seven);
    EXPECT_EQ(second->nodeA, nullptr);
    EXPECT_EQ(second->DimPoint1, (DimPoint{1, 1, 0}));

    onSeven->FollowNodes();
    EXPECT_EQ(onSeven->nodeA, nullptr);
    EXPECT_EQ(onSeven->DimPoint1, (DimPoint{1, 1, 0}));
}

// Hidden texts are not drawn.
TEST_F(MyTextTest, HiddenTextsAreNotDrawn) {
    MyText* t = AddText("Скрыт", PointD{0, 0});
    ProjectDataInstance().bShowText = false;
    image.fill(Qt::white);
    t->Draw(g, vp);
    EXPECT_EQ(image.pixel(400, 300), QColor(Qt::white).rgb());
    for (int y = 240; y < 360; ++y)
        for (int x = 380; x < 520; ++x)
            ASSERT_EQ(image.pixel(x, y), QColor(Qt::white).rgb());
    ProjectDataInstance().bShowText = true;
    t->Draw(g, vp);
    bool inked = false;
    for (int y = 300; y < 360 && !inked; ++y)
        for (int x = 400; x < 520 && !inked; ++x)
            inked = image.pixel(x, y) != QColor(Qt::white).rgb();
    EXPECT_TRUE(inked);
}
