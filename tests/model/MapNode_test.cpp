#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "document/ProjectData.h"
#include "model/Geometry.h"
#include "model/MainFrameState.h"
#include "model/Manag.h"
#include "model/MapNode.h"
#include "model/MapNodeMono.h"
#include "model/ShapeRegistry.h"
#include "model/Shell.h"
#include "model/TsNode.h"
#include "model/ViewPort.h"
#include "orientation/Orientir.h"

namespace {

// The views, the photo set and the Plan as the nodes see them.
struct FakeShell : Shell {
    Manag* left = nullptr;
    Manag* right = nullptr;
    std::vector<Manag*> pages;
    MapNode* planNode = nullptr;
    int orientedIndex = 0;
    int redraws = 0, stereoUpdates = 0, deltaRefreshes = 0, propagated = 0;
    std::vector<std::pair<ViewId, Manag*>> shownBeside;
    ShapeList* updatedOwner = nullptr;

    Manag* ShownPage(ViewId v) const override {
        return v == ViewId::LeftPhoto ? left : v == ViewId::RightPhoto ? right : nullptr;
    }
    void RedrawAllViews() override { ++redraws; }
    Manag* FindPageByOwnerList(const ShapeList* list) const override {
        for (Manag* p : pages)
            if (&p->nodeList == list)
                return p;
        return nullptr;
    }
    int OrientedIndexOf(const Manag*) const override { return orientedIndex; }
    void PropagateNodeFlags(MapNode&) override { ++propagated; }
    MapNode* FindPlanNode(MapNode&) const override { return planNode; }
    void UpdateStereoNodeOnPlan(MapNode&, ShapeList* owner) override {
        ++stereoUpdates;
        updatedOwner = owner;
    }
    void ShowBeside(ViewId keep, Manag& page) override { shownBeside.push_back({keep, &page}); }
    void RefreshDeltaNodesDlg() override { ++deltaRefreshes; }
};

class MapNodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetProjectDataInstance(&pd);
        previousShell = SetShellInstance(&shell);
        FrameState() = MainFrameState{};
        for (int i = 0; i < 3; ++i) {
            pages.push_back(std::make_unique<Manag>());
            pages.back()->pageNumber = i + 1;
            shell.pages.push_back(pages.back().get());
        }
    }
    void TearDown() override {
        FrameState() = MainFrameState{};
        SetShellInstance(previousShell);
        SetProjectDataInstance(nullptr);
    }
    Manag& Page(int number) { return *pages[number - 1]; }

    // A photo node of page `own` paired with page `partner`, held by its page.
    MapNode* PhotoNode(int n, int own, int partner, PointD at = {100, 100}) {
        auto* node = new MapNode;
        node->SetNumberAndPartner(n, &Page(partner).nodeList, own);
        node->SetPoint3D(at.x, at.y, 0);
        Page(own).nodeList.Add(node);
        return node;
    }

    ShapeRegistry::Scope scope;
    ProjectData pd;
    FakeShell shell;
    Shell* previousShell = nullptr;
    std::vector<std::unique_ptr<Manag>> pages;
};

// A stereo Plan node made from two photo nodes.
std::unique_ptr<MapNode> PlanNode(MapNode* a, MapNode* b, int n, int p1, int p2, double x, double y,
                                  double z) {
    auto node = std::make_unique<MapNode>();
    node->SetNumberAndPair(n, p1, p2);
    node->SetPoint3D(x, y, z);
    node->nodeA = a;
    node->nodeB = b;
    node->MarkAsPlanNode();
    return node;
}

// The bounding box of every pixel that is not white.
QRect InkBox(const QImage& img) {
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != qRgb(255, 255, 255))
                box |= QRect(x, y, 1, 1);
    return box;
}

QImage Paint(int w, int h, const std::function<void(QPainter&)>& draw,
             QColor background = Qt::white) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(background);
    QPainter g(&img);
    draw(g);
    g.end();
    return img;
}

}  // namespace

TEST_F(MapNodeTest, NewNodeDefaultsAndPenWidths) {
    pd.nodeSize = 2.0;
    MapNode node;
    EXPECT_EQ(node.number, -1);
    EXPECT_EQ(node.delt, -1.0);
    EXPECT_EQ(node.label, "");
    EXPECT_TRUE(node.bComplete);
    EXPECT_EQ(node.iLayer, 5);
    EXPECT_EQ(node.page1, -1);
    EXPECT_TRUE(node.bShowNomer);
    EXPECT_FALSE(node.bShowInfo);
    node.ShowDelta(true);
    EXPECT_EQ(node.label, "-1(-1.000)");

    // Thicker drag and selected pens from the first sizing, until sized again.
    EXPECT_EQ(node.halfSize, 14.0);
    EXPECT_EQ(node.pen.width, 2.0);
    EXPECT_EQ(node.dragPen->width, 4.0);
    EXPECT_EQ(node.selectedPen->width, 6.0);
    node.SetSize(2.0f);
    EXPECT_EQ(node.pen.width, 2.0);
    EXPECT_EQ(node.dragPen->width, 2.0);
    EXPECT_EQ(node.selectedPen->width, 4.0);
    EXPECT_EQ(node.pen.color.normal, MapNode::kGreen);
    EXPECT_EQ(node.selectedPen->color.normal, MapNode::kRed);
    EXPECT_EQ(node.otherPairBrush.normal, MapNode::kOtherPairGreen);

    // On the Plan the size is the Plan node size in metres.
    node.MarkAsPlanNode();
    EXPECT_TRUE(node.bPlan);
    EXPECT_NEAR(node.size, 0.01, 1e-9);
    EXPECT_NEAR(node.halfSize, 0.07, 1e-8);
}

TEST_F(MapNodeTest, LabelsInEveryDisplayMode) {
    pd.zMoLeg = 0.5;
    MapNode* a = PhotoNode(12, 1, 2);
    MapNode* b = PhotoNode(12, 2, 1);
    a->delt = 0.0042;
    auto plan = PlanNode(a, b, 12, 1, 2, 1.25, -3.4, 0.07);
    MapNode* lone = PhotoNode(11, 1, 2);  // never marked on its partner

    struct Case {
        const char* what;
        std::function<std::string()> run;
        std::string expected;
    };
    auto labelOf = [](MapNode& n, std::function<void(MapNode&)> f) {
        return [&n, f] {
            f(n);
            return n.label;
        };
    };
    const std::vector<Case> cases{
        {"photo: numbered with its partner", labelOf(*a, [](MapNode&) {}), "12 (2)"},
        {"plan: numbered with its pair", labelOf(*plan, [](MapNode&) {}), "12(1-2)"},
        {"photo: renumbered", labelOf(*a, [](MapNode& n) { n.Renumber(11); }), "11 (2)"},
        {"plan: renumbered", labelOf(*plan, [](MapNode& n) { n.Renumber(11); }), "11(1-2)"},
        {"plan: heights", labelOf(*plan, [](MapNode& n) { n.UpdateLabel(true); }),
         "11(1.25, -3.40, 0.07)"},
        {"plan: delta leaves it", labelOf(*plan, [](MapNode& n) { n.ShowDelta(true); }),
         "11(1.25, -3.40, 0.07)"},
        {"plan: heights, 3 decimals",
         labelOf(*plan,
                 [this](MapNode& n) {
                     pd.iZnak = 3;
                     n.UpdateLabel(true);
                     pd.iZnak = 2;
                 }),
         "11(1.250, -3.400, 0.070)"},
        {"plan: heights off", labelOf(*plan, [](MapNode& n) { n.UpdateLabel(false); }), "11(1-2)"},
        {"photo: height of its Plan node plus the object's height",
         labelOf(*a,
                 [&](MapNode& n) {
                     n.Renumber(12);
                     shell.planNode = plan.get();
                     n.UpdateLabel(true);
                 }),
         "12(Z = 0.57)"},
        {"photo: heights off", labelOf(*a, [](MapNode& n) { n.UpdateLabel(false); }), "12 (2)"},
        {"photo: delta", labelOf(*a, [](MapNode& n) { n.ShowDelta(true); }), "12(0.004)"},
        {"photo: delta off", labelOf(*a, [](MapNode& n) { n.ShowDelta(false); }), "12 (2)"},
        {"photo without a Plan node keeps its label",
         labelOf(*lone,
                 [&](MapNode& n) {
                     shell.planNode = nullptr;
                     n.UpdateLabel(true);
                 }),
         "11 (2)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.run(), c.expected) << c.what;
    EXPECT_TRUE(plan->showDelta) << "the flag is kept even where the label stays";

    // A partner list of no page leaves the partner unknown.
    MapNode stray;
    ShapeList elsewhere;
    stray.SetNumberAndPartner(4, &elsewhere, 1);
    EXPECT_EQ(stray.label, "4 (-1)");
}

TEST_F(MapNodeTest, TextsAndPropagation) {
    MapNode node;
    node.SetInfoAndPropagate("Столб\r\nу дороги");
    EXPECT_EQ(shell.propagated, 1);
    EXPECT_EQ(node.GetInfo(), "Столб\r\nу дороги");
    EXPECT_EQ(node.GetInfoOneLine(), "Столб у дороги");
    node.SetLabel("7");
    EXPECT_EQ(node.GetLabel(), "7");
}

TEST_F(MapNodeTest, GeometryAndPointRecord) {
    MapNode n;
    n.SetPoint3D(1, 5, 0);
    n.RotateAboutYAxis(kPi / 2);
    EXPECT_NEAR(n.X, 0, 1e-12);
    EXPECT_NEAR(n.Y, 5, 1e-12);
    EXPECT_NEAR(n.Z, 1, 1e-12);
    EXPECT_EQ(n.position.x, n.X) << "the 2-D position follows X";

    n.SetPoint3D(0, 2, 0);
    n.RotateAboutXAxis(kPi / 2);
    EXPECT_NEAR(n.Y, 0, 1e-12);
    EXPECT_NEAR(n.Z, 2, 1e-12);
    EXPECT_EQ(n.position.y, n.Y);

    MapNode origin;
    origin.RotateAboutXAxis(1);
    origin.RotateAboutYAxis(1);
    EXPECT_EQ(origin.X, 0);
    EXPECT_EQ(origin.Y, 0);
    EXPECT_EQ(origin.Z, 0);

    n.SetPoint3D(2, 1, 3);
    n.Rotate(kPi / 2, PointD{1, 1});
    EXPECT_NEAR(n.X, 1, 1e-12);
    EXPECT_NEAR(n.Y, 2, 1e-12);
    EXPECT_EQ(n.Z, 3);
    EXPECT_EQ(n.position.x, n.X);

    n.RotateAboutPoint(1, 1, 0, kPi / 2);
    EXPECT_NEAR(n.X, 0, 1e-12);
    EXPECT_NEAR(n.Y, 1, 1e-12);
    n.Translate(1, 2, 3);
    EXPECT_NEAR(n.position.x, 1, 1e-12);
    EXPECT_NEAR(n.position.y, 3, 1e-12);
    EXPECT_EQ(n.Z, 6);

    n.SetNumberAndPair(4, 1, 3);
    EXPECT_EQ(n.GetPointRecord(), (DimPoint{n.position.x, n.position.y, 6, 4, 1, 3, -1000}));
}

TEST_F(MapNodeTest, CopyTakesTheNodeButNotItsPlace) {
    MapNode* a = PhotoNode(3, 1, 2, {4, 5});
    a->delt = 0.5;
    a->base = 2;
    a->SetInfo("x");
    a->bShowInfo = true;
    a->orientNumber = 3;
    a->iLayer = 6;
    std::unique_ptr<Shape> copy(a->Clone());
    auto& c = dynamic_cast<MapNode&>(*copy);
    EXPECT_EQ(typeid(c), typeid(MapNode));
    EXPECT_EQ(c.number, 3);
    EXPECT_EQ(c.label, "3 (2)");
    EXPECT_EQ(c.partnerList, &Page(2).nodeList);
    EXPECT_EQ(c.position, (PointD{4, 5}));
    EXPECT_EQ(c.delt, 0.5);
    EXPECT_EQ(c.base, 2);
    EXPECT_EQ(c.info, "x");
    EXPECT_TRUE(c.bShowInfo);
    EXPECT_EQ(c.owner, nullptr);
    EXPECT_FALSE(c.listPos);
    EXPECT_EQ(c.orientNumber, 1) << "the series is not copied";
    EXPECT_EQ(c.iLayer, 0) << "set again by the first paint";
    c.SetLabel("changed");
    EXPECT_EQ(a->label, "3 (2)");
}

TEST_F(MapNodeTest, PrintColoursAndSetColor) {
    MapNode photo, plan;
    plan.MarkAsPlanNode();
    photo.SetMonochrome(true);
    plan.SetMonochrome(true);
    EXPECT_EQ(photo.pen.color.Current(photo.monochrome), MapNode::kWhite);
    EXPECT_EQ(photo.brush.Current(photo.monochrome), MapNode::kWhite);
    EXPECT_EQ(plan.pen.color.Current(plan.monochrome), MapNode::kBlack);
    EXPECT_EQ(plan.selectedPen->color.Current(plan.monochrome), MapNode::kRed)
        << "the selected pen keeps its colour";
    plan.SetMonochrome(false);
    EXPECT_EQ(plan.pen.color.Current(plan.monochrome), MapNode::kGreen);

    photo.SetMonochrome(false);
    photo.SetColor(0x12, 0x34, 0x56);
    EXPECT_EQ(photo.pen.color.normal, 0xFF123456u);
    EXPECT_EQ(photo.pen.width, 1.0);
    EXPECT_EQ(photo.brush.normal, 0xFF123456u);
    photo.SetRedPen();
    EXPECT_EQ(photo.pen.color.normal, MapNode::kRed);
    EXPECT_EQ(photo.pen.width, 2.0);
}

TEST_F(MapNodeTest, OutlineIsThePositionAndTheLabelBox) {
    MapNode n(PointD{3, 4}, "5");
    n.bShowNomer = false;
    n.bShowInfo = false;
    n.labelBox = {PointD{1, -2}, PointD{3, -2}, PointD{1, -1}, PointD{3, -1}};
    QImage img(10, 10, QImage::Format_RGB32);
    QPainter g(&img);
    ViewPort vp;
    vp.InitMatrix();
    n.Draw(g, vp);
    g.end();
    const std::vector<PointD> expected{{3, 4}, {0, 0}, {0, 0}, {0, 0}, {0, 0}};
    EXPECT_EQ(n.GetOutlinePoints(), expected) << "nothing drawn: the box shrinks to the origin";

    n.labelBox = {PointD{1, -2}, PointD{3, -2}, PointD{1, -1}, PointD{3, -1}};
    const std::vector<PointD> turned{{3, 4}, {1, 2}, {3, 2}, {1, 1}, {3, 1}};
    EXPECT_EQ(n.GetOutlinePoints(), turned) << "drawing coordinates turned back to world";
    pd.bShowNode = false;
    EXPECT_TRUE(n.GetOutlinePoints().empty());
}

TEST_F(MapNodeTest, PhotoNodeKeepsItsPixelSizeAtEveryZoom) {
    pd.nodeSize = 2.0;
    MapNode n(PointD{100, 100}, "1");
    n.bShowNomer = false;
    ViewPort vp;
    vp.InitMatrix();
    vp.Resize(400, 400);
    std::vector<QRect> boxes;
    for (int step = 0; step < 3; ++step) {
        const QImage img = Paint(400, 400, [&](QPainter& g) { n.Draw(g, vp); });
        boxes.push_back(InkBox(img));
        PointD centre{n.position.x, -n.position.y};
        vp.WorldToDevice(centre);
        EXPECT_NEAR(boxes.back().center().x(), centre.x, 1.5) << step;
        EXPECT_NEAR(boxes.back().center().y(), -centre.y, 1.5) << step;
        vp.ZoomAt(120, PointD{100, 250});
    }
    for (const QRect& b : boxes) {
        EXPECT_NEAR(b.width(), 2 * n.halfSize, 1) << "the cross is 2 x 7 x nodeSize pixels";
        EXPECT_NEAR(b.height(), 2 * n.halfSize, 1);
    }
}

TEST_F(MapNodeTest, PlanNodeSizeIsInMetres) {
    MapNode n;
    n.SetPoint3D(0, 0, 0);
    n.MarkAsPlanNode();
    n.bShowNomer = false;
    std::vector<int> widths;
    for (float scale : {1000.0f, 2000.0f}) {
        ViewPort vp;
        vp.InitMatrix();
        vp.SetMatrix(ViewPort::Matrix{scale, 0, 0, scale, 300, 300});
        const QRect box = InkBox(Paint(600, 600, [&](QPainter& g) { n.Draw(g, vp); }));
        EXPECT_NEAR(box.width(), 2 * 0.07 * scale, 2) << scale;
        EXPECT_NEAR(box.center().x(), 300, 2);
        widths.push_back(box.width());
    }
    EXPECT_NEAR(double(widths[1]) / widths[0], 2.0, 0.03);
}

TEST_F(MapNodeTest, SelectedAndOtherPairCentres) {
    pd.nodeSize = 2.0;
    shell.left = &Page(1);
    shell.right = &Page(2);
    MapNode* mine = PhotoNode(5, 1, 2);   // of the pair shown
    MapNode* other = PhotoNode(6, 1, 3);  // its partner is not shown
    ViewPort vp;
    vp.InitMatrix();
    vp.Resize(400, 400);
    auto centreColour = [&](MapNode* n) {
        for (Shape* s : Page(1).nodeList)
            static_cast<MapNode*>(s)->bShowNomer = false;
        const QImage img = Paint(
            400, 400, [&](QPainter& g) { n->Draw(g, vp); }, Qt::gray);
        return img.pixel(105, 299);  // on the centre line, off the black flanks
    };
    EXPECT_EQ(centreColour(mine), qRgb(0, 255, 0));
    EXPECT_EQ(mine->iLayer, 5);
    EXPECT_EQ(centreColour(other), qRgb(255, 255, 255));

    // Selected as (number, partner page, own page); either page order matches.
    FrameState().listSelNodes = {NodeRef{5, 1, 2, -2}};
    EXPECT_EQ(centreColour(mine), qRgb(255, 0, 0));
    EXPECT_EQ(mine->iLayer, 6);
    FrameState().listSelNodes = {NodeRef{5, 2, 1, -2}};
    EXPECT_EQ(centreColour(mine), qRgb(255, 0, 0));
    FrameState().listSelNodes = {NodeRef{5, 1, 3, -2}};
    EXPECT_EQ(centreColour(mine), qRgb(0, 255, 0));
    EXPECT_EQ(mine->iLayer, 5);

    // A Plan node is selected when its pair is the pair of photos shown.
    MapNode* b = PhotoNode(5, 2, 1);
    auto plan = PlanNode(mine, b, 5, 2, 1, 0, 0, 0);
    FrameState().listSelNodes = {NodeRef{5, 7, 8, -2}};
    ViewPort planVp;
    planVp.InitMatrix();
    planVp.Resize(400, 400);
    Paint(400, 400, [&](QPainter& g) { plan->Draw(g, planVp); });
    EXPECT_EQ(plan->iLayer, 6);
    shell.right = &Page(3);
    Paint(400, 400, [&](QPainter& g) { plan->Draw(g, planVp); });
    EXPECT_EQ(plan->iLayer, 5);
}

TEST_F(MapNodeTest, LabelBoxFollowsTheShownTexts) {
    pd.nodeSize = 1.0;
    MapNode n(PointD{100, 100}, "12 (2)");
    n.SetInfo("Столб");
    ViewPort vp;
    vp.InitMatrix();
    vp.Resize(400, 400);
    auto boxAfterDraw = [&](bool nomer, bool info) {
        n.bShowNomer = nomer;
        n.bShowInfo = info;
        Paint(400, 400, [&](QPainter& g) { n.Draw(g, vp); });
        return n.labelBox;
    };
    // Device point (100, 300); h = 7: the label starts at (100.7, 282.5).
    const auto label = boxAfterDraw(true, false);
    EXPECT_DOUBLE_EQ(label[0].x, 100.7);
    EXPECT_DOUBLE_EQ(label[0].y, 282.5);
    EXPECT_NEAR(label[2].y - label[0].y, 16 * 1.15, 16 * 0.25) << "one line of a 16 px font";
    const auto infoOnly = boxAfterDraw(false, true);
    EXPECT_DOUBLE_EQ(infoOnly[0].y, 282.5) << "the description takes the label's place";
    const auto both = boxAfterDraw(true, true);
    EXPECT_DOUBLE_EQ(both[0].y, 282.5);
    EXPECT_GT(both[2].y, 301.4) << "down to the description below the centre";
    EXPECT_EQ(boxAfterDraw(false, false), (std::array<PointD, 4>{}));
}

TEST_F(MapNodeTest, HoverSquareIncludesItsBounds) {
    pd.nodeSize = 2.0;  // h = 14 pixels on a photo
    MapNode photo(PointD{100, 100}, "1");
    ViewPort vp;
    vp.InitMatrix();
    vp.Resize(400, 400);
    vp.SetMatrix(ViewPort::Matrix{2, 0, 0, 2, 0, 800});  // zoomed: still a pixel square
    const PointD device{200, 600};
    struct Case {
        double dx, dy;
        bool hovered;
    } cases[] = {
        {0, 0, true}, {14, 14, true}, {-14, 14, true}, {14.01, 0, false}, {0, -14.5, false}};
    for (const Case& c : cases) {
        vp.cursorDevice = PointD{device.x + c.dx, device.y + c.dy};
        EXPECT_EQ(photo.TestHover(vp), c.hovered) << c.dx << "," << c.dy;
        EXPECT_EQ(photo.bHover, c.hovered);
        photo.bHover = !c.hovered;
        Paint(400, 400, [&](QPainter& g) { EXPECT_EQ(photo.HitTest(g, vp), c.hovered); });
        EXPECT_EQ(photo.bHover, c.hovered);
    }

    // On the Plan the square is in metres round the world point.
    MapNode plan;
    plan.SetPoint3D(1, 2, 0);
    plan.MarkAsPlanNode();
    vp.cursorWorld = PointD{1.069, 1.931};
    EXPECT_TRUE(plan.TestHover(vp));
    vp.cursorWorld = PointD{1.08, 2};
    EXPECT_FALSE(plan.TestHover(vp));

    // Hidden nodes answer false and leave the flag alone.
    pd.bShowNode = false;
    plan.bHover = true;
    vp.cursorWorld = PointD{1, 2};
    EXPECT_FALSE(plan.TestHover(vp));
    Paint(10, 10, [&](QPainter& g) { EXPECT_FALSE(plan.HitTest(g, vp)); });
    EXPECT_TRUE(plan.bHover);
}

TEST_F(MapNodeTest, DragPicksUpSelectsAndDropsOnTheClick) {
    shell.left = &Page(1);
    shell.right = &Page(2);
    MapNode* a = PhotoNode(4, 1, 2, {10, 10});
    MapNode* b = PhotoNode(4, 2, 1, {20, 20});
    b->delt = 0.25;
    ViewPort vp;
    vp.InitMatrix();

    // Not hovered: nothing happens.
    a->OnEditClick(vp);
    EXPECT_EQ(a->iState, 0);

    a->bHover = true;
    FrameState().bEditIdle = false;
    a->OnEditClick(vp);
    EXPECT_EQ(a->iState, 0) << "ignored while another edit is under way";
    FrameState().bEditIdle = true;

    a->OnEditClick(vp);
    EXPECT_EQ(a->iState, 1);
    EXPECT_TRUE(shell.shownBeside.empty()) << "its own pair is already shown";
    const MainFrameState& fs = FrameState();
    EXPECT_EQ((NodeRef{fs.iSelNode, fs.iSelPage1, fs.iSelPage2, fs.iSelPage3}),
              (NodeRef{4, 2, 1, -2}));
    EXPECT_EQ(fs.listSelNodes, (NodeRefList{NodeRef{4, 2, 1, -2}}));
    EXPECT_EQ(shell.redraws, 1);
    EXPECT_EQ(b->label, "4(0.250)") << "both shown photos show their discrepancies";
    EXPECT_TRUE(a->showDelta);

    vp.cursorWorld = PointD{30, 40};
    a->bHover = false;
    a->OnEditClick(vp);
    EXPECT_EQ(a->iState, 0);
    EXPECT_EQ(a->position, (PointD{30, 40}));
    EXPECT_EQ(a->X, 30);
    EXPECT_EQ(a->Z, 0);
    EXPECT_EQ(shell.stereoUpdates, 1);
    EXPECT_EQ(shell.updatedOwner, &Page(1).nodeList);
    EXPECT_EQ(shell.deltaRefreshes, 1);

    // A node of another pair on the left photo brings its partner photo
    // into the right view; the left one keeps its photo.
    MapNode* other = PhotoNode(7, 1, 3);
    other->bHover = true;
    other->OnEditClick(vp);
    ASSERT_EQ(shell.shownBeside.size(), 1u);
    EXPECT_EQ(shell.shownBeside[0].first, ViewId::LeftPhoto);
    EXPECT_EQ(shell.shownBeside[0].second, &Page(3));
}

TEST_F(MapNodeTest, PlacingClickAndPreview) {
    MapNode n;
    ViewPort vp;
    vp.InitMatrix();
    vp.cursorWorld = PointD{5, 6};
    n.bComplete = false;
    n.OnClick(vp);
    EXPECT_TRUE(n.bComplete);
    EXPECT_EQ(n.position, (PointD{5, 6}));
    EXPECT_EQ(n.Y, 6);
    // The preview draws under the view transform; it only has to draw.
    const QImage img = Paint(50, 50, [&](QPainter& g) { n.DrawPreview(g, vp); });
    EXPECT_FALSE(InkBox(img).isEmpty());
}

TEST_F(MapNodeTest, XmlElementIsExact) {
    MapNode* n = PhotoNode(12, 1, 2, {10.5, -3.25});
    n->SetInfo("Столб\nу дороги");
    n->bShowInfo = true;
    n->pointName = "Опора";
    XmlDoc xml;
    xml.CreateRoot("name");
    ASSERT_TRUE(n->SaveXml(xml));
    EXPECT_EQ(xml.Serialize(),
              "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n"
              "<name>\n"
              "<Object type=\"MapNode\">\n"
              "<orientNumber>1</orientNumber>\n"
              "<number>12</number>\n"
              "<page1>-1</page1>\n"
              "<page2>-1</page2>\n"
              "<bShowNomer>1</bShowNomer>\n"
              "<bShowInfo>1</bShowInfo>\n"
              "<str2>Столб\nу дороги</str2>\n"
              "<zavodNumber>2</zavodNumber>\n"
              "<PointD>\n"
              "<x>10.500000</x>\n"
              "<y>-3.250000</y>\n"
              "</PointD>\n"
              "<pointName>Опора</pointName>\n"
              "</Object>\n"
              "</name>\n");
}

TEST_F(MapNodeTest, XmlRoundTripAndDamagedElements) {
    MapNode* n = PhotoNode(12, 1, 2, {10.1234567, 7});
    n->SetInfo("a<b & \"c\"\nd");
    n->bShowNomer = false;
    n->bShowInfo = true;
    n->pointName = "Люк <1> & \"2\"";
    MapNode* lost = PhotoNode(13, 1, 2);
    lost->partnerList = nullptr;  // made outside the placing and reading paths
    XmlDoc out;
    out.CreateRoot("name");
    for (Shape* s : Page(1).nodeList)
        s->SaveXml(out);
    const std::string text = out.Serialize();
    EXPECT_EQ(text.find("<zavodNumber>", text.find("<number>13<")), std::string::npos);

    XmlDoc in;
    in.LoadString(text);
    auto byNumber = [&](int k) -> ShapeList* {
        for (Manag* p : shell.pages)
            if (p->pageNumber == k)
                return &p->nodeList;
        return nullptr;
    };
    const auto objects = in.FindChildren(in.RootRange(), "Object");
    ASSERT_EQ(objects.size(), 2u);
    std::unique_ptr<MapNode> read(MapNode::LoadXml(in, objects[0], 1, byNumber));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->number, 12);
    EXPECT_EQ(read->partnerList, &Page(2).nodeList);
    EXPECT_EQ(read->partnerPage, 2);
    EXPECT_EQ(read->ownPage, 1);
    EXPECT_EQ(read->label, "12 (2)");
    EXPECT_EQ(read->position, (PointD{10.123457, 7}));
    EXPECT_EQ(read->X, 10.123457);
    EXPECT_FALSE(read->bShowNomer);
    EXPECT_TRUE(read->bShowInfo);
    EXPECT_EQ(read->info, "a<b & \"c\"\nd");
    EXPECT_EQ(read->pointName, "Люк <1> & \"2\"");
    EXPECT_EQ(MapNode::LoadXml(in, objects[1], 1, byNumber), nullptr) << "no partner written";

    // Each damaged element is dropped alone; flags are optional.
    auto element = [](const std::string& children) {
        return "<?xml version=\"1.0\"?>\n<name>\n<Object type=\"MapNode\">\n" + children +
               "</Object>\n</name>\n";
    };
    const std::string point = "<PointD>\n<x>1.0</x>\n<y>2.0</y>\n</PointD>\n";
    struct Case {
        const char* what;
        std::string children;
        bool read;
    } cases[] = {
        {"complete", "<number>3</number>\n<zavodNumber>2</zavodNumber>\n" + point, true},
        {"no number", "<zavodNumber>2</zavodNumber>\n" + point, false},
        {"no partner", "<number>3</number>\n" + point, false},
        {"no y",
         "<number>3</number>\n<zavodNumber>2</zavodNumber>\n<PointD>\n<x>1</x>\n</PointD>\n",
         false},
        {"no point", "<number>3</number>\n<zavodNumber>2</zavodNumber>\n", false},
        {"number 0", "<number>0</number>\n<zavodNumber>2</zavodNumber>\n" + point, false},
        {"negative number", "<number>-3</number>\n<zavodNumber>2</zavodNumber>\n" + point, false},
        {"number beyond an int", "<number>1e12</number>\n<zavodNumber>2</zavodNumber>\n" + point,
         false},
        {"partner page 0", "<number>3</number>\n<zavodNumber>0</zavodNumber>\n" + point, false},
        {"partner beyond an int", "<number>3</number>\n<zavodNumber>4e9</zavodNumber>\n" + point,
         false},
        {"unknown partner page", "<number>3</number>\n<zavodNumber>9</zavodNumber>\n" + point,
         false},
        {"coordinate not finite",
         "<number>3</number>\n<zavodNumber>2</zavodNumber>\n<PointD>\n<x>1e999</x>\n<y>2</y>\n</"
         "PointD>\n",
         false},
        {"fraction truncated", "<number>3.9</number>\n<zavodNumber>2.2</zavodNumber>\n" + point,
         true},
    };
    for (const Case& c : cases) {
        XmlDoc doc;
        doc.LoadString(element(c.children));
        const auto el = doc.FindChildren(doc.RootRange(), "Object");
        ASSERT_EQ(el.size(), 1u) << c.what;
        std::unique_ptr<MapNode> node(MapNode::LoadXml(doc, el[0], 1, byNumber));
        EXPECT_EQ(node != nullptr, c.read) << c.what;
        if (node) {
            EXPECT_EQ(node->number, 3) << c.what;
            EXPECT_EQ(node->partnerPage, 2) << c.what;
            EXPECT_TRUE(node->bShowNomer);
            EXPECT_FALSE(node->bShowInfo);
            // Written before points kept a name: the document's list names it.
            EXPECT_FALSE(node->pointName.has_value()) << c.what;
        }
    }
}

TEST_F(MapNodeTest, FactoryKindsAndCopyByClass) {
    RegisterNodeShapes();
    RegisterOrientirShapes();
    struct Case {
        int type;
        const std::type_info& made;
    } cases[] = {{3, typeid(MapNode)}, {4, typeid(MapNodeMono)}, {18, typeid(TsNode)}};
    for (const Case& c : cases) {
        std::unique_ptr<Shape> s(Manag::CreateShape(c.type));
        ASSERT_TRUE(s) << c.type;
        EXPECT_EQ(typeid(*s), c.made) << c.type;
    }
    std::unique_ptr<Shape> ts(Manag::CreateShape(18));
    EXPECT_EQ(static_cast<TsNode&>(*ts).pen.color.normal, TsNode::kOrange);
    for (int t : {2, 5, 15, 33, 0, 35, -1})
        EXPECT_EQ(Manag::CreateShape(t), nullptr) << t;

    MapNode node;
    MapNodeMono mono;
    TsNode stand;
    MapNodeOrient corner(PointD{1, 2}, "B");
    EXPECT_TRUE(ShapeRegistry::IsKind(mono, ShapeKind::MapNode)) << "subclasses are MapNodes";
    EXPECT_TRUE(ShapeRegistry::IsKind(corner, ShapeKind::MapNode));
    EXPECT_TRUE(ShapeRegistry::IsKind(stand, ShapeKind::TsNode));
    EXPECT_FALSE(ShapeRegistry::IsKind(node, ShapeKind::MapNodeMono));
    EXPECT_FALSE(ShapeRegistry::IsKind(node, ShapeKind::TsNode));
    EXPECT_TRUE(ShapeRegistry::IsKind(corner, ShapeKind::MapNodeOrient));

    stand.highlight = 3;
    ShapeList pageList;
    stand.photoList = &pageList;
    mono.photoPage = 2;
    std::unique_ptr<Shape> c1(ShapeRegistry::CloneByType(stand));
    std::unique_ptr<Shape> c2(ShapeRegistry::CloneByType(mono));
    std::unique_ptr<Shape> c3(ShapeRegistry::CloneByType(corner));
    ASSERT_EQ(typeid(*c1), typeid(TsNode));
    EXPECT_EQ(static_cast<TsNode&>(*c1).highlight, 3);
    EXPECT_EQ(static_cast<TsNode&>(*c1).photoList, &pageList);
    ASSERT_EQ(typeid(*c2), typeid(MapNodeMono));
    EXPECT_EQ(static_cast<MapNodeMono&>(*c2).photoPage, 2);
    ASSERT_EQ(typeid(*c3), typeid(MapNode)) << "a corner is copied as a plain node";
    EXPECT_EQ(static_cast<MapNode&>(*c3).number, -2);
}

TEST_F(MapNodeTest, PageQueries) {
    Manag& page = Page(1);
    MapNode* first = PhotoNode(1, 1, 2);
    MapNode* toThree = PhotoNode(1, 1, 3);
    auto* mono = new MapNodeMono;
    mono->SetNumber(1);
    page.nodeList.Add(mono);
    auto* minus4 = new MapNode;
    minus4->number = -4;
    page.nodeList.Add(minus4);
    first->delt = 0.1;
    first->base = 5;

    EXPECT_EQ(page.FindNode(-2), nullptr) << "no measuring object yet";
    auto* o = new Orientir(PointD{0, 0}, PointD{1, 0}, PointD{1, 1}, PointD{0, 1});
    page.nodeList.Add(o);

    EXPECT_EQ(page.CountMapNodes(), 4);
    EXPECT_EQ(page.CountMonoNodes(), 1);
    EXPECT_TRUE(page.HasMapNode());
    EXPECT_EQ(page.FindMapNode(&Page(3).nodeList, 1), toThree);
    EXPECT_EQ(page.FindMapNode(&Page(3).nodeList, 2), nullptr);
    EXPECT_EQ(page.FindNode(1), first);
    EXPECT_EQ(page.FindNode(-2), &o->corners[1]) << "a later measuring object is found";
    EXPECT_EQ(page.FindNode(-4), minus4) << "corner D is not found by number";
    EXPECT_EQ(page.FindMapNodeMono(1), mono);
    EXPECT_EQ(page.FindMapNodeMono(2), nullptr);
    EXPECT_EQ(page.FindNodeOfPair(-3, 0, 0), &o->corners[2]);
    EXPECT_EQ(page.FindNodeOfPair(1, -1, -1), first);
    EXPECT_EQ(page.FindNodeOfPair(1, 1, 2), nullptr);
    EXPECT_EQ(page.FindOrientir(), o);
    EXPECT_EQ(page.orientir, o);

    std::vector<double> delts{9}, bases{9};
    EXPECT_EQ(page.CollectPairResiduals(&Page(2).nodeList, delts, bases), 1);
    EXPECT_EQ(delts, std::vector<double>{0.1});
    EXPECT_EQ(bases, std::vector<double>{5});
    EXPECT_EQ(Page(2).CollectPairResiduals(&page.nodeList, delts, bases), 0);
    EXPECT_TRUE(delts.empty()) << "emptied even without nodes";

    page.SetShowDelta(true);
    EXPECT_EQ(first->label, "1(0.100)");
    EXPECT_EQ(o->corners[0].label, "A") << "corners are not in the list";
    page.SetShowDelta(false);
    EXPECT_EQ(first->label, "1 (2)");

    // Numbering of a node just placed.
    RegisterNodeShapes();
    shell.orientedIndex = 2;
    Page(2).StartNewShape(3);
    Page(2).NumberPlacedNode(8, &Page(3).nodeList);
    auto* placed = static_cast<MapNode*>(Page(2).placedShape);
    EXPECT_EQ(placed->label, "8 (3)");
    EXPECT_EQ(placed->ownPage, 2);
    Page(2).NumberPlacedMonoNode(9);  // not a mono point: nothing
    EXPECT_EQ(placed->number, 8);
    Page(2).EndCurrentTool();
    Page(2).StartNewShape(4);
    Page(2).NumberPlacedMonoNode(9);
    auto* placedMono = static_cast<MapNodeMono*>(Page(2).placedShape);
    EXPECT_EQ(placedMono->label, "9*");
    EXPECT_EQ(placedMono->photoPage, 2);
    Page(2).EndCurrentTool();

    page.ClearShapes();
    EXPECT_TRUE(page.nodeList.empty());
    EXPECT_EQ(page.orientir, nullptr);
    EXPECT_EQ(page.FindOrientir(), nullptr);
    EXPECT_FALSE(page.HasMapNode());
    EXPECT_EQ(page.FindOrientLine(), nullptr);
}
