/*
 * Tests how plans are exported to DXF: a small plan written byte for byte, header extents and
 * limits, the entity list, label texts and text height, the code-page question asked before
 * writing, which plan is written, the general plan's placed parts, write failures, and a read-back
 * by ezdxf through python3. Helpers split the CR LF text into group code and value pairs and pick
 * header values, entity types and code 1 texts from them. The fixture registers the shape kinds,
 * installs its own SceneShell, resets the project data around each test and makes plan 1 the shown
 * one. A MessageRecorder keeps the texts of shown messages and gives the scripted answers.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "exports/DxfExport.h"
#include "document/ProjectData.h"
#include "model/ManagPlan.h"
#include "model/ManagPlanSum.h"
#include "model/MapNode.h"
#include "model/MapNodeMono.h"
#include "model/PlanManagers.h"
#include "model/ShapeRegistry.h"
#include "model/TsNode.h"
#include "orientation/Orientir.h"
#include "orientation/SceneShell.h"
#include "platform/Cp1251.h"
#include "platform/FileIO.h"
#include "platform/MessageBox.h"
#include "platform/Numbers.h"
#include "shapes/ShapesRegistration.h"
#include "shapes/Sline.h"
#include "tests/support/TestEnvironment.h"

namespace {

// Only x and y are set; every other field keeps what a default-constructed DimPoint holds.
DimPoint Free(double x, double y) {
    DimPoint p;
    p.x = x;
    p.y = y;
    return p;
}

// The group code and value lines of a DXF text, as pairs.
std::vector<std::pair<std::string, std::string>> Pairs(const std::string& text) {
    // Splits only at CR LF, so anything after the last CR LF is dropped; the file ends with
    // "EOF\r\n", so its last line is still kept.
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2)
        lines.push_back(text.substr(from, at - from));
    std::vector<std::pair<std::string, std::string>> out;
    // An odd last line has no partner and is dropped; codes keep their padding, so callers compare
    // against forms such as "  0" or " 40".
    for (std::size_t i = 0; i + 1 < lines.size(); i += 2)
        out.emplace_back(lines[i], lines[i + 1]);
    return out;
}

// The value after a header variable's name, `skip` pairs further on.
std::string HeaderValue(const std::string& text, const std::string& name, int skip) {
    // Any pair whose value equals the name matches, not just code 9 pairs. For "$EXTMIN" in
    // kSmallPlan, skip 1 gives -1.125, skip 2 gives -2 and skip 3 gives 0. A name that is not
    // found, or a skip past the end, gives "?".
    const auto pairs = Pairs(text);
    for (std::size_t i = 0; i < pairs.size(); ++i)
        if (pairs[i].second == name && i + skip < pairs.size())
            return pairs[i + skip].second;
    return "?";
}

// The entity types in file order.
std::vector<std::string> Entities(const std::string& text) {
    std::vector<std::string> out;
    bool inEntities = false;
    for (const auto& [code, value] : Pairs(text)) {
        // The "  0 / SECTION" pair that opens ENTITIES comes before this flag is set, so it is not
        // counted; every later code 0 pair is counted except the ENDSEC and EOF markers.
        if (value == "ENTITIES")
            inEntities = true;
        if (inEntities && code == "  0" && value != "ENDSEC" && value != "EOF")
            out.push_back(value);
    }
    return out;
}

// Texts are code 1 values, but the header's $ACADVER value is also written under code 1, so AC1006
// is left out.
std::vector<std::string> TextsOf(const std::string& text) {
    std::vector<std::string> out;
    for (const auto& [code, value] : Pairs(text))
        if (code == "  1" && value != "AC1006")
            out.push_back(value);
    return out;
}

// A number as the file writes it and a reader takes it back.
double SixDigits(double v) {
    double out = 0;
    platform::ParseDoublePrefix(platform::FormatGeneral(v, 6), out);
    return out;
}

class DxfExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterNodeShapes();
        RegisterOrientirShapes();
        RegisterLineShapes();
        // The shell that was installed before is kept and put back in TearDown.
        previous_ = SetShellInstance(&shell);
        // Reset here and again in TearDown, so a setting such as dxfText cannot carry over from
        // one test into the next.
        ProjectDataInstance() = ProjectData{};
        // ExportPlanToDxf(path), called without a plan, writes the shown plan.
        plans.Show(1);
        dir = testenv::NewTempDir("dxf");
    }
    void TearDown() override {
        SetShellInstance(previous_);
        ProjectDataInstance() = ProjectData{};
    }
    ManagPlan& Plan() { return plans.Plan(1); }
    MapNode* AddNode(ManagPlan& plan, int number, double x, double y, double z) {
        plan.AddNodePair(Point3D{x, y, z}, number, 1, 2, nullptr, nullptr);
        // Relies on AddNodePair appending the new node at the end of nodeList; if that last item
        // is not a MapNode, dynamic_cast returns nullptr.
        return dynamic_cast<MapNode*>(plan.nodeList.back());
    }
    void AddOrientir(ManagPlan& plan) {
        // A square of side 1.7 centred on the origin. The file holds only the three corners A, B
        // and C, with the sides AB, BC and AC.
        plan.nodeList.Add(new Orientir(PointD{-0.85, -0.85}, PointD{0.85, -0.85},
                                       PointD{0.85, 0.85}, PointD{-0.85, 0.85}));
    }
    Sline* AddLine(ManagPlan& plan, DimPoint a, DimPoint b, MapNode* startNode = nullptr) {
        auto* line = new Sline;
        line->SetEnds(a, b);
        // Setting a start node makes the line's first end take that node's height, as the export
        // shows.
        line->nodeA = startNode;
        plan.drawList.Add(line);
        return line;
    }
    // Two points with Russian texts, the measuring object and two lines, the
    // first hanging on a point 1.5 m high.
    void FillSmallPlan(ManagPlan& plan) {
        AddOrientir(plan);
        MapNode* post = AddNode(plan, 1, 2.5, 3.25, 1.5);
        post->SetInfo("Столб\r\nу дороги");
        AddNode(plan, 2, -1.125, 4, 0)->SetLabel("Угол дома");
        // The start is given with z 0, yet kSmallPlan writes z 1.5 for it, taken from the post it
        // hangs on.
        AddLine(plan, DimPoint{2.5, 3.25, 0, 1, 1, 2, DimPoint::kNone}, Free(1234.5678, -0.5),
                post);
        AddLine(plan, Free(0, 0), Free(3, -2));
    }
    std::string Export(ManagPlan& plan, const std::string& name = "plan.dxf") {
        const std::string path = dir + "/" + name;
        // EXPECT rather than ASSERT lets the test go on; if the read fails, the returned bytes are
        // empty.
        EXPECT_TRUE(ExportPlanToDxf(plan, path));
        std::string bytes;
        EXPECT_TRUE(platform::ReadFileBytes(path, bytes));
        return bytes;
    }

    ShapeRegistry::Scope scope;
    SceneShell shell;
    Shell* previous_ = nullptr;
    PlanManagers plans;
    platform::MessageRecorder messages;
    std::string dir;
};

// Held with LF line ends and UTF-8; FileBytes turns it into what is on disk. Extents: the min x
// -1.125 comes from node 2, the min y -2 from the line end (3, -2), the max x 1234.57 from the
// long line and the max z 1.5 from the post. "Столб\r\nу дороги" is written as "Столб у дороги".
// POINTs come first, then TEXTs, then LINEs, with the object's sides before the drawn lines.
// $PDSIZE 0.075 is a quarter of the 0.3 text height.
const char* const kSmallPlan = R"(    0
SECTION
  2
HEADER
  9
$ACADVER
  1
AC1006
  9
$DWGCODEPAGE
  3
ANSI_1251
  9
$EXTMIN
 10
-1.125
 20
-2
 30
0
  9
$EXTMAX
 10
1234.57
 20
4
 30
1.5
  9
$LIMMIN
 10
-1.125
 20
-2
  9
$LIMMAX
 10
1234.57
 20
4
  9
$TEXTSIZE
 40
3.500000
  9
$ANGBASE
 50
0.000000
  9
$ANGDIR
 70
     0
  9
$PDMODE
 70
     2
  9
$PDSIZE
 40
0.075
  0
ENDSEC
  0
SECTION
  2
TABLES
  0
TABLE
  2
LAYER
 70
     4
  0
LAYER
  2
POINTS
 70
     0
 62
     1
  6
CONTINUOUS
  0
LAYER
  2
TEXT
 70
     0
 62
     3
  6
CONTINUOUS
  0
LAYER
  2
LINES
 70
     0
 62
     4
  6
CONTINUOUS
  0
ENDTAB
  0
ENDSEC
  0
SECTION
  2
ENTITIES
  0
POINT
  8
POINTS
 10
2.5
 20
3.25
 30
1.5
  0
POINT
  8
POINTS
 10
-1.125
 20
4
 30
0
  0
POINT
  8
POINTS
 10
-0.85
 20
-0.85
 30
0
  0
POINT
  8
POINTS
 10
0.85
 20
-0.85
 30
0
  0
POINT
  8
POINTS
 10
0.85
 20
0.85
 30
0
  0
TEXT
  8
TEXT
 10
2.5
 20
3.25
 30
1.5
 40
0.3
  1
Столб у дороги
 41
1.000000
 51
0.000000
  0
TEXT
  8
TEXT
 10
-1.125
 20
4
 30
0
 40
0.3
  1
Угол дома
 41
1.000000
 51
0.000000
  0
TEXT
  8
TEXT
 10
-0.85
 20
-0.85
 30
0
 40
0.3
  1
A
 41
1.000000
 51
0.000000
  0
TEXT
  8
TEXT
 10
0.85
 20
-0.85
 30
0
 40
0.3
  1
B
 41
1.000000
 51
0.000000
  0
TEXT
  8
TEXT
 10
0.85
 20
0.85
 30
0
 40
0.3
  1
C
 41
1.000000
 51
0.000000
  0
LINE
  8
LINES
  6
CONTINUOUS
 10
-0.85
 20
-0.85
 30
0
 11
0.85
 21
-0.85
 31
0
  0
LINE
  8
LINES
  6
CONTINUOUS
 10
0.85
 20
-0.85
 30
0
 11
0.85
 21
0.85
 31
0
  0
LINE
  8
LINES
  6
CONTINUOUS
 10
-0.85
 20
-0.85
 30
0
 11
0.85
 21
0.85
 31
0
  0
LINE
  8
LINES
  6
CONTINUOUS
 10
2.5
 20
3.25
 30
1.5
 11
1234.57
 21
-0.5
 31
0
  0
LINE
  8
LINES
  6
CONTINUOUS
 10
0
 20
0
 30
0
 11
3
 21
-2
 31
0
  0
ENDSEC
  0
EOF
)";

// CR LF line ends and Windows-1251 bytes, as the file holds them.
std::string FileBytes(const std::string& utf8WithLf) {
    std::string crlf;
    for (char c : utf8WithLf) {
        // A CR goes before each LF, and only then are the letters recoded to Windows-1251.
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    return platform::Utf8ToCp1251(crlf);
}

}  // namespace

TEST_F(DxfExportTest, SmallPlanIsWrittenByteForByte) {
    FillSmallPlan(Plan());
    const std::string bytes = Export(Plan());
    EXPECT_EQ(bytes, FileBytes(kSmallPlan));
    // Every label is in Windows-1251, so no question is asked.
    EXPECT_TRUE(messages.Texts().empty());
}

TEST_F(DxfExportTest, ExtentsAndMeasuringObjectEntitiesFollowWhatThePlanHolds) {
    struct Case {
        std::string name;
        std::function<void(ManagPlan&)> fill;
        std::string extMin[3], extMax[3];
        std::vector<std::string> entities;
    };
    const std::vector<Case> cases = {
        {"empty plan", [](ManagPlan&) {}, {"0", "0", "0"}, {"0", "0", "0"}, {}},
        {"measuring object only",
         [&](ManagPlan& p) { AddOrientir(p); },
         {"-0.85", "-0.85", "0"},
         {"0.85", "0.85", "0"},
         {"POINT", "POINT", "POINT", "TEXT", "TEXT", "TEXT", "LINE", "LINE", "LINE"}},
        {"points and a line without a measuring object",
         [&](ManagPlan& p) {
             // Node (5, 6, -0.5) and line (7, 1)-(8, 9) give the min corner (5, 1, -0.5) and the
             // max corner (8, 9, 0), because the drawn line's ends have z 0.
             AddNode(p, 1, 5, 6, -0.5);
             AddLine(p, Free(7, 1), Free(8, 9));
         },
         {"5", "1", "-0.5"},
         {"8", "9", "0"},
         {"POINT", "TEXT", "LINE"}},
    };
    int series = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case fills a plan of its own (series 1, 2 and 3), so the earlier cases' shapes stay
        // out of its file.
        ManagPlan& plan = plans.Plan(series++);
        c.fill(plan);
        // Decoded to UTF-8 so it can be compared with the UTF-8 literals.
        const std::string text = platform::Cp1251ToUtf8(Export(plan));
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(HeaderValue(text, "$EXTMIN", i + 1), c.extMin[i]) << i;
            EXPECT_EQ(HeaderValue(text, "$EXTMAX", i + 1), c.extMax[i]) << i;
        }
        // Of the limits, only x of $LIMMIN and y of $LIMMAX are checked; these follow the extents.
        EXPECT_EQ(HeaderValue(text, "$LIMMIN", 1), c.extMin[0]);
        EXPECT_EQ(HeaderValue(text, "$LIMMAX", 2), c.extMax[1]);
        EXPECT_EQ(Entities(text), c.entities);
    }
}

TEST_F(DxfExportTest, LabelTextsAndTextHeight) {
    // A text height of 0.5 makes $PDSIZE 0.125, again a quarter of it.
    ProjectDataInstance().dxfText = 0.5;
    MapNode* twoLines = AddNode(Plan(), 1, 0, 0, 0);
    // Both \r\n and a lone \n become a single space.
    twoLines->SetInfo("первая\r\nвторая\nтретья");
    AddNode(Plan(), 2, 1, 0, 0);  // no description: its label
    auto* standpoint = new TsNode;
    standpoint->number = 3;
    // The standpoint's description is not written; its text is "TC3".
    standpoint->SetInfo("не берётся");
    standpoint->SetPoint3D(2, 2, 1.7);
    Plan().nodeList.Add(standpoint);
    auto photoMono = std::make_unique<MapNodeMono>();
    photoMono->number = 4;
    Plan().AddMonoNode(Point3D{3, 1, 0}, 2, photoMono.get());

    const std::string text = platform::Cp1251ToUtf8(Export(Plan()));
    EXPECT_EQ(TextsOf(text),
              (std::vector<std::string>{"первая вторая третья", "2(1-2)", "TC3", "4(2)"}));
    EXPECT_EQ(HeaderValue(text, "$PDSIZE", 1), "0.125");
    int heights = 0;
    // Leaves out the header's $TEXTSIZE 3.500000 and $PDSIZE 0.125, so that only the four label
    // heights are counted.
    for (const auto& [code, value] : Pairs(text))
        if (code == " 40" && value != "3.500000" && value != "0.125") {
            EXPECT_EQ(value, "0.5");
            ++heights;
        }
    EXPECT_EQ(heights, 4);
}

// The release's texts hold only the code page: labels with other letters
// are named before the file is written; No writes nothing (an old file
// stays), Yes writes them as '?'.
TEST_F(DxfExportTest, LabelsOutsideTheCodePageAreNamedBeforeWriting) {
    // ü, ₽ and 中 are missing from Windows-1251, while № and € are in it. The message names each
    // missing character once, in order of first appearance.
    AddNode(Plan(), 1, 0, 0, 0)->SetInfo("Люк ü ₽");
    AddNode(Plan(), 2, 1, 0, 0)->SetInfo("中 ₽ № €");
    const std::string path = dir + "/labels.dxf";
    // A file written beforehand shows that answering No leaves the file on disk as it was.
    ASSERT_TRUE(platform::WriteFileAtomic(path, "old"));
    const std::string told =
        "В подписях плана есть символы, которых нет в кодировке Windows-1251: ü ₽ 中\n"
        "В файле DXF они будут заменены знаком «?».\nПродолжить экспорт?";
    messages.Answer(platform::MsgResult::No);
    EXPECT_FALSE(ExportPlanToDxf(Plan(), path));
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{told});
    std::string bytes;
    ASSERT_TRUE(platform::ReadFileBytes(path, bytes));
    EXPECT_EQ(bytes, "old");

    messages.Clear();
    messages.Answer(platform::MsgResult::Yes);
    EXPECT_TRUE(ExportPlanToDxf(Plan(), path));
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{told});
    ASSERT_TRUE(platform::ReadFileBytes(path, bytes));
    EXPECT_EQ(TextsOf(platform::Cp1251ToUtf8(bytes)),
              (std::vector<std::string>{"Люк ? ?", "? ? № €"}));

    // Labels the code page holds are written without a question.
    messages.Clear();
    // Plan 2 is filled afresh; its Russian labels are all in the code page.
    FillSmallPlan(plans.Plan(2));
    EXPECT_TRUE(ExportPlanToDxf(plans.Plan(2), path));
    EXPECT_TRUE(messages.Texts().empty());
}

TEST_F(DxfExportTest, ShownPlanIsTheOneWritten) {
    AddNode(plans.Plan(2), 1, 9, 9, 0);
    plans.Show(2);
    const std::string path = dir + "/shown.dxf";
    // Plan 2 is shown, so its lone node gives one POINT and one TEXT. Only ASCII names are
    // compared, so the bytes need no decoding.
    ASSERT_TRUE(ExportPlanToDxf(path));
    std::string bytes;
    ASSERT_TRUE(platform::ReadFileBytes(path, bytes));
    EXPECT_EQ(Entities(bytes), (std::vector<std::string>{"POINT", "TEXT"}));
}

// The general plan writes what it shows: the nodes, lines and measuring
// objects of its parts where they are placed.
TEST_F(DxfExportTest, TheGeneralPlanWritesItsPlacedParts) {
    AddOrientir(plans.Plan(1));
    AddNode(plans.Plan(1), 1, 1, 0, 0.5);
    AddLine(plans.Plan(1), Free(0, 0), Free(2, 0));
    AddOrientir(plans.Plan(2));
    AddNode(plans.Plan(2), 1, 1, 0, 0);
    AddNode(plans.Plan(2), 2, 0, 3, 0);
    ManagPlanSum& general = plans.General();
    general.ReplayPlacement(plans.Plan(1), {0, 0}, {0, 0}, {1, 0});
    // The quarter turn maps (x, y) to (10 - y, 5 + x): node (1, 0) lands at (10, 6) and node (0,
    // 3) at (7, 5), while corner (0.85, -0.85) reaches x 10.85, which is $EXTMAX.
    general.ReplayPlacement(plans.Plan(2), {0, 0}, {10, 5}, {10, 6});  // a quarter turn
    plans.Show(0);
    const std::string path = dir + "/general.dxf";
    ASSERT_TRUE(ExportPlanToDxf(path));
    std::string bytes;
    ASSERT_TRUE(platform::ReadFileBytes(path, bytes));
    const std::string text = platform::Cp1251ToUtf8(bytes);
    std::vector<std::string> points;
    const auto pairs = Pairs(text);
    // For each POINT, the pairs at i+2 to i+4 are its codes 10, 20 and 30, after the layer pair;
    // i+4 stays within the vector.
    for (std::size_t i = 0; i + 4 < pairs.size(); ++i)
        if (pairs[i].second == "POINT")
            points.push_back(pairs[i + 2].second + " " + pairs[i + 3].second + " " +
                             pairs[i + 4].second);
    for (const char* node : {"1 0 0.5", "10 6 0", "7 5 0"})
        EXPECT_NE(std::find(points.begin(), points.end(), node), points.end()) << node;
    EXPECT_EQ(points.size(), 3u + 2 * 3) << "three nodes, each object's corners A, B, C";
    const std::vector<std::string> entities = Entities(text);
    EXPECT_EQ(std::count(entities.begin(), entities.end(), "LINE"), 1 + 2 * 3);
    EXPECT_EQ(HeaderValue(text, "$EXTMAX", 1), "10.85");
    EXPECT_TRUE(messages.Texts().empty());
}

TEST_F(DxfExportTest, UnwritableFileIsReportedAndEmptyPathWritesNothing) {
    FillSmallPlan(Plan());
    const std::string bad = dir + "/missing-folder/plan.dxf";
    // A folder that does not exist makes the write fail; one message names the path, and no file
    // is created.
    EXPECT_FALSE(ExportPlanToDxf(Plan(), bad));
    ASSERT_EQ(messages.Texts().size(), 1u);
    EXPECT_NE(messages.Texts().front().find(bad), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(bad));

    messages.Clear();
    // An empty path gives false without showing any message.
    EXPECT_FALSE(ExportPlanToDxf(Plan(), ""));
    EXPECT_TRUE(messages.Texts().empty());
}

// What an independent reader makes of the file.
TEST_F(DxfExportTest, OpensInEzdxfWithEveryCoordinateAndText) {
    // Skips the test, rather than failing it, when python3 cannot import ezdxf.
    if (QProcess::execute("/usr/bin/python3", {"-c", "import ezdxf"}) != 0)
        GTEST_SKIP() << "/usr/bin/python3 cannot import ezdxf";

    ManagPlan& plan = Plan();
    FillSmallPlan(plan);
    auto* standpoint = new TsNode;
    standpoint->number = 12;
    // Values with many digits, a tiny coordinate and a large negative one check the
    // six-significant-digit round trip.
    standpoint->SetPoint3D(-7.654321, 0.0001234567, 2.25);
    plan.nodeList.Add(standpoint);
    AddLine(plan, Free(-98765.4321, 1e-7), Free(0.333333333, 2.0 / 3));
    const std::string path = dir + "/readback.dxf";
    ASSERT_TRUE(ExportPlanToDxf(plan, path));

    QProcess python;
    // The script's output is read as tab-separated lines: AUDIT, ENCODING, ERROR or FIX lines, or
    // one line per entity holding its type, layer and numbers.
    python.start("/usr/bin/python3", {QString::fromUtf8(MRV_TEST_DATA_DIR "/dxf_readback.py"),
                                      QString::fromStdString(path)});
    // Waits up to 120 s for the script to finish.
    ASSERT_TRUE(python.waitForFinished(120000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QStringList lines =
        QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);

    // Every entity the plan gives, in file order.
    struct Entity {
        std::string type;
        std::string layer;
        std::vector<double> values;
        std::string text;
    };
    // The entities are built in kSmallPlan's order: node points, corner points, node texts, corner
    // texts, the object's sides, then the drawn lines.
    std::vector<Entity> want;
    std::vector<const MapNode*> nodes;
    // The Orientir is not a MapNode; the standpoint is counted among the nodes, and "TC12" is its
    // label.
    for (Shape* s : plan.nodeList)
        if (auto* n = dynamic_cast<const MapNode*>(s))
            nodes.push_back(n);
    const PointD corners[3] = {{-0.85, -0.85}, {0.85, -0.85}, {0.85, 0.85}};
    for (const MapNode* n : nodes)
        want.push_back({"POINT", "POINTS", {n->position.x, n->position.y, n->Z}, ""});
    for (const PointD& c : corners)
        want.push_back({"POINT", "POINTS", {c.x, c.y, 0}, ""});
    const std::vector<std::string> labels = {"Столб у дороги", "Угол дома", "TC12"};
    for (std::size_t i = 0; i < nodes.size(); ++i)
        want.push_back({"TEXT", "TEXT", {nodes[i]->X, nodes[i]->Y, nodes[i]->Z, 0.3}, labels[i]});
    const char* names[3] = {"A", "B", "C"};
    for (int i = 0; i < 3; ++i)
        want.push_back({"TEXT", "TEXT", {corners[i].x, corners[i].y, 0, 0.3}, names[i]});
    const std::pair<int, int> sides[3] = {{0, 1}, {1, 2}, {0, 2}};
    for (const auto& [a, b] : sides)
        want.push_back(
            {"LINE", "LINES", {corners[a].x, corners[a].y, 0, corners[b].x, corners[b].y, 0}, ""});
    for (Shape* s : plan.drawList) {
        DimPoint a, b;
        // The ends come with their heights, so the first line starts at the post's z 1.5.
        ASSERT_TRUE(static_cast<Sline*>(s)->GetEndPoints3D(a, b));
        want.push_back({"LINE", "LINES", {a.x, a.y, a.z, b.x, b.y, b.z}, ""});
    }

    std::vector<Entity> got;
    std::string audit, encoding;
    for (const QString& line : lines) {
        const QStringList f = line.split('\t');
        const std::string kind = f[0].toStdString();
        if (kind == "AUDIT") {
            audit = line.toStdString();
        } else if (kind == "ENCODING") {
            encoding = f[1].toStdString();
        } else if (kind == "ERROR" || kind == "FIX") {
            ADD_FAILURE() << line.toStdString();
        } else {
            Entity e{kind, f.size() > 1 ? f[1].toStdString() : "", {}, ""};
            // TEXT lines carry x, y, z and height in fields 2 to 5, with the text in field 6;
            // other lines carry only numbers after the layer.
            const int numbers = kind == "TEXT" ? 4 : int(f.size()) - 2;
            for (int i = 0; i < numbers && 2 + i < f.size(); ++i) {
                double v = 0;
                EXPECT_TRUE(platform::ParseDoublePrefix(f[2 + i].toStdString(), v))
                    << f[2 + i].toStdString();
                e.values.push_back(v);
            }
            if (kind == "TEXT" && f.size() > 6)
                e.text = f[6].toStdString();
            got.push_back(e);
        }
    }
    // The audit line must carry two zeros, and the reader must take the file as cp1251.
    EXPECT_EQ(audit, "AUDIT\t0\t0");
    EXPECT_EQ(encoding, "cp1251");
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("entity " + std::to_string(i) + " " + want[i].type);
        EXPECT_EQ(got[i].type, want[i].type);
        EXPECT_EQ(got[i].layer, want[i].layer);
        EXPECT_EQ(got[i].text, want[i].text);
        ASSERT_EQ(got[i].values.size(), want[i].values.size());
        for (std::size_t k = 0; k < want[i].values.size(); ++k)
            EXPECT_EQ(got[i].values[k], SixDigits(want[i].values[k])) << "value " << k;
    }
}
