#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QSpinBox>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "app/ViewWidget.h"
#include "fragments/BmpRectFrag.h"
#include "fragments/CarFrag.h"
#include "fragments/FragmentLibrary.h"
#include "fragments/ManagS.h"
#include "fragments/ui/CarSetDlg.h"
#include "fragments/ui/FragSetDlg.h"
#include "fragments/ui/FragShowDlg.h"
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
#include "tests/fragments/CarTemplates.h"
#include "tests/fragments/ui/CarPlacing.h"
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

class GeneralPlanCornersTest : public FourPhotosTest {
protected:
    // The two series loaded: a partial plan with its object per series.
    void LoadTwoSeries() {
        ASSERT_NO_FATAL_FAILURE(SceneDocumentTest::LoadTwoSeries());
        for (int series : {1, 2})
            ASSERT_NE(Manag::FirstOrientir(frame->plans.Plan(series).nodeList), nullptr) << series;
        ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    }

    // "Присоединить к общему плану" for each series: its corner A clicked
    // on the partial plan, then the anchor and the direction on the general
    // plan.
    void Join(const Layout& layout) {
        for (int series : layout.order)
            ASSERT_NO_FATAL_FAILURE(
                JoinSeries(series, layout.at.at(series), layout.towards.at(series)));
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
    // The general plan's object of this type is saved back as it was
    // stored, or is no more in the next save.
    const char* kept = nullptr;
    const char* dropped = nullptr;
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
    std::size_t end = text.find(close, open) + close.size();
    // The element's line goes whole, as a writer that never wrote it has it.
    if (end < text.size() && text[end] == '\n')
        ++end;
    return text.erase(open, end - open);
}
// The general plan's XY and XYZ dimensions: their objects in the Plan stream.
constexpr const char* kGeneralDimPlan = "<Object type=\"DimPlan\">\n<orientNumber>0<";
constexpr const char* kGeneralDimLine = "<Object type=\"DimLine\">\n<orientNumber>0<";

// The general plan's object of a type as the Plan stream of a document
// holds it; empty when there is none.
std::string GeneralObject(const std::string& plan, const std::string& type) {
    const std::size_t at =
        plan.find("<Object type=\"" + type + "\">\n<orientNumber>0</orientNumber>");
    if (at == std::string::npos)
        return {};
    return plan.substr(at, plan.find("</Object>", at) - at);
}

// The commonData text with the placement of a plan written twice, the
// second one elsewhere.
std::string PlacementTwice(std::string text, const std::string& name) {
    const std::size_t open = text.find("<" + name + ">");
    const std::string close = "</" + name + ">";
    const std::size_t end = text.find(close, open);
    if (open == std::string::npos || end == std::string::npos)
        return text;
    const std::string second =
        WithValue(text.substr(open, end + close.size() - open), "rotPointx", "7.5");
    return text.insert(end + close.size(), "\n" + second);
}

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
         {"общий план: размер (XY) между углом C мерного объекта серии 2 и углом D мерного "
          "объекта серии 2: нет точки, на которой он стоял; он оставлен на своем месте и так "
          "будет сохранен",
          "общий план: размер (XYZ) между углом A мерного объекта серии 2 и углом C мерного "
          "объекта серии 2: нет точки или угла, на котором он стоял; он не показан и сохранится "
          "в файле без изменений"},
         {},
         false,
         "DimLine"},
        {"placement 2 twice",
         "commonData",
         [](std::string t) { return PlacementTwice(t, "multiMo2"); },
         {"общий план: размещение мерного объекта №2 записано в файле 2 раза; взято первое, "
          "остальные при сохранении не будут записаны"}},
        {"its turn missing",
         "commonData",
         [](std::string t) { return Without(t, "rotAngle", "<multiMo2>"); },
         {"общий план: размещение мерного объекта №2 повреждено (нет угла поворота), его план не "
          "показан на общем плане и без нового присоединения сохранится без размещения",
          "размер (XY) между углом C мерного объекта серии 2"},
         {},
         false,
         "DimLine"},
        {"anchor far away",
         "commonData",
         [](std::string t) { return WithValue(t, "rotPointy", "-1e300", "<multiMo2>"); },
         {"размещение мерного объекта №2 повреждено (место привязки на общем плане: y = -1e300)"}},
        {"direction far away",
         "commonData",
         [](std::string t) { return WithValue(t, "endPointx", "1e300", "<multiMo2>"); },
         {"размещение мерного объекта №2 повреждено (точка направления: x = 1e300)"}},
        {"start no number",
         "commonData",
         [](std::string t) { return WithValue(t, "initPointx", "nan", "<multiMo2>"); },
         {"размещение мерного объекта №2 повреждено (точка привязки на частном плане: x = nan)"}},
        {"corner end not a place, no series",
         "Plan",
         [](std::string t) {
             return WithValue(Without(t, "series", kGeneralDimPlan), "x", "nan", kGeneralDimPlan);
         },
         {"общий план: размер (XY), начало: координата x «nan» не число — объект не показан и "
          "при сохранении не будет записан"},
         {},
         false,
         nullptr,
         "DimPlan"},
        {"dimension point infinite",
         "Plan",
         [](std::string t) { return WithValue(t, "y", "inf", kGeneralDimPlan); },
         {"общий план: размер (XY), начало: координата y «inf» не число — объект не показан и "
          "при сохранении не будет записан"},
         {},
         false,
         nullptr,
         "DimPlan"},
        {"corner of a series there is not",
         "Plan",
         [](std::string t) { return WithValue(t, "series", "5", kGeneralDimPlan); },
         {"общий план: размер (XY) между углом C мерного объекта серии 5 и углом D мерного "
          "объекта серии 2: нет точки, на которой он стоял; он оставлен на своем месте"}},
        {"corner far from its place, no series",
         "Plan",
         [](std::string t) {
             return WithValue(Without(t, "series", kGeneralDimPlan), "x", "-3.9", kGeneralDimPlan);
         },
         {"общий план: размер (XY) между углом C мерного объекта и углом D мерного объекта "
          "серии 2: нет точки, на которой он стоял"}},
        {"corner that is none",
         "Plan",
         [](std::string t) { return WithValue(t, "nodeNumber", "-9", kGeneralDimPlan); },
         {"общий план: размер (XY) между несуществующим углом №-9 мерного объекта серии 2 и "
          "углом D мерного объекта серии 2: нет точки, на которой он стоял"}},
        // A document written before corners named their series: the XYZ
        // dimension on series 2's corners is not moved onto series 1's.
        {"older dimension, no series of its corners",
         "Plan",
         [](std::string t) {
             return Without(Without(t, "seriesa", kGeneralDimLine), "seriesb", kGeneralDimLine);
         },
         {"общий план: размер (XYZ) между углом A мерного объекта и углом C мерного объекта: в "
          "файле не сказано, на мерном объекте какой серии стоит его угол, а такой угол есть у "
          "нескольких; он не показан и сохранится в файле без изменений"},
         {},
         false,
         "DimLine"},
        {"older dimension, one end with its series",
         "Plan",
         [](std::string t) { return Without(t, "seriesa", kGeneralDimLine); },
         {"общий план: размер (XYZ) между углом A мерного объекта и углом C мерного объекта "
          "серии 2: в файле не сказано, на мерном объекте какой серии стоит его угол; он "
          "поставлен на мерный объект серии 2, на котором стоит другой его конец, и так будет "
          "сохранен"}},
        {"dimension corner that is none",
         "Plan",
         [](std::string t) { return WithValue(t, "numbera", "-9", kGeneralDimLine); },
         {"общий план: размер (XYZ) между несуществующим углом №-9 мерного объекта серии 2 и "
          "углом C мерного объекта серии 2: нет точки или угла, на котором он стоял; он не "
          "показан и сохранится в файле без изменений"},
         {},
         false,
         "DimLine"},
        {"text height huge",
         "commonData",
         [](std::string t) { return WithValue(t, "dxfText", "1e39"); },
         {"настройки документа: высота текста для DXF «1e39» вне пределов 0..100000 — взято "
          "значение 0,3 м"}},
        {"text height below zero",
         "commonData",
         [](std::string t) { return WithValue(t, "dxfText", "-5"); },
         {"настройки документа: высота текста для DXF «-5» вне пределов 0..100000 — взято "
          "значение 0,3 м"}},
        {"text height no number",
         "commonData",
         [](std::string t) { return WithValue(t, "dxfText", "nan"); },
         {"настройки документа: высота текста для DXF «nan» не число — взято значение 0,3 м"}},
        {"leg no number",
         "commonData",
         [](std::string t) { return WithValue(t, "zMoLeg", "nan"); },
         {"настройки документа: высота ножки мерного объекта «nan» не число — взято значение 0 м"}},
        {"leg huge",
         "commonData",
         [](std::string t) { return WithValue(t, "zMoLeg", "1e39"); },
         {"настройки документа: высота ножки мерного объекта «1e39» вне пределов "
          "-100000..100000 — взято значение 0 м"}},
        {"photo 4 gone", "commonData", Unchanged, {"снимок 4 (нет потока xml4)"}, {"xml4"}},
        {"photos of series 2 gone",
         "commonData",
         Unchanged,
         {"снимки 3..4 (нет потоков xml3..xml4)"},
         {"xml3", "xml4"}},
        {"photos and placement of series 2 gone",
         "commonData",
         [](std::string t) { return Without(t, "multiMo2"); },
         {"снимки 3..4 (нет потоков xml3..xml4)",
          "общий план: размер (XYZ) между углом A мерного объекта серии 2 и углом C мерного "
          "объекта серии 2: нет точки или угла, на котором он стоял; он не показан и сохранится "
          "в файле без изменений",
          "общий план: размер (XY) между углом C мерного объекта серии 2 и углом D мерного "
          "объекта серии 2: нет точки, на которой он стоял"},
         {"xml3", "xml4"},
         false,
         "DimLine"},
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
        // What the message said of the next save is what it did.
        const std::string savedPlan = PlanStream(again);
        if (damage.kept) {
            const std::string was = GeneralObject(PlanStream(path), damage.kept);
            ASSERT_FALSE(was.empty());
            EXPECT_EQ(GeneralObject(savedPlan, damage.kept), was) << "saved as it was stored";
            for (const std::string& line : opened)
                EXPECT_EQ(line.find(damage.kept), std::string::npos) << "not shown: " << line;
        }
        if (damage.dropped) {
            EXPECT_EQ(GeneralObject(savedPlan, damage.dropped), "") << "not saved";
        }
        EXPECT_EQ(scenedoc::Occurrences(scenedoc::Streams(again).at("commonData"), "<multiMo2>"),
                  frame->plans.General().Parts().size() == 2 ? 1 : 0)
            << "one placement of series 2 at most";
        for (const std::string& m : messages.Texts())
            EXPECT_EQ(m.find("не принята"), std::string::npos) << "sound values saved: " << m;
        for (const std::string& m : messages.Texts()) {
            EXPECT_EQ(m.find("повреждено"), std::string::npos) << "sound placings saved: " << m;
            EXPECT_EQ(m.find("записано в файле"), std::string::npos) << "one placement: " << m;
        }
    }
}

namespace {

QTreeWidgetItem* TreeItem(QTreeWidgetItem* parent, const QString& text) {
    for (int i = 0; i < parent->childCount(); ++i) {
        QTreeWidgetItem* child = parent->child(i);
        if (child->text(0) == text)
            return child;
        if (QTreeWidgetItem* deeper = TreeItem(child, text))
            return deeper;
    }
    return nullptr;
}

// A picture of the general plan: its kind, its streams and their bytes,
// and where it stands.
struct PlacedPicture {
    std::string kind;
    std::vector<std::pair<std::string, std::string>> streams;
    std::vector<PointD> outline;
};

}  // namespace

// Pictures the user places on the general plan: a road sign of the
// library, a fragment made of a photo and a car of every template, each by
// two clicks. Saved, opened by the program started anew and saved again,
// twice: every one is there, where it was put, with its picture streams,
// and no message is shown.
TEST_F(GeneralPlanCornersTest, SignsPhotoFragmentsAndCarsOnTheGeneralPlanKeepTheirPictures) {
    // The car templates are opened under a lock: this process's own copy.
    struct DataFolder {
        DataFolder() {
            qputenv("MRV_DATA_DIR", QByteArray::fromStdString(cartemplates::PrivateDataFolder()));
        }
        ~DataFolder() { qunsetenv("MRV_DATA_DIR"); }
    } data;
    ASSERT_NO_FATAL_FAILURE(LoadTwoSeries());
    ASSERT_NO_FATAL_FAILURE(Join(kLayouts[0]));
    frame->projectData.iFragNoRotate = 0;
    // A fragment of a photo, in the user's library as the creation dialog
    // writes it.
    {
        auto* photo = new BmpRectFrag;
        ASSERT_TRUE(photo->LoadPictureFile(PhotoNamed("third")->pagePicture->GetFilePath()));
        ManagS fragment;
        fragment.AddShape(photo);
        fragment.SetFragmentSize(3000, 0);
        ASSERT_TRUE(fragment.SaveFragmentFile(fragments::UserLibraryFolder() + "Место.frag"));
    }
    View(ViewId::Plan)->Port().FitToBounds(RectD(-8, -8, 8, 8), 0);
    View(ViewId::Plan)->update();

    // "Рисование → Фрагмент": the file chosen in the tree, its middle
    // clicked as the anchor, "Установить фрагмент" and two clicks.
    auto placeFragment = [&](const char* name, PointD at, PointD towards) {
        frame->Action(32796)->trigger();
        FragSetDlg* library = FragSetDlgInstance();
        ASSERT_NE(library, nullptr);
        library->show();
        QApplication::processEvents();
        QTreeWidgetItem* item =
            TreeItem(library->tree->invisibleRootItem(), QString::fromUtf8(name));
        ASSERT_NE(item, nullptr) << name;
        library->tree->setCurrentItem(item);
        FragShowDlg* preview = library->Preview();
        ASSERT_TRUE(preview->Manager().HasPicture()) << name;
        QTest::mouseClick(preview, Qt::LeftButton, {},
                          QPoint(preview->width() / 2, preview->height() / 2));
        ASSERT_NE(preview->Manager().AnchorNode(), nullptr) << name;
        QTest::mouseClick(library->placeButton, Qt::LeftButton);
        ASSERT_EQ(FrameState().iMode, ToolMode::BmpRectFrag);
        TurnToThePlan();
        ClickPlan(at);
        ClickPlan(towards);
        CloseWithEsc(D::FragSet);
        frame->ResetMode(false);
    };
    ASSERT_NO_FATAL_FAILURE(placeFragment("Главная дорога", {-6, -6}, {-3, -6}));
    ASSERT_NO_FATAL_FAILURE(placeFragment("Место", {-1, -6}, {2, -5}));
    // A sign that hangs on a corner of a measuring object.
    const PointD corner = Corner(1, 1);
    ASSERT_NO_FATAL_FAILURE(placeFragment("Уступите дорогу", corner, {corner.x + 2, corner.y - 1}));
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();

    // "Параметрич. автомобиль": each class, body and view, its anchor
    // clicked on the car, "Установить фрагмент" and two clicks.
    frame->Action(32808)->trigger();
    auto* cars = dynamic_cast<CarSetDlg*>(frame->DialogOf(D::CarSet));
    ASSERT_NE(cars, nullptr);
    auto choose = [](QComboBox* combo, int index) {
        combo->setCurrentIndex(index);
        Q_EMIT combo->activated(index);
    };
    int placedCars = 0;
    for (int kind = 0; kind < cars->classCombo->count(); ++kind) {
        choose(cars->classCombo, kind);
        for (int body = 0; body < cars->bodyCombo->count(); ++body) {
            choose(cars->bodyCombo, body);
            for (int side = 0; side < 2; ++side) {
                SCOPED_TRACE(cars->classCombo->currentText().toStdString() + " " +
                             cars->bodyCombo->currentText().toStdString() + " " +
                             std::to_string(side));
                choose(cars->viewCombo, side);
                FrameState().iMode = ToolMode::CarDialog;
                ASSERT_TRUE(carplacing::CarFillsPreview(cars->Preview()));
                carplacing::ClickAnchor(cars->Preview(), {0.5, 0.3});
                QTest::mouseClick(cars->placeButton, Qt::LeftButton);
                ASSERT_EQ(FrameState().iMode, ToolMode::BmpRectFrag);
                TurnToThePlan();
                const double x = -7 + 1.4 * placedCars++;
                ClickPlan({x, 4.5});
                ClickPlan({x + 0.5, 7.5});
            }
        }
    }
    ASSERT_EQ(placedCars, 10) << "every template";
    CloseWithEsc(D::CarSet);
    frame->ResetMode(false);
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();

    // The frame of the program as started last.
    auto placed = [&] {
        ManagPlanSum& general = frame->plans.General();
        std::vector<PlacedPicture> out;
        for (Shape* s : general.ListBmpRectFrags()) {
            auto* f = dynamic_cast<BmpRectFrag*>(s);
            out.push_back({"fragment",
                           {{f->GetStreamName(), f->GetPictureBytes()}},
                           {f->corners.begin(), f->corners.end()}});
        }
        for (Shape* s : general.ListCarFrags()) {
            auto* car = dynamic_cast<CarFrag*>(s);
            PlacedPicture p{"car " + std::to_string(car->vid), {}, {}};
            // Each start registers the car's pieces again: each piece once.
            std::vector<const BmpRect*> pieces;
            for (const BmpRect* piece : ShapeRegistry::PictureParts(*s))
                if (std::find(pieces.begin(), pieces.end(), piece) == pieces.end())
                    pieces.push_back(piece);
            for (const BmpRect* piece : pieces)
                p.streams.push_back({piece->GetStreamName(), piece->GetPictureBytes()});
            p.outline.assign(car->Corners().begin(), car->Corners().end());
            out.push_back(p);
        }
        return out;
    };
    const std::vector<PlacedPicture> shown = placed();
    ASSERT_EQ(shown.size(), 13u);
    for (const PlacedPicture& p : shown) {
        ASSERT_EQ(p.streams.size(), p.kind == "fragment" ? 1u : 3u) << p.kind;
        for (const auto& [name, bytes] : p.streams)
            ASSERT_FALSE(name.empty() || bytes.empty()) << p.kind;
    }

    std::string document = folder + "/картинки 0.mrv";
    usermenu::SaveAs(*frame, document);
    const std::string objects = GeneralObjects(document);
    // Pictures of one name but other bytes (the pieces of the car
    // templates) are told apart by the first save: the names as saved.
    std::vector<PlacedPicture> saved;
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_NO_FATAL_FAILURE(
            programstart::Anew(start, frame, {"mrv", QString::fromStdString(document)}));
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        ASSERT_TRUE(frame->plans.IsGeneralPlanShown());
        const std::vector<PlacedPicture> opened = placed();
        ASSERT_EQ(opened.size(), shown.size());
        for (std::size_t i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(opened[i].kind, shown[i].kind);
            ASSERT_EQ(opened[i].streams.size(), shown[i].streams.size());
            for (std::size_t k = 0; k < shown[i].streams.size(); ++k)
                EXPECT_TRUE(opened[i].streams[k].second == shown[i].streams[k].second)
                    << i << " " << shown[i].streams[k].first;
            ASSERT_EQ(opened[i].outline.size(), shown[i].outline.size());
            for (std::size_t k = 0; k < shown[i].outline.size(); ++k) {
                EXPECT_NEAR(opened[i].outline[k].x, shown[i].outline[k].x, 1e-5) << i;
                EXPECT_NEAR(opened[i].outline[k].y, shown[i].outline[k].y, 1e-5) << i;
            }
        }
        // The file holds every stream the general plan names.
        const std::map<std::string, std::string> streams = scenedoc::Streams(document);
        for (const PlacedPicture& p : opened)
            for (const auto& [name, bytes] : p.streams) {
                const auto it = streams.find(name);
                ASSERT_NE(it, streams.end()) << name;
                EXPECT_TRUE(it->second == bytes) << name;
            }
        saved = opened;
        document = folder + "/картинки " + std::to_string(round) + ".mrv";
        usermenu::SaveAs(*frame, document);
        EXPECT_EQ(GeneralObjects(document), objects) << "saved as they were placed";
    }

    // With its placements lost, the general plan shows none of the drawings
    // that hung on a part: those are kept as stored, pictures and all.
    std::map<std::string, std::string> streams = scenedoc::Streams(document);
    streams["commonData"] = Without(Without(streams["commonData"], "multiMo2"), "multiMo1");
    const std::string unplaced = folder + "/без размещений.mrv";
    savedfiles::WriteStreams(unplaced, streams);
    ASSERT_NO_FATAL_FAILURE(
        programstart::Anew(start, frame, {"mrv", QString::fromStdString(unplaced)}));
    ASSERT_EQ(messages.Texts().size(), 1u);
    EXPECT_NE(messages.Texts().front().find("сохранятся в файле без изменений"), std::string::npos)
        << messages.Texts().front();
    const std::string kept = folder + "/без размещений, сохранён.mrv";
    usermenu::SaveAs(*frame, kept);
    const std::map<std::string, std::string> keptStreams = scenedoc::Streams(kept);
    for (const PlacedPicture& p : saved)
        for (const auto& [name, bytes] : p.streams) {
            const auto it = keptStreams.find(name);
            ASSERT_NE(it, keptStreams.end()) << name;
            EXPECT_TRUE(it->second == bytes) << name;
        }
    // The same objects, those kept first.
    auto sorted = [](const std::string& text) {
        std::vector<std::string> out;
        for (std::size_t at = text.find("<Object"); at != std::string::npos;) {
            const std::size_t next = text.find("<Object", at + 1);
            out.push_back(text.substr(at, next == std::string::npos ? next : next - at));
            at = next;
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(sorted(GeneralObjects(kept)), sorted(objects));
}
