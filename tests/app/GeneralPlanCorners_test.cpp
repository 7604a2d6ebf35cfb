#include <gtest/gtest.h>

#include <QApplication>
#include <QSpinBox>
#include <QTest>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <typeinfo>
#include <vector>

#include "app/ViewWidget.h"
#include "model/ManagPlanSum.h"
#include "model/MapNode.h"
#include "model/NumberFormat.h"
#include "model/ShapeRegistry.h"
#include "model/ToolMode.h"
#include "orientation/Orientir.h"
#include "shapes/Arc1.h"
#include "shapes/DimLine.h"
#include "shapes/DimPlan.h"
#include "shapes/DimSpline.h"
#include "shapes/MyText.h"
#include "shapes/Sline.h"
#include "shapes/ui/SplineDlg.h"
#include "tests/app/ProgramStart.h"
#include "tests/app/SceneDocument.h"
#include "tests/app/UserMenu.h"
#include "tests/support/ScriptedTextDialog.h"

// Drawings of the general plan that end on corners of the measuring objects
// of two series: saved and opened by the program started anew, each stands
// on the corner of the series it was drawn on, whether the two objects lie
// apart or on one another, and the next save writes it there again.
namespace {

using D = CMainFrame::Dialog;

// How the two partial plans join the general plan: each by its corner A,
// put at `at` and turned towards `towards`, in the order given.
struct Layout {
    const char* name;
    std::vector<int> order;
    std::map<int, PointD> at, towards;
};

class GeneralPlanCornersTest : public SceneDocumentTest {
protected:
    void SetUp() override {
        SceneDocumentTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(TakeFourPhotosWithCamera());
    }

    void ShowSeries(int series) {
        if (series == 1)
            ShowPhotoPair(PhotoNamed("left"), PhotoNamed("right"));
        else
            ShowPhotoPair(PhotoNamed("third"), PhotoNamed("fourth"));
    }

    // The four photos loaded, the second pair made measuring object 2 and
    // every marker recognised: a partial plan with its object per series.
    void LoadTwoSeries() {
        ASSERT_NO_FATAL_FAILURE(
            LoadPhotosWithCamera(scenedoc::kMake, scenedoc::kModel, scenedoc::kSerial));
        CloseWithEsc(D::BmpPath);
        frame->Action(32775)->trigger();
        ShowSeries(2);
        auto* number = Control<QSpinBox>(D::Orient, "orientNumber");
        ASSERT_NE(number, nullptr);
        number->setFocus();
        QTest::keyClick(number, Qt::Key_Up);
        Press(Control<QPushButton>(D::Orient, "10428"));
        CloseWithEsc(D::Orient);
        ASSERT_EQ(PhotoNamed("third")->orientNumber, 2);
        for (int series : {1, 2})
            ASSERT_NE(Manag::FirstOrientir(frame->plans.Plan(series).nodeList), nullptr) << series;
        ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    }

    // "Присоединить к общему плану" for each series: its corner A clicked
    // on the partial plan, then the anchor and the direction on the general
    // plan.
    void Join(const Layout& layout) {
        for (int series : layout.order) {
            ShowSeries(series);
            frame->plans.Show(series);
            View(ViewId::Plan)->Port().FitToBounds(RectD(-4, -4, 4, 4), 0);
            usermenu::Choose(*frame, "Вид", 32831);
            ASSERT_EQ(FrameState().iMode, ToolMode::PointMulti2);
            Orientir* object = Manag::FirstOrientir(frame->plans.Plan(series).nodeList);
            ClickPlan(object->corners[0].position);
            ASSERT_TRUE(frame->plans.IsGeneralPlanShown());
            View(ViewId::Plan)->Port().FitToBounds(RectD(-4, -4, 4, 4), 0);
            ClickPlan(layout.at.at(series));
            ClickPlan(layout.towards.at(series));
            ASSERT_EQ(FrameState().iMode, ToolMode::None);
        }
        ASSERT_EQ(frame->plans.General().Parts().size(), 2u);
        ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    }

    // Corner i (0..3) of the object of a series as the general plan shows it.
    PointD Corner(int series, int i) {
        for (const auto& part : frame->plans.General().Parts())
            if (part->source->orientNumber == series)
                return Manag::FirstOrientir(part->copy->nodeList)->corners[i].position;
        ADD_FAILURE() << "no part of series " << series;
        return {};
    }

    // Every kind that ends on a corner, drawn by the user's clicks on the
    // corners of one series' object.
    void DrawOnCorners(int series) {
        const PointD a = Corner(series, 0), b = Corner(series, 1), c = Corner(series, 2),
                     d = Corner(series, 3);
        const PointD mid{(a.x + c.x) / 2, (a.y + c.y) / 2};
        auto beyond = [&](PointD p, double k) {
            return PointD{mid.x + k * (p.x - mid.x), mid.y + k * (p.y - mid.y)};
        };
        // Two lines from corner A, and the angle between them.
        ASSERT_NO_FATAL_FAILURE(DrawLine(a, c));
        ASSERT_NO_FATAL_FAILURE(DrawLine(a, b));
        auto along = [](PointD from, PointD to, double k) {
            return PointD{from.x + k * (to.x - from.x), from.y + k * (to.y - from.y)};
        };
        frame->Action(32809)->trigger();
        ASSERT_EQ(FrameState().iMode, ToolMode::DimAngle);
        ClickPlan(along(a, c, 0.7));
        ClickPlan(along(a, b, 0.7));
        ClickPlan(along(a, mid, 0.5));
        frame->ResetMode(false);
        // "Размер(XYZ)": two corners and the place of the dimension line.
        frame->OnDimensions();
        ASSERT_EQ(FrameState().iMode, ToolMode::DimLine);
        ClickPlan(b);
        ClickPlan(d);
        ClickPlan(beyond(b, 2.0));
        frame->ResetMode(false);
        // "Размер XY на Плане".
        frame->Action(32800)->trigger();
        ASSERT_EQ(FrameState().iMode, ToolMode::DimPlan);
        ClickPlan(c);
        ClickPlan(d);
        ClickPlan(beyond(PointD{(c.x + d.x) / 2, (c.y + d.y) / 2}, 2.5));
        frame->ResetMode(false);
        // A text on corner D with its leader.
        {
            testenv::ScriptedTextDialog dialog;
            dialog.steps = {testenv::ScriptedTextDialog::Fill(
                QString::fromUtf8("Угол ") + QString::number(series), "8", 3, true)};
            frame->Action(32799)->trigger();
            EXPECT_EQ(FrameState().iMode, ToolMode::MyText);
            ClickPlan(d);
            ClickPlan(beyond(d, 3.0));
            EXPECT_GE(dialog.opened, 1) << "the text is asked for";
            frame->ResetMode(false);
        }
        // A curve from corner B to corner D and its length.
        frame->Action(32798)->trigger();
        auto* panel = dynamic_cast<SplineDlg*>(frame->DialogOf(D::Spline));
        ASSERT_NE(panel, nullptr);
        panel->kindCombo->setCurrentIndex(0);
        ClickPlan(b);
        ClickPlan(beyond(a, 1.8));
        ClickPlan(d);
        QTest::mouseClick(panel->finishButton, Qt::LeftButton);
        frame->Action(32798)->trigger();
        frame->activateWindow();
        QApplication::processEvents();
        frame->Action(32810)->trigger();
        ASSERT_EQ(FrameState().iMode, ToolMode::DimSpline);
        ClickPlan(beyond(a, 1.8));
        ClickPlan(beyond(a, 2.6));
        frame->ResetMode(false);
    }

    // The series and corner (or point) each drawing of the general plan
    // hangs on, its place and figure, one line a drawing.
    std::vector<std::string> Hanging() {
        ManagPlanSum& general = frame->plans.General();
        auto seriesOf = [&](const MapNode* node) {
            for (const auto& part : general.Parts())
                for (Shape* s : part->copy->nodeList) {
                    if (s == node)
                        return part->source->orientNumber;
                    if (auto* o = dynamic_cast<Orientir*>(s))
                        for (const MapNodeOrient& corner : o->corners)
                            if (&corner == node)
                                return part->source->orientNumber;
                }
            return 0;
        };
        std::vector<std::string> out;
        for (Shape* s : general.drawList) {
            std::string line = typeid(*s).name();
            for (MapNode** ref : ShapeRegistry::NodeRefs(*s)) {
                if (!*ref) {
                    line += " -";
                    continue;
                }
                line += " s" + std::to_string(seriesOf(*ref)) + ":" +
                        std::to_string((*ref)->number) + "@" + FormatFixed((*ref)->position.x, 3) +
                        "," + FormatFixed((*ref)->position.y, 3);
            }
            if (auto* dim = dynamic_cast<DimLine*>(s))
                line += " \"" + dim->label + "\"";
            if (auto* text = dynamic_cast<MyText*>(s))
                line += " at " + FormatFixed(text->DimPoint1.x, 3) + "," +
                        FormatFixed(text->DimPoint1.y, 3);
            if (auto* arc = dynamic_cast<Arc1*>(s))
                line += " \"" + arc->label + "\" at " + FormatFixed(arc->centre.x, 3) + "," +
                        FormatFixed(arc->centre.y, 3);
            if (auto* label = dynamic_cast<DimSpline*>(s))
                line += " \"" + label->labelText + "\"";
            out.push_back(line);
        }
        return out;
    }
    // The general plan's own objects as the Plan stream stores them.
    std::string GeneralObjects(const std::string& document) {
        const std::string plan = PlanStream(document);
        std::string out;
        for (std::size_t at = plan.find("<Object"); at != std::string::npos;
             at = plan.find("<Object", at + 1)) {
            const std::size_t end = plan.find("</Object>", at);
            const std::string object = plan.substr(at, end - at);
            if (object.find("<orientNumber>0</orientNumber>") != std::string::npos)
                out += object + "\n";
        }
        return out;
    }
};

const Layout kLayouts[] = {
    {"apart", {1, 2}, {{1, {-2.5, -1.5}}, {2, {1.5, 1.0}}}, {{1, {-2.5, 2.0}}, {2, {3.5, 1.0}}}},
    // Both objects on one another, joined in either order: a click on a
    // corner takes the object joined first.
    {"coinciding, series 1 first",
     {1, 2},
     {{1, {-1.0, -1.0}}, {2, {-1.0, -1.0}}},
     {{1, {2.0, -1.0}}, {2, {2.0, -1.0}}}},
    {"coinciding, series 2 first",
     {2, 1},
     {{1, {-1.0, -1.0}}, {2, {-1.0, -1.0}}},
     {{1, {2.0, -1.0}}, {2, {2.0, -1.0}}}},
};

}  // namespace

TEST_F(GeneralPlanCornersTest, DrawingsOnCornersReopenOnTheCornersOfTheirSeries) {
    ASSERT_NO_FATAL_FAILURE(LoadTwoSeries());
    const std::string loaded = folder + "/загружено.mrv";
    usermenu::SaveAs(*frame, loaded);
    for (const Layout& layout : kLayouts) {
        SCOPED_TRACE(layout.name);
        ASSERT_NO_FATAL_FAILURE(
            programstart::Anew(start, frame, {"mrv", QString::fromStdString(loaded)}));
        ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        ASSERT_NO_FATAL_FAILURE(Join(layout));
        for (int series : {2, 1})
            ASSERT_NO_FATAL_FAILURE(DrawOnCorners(series));
        ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        const std::vector<std::string> shown = Hanging();
        std::string all;
        for (const std::string& line : shown)
            all += line + "\n";
        ASSERT_EQ(shown.size(), 2u * 8) << all;
        int onSeries2 = 0;
        for (const std::string& line : shown)
            onSeries2 += line.find(" s2:-") != std::string::npos;
        if (std::string(layout.name) != "coinciding, series 1 first")
            EXPECT_GE(onSeries2, 5) << "drawings hang on the object of series 2";

        const std::string document = folder + "/углы.mrv";
        usermenu::SaveAs(*frame, document);
        const std::string saved = GeneralObjects(document);
        ASSERT_NO_FATAL_FAILURE(
            programstart::Anew(start, frame, {"mrv", QString::fromStdString(document)}));
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        ASSERT_TRUE(frame->plans.IsGeneralPlanShown());
        EXPECT_EQ(Hanging(), shown);
        const std::string again = folder + "/углы ещё раз.mrv";
        usermenu::SaveAs(*frame, again);
        EXPECT_EQ(GeneralObjects(again), saved) << "the next save keeps them there";
    }
}

namespace {

// One damage done to a saved document's streams, and the words its open
// must say of each loss.
struct Damage {
    const char* name;
    const char* stream;
    std::function<std::string(std::string)> edit;
    std::vector<const char*> said;
    // Streams taken out of the document besides the edit.
    std::vector<const char*> gone = {};
    // No part is left to show the general plan's own drawings on: they are
    // kept and saved as they were.
    bool generalKept = false;
};
std::string Unchanged(std::string text) {
    return text;
}

// The text with the value of the first element `name` after `from` set.
std::string WithValue(std::string text, const std::string& name, const std::string& value,
                      const std::string& from = {}) {
    const std::size_t start = from.empty() ? 0 : text.find(from);
    const std::size_t open = text.find("<" + name + ">", start == std::string::npos ? 0 : start);
    if (open == std::string::npos)
        return text;
    const std::size_t at = open + name.size() + 2;
    return text.replace(at, text.find('<', at) - at, value);
}
std::string Without(std::string text, const std::string& name, const std::string& from = {}) {
    const std::size_t start = from.empty() ? 0 : text.find(from);
    const std::size_t open = text.find("<" + name + ">", start == std::string::npos ? 0 : start);
    if (open == std::string::npos)
        return text;
    const std::string close = "</" + name + ">";
    const std::size_t end = text.find(close, open);
    return text.erase(open, end + close.size() - open);
}
// The general plan's XY dimension: its object in the Plan stream.
constexpr const char* kGeneralDimPlan = "<Object type=\"DimPlan\">\n<orientNumber>0<";

}  // namespace

// A saved document of two series with drawings on the corners of both
// objects, damaged one way at a time: each opens with every loss named,
// no drawing hangs on a corner it does not name, the settings and the
// placements keep only sound values, and a save and a new open keep what
// was shown.
TEST_F(GeneralPlanCornersTest, DamagedDocumentsNameTheirLossesAndMoveNothing) {
    ASSERT_NO_FATAL_FAILURE(LoadTwoSeries());
    ASSERT_NO_FATAL_FAILURE(Join(kLayouts[0]));
    const PointD a2 = Corner(2, 0), c2 = Corner(2, 2), d2 = Corner(2, 3);
    frame->Action(32800)->trigger();
    ClickPlan(c2);
    ClickPlan(d2);
    ClickPlan(PointD{a2.x - 0.8, a2.y + 0.8});
    frame->ResetMode(false);
    frame->OnDimensions();
    ClickPlan(a2);
    ClickPlan(c2);
    ClickPlan(PointD{a2.x + 0.5, a2.y - 0.9});
    frame->ResetMode(false);
    ASSERT_NO_FATAL_FAILURE(DrawLine(Corner(1, 0), Corner(1, 2)));
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    const std::vector<std::string> shown = Hanging();
    ASSERT_EQ(shown.size(), 3u);
    const std::string base = folder + "/целый.mrv";
    usermenu::SaveAs(*frame, base);
    const std::map<std::string, std::string> streams = scenedoc::Streams(base);
    ASSERT_NE(streams.at("Plan").find(kGeneralDimPlan), std::string::npos);

    const Damage damages[] = {
        {"placement 2 missing",
         "commonData",
         [](std::string t) { return Without(t, "multiMo2"); },
         {"общий план: у объекта \"DimPlan\" нет точки",
          "общий план: неполный объект \"DimLine\""}},
        {"its turn missing",
         "commonData",
         [](std::string t) { return Without(t, "rotAngle", "<multiMo2>"); },
         {"размещение мерного объекта №2 повреждено (нет rotAngle)", "у объекта \"DimPlan\""}},
        {"anchor far away",
         "commonData",
         [](std::string t) { return WithValue(t, "rotPointy", "-1e300", "<multiMo2>"); },
         {"размещение мерного объекта №2 повреждено (rotPointy = -1e300)"}},
        {"direction far away",
         "commonData",
         [](std::string t) { return WithValue(t, "endPointx", "1e300", "<multiMo2>"); },
         {"размещение мерного объекта №2 повреждено (endPointx = 1e300)"}},
        {"start no number",
         "commonData",
         [](std::string t) { return WithValue(t, "initPointx", "nan", "<multiMo2>"); },
         {"размещение мерного объекта №2 повреждено (initPointx = nan)"}},
        {"corner end not a place, no series",
         "Plan",
         [](std::string t) {
             return WithValue(Without(t, "series", kGeneralDimPlan), "x", "nan", kGeneralDimPlan);
         },
         {"общий план: размер (XY), начало: координата x «nan» не число"}},
        {"dimension point infinite",
         "Plan",
         [](std::string t) { return WithValue(t, "y", "inf", kGeneralDimPlan); },
         {"общий план: размер (XY), начало: координата y «inf» не число"}},
        {"corner of a series there is not",
         "Plan",
         [](std::string t) { return WithValue(t, "series", "5", kGeneralDimPlan); },
         {"общий план: у объекта \"DimPlan\" нет точки"}},
        {"corner far from its place, no series",
         "Plan",
         [](std::string t) {
             return WithValue(Without(t, "series", kGeneralDimPlan), "x", "-3.9", kGeneralDimPlan);
         },
         {"общий план: у объекта \"DimPlan\" нет точки"}},
        {"corner that is none",
         "Plan",
         [](std::string t) { return WithValue(t, "nodeNumber", "-9", kGeneralDimPlan); },
         {"общий план: у объекта \"DimPlan\" нет точки"}},
        {"text height huge",
         "commonData",
         [](std::string t) { return WithValue(t, "dxfText", "1e39"); },
         {"высота текста для DXF «1e39» не принята"}},
        {"text height below zero",
         "commonData",
         [](std::string t) { return WithValue(t, "dxfText", "-5"); },
         {"высота текста для DXF «-5» не принята"}},
        {"text height no number",
         "commonData",
         [](std::string t) { return WithValue(t, "dxfText", "nan"); },
         {"высота текста для DXF «nan» не принята"}},
        {"leg no number",
         "commonData",
         [](std::string t) { return WithValue(t, "zMoLeg", "nan"); },
         {"высота ножки мерного объекта «nan» не принята"}},
        {"leg huge",
         "commonData",
         [](std::string t) { return WithValue(t, "zMoLeg", "1e39"); },
         {"высота ножки мерного объекта «1e39» не принята"}},
        {"photo 4 gone", "commonData", Unchanged, {"снимок 4 (нет потока xml4)"}, {"xml4"}},
        {"photos of series 2 gone",
         "commonData",
         Unchanged,
         {"снимки 3..4 (нет потоков xml3..xml4)"},
         {"xml3", "xml4"}},
        {"photos and placement of series 2 gone",
         "commonData",
         [](std::string t) { return Without(t, "multiMo2"); },
         {"снимки 3..4 (нет потоков xml3..xml4)", "общий план: неполный объект \"DimLine\"",
          "общий план: у объекта \"DimPlan\" нет точки"},
         {"xml3", "xml4"}},
        {"one series left",
         "commonData",
         [](std::string t) { return WithValue(t, "iMultiOrient", "1"); },
         {"общий план: его объекты (3) не показаны", "сохранятся в файле без изменений"},
         {},
         true},
        {"placements gone",
         "commonData",
         [](std::string t) { return Without(Without(t, "multiMo2"), "multiMo1"); },
         {"общий план: его объекты (3) не показаны", "сохранятся в файле без изменений"},
         {},
         true},
        {"side C-A huge",
         "commonData",
         [](std::string t) { return WithValue(t, "dCAi", "1e300"); },
         {"сторона C-A мерного объекта «1e300» не принята"}},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        std::map<std::string, std::string> damaged = streams;
        damaged[damage.stream] = damage.edit(streams.at(damage.stream));
        for (const char* name : damage.gone)
            ASSERT_EQ(damaged.erase(name), 1u) << name;
        ASSERT_TRUE(damaged != streams) << "the damage is done";
        const std::string path = folder + "/повреждён.mrv";
        savedfiles::WriteStreams(path, damaged);
        messages.Clear();
        ASSERT_NO_FATAL_FAILURE(
            programstart::Anew(start, frame, {"mrv", QString::fromStdString(path)}));
        ASSERT_EQ(messages.Texts().size(), 1u) << "one message names the losses";
        const std::string said = messages.Texts().front();
        EXPECT_EQ(said.rfind("Не удалось прочитать из документа:", 0), 0u) << said;
        for (const char* words : damage.said)
            EXPECT_NE(said.find(words), std::string::npos) << words << "\n" << said;
        // Every drawing kept hangs where it hung, or on nothing.
        const std::vector<std::string> opened = Hanging();
        for (const std::string& line : opened) {
            bool known = false;
            for (const std::string& was : shown)
                known = known || line == was ||
                        line.substr(0, line.find(' ')) == was.substr(0, was.find(' '));
            EXPECT_TRUE(known) << line;
            if (line.find("DimPlan") != std::string::npos ||
                line.find("DimLine") != std::string::npos)
                EXPECT_EQ(line.find(" s1:"), std::string::npos)
                    << "no dimension of series 2 moved onto series 1: " << line;
        }
        // Only sound values are in effect.
        const ProjectData& pd = frame->projectData;
        EXPECT_TRUE(std::isfinite(pd.dxfText) && pd.dxfText > 0 && pd.dxfText <= 100000);
        EXPECT_TRUE(std::isfinite(pd.zMoLeg) && std::abs(pd.zMoLeg) <= 100000);
        EXPECT_LE(std::abs(frame->photoSet.dCAi), 100000);
        for (const auto& part : frame->plans.General().Parts()) {
            const ManagPlan& c = *part->copy;
            for (double v : {c.rotPoint.x, c.rotPoint.y, c.endPoint.x, c.endPoint.y, c.rotAngle})
                EXPECT_TRUE(std::isfinite(v) && std::abs(v) <= 100000) << v;
        }

        // Saved and opened anew: what was shown, with no other loss.
        const std::string again = folder + "/сохранён.mrv";
        usermenu::SaveAs(*frame, again);
        messages.Clear();
        ASSERT_NO_FATAL_FAILURE(
            programstart::Anew(start, frame, {"mrv", QString::fromStdString(again)}));
        EXPECT_EQ(Hanging(), opened);
        if (damage.generalKept) {
            EXPECT_TRUE(opened.empty());
            EXPECT_EQ(GeneralObjects(again), GeneralObjects(base)) << "kept as they were";
        }
        for (const std::string& m : messages.Texts())
            EXPECT_EQ(m.find("не принята"), std::string::npos) << "sound values saved: " << m;
        for (const std::string& m : messages.Texts())
            EXPECT_EQ(m.find("повреждено"), std::string::npos) << "sound placings saved: " << m;
    }
}
