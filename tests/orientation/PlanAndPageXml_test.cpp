/*
 * Round-trips photo pages and the Plan stream through XML, and feeds both of them damaged text. A
 * page is written by WritePageXml and read back in three passes, header, nodes and lines, with
 * each pass run over both pages before the next one starts; page problems go into a skipped list,
 * while Plan problems arrive as one message caught by MessageRecorder. Note is a minimal Plan
 * object registered as a reader, so the Plan stream can be checked with a known object. The last
 * test turns a plan about several axes and checks that restoring brings every point back.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "document/ProjectData.h"
#include "model/Geometry.h"
#include "model/Manag.h"
#include "model/ManagPlan.h"
#include "model/MapNode.h"
#include "model/MapNodeMono.h"
#include "model/PlanManagers.h"
#include "model/ShapeRegistry.h"
#include "orientation/Orientir.h"
#include "orientation/PhotoSet.h"
#include "orientation/SceneShell.h"
#include "platform/MessageBox.h"

namespace {

// A Plan object that keeps a number and hangs on a node by number, read back
// through the registry like the drawing classes.
struct Note : Shape {
    double value = 0;
    int nodeNumber = 0;
    std::vector<PointD> GetOutlinePoints() override { return {}; }
    // Writes an Object element of type Note with its series, its value to six decimals and its
    // node number; Load reads the same children back.
    std::optional<XmlDoc::Position> SaveXml(XmlDoc& xml) override {
        auto el = xml.AddElement(xml.Root(), "Object");
        xml.SetAttribute(el, "type", "Note");
        xml.AddValueInt(el, "orientNumber", orientNumber);
        xml.AddValueFixed(el, "value", value, 6);
        xml.AddValueInt(el, "node", nodeNumber);
        return el;
    }
    static Shape* Load(const XmlDoc& xml, XmlRange el, const XmlReadContext& ctx) {
        // The series defaults to 1 when absent; a missing value makes the reader return null,
        // which the damaged-stream test expects to see reported.
        double series = 1, v = 0, n = 0;
        if (!xml.ChildNumber(el, "value", v))
            return nullptr;
        xml.ChildNumber(el, "orientNumber", series);
        xml.ChildNumber(el, "node", n);
        auto* note = new Note;
        note->orientNumber = static_cast<int>(series);
        note->value = v;
        note->nodeNumber = static_cast<int>(n);
        // Nodes are found on the plan being read, whichever plan is shown.
        if (auto* plan = dynamic_cast<ManagPlan*>(ctx.manager))
            note->nodeA = plan->FindNodeByNumber(note->nodeNumber, 1, 2);
        return note;
    }
};

class XmlStreamsTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterNodeShapes();
        RegisterOrientirShapes();
        // Registered inside the registry scope that the fixture holds, so the Plan reader can
        // build Note objects.
        ShapeRegistry::RegisterPlanReader("Note", Note::Load);
        previous_ = SetShellInstance(&shell);
        // Project data is global and the rotation test changes zAngRot, so it is reset on both
        // sides of each test.
        ProjectDataInstance() = ProjectData{};
    }
    void TearDown() override {
        SetShellInstance(previous_);
        ProjectDataInstance() = ProjectData{};
    }
    ShapeRegistry::Scope scope;
    SceneShell shell;
    Shell* previous_ = nullptr;
    // Collects message box texts; clean reads must leave it empty.
    platform::MessageRecorder messages;
};

// Two pages with a measuring object, a stereo pair and a mono point each.
void FillPages(Manag& a, Manag& b) {
    // These page numbers match the third argument given to SetNumberAndPartner below.
    a.pageNumber = 1;
    b.pageNumber = 2;
    for (Manag* p : {&a, &b}) {
        auto* o = new Orientir(PointD{10, 10}, PointD{110, 12}, PointD{108, 95}, PointD{9, 90});
        o->orientNumber = 2;  // the measuring object of the page's series
        p->nodeList.Add(o);
        p->orientNumber = 2;
        p->rotCount = -1;
    }
    // Two stereo pairs, numbered 1 and 2, with fractional positions; the info text holds angle
    // brackets, which must survive writing and reading.
    for (int i = 1; i <= 2; ++i) {
        auto* na = new MapNode(PointD{100.25 * i, 50.5}, "");
        na->SetNumberAndPartner(i, &b.nodeList, 1);
        na->bShowInfo = true;
        na->SetInfo("угол дома <1>");
        a.nodeList.Add(na);
        auto* nb = new MapNode(PointD{90.75 * i, 40.125}, "");
        nb->SetNumberAndPartner(i, &a.nodeList, 2);
        b.nodeList.Add(nb);
    }
    // A mono point with its number hidden, so bShowNomer false must round-trip too.
    auto* mono = new MapNodeMono;
    mono->SetNumber(1);
    mono->position = PointD{12.5, 13.5};
    mono->bShowNomer = false;
    a.nodeList.Add(mono);
}

}  // namespace

TEST_F(XmlStreamsTest, PagesRoundTripByteForByte) {
    PhotoSet photos;
    Manag* a = photos.pages.front();
    Manag* b = photos.pages.back();
    FillPages(*a, *b);
    // Written before any reading, so the reread copies must produce these same strings.
    const std::string textA = a->WritePageXml();
    const std::string textB = b->WritePageXml();
    ASSERT_FALSE(textA.empty());

    PhotoSet again;
    Manag* ra = again.pages.front();
    Manag* rb = again.pages.back();
    // Page numbers are set before reading, to match the pages that wrote the text.
    ra->pageNumber = 1;
    rb->pageNumber = 2;
    ra->xmlDoc.LoadString(textA);
    rb->xmlDoc.LoadString(textB);
    std::vector<std::string> skipped;
    // The headers of both pages are read before any nodes, and the nodes before any lines.
    for (Manag* p : {ra, rb})
        p->ReadPageHeaderXml(&skipped);
    for (Manag* p : {ra, rb})
        p->ReadPageNodesXml({}, &skipped);
    for (Manag* p : {ra, rb})
        p->ReadPageLinesXml(&skipped);
    EXPECT_TRUE(skipped.empty());
    EXPECT_TRUE(messages.Texts().empty());
    EXPECT_EQ(ra->orientNumber, 2);
    EXPECT_EQ(ra->rotCount, -1);
    EXPECT_EQ(ra->WritePageXml(), textA);
    EXPECT_EQ(rb->WritePageXml(), textB);

    // A measuring object stored with another series than its page's (as a
    // recognised one was) is read as the page's, and saved so.
    std::string wrong = textA;
    // Searches after the word Orientir, so it changes the measuring object's own series rather
    // than an earlier one; 30 is the length of the element text.
    const std::size_t object = wrong.find("<orientNumber>2</orientNumber>", wrong.find("Orientir"));
    ASSERT_NE(object, std::string::npos);
    wrong.replace(object, 30, "<orientNumber>1</orientNumber>");
    PhotoSet third;
    Manag* rc = third.pages.front();
    rc->pageNumber = 1;
    rc->xmlDoc.LoadString(wrong);
    rc->ReadPageHeaderXml(&skipped);
    ASSERT_NE(rc->FindOrientir(), nullptr);
    EXPECT_EQ(rc->FindOrientir()->orientNumber, 2);
    // The pair is linked again.
    auto* node = ra->FindMapNode(&rb->nodeList, 2);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetInfo(), "угол дома <1>");
}

TEST_F(XmlStreamsTest, DamagedPagesKeepWhatCanBeRead) {
    PhotoSet photos;
    Manag* a = photos.pages.front();
    Manag* b = photos.pages.back();
    FillPages(*a, *b);
    const std::string text = a->WritePageXml();

    // A truncated text: whatever was complete is read, nothing crashes.
    for (std::size_t cut = 0; cut < text.size(); cut += 37) {
        PhotoSet fresh;
        Manag* p = fresh.pages.front();
        fresh.pages.back()->pageNumber = 2;
        p->xmlDoc.LoadString(text.substr(0, cut));
        std::vector<std::string> skipped;
        p->ReadPageHeaderXml(&skipped);
        p->ReadPageNodesXml({}, &skipped);
        p->ReadPageLinesXml(&skipped);
    }
    // Wrong values: a series of 9 and a partner number that names no page.
    std::string bad = text;
    // Replaces the first occurrence of each element; 30 and 28 are the lengths of the element
    // texts.
    bad.replace(bad.find("<orientNumber>2</orientNumber>"), 30, "<orientNumber>9</orientNumber>");
    bad.replace(bad.find("<zavodNumber>2</zavodNumber>"), 28, "<zavodNumber>5</zavodNumber>");
    PhotoSet fresh;
    Manag* p = fresh.pages.front();
    fresh.pages.back()->pageNumber = 2;
    p->xmlDoc.LoadString(bad);
    std::vector<std::string> skipped;
    p->ReadPageHeaderXml(&skipped);
    p->ReadPageNodesXml({}, &skipped);
    // The wrong series is not taken, nor a default: the page's own objects
    // say which series it is.
    EXPECT_EQ(p->orientNumber, 2);
    EXPECT_EQ(p->CountMapNodes(), 2) << "one stereo point and the mono point";
    // Two entries; the first names series 9 as out of 1..6 and says that series 2 was taken
    // instead.
    ASSERT_EQ(skipped.size(), 2u);
    EXPECT_EQ(skipped.front().rfind("номер мерного объекта снимка «9» вне пределов 1..6 — взят "
                                    "номер 2",
                                    0),
              0u)
        << skipped.front();

    // A photo stream that failed to load takes its partner points along.
    PhotoSet third;
    Manag* r = third.pages.front();
    third.pages.back()->pageNumber = 2;
    r->xmlDoc.LoadString(text);
    r->ReadPageHeaderXml();
    // {2} marks page 2 as failed, so both stereo points, which partner page 2, are dropped.
    r->ReadPageNodesXml({2});
    EXPECT_EQ(r->CountMapNodes(), 1) << "only the mono point";
}

TEST_F(XmlStreamsTest, PlanStreamRoundTripWithTwoSeries) {
    PlanManagers plans;
    // Both series get pair 7 on pages 1 and 2 with no photo nodes, so notes on either plan have a
    // node to hang on.
    plans.Plan(1).AddNodePair(Point3D{1, 2, 0}, 7, 1, 2, nullptr, nullptr);
    plans.Plan(2).AddNodePair(Point3D{5, 6, 0}, 7, 1, 2, nullptr, nullptr);
    // Notes go to plans 2, 1, 2 with values 2.5, 1.25, 2.5, so series 2 holds two of them.
    for (int series : {2, 1, 2}) {
        auto* n = new Note;
        n->orientNumber = series;
        n->value = series * 1.25;
        n->nodeNumber = 7;
        plans.Plan(series).drawList.Add(n);
    }
    const std::string text = plans.BuildPlanXml();

    PlanManagers again;
    // The reading side needs the same pairs, because Note::Load looks nodes up on the plan being
    // read.
    again.Plan(1).AddNodePair(Point3D{1, 2, 0}, 7, 1, 2, nullptr, nullptr);
    again.Plan(2).AddNodePair(Point3D{5, 6, 0}, 7, 1, 2, nullptr, nullptr);
    // Plan 1 is on show while the series 2 objects are read.
    again.Show(1);
    again.ReadPlanXml(text);
    EXPECT_TRUE(messages.Texts().empty());
    EXPECT_EQ(again.Plan(1).drawList.size(), 1u);
    ASSERT_EQ(again.Plan(2).drawList.size(), 2u);
    // The output must match byte for byte, including the order of objects within each series.
    EXPECT_EQ(again.BuildPlanXml(), text);
    // Objects of series 2 hang on series 2's node, though plan 1 is shown.
    Shape* s = again.Plan(2).drawList.front();
    EXPECT_EQ(s->nodeA, again.Plan(2).FindNodeByNumber(7, 1, 2));
    EXPECT_EQ(s->owner, &again.Plan(2).nodeList);
    EXPECT_TRUE(s->bPlan);
}

TEST_F(XmlStreamsTest, DamagedPlanStreamIsReadAsFarAsPossibleAndReported) {
    // Five objects: a valid series 1 note, a note with series 9, an unknown type, a note whose
    // series is not a number, and a series 2 note without a value, which Note::Load refuses.
    const std::string text =
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<name>\n"
        "<Object type=\"Note\">\n<orientNumber>1</orientNumber>\n<value>1.5</value>\n</Object>\n"
        "<Object type=\"Note\">\n<orientNumber>9</orientNumber>\n<value>2</value>\n</Object>\n"
        "<Object type=\"Unknown\">\n<orientNumber>1</orientNumber>\n</Object>\n"
        "<Object type=\"Note\">\n<orientNumber>abc</orientNumber>\n<value>3</value>\n</Object>\n"
        "<Object type=\"Note\">\n<orientNumber>2</orientNumber>\n</Object>\n"
        "</name>\n";
    PlanManagers plans;
    plans.ReadPlanXml(text);
    // Only the first object is kept.
    EXPECT_EQ(plans.Plan(1).drawList.size(), 1u);
    EXPECT_EQ(plans.Plan(2).drawList.size(), 0u);
    // "abc" is no series: named, never taken for 0, the general plan.
    EXPECT_EQ(plans.Plan(0).drawList.size(), 0u);
    // All four problems arrive in a single message.
    ASSERT_EQ(messages.Texts().size(), 1u);
    const std::string m = messages.Texts()[0];
    for (const char* said :
         {"\nплан: объект неизвестного вида (Note), номер мерного объекта «9» неверен",
          "\nплан: объект неизвестного вида (Note), номер мерного объекта «abc» неверен",
          "\nплан мерного объекта 1: объект неизвестного вида (Unknown) — объект не показан",
          "\nплан мерного объекта 2: объект неизвестного вида (Note): нет точки или угла"})
        EXPECT_NE(m.find(said), std::string::npos) << said << "\n" << m;

    // Truncated streams never crash.
    for (std::size_t cut = 0; cut < text.size(); cut += 11) {
        PlanManagers p;
        platform::MessageRecorder quiet;
        p.ReadPlanXml(text.substr(0, cut));
    }
    // An empty stream is an empty Plan, no message.
    messages.Clear();
    PlanManagers empty;
    // Both empty text and a root element with no objects give no message.
    empty.ReadPlanXml("");
    empty.ReadPlanXml("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<name>\n</name>\n");
    EXPECT_TRUE(messages.Texts().empty());
}

TEST_F(XmlStreamsTest, TurningThePlanAndReturningRestoresEveryPoint) {
    ManagPlan plan(1);
    MapNode photoA[4], photoB[4];
    const Point3D points[] = {{1, 2, 3}, {-4.5, 0.25, 0}, {0, 0, 7}, {3.3, -2.2, 1.1}};
    // Four pairs at known points, numbered 1 to 4, each with its own photo nodes.
    for (int i = 0; i < 4; ++i)
        plan.AddNodePair(points[i], i + 1, 1, 2, &photoA[i], &photoB[i]);
    // Turns the plan about (1,1), then about the X and Y axes, which moves every coordinate.
    plan.RotatePlan(0.7, PointD{1, 1}, false);
    plan.RotateAboutXAxis(-0.4);
    plan.RotateAboutYAxis(1.3);
    // A nonzero angle, so the check below shows that restoring also zeroes zAngRot.
    ProjectDataInstance().zAngRot = 30;
    plan.RestoreOriginalPositions();
    EXPECT_EQ(ProjectDataInstance().zAngRot, 0);
    int i = 0;
    for (Shape* s : plan.nodeList) {
        auto* n = dynamic_cast<MapNode*>(s);
        EXPECT_NEAR(n->X, points[i].x, 1e-9);
        EXPECT_NEAR(n->Y, points[i].y, 1e-9);
        EXPECT_NEAR(n->Z, points[i].z, 1e-9);
        // position is the 2D copy of X and Y, and it must follow the restore.
        EXPECT_EQ(n->position, (PointD{n->X, n->Y}));
        ++i;
    }
    // Turning by pi/2 about the origin maps (1, 0, 2) to (0, 1, 2); about X,
    // (0, 1, 0) goes to (0, 0, 1).
    ManagPlan other(1);
    other.AddNodePair(Point3D{1, 0, 2}, 1, 1, 2, nullptr, nullptr);
    other.AddNodePair(Point3D{0, 1, 0}, 2, 1, 2, nullptr, nullptr);
    other.RotatePlan(kPi / 2, PointD{0, 0}, false);
    auto* first = static_cast<MapNode*>(other.nodeList.front());
    EXPECT_NEAR(first->X, 0, 1e-12);
    EXPECT_NEAR(first->Y, 1, 1e-12);
    // Turning in the plan leaves Z exactly as it was.
    EXPECT_EQ(first->Z, 2);
    // Turns back first, so the X-axis turn starts the second point from (0,1,0).
    other.RotatePlan(-kPi / 2, PointD{0, 0}, false);
    other.RotateAboutXAxis(kPi / 2);
    auto* second = static_cast<MapNode*>(other.nodeList.back());
    EXPECT_NEAR(second->Y, 0, 1e-12);
    EXPECT_NEAR(second->Z, 1, 1e-12);
}
