#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/ProjectData.h"
#include "model/MainFrameState.h"
#include "model/Manag.h"
#include "model/MapNodeMono.h"
#include "model/ShapeRegistry.h"
#include "model/Shell.h"
#include "model/TsNode.h"
#include "model/ViewPort.h"

namespace {

struct FakeShell : Shell {
    MapNode* planNode = nullptr;
    int monoUpdates = 0;
    ShapeList* updatedOwner = nullptr;

    MapNode* FindPlanNode(MapNode&) const override { return planNode; }
    void UpdateMonoNodeOnPlan(MapNodeMono&, ShapeList* owner) override {
        ++monoUpdates;
        updatedOwner = owner;
    }
};

class NodeKindsTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetProjectDataInstance(&pd);
        previousShell = SetShellInstance(&shell);
        FrameState() = MainFrameState{};
        vp.InitMatrix();
        vp.Resize(400, 400);
    }
    void TearDown() override {
        FrameState() = MainFrameState{};
        SetShellInstance(previousShell);
        SetProjectDataInstance(nullptr);
    }

    QImage Paint(const std::function<void(QPainter&)>& draw) {
        QImage img(400, 400, QImage::Format_RGB32);
        img.fill(Qt::gray);
        QPainter g(&img);
        draw(g);
        g.end();
        return img;
    }

    ShapeRegistry::Scope scope;
    ProjectData pd;
    FakeShell shell;
    Shell* previousShell = nullptr;
    ViewPort vp;
};

// Photo node of point 7 on page 2 and its Plan copy.
struct MonoPair {
    MapNodeMono photo;
    MapNodeMono plan;
    MonoPair() {
        photo.SetNumber(7);
        photo.photoPage = 2;
        photo.SetPoint3D(100, 100, 0);
        plan.SetPoint3D(2.4, 5.1, 0);
        plan.sourceNode = &photo;
        plan.SetNumberAndPage(7, 2);
        plan.MarkAsPlanNode();
    }
};

bool HasColour(const QImage& img, QRgb colour) {
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) == colour)
                return true;
    return false;
}

}  // namespace

TEST_F(NodeKindsTest, MonoLabelsOnPhotoAndPlan) {
    MonoPair m;
    shell.planNode = &m.plan;
    struct Case {
        const char* what;
        MapNodeMono* node;
        std::function<void(MapNodeMono&)> act;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"photo: numbered", &m.photo, [](MapNodeMono&) {}, "7*"},
        {"plan: numbered with its photo", &m.plan, [](MapNodeMono&) {}, "7(2)"},
        {"plan: heights", &m.plan, [](MapNodeMono& n) { n.UpdateLabel(true); },
         "7(2.40, 5.10, 0.00)"},
        {"photo: heights of its Plan copy", &m.photo, [](MapNodeMono& n) { n.UpdateLabel(true); },
         "7(2.40, 5.10, 0.00)"},
        {"plan: heights, 1 decimal", &m.plan,
         [this](MapNodeMono& n) {
             pd.iZnak = 1;
             n.UpdateLabel(true);
             pd.iZnak = 2;
         },
         "7(2.4, 5.1, 0.0)"},
        {"plan: heights off", &m.plan, [](MapNodeMono& n) { n.UpdateLabel(false); }, "7(2)"},
        {"photo: heights off", &m.photo, [](MapNodeMono& n) { n.UpdateLabel(false); }, "7*"},
        {"photo: renumbered", &m.photo, [](MapNodeMono& n) { n.SetNumber(6); }, "6*"},
        {"photo without a Plan copy keeps its label", &m.photo,
         [this](MapNodeMono& n) {
             shell.planNode = nullptr;
             n.UpdateLabel(true);
         },
         "6*"},
    };
    for (const Case& c : cases) {
        c.act(*c.node);
        EXPECT_EQ(c.node->label, c.expected) << c.what;
    }
    EXPECT_EQ(m.plan.photoPage, 2);
}

TEST_F(NodeKindsTest, StandpointLabels) {
    TsNode t;
    t.number = 3;
    t.SetPoint3D(-4.123, 7.8, 1.55);
    t.UpdateLabel(true);
    EXPECT_EQ(t.label, "3(-4.12, 7.80, 1.55)");
    pd.iZnak = 3;
    t.UpdateLabel(true);
    EXPECT_EQ(t.label, "3(-4.123, 7.800, 1.550)");
    t.UpdateLabel(false);
    EXPECT_EQ(t.label, "3");
}

TEST_F(NodeKindsTest, MonoPensAndPointRecord) {
    pd.nodeSize = 3.0;
    MapNodeMono n;
    // Placed pens stay at 1, 2 and 3 until the page's node size is applied.
    EXPECT_EQ(n.pen.width, 1.0);
    EXPECT_EQ(n.dragPen->width, 2.0);
    EXPECT_EQ(n.selectedPen->width, 3.0);
    EXPECT_EQ(n.halfSize, 21.0) << "the cross arm follows nodeSize from the start";
    EXPECT_EQ(n.pen.color.normal, MapNodeMono::kCyan);
    EXPECT_EQ(n.brush.normal, MapNodeMono::kCyan);
    EXPECT_EQ(n.selectedPen->color.normal, MapNode::kRed);
    n.SetSize(3.0f);
    EXPECT_EQ(n.pen.width, 3.0);
    EXPECT_EQ(n.dragPen->width, 3.0);
    EXPECT_EQ(n.selectedPen->width, 6.0);
    EXPECT_EQ(n.pen.color.normal, MapNodeMono::kCyan);
    EXPECT_EQ(n.dragPen->color.normal, MapNodeMono::kCyan);

    n.SetMonochrome(true);
    EXPECT_EQ(n.pen.color.Current(n.monochrome), MapNode::kBlack) << "black on photos too";
    n.SetMonochrome(false);
    EXPECT_EQ(n.brush.Current(n.monochrome), MapNodeMono::kCyan);

    MonoPair m;
    EXPECT_EQ(m.plan.GetPointRecord(), (DimPoint{2.4, 5.1, 0, 7, -1000, -1000, 2}));
    m.plan.MarkAsPlanNode();
    EXPECT_EQ(m.plan.pen.color.normal, MapNodeMono::kCyan) << "cyan on the Plan as well";

    std::unique_ptr<Shape> copy(m.plan.Clone());
    ASSERT_EQ(typeid(*copy), typeid(MapNodeMono));
    EXPECT_EQ(static_cast<MapNodeMono&>(*copy).sourceNode, &m.photo);
    EXPECT_EQ(static_cast<MapNodeMono&>(*copy).photoPage, 2);
}

TEST_F(NodeKindsTest, MonoDrawingAndSelection) {
    pd.nodeSize = 2.0;
    MonoPair m;
    m.photo.SetSize(2.0f);
    m.photo.bShowNomer = false;
    auto centre = [&] { return Paint([&](QPainter& g) { m.photo.Draw(g, vp); }).pixel(105, 299); };
    EXPECT_EQ(centre(), qRgb(0, 255, 255));
    // A mono point is selected as (number, -2, -2, its photo).
    FrameState().iSelNode = 7;
    FrameState().iSelPage3 = 2;
    EXPECT_EQ(centre(), qRgb(255, 0, 0));
    FrameState().iSelPage3 = 3;
    EXPECT_EQ(centre(), qRgb(0, 255, 255));
    pd.bShowNode = false;
    EXPECT_EQ(centre(), qRgb(160, 160, 164)) << "hidden";
}

TEST_F(NodeKindsTest, MonoDragMovesThePlanCopy) {
    MapNodeMono n;
    ShapeList page;
    page.Add(&n);
    n.SetPoint3D(1, 1, 0);
    n.bHover = true;
    n.OnEditClick(vp);
    EXPECT_EQ(n.iState, 1);
    EXPECT_EQ(FrameState().iSelNode, -2) << "picking up does not select";
    vp.cursorWorld = PointD{5, 6};
    n.bHover = false;
    n.OnEditClick(vp);
    EXPECT_EQ(n.iState, 0);
    EXPECT_EQ(n.position, (PointD{5, 6}));
    EXPECT_EQ(n.Y, 6);
    EXPECT_EQ(shell.monoUpdates, 1);
    EXPECT_EQ(shell.updatedOwner, &page);

    pd.bShowNode = false;
    n.bHover = true;
    n.OnEditClick(vp);
    EXPECT_EQ(n.iState, 0) << "hidden points are not dragged";
    page.Erase(*n.listPos);
}

TEST_F(NodeKindsTest, MonoXmlKeepsDescriptionAndFlags) {
    MapNodeMono n;
    n.SetNumber(7);
    n.SetPoint3D(2.4, 5.1, 0);
    n.SetInfo("Колодец");
    n.bShowNomer = false;
    n.bShowInfo = true;
    XmlDoc xml;
    xml.CreateRoot("name");
    ASSERT_TRUE(n.SaveXml(xml));
    const std::string text = xml.Serialize();
    EXPECT_EQ(text,
              "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n"
              "<name>\n"
              "<Object type=\"MapNodeMono\">\n"
              "<orientNumber>1</orientNumber>\n"
              "<number>7</number>\n"
              "<bShowNomer>0</bShowNomer>\n"
              "<bShowInfo>1</bShowInfo>\n"
              "<str2>Колодец</str2>\n"
              "<PointD>\n"
              "<x>2.400000</x>\n"
              "<y>5.100000</y>\n"
              "</PointD>\n"
              "</Object>\n"
              "</name>\n");

    XmlDoc in;
    in.LoadString(text);
    const auto el = in.FindChildren(in.RootRange(), "Object");
    ASSERT_EQ(el.size(), 1u);
    std::unique_ptr<MapNodeMono> read(MapNodeMono::LoadXml(in, el[0], 4));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->number, 7);
    EXPECT_EQ(read->label, "7*");
    EXPECT_EQ(read->photoPage, 4) << "the page being read";
    EXPECT_EQ(read->position, (PointD{2.4, 5.1}));
    EXPECT_EQ(read->X, 2.4);
    EXPECT_FALSE(read->bShowNomer);
    EXPECT_TRUE(read->bShowInfo);
    EXPECT_EQ(read->info, "Колодец");

    const std::string point = "<PointD>\n<x>1</x>\n<y>2</y>\n</PointD>\n";
    struct Case {
        const char* what;
        std::string children;
        bool read;
    } cases[] = {
        {"older element without flags", "<number>3</number>\n" + point, true},
        {"no number", point, false},
        {"no point", "<number>3</number>\n", false},
        {"number 0", "<number>0</number>\n" + point, false},
        {"number beyond an int", "<number>3e10</number>\n" + point, false},
        {"coordinate not finite",
         "<number>3</number>\n<PointD>\n<x>1</x>\n<y>-1e400</y>\n</PointD>\n", false},
    };
    for (const Case& c : cases) {
        XmlDoc doc;
        doc.LoadString("<name>\n<Object type=\"MapNodeMono\">\n" + c.children +
                       "</Object>\n</name>\n");
        const auto e = doc.FindChildren(doc.RootRange(), "Object");
        ASSERT_EQ(e.size(), 1u) << c.what;
        std::unique_ptr<MapNodeMono> node(MapNodeMono::LoadXml(doc, e[0], 1));
        EXPECT_EQ(node != nullptr, c.read) << c.what;
        if (node) {
            EXPECT_TRUE(node->bShowNomer) << "defaults where flags are absent";
        }
    }
}

TEST_F(NodeKindsTest, StandpointColours) {
    TsNode t;
    EXPECT_EQ(t.pen.color.normal, TsNode::kOrange);
    EXPECT_EQ(t.brush.normal, TsNode::kOrange);
    EXPECT_EQ(t.otherPairBrush.normal, MapNode::kRed);
    EXPECT_EQ(t.highlight, 0);
    EXPECT_EQ(t.photoList, nullptr);

    t.SetSize(2.0f);
    EXPECT_EQ(t.pen.color.normal, TsNode::kOrange) << "resizing keeps orange";
    EXPECT_EQ(t.pen.width, 2.0);
    t.MarkAsPlanNode();
    EXPECT_EQ(t.pen.color.normal, TsNode::kOrange);

    t.SetMonochrome(true);
    EXPECT_EQ(t.pen.color.Current(t.monochrome), MapNode::kBlack);
    EXPECT_EQ(t.brush.Current(t.monochrome), MapNode::kBlack);
    EXPECT_EQ(t.otherPairBrush.Current(t.monochrome), MapNode::kBlack)
        << "the number of a photo shown prints black too";
    t.SetMonochrome(false);
    EXPECT_EQ(t.pen.color.Current(t.monochrome), TsNode::kOrange) << "orange after printing";
    EXPECT_EQ(t.otherPairBrush.Current(t.monochrome), MapNode::kRed) << "red after printing";

    t.SetColorByName("Green");
    EXPECT_EQ(t.pen.color.normal, TsNode::kOrange) << "only Orange is known";
}

TEST_F(NodeKindsTest, StandpointDrawingAndBounds) {
    TsNode t;
    t.SetPoint3D(0, 0, 0);
    t.MarkAsPlanNode();
    t.number = 3;
    t.SetLabel("3");
    vp.SetMatrix(ViewPort::Matrix{1000, 0, 0, 1000, 200, 200});

    const QImage plain = Paint([&](QPainter& g) { t.Draw(g, vp); });
    const double normalHeight = t.labelBox[2].y - t.labelBox[0].y;
    EXPECT_TRUE(HasColour(plain, qRgb(255, 165, 0)));
    EXPECT_FALSE(HasColour(plain, qRgb(255, 0, 0)));

    // Its photo is shown: a bigger bold red label. Never drawn as selected.
    FrameState().listSelNodes = {NodeRef{3, -1, -1, -2}};
    t.highlight = 3;
    const QImage lit = Paint([&](QPainter& g) { t.Draw(g, vp); });
    EXPECT_TRUE(HasColour(lit, qRgb(255, 0, 0)));
    EXPECT_NEAR((t.labelBox[2].y - t.labelBox[0].y) / normalHeight, 20.0 / 16.0, 0.02);
    EXPECT_EQ(t.iLayer, 5);
    EXPECT_EQ(t.GetOutlinePoints().size(), 5u);

    // Hidden standpoints: not drawn, not in the bounds, still hoverable.
    pd.bShowTsNode = false;
    const QImage hidden = Paint([&](QPainter& g) { t.Draw(g, vp); });
    EXPECT_FALSE(HasColour(hidden, qRgb(255, 165, 0)));
    EXPECT_TRUE(t.GetOutlinePoints().empty());
    vp.cursorWorld = PointD{0.01, 0.01};
    EXPECT_TRUE(t.TestHover(vp));

    // A standpoint is never dragged.
    t.bHover = true;
    t.OnEditClick(vp);
    EXPECT_EQ(t.iState, 0);
}
