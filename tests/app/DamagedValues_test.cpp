// Saved documents with one stored number damaged (not a number, infinite,
// empty, cut short or far beyond anything a photo or a scene holds), each
// opened by the program started anew: the one message names what the value
// belonged to in the user's words, that point, corner or drawing is left out
// and nothing is put at 0, everything else comes back as saved, and a save
// and a new start bring back exactly what the damaged copy showed, without a
// word.

#include <gtest/gtest.h>

#include <QApplication>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "app/ViewWidget.h"
#include "crater/Voronka.h"
#include "fragments/CarFrag.h"
#include "fragments/BmpRectFrag.h"
#include "fragments/ManagS.h"
#include "crater/ui/Vor2Page1.h"
#include "crater/ui/VoronkaDlg.h"
#include "fragments/ui/CarSetDlg.h"
#include "model/BmpRect.h"
#include "model/ManagPlanSum.h"
#include "model/MapNode.h"
#include "model/MapNodeMono.h"
#include "model/ShapeRegistry.h"
#include "model/ToolMode.h"
#include "model/XmlDoc.h"
#include "orientation/Orientir.h"
#include "platform/Cp1251.h"
#include "platform/FileIO.h"
#include "platform/Numbers.h"
#include "shapes/DimSpline.h"
#include "shapes/Spline.h"
#include "shapes/ui/SplineDlg.h"
#include "tests/app/ProgramStart.h"
#include "tests/app/SceneDocument.h"
#include "tests/app/UserMenu.h"
#include "tests/fragments/ui/CarPlacing.h"
#include "tests/model/CraftedPictures.h"
#include "tests/support/ScriptedTextDialog.h"

namespace {

using D = CMainFrame::Dialog;

// The values no stored number may hold, as a hand or a broken disk writes them.
const char* const kDamagedValues[] = {"nan", "inf", "-inf", "", "abc", "1e", "1e300", "-1e300"};

// A shape as the program writes it.
std::string Written(Shape& s) {
    XmlDoc xml;
    xml.CreateRoot("name");
    s.SaveXml(xml);
    return xml.Serialize();
}

// The text with the value of the `nth` element `name` after the first `from`
// (after `within` in it, when given) set to `value`; unchanged when not there.
std::string WithValue(std::string text, const std::string& from, const std::string& within,
                      const std::string& name, const std::string& value) {
    std::size_t at = text.find(from);
    if (at != std::string::npos && !within.empty())
        at = text.find(within, at);
    if (at == std::string::npos)
        return text;
    const std::size_t open = text.find("<" + name + ">", at);
    if (open == std::string::npos)
        return text;
    const std::size_t begin = open + name.size() + 2;
    return text.replace(begin, text.find('<', begin) - begin, value);
}

class DamagedValuesTest : public SceneDocumentTest {
protected:
    // Every point, corner and drawing each photo page holds, as written.
    std::vector<std::string> PageItems() {
        std::vector<std::string> out;
        int k = 0;
        for (Manag* page : frame->photoSet.pages) {
            ++k;
            for (Shape* s : page->nodeList)
                out.push_back("снимок " + std::to_string(k) + ": " + Written(*s));
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    // The drawings of every plan (0 the general one), as written.
    std::vector<std::string> PlanItems() {
        std::vector<std::string> out;
        for (int i = 0; i < PlanManagers::kCount; ++i)
            for (Shape* s : frame->plans.Plan(i).drawList)
                out.push_back("план " + std::to_string(i) + ": " + Written(*s));
        std::sort(out.begin(), out.end());
        return out;
    }

    // Opens `path` in the program started anew; the one message it gives
    // (empty when none).
    std::string OpenAnew(const std::string& path) {
        messages.Clear();
        programstart::Anew(start, frame, {"mrv", QString::fromStdString(path)});
        if (!frame) {
            ADD_FAILURE() << "the program did not start";
            return {};
        }
        EXPECT_LE(messages.Texts().size(), 1u) << "one message at most";
        return messages.Texts().empty() ? std::string() : messages.Texts().front();
    }
};

// Items of `after` not in `before`.
std::vector<std::string> Added(const std::vector<std::string>& before,
                               const std::vector<std::string>& after) {
    std::vector<std::string> out;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                        std::back_inserter(out));
    return out;
}

std::string Lines(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& s : items)
        out += s + "\n";
    return out;
}

}  // namespace

// Two photos with stereo points, mono points and the measuring object's
// corners. Each coordinate of a point and of each corner takes each damaged
// value in turn: the point is left out and named with its photo and number;
// a corner is left out with the corners after it (an object is marked in
// order), and the photo keeps its points; nothing else changes.
TEST_F(DamagedValuesTest, APhotoPointOrCornerThatIsNoPixelIsNamedAndLeftOut) {
    ASSERT_NO_FATAL_FAILURE(MeasureThreePoints());
    ASSERT_NO_FATAL_FAILURE(MarkMono(ViewId::LeftPhoto, {{-0.6, 1.4, 0}, {0.8, -1.2, 0}}));
    // "Размер(XYZ)" on the left photo between stereo points 2 and 3.
    frame->OnDimensions();
    ASSERT_EQ(FrameState().iMode, ToolMode::DimLine);
    Click(ViewId::LeftPhoto, {-2.0, -1.5, 0});
    Click(ViewId::LeftPhoto, {2.0, -2.0, 0.3});
    Click(ViewId::LeftPhoto, {0.5, -0.5, 0});
    frame->ResetMode(false);
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    const std::string base = folder + "/целый.mrv";
    usermenu::SaveAs(*frame, base);
    ASSERT_EQ(OpenAnew(base), "");
    const std::vector<std::string> items = PageItems();
    const std::vector<std::string> drawings = PlanItems();
    const std::map<std::string, std::string> streams = scenedoc::Streams(base);

    struct Field {
        const char* name;
        const char* from;    // the object
        const char* within;  // the record in it
        const char* value;   // its element
        const char* said;    // what the message names
        bool corner;
    };
    const Field fields[] = {
        {"stereo point x", "<Object type=\"MapNode\">", "<PointD>", "x",
         "стереоточка 1: координата x", false},
        {"stereo point y", "<Object type=\"MapNode\">", "<PointD>", "y",
         "стереоточка 1: координата y", false},
        {"mono point x", "<Object type=\"MapNodeMono\">", "<PointD>", "x",
         "моно точка 1: координата x", false},
        {"mono point y", "<Object type=\"MapNodeMono\">", "<PointD>", "y",
         "моно точка 1: координата y", false},
        {"dimension leader", "<Object type=\"DimLine\">", "", "legDist",
         "размер (XYZ) от стереоточки 2 до стереоточки 3: длина выносных линий", false},
        {"corner A x", "<Object type=\"Orientir\">", "<A>", "x", "угол A: координата x", true},
        {"corner A y", "<Object type=\"Orientir\">", "<A>", "y", "угол A: координата y", true},
        {"corner B x", "<Object type=\"Orientir\">", "<B>", "x", "угол B: координата x", true},
        {"corner B y", "<Object type=\"Orientir\">", "<B>", "y", "угол B: координата y", true},
        {"corner C x", "<Object type=\"Orientir\">", "<C>", "x", "угол C: координата x", true},
        {"corner C y", "<Object type=\"Orientir\">", "<C>", "y", "угол C: координата y", true},
        {"corner D x", "<Object type=\"Orientir\">", "<D>", "x", "угол D: координата x", true},
        {"corner D y", "<Object type=\"Orientir\">", "<D>", "y", "угол D: координата y", true},
    };
    for (const Field& field : fields) {
        for (const char* value : kDamagedValues) {
            SCOPED_TRACE(std::string(field.name) + " = \"" + value + "\"");
            std::map<std::string, std::string> damaged = streams;
            const std::string page = platform::Cp1251ToUtf8(streams.at("xml1"));
            damaged["xml1"] = platform::Utf8ToCp1251(
                WithValue(page, field.from, field.within, field.value, value));
            ASSERT_NE(damaged, streams) << "the damage is done";
            const std::string path = folder + "/повреждён.mrv";
            savedfiles::WriteStreams(path, damaged);

            const std::string said = OpenAnew(path);
            EXPECT_EQ(said.rfind("Не удалось прочитать из документа:", 0), 0u) << said;
            const std::string named = std::string("снимок 1 (left.jpg): ") +
                                      (field.corner ? "мерный объект: " : "") + field.said + " «" +
                                      value + "»";
            EXPECT_NE(said.find(named), std::string::npos) << named << "\n" << said;
            const std::vector<std::string> shown = PageItems();
            // Only the damaged point is gone; a corner takes the corners
            // after it, and its object is written with those before.
            const std::vector<std::string> added = Added(items, shown);
            const std::vector<std::string> gone = Added(shown, items);
            if (field.corner) {
                ASSERT_EQ(added.size(), 1u) << Lines(added);
                EXPECT_NE(added.front().find("Orientir"), std::string::npos) << added.front();
                ASSERT_EQ(gone.size(), 1u) << Lines(gone);
                const char corner = field.within[1];
                EXPECT_EQ(added.front().find(std::string("<") + corner + ">"), std::string::npos);
                for (char before = 'A'; before < corner; ++before) {
                    const std::string tag = std::string("<") + before + ">";
                    const std::size_t was = gone.front().find(tag), now = added.front().find(tag);
                    ASSERT_NE(now, std::string::npos) << before;
                    EXPECT_EQ(added.front().substr(now, added.front().find("</", now + 4) - now),
                              gone.front().substr(was, gone.front().find("</", was + 4) - was))
                        << "corner " << before << " kept where it was";
                }
            } else {
                EXPECT_TRUE(added.empty()) << "nothing moved:\n" << Lines(added);
                ASSERT_EQ(gone.size(), 1u) << Lines(gone);
                EXPECT_NE(gone.front().find(field.from), std::string::npos) << gone.front();
            }
            EXPECT_EQ(PlanItems(), drawings);

            // What is shown is saved, and comes back without a word, but
            // for a measuring object left short of a corner, which is
            // named at every open until it is finished.
            const std::string again = folder + "/сохранён.mrv";
            usermenu::SaveAs(*frame, again);
            const std::string reopened = OpenAnew(again);
            EXPECT_TRUE(reopened.empty() ||
                        reopened.rfind("Мерный объект не закончен:\nснимок ", 0) == 0)
                << reopened;
            EXPECT_EQ(PageItems(), shown);
        }
    }
}

namespace {

class DamagedDrawingsTest : public DamagedValuesTest {
protected:
    void SetUp() override {
        DamagedValuesTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(TakeFourPhotosWithCamera());
    }

    // The four photos loaded, the second pair made measuring object 2, every
    // marker recognised, and both partial plans joined to the general plan.
    void LoadAndJoinTwoSeries() {
        ASSERT_NO_FATAL_FAILURE(LoadTwoSeries());
        const std::map<int, PointD> at{{1, {-2.5, -1.5}}, {2, {1.5, 1.0}}};
        const std::map<int, PointD> towards{{1, {-2.5, 2.0}}, {2, {3.5, 1.0}}};
        for (int series : {1, 2})
            ASSERT_NO_FATAL_FAILURE(JoinSeries(series, at.at(series), towards.at(series)));
        ASSERT_EQ(frame->plans.General().Parts().size(), 2u);
        ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    }

    // Corner i of the measuring object of series 1 as the plan shown draws it.
    PointD Corner(int i) {
        if (frame->plans.IsGeneralPlanShown()) {
            for (const auto& part : frame->plans.General().Parts())
                if (part->source->orientNumber == 1)
                    return Manag::FirstOrientir(part->copy->nodeList)->corners[i].position;
            ADD_FAILURE() << "series 1 is not on the general plan";
            return {};
        }
        return Manag::FirstOrientir(Plan().nodeList)->corners[i].position;
    }

    // A crater outlined through its wizard on five stereo points of the
    // left and right photos, on the partial plan of series 1; with its
    // charge computed on the wizard's pages when `charged`.
    void OutlineCrater(bool charged = false) {
        const std::vector<cv::Point3d> rim{
            {1.5, 1.0, 0}, {2.5, 2.0, 0}, {3.5, 1.0, 0}, {2.5, 0.0, 0}, {2.5, 1.0, -0.8}};
        ShowSeries(1);
        ASSERT_NO_FATAL_FAILURE(MarkStereo(rim));
        frame->plans.Show(1);
        FitPlan();
        PlanKey(Qt::Key_H, Qt::ControlModifier);
        auto* wizard = dynamic_cast<VoronkaDlg*>(Dialog(D::Voronka));
        ASSERT_NE(wizard, nullptr);
        Press(wizard->Page1()->createButton);
        for (int n = 1; n <= 5; ++n) {
            MapNode* node = Plan().FindNodeByNumber(n, Page(ViewId::LeftPhoto)->pageNumber,
                                                    Page(ViewId::RightPhoto)->pageNumber);
            ASSERT_NE(node, nullptr) << n;
            ClickPlan(node->position);
        }
        if (charged) {
            Type(wizard->Page1()->radiusEdit, "1.2");
            Type(wizard->Page1()->depthEdit, "0.6");
            Press(wizard->nextButton);
            Press(wizard->nextButton);
            ASSERT_EQ(wizard->CurrentPage(), 3);
            for (Shape* s : Plan().drawList)
                if (auto* crater = dynamic_cast<Voronka*>(s)) {
                    EXPECT_EQ(crater->rPrin, 1.2) << "the radius typed is the crater's";
                }
        }
        PlanKey(Qt::Key_H, Qt::ControlModifier);
        ASSERT_FALSE(frame->IsDialogOpen(D::Voronka));
        int craters = 0;
        for (Shape* s : Plan().drawList)
            craters += dynamic_cast<Voronka*>(s) != nullptr;
        ASSERT_EQ(craters, 1);
    }

    // A fragment of the library placed on the plan shown by its two clicks,
    // as the library hands it over: anchored at its centre.
    void PlaceFragment(PointD at, PointD towards) {
        QImage image(200, 100, QImage::Format_RGB32);
        image.fill(0xFFCC0000);
        const std::string picture = folder + "/знак.png";
        ASSERT_TRUE(platform::WriteFileAtomic(picture, crafted::Encoded(image, "PNG")));
        auto* made = new BmpRectFrag;
        ASSERT_TRUE(made->LoadPictureFile(picture));
        ManagS file;
        file.AddShape(made);
        file.SetFragmentSize(2000, 0);
        const std::string path = folder + "/знак.frag";
        ASSERT_TRUE(file.SaveFragmentFile(path));
        preview.Clear();
        ASSERT_TRUE(preview.LoadFragmentFile(path));
        ASSERT_TRUE(preview.ClickAnchor({1.0, 0.5}));
        BmpRectFrag* f = preview.CloneFragmentWithAnchor();
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(View(ViewId::Plan)->StartPlacingPicture(f));
        TurnToThePlan();
        ClickPlan(at);
        ClickPlan(towards);
        ASSERT_TRUE(f->IsComplete());
    }
    ManagS preview;

    // A car placed on the plan shown through "Параметрич. автомобиль" by its
    // two clicks, anchored where the preview was clicked.
    void PlaceCar(PointD at, PointD towards) {
        frame->Action(32808)->trigger();
        auto* cars = dynamic_cast<CarSetDlg*>(frame->DialogOf(D::CarSet));
        ASSERT_NE(cars, nullptr);
        FrameState().iMode = ToolMode::CarDialog;
        ASSERT_TRUE(carplacing::CarFillsPreview(cars->Preview()));
        carplacing::ClickAnchor(cars->Preview(), {0.5, 0.3});
        QTest::mouseClick(cars->placeButton, Qt::LeftButton);
        ASSERT_EQ(FrameState().iMode, ToolMode::BmpRectFrag);
        TurnToThePlan();
        ClickPlan(at);
        ClickPlan(towards);
        CloseWithEsc(D::CarSet);
        frame->ResetMode(false);
    }

    // Every kind the drawing menu makes on the plan shown, by the user's
    // clicks: two lines and the angle between them, the XYZ and XY
    // dimensions, a text with its leader, a curve and its length.
    void DrawEveryKind() {
        View(ViewId::Plan)->Port().FitToBounds(RectD(-4, -4, 4, 4), 0);
        const PointD a = Corner(0), b = Corner(1), c = Corner(2), d = Corner(3);
        const PointD mid{(a.x + c.x) / 2, (a.y + c.y) / 2};
        auto beyond = [&](PointD p, double k) {
            return PointD{mid.x + k * (p.x - mid.x), mid.y + k * (p.y - mid.y)};
        };
        auto along = [](PointD from, PointD to, double k) {
            return PointD{from.x + k * (to.x - from.x), from.y + k * (to.y - from.y)};
        };
        ASSERT_NO_FATAL_FAILURE(DrawLine(a, c));
        ASSERT_NO_FATAL_FAILURE(DrawLine(a, b));
        frame->Action(32809)->trigger();
        ASSERT_EQ(FrameState().iMode, ToolMode::DimAngle);
        ClickPlan(along(a, c, 0.7));
        ClickPlan(along(a, b, 0.7));
        ClickPlan(along(a, mid, 0.5));
        frame->ResetMode(false);
        frame->OnDimensions();
        ASSERT_EQ(FrameState().iMode, ToolMode::DimLine);
        ClickPlan(b);
        ClickPlan(d);
        ClickPlan(beyond(b, 2.0));
        frame->ResetMode(false);
        frame->Action(32800)->trigger();
        ASSERT_EQ(FrameState().iMode, ToolMode::DimPlan);
        ClickPlan(c);
        ClickPlan(d);
        ClickPlan(beyond(PointD{(c.x + d.x) / 2, (c.y + d.y) / 2}, 2.5));
        frame->ResetMode(false);
        {
            testenv::ScriptedTextDialog dialog;
            dialog.steps = {
                testenv::ScriptedTextDialog::Fill(QString::fromUtf8("Дом"), "8", 3, true)};
            frame->Action(32799)->trigger();
            EXPECT_EQ(FrameState().iMode, ToolMode::MyText);
            ClickPlan(d);
            ClickPlan(beyond(d, 3.0));
            EXPECT_GE(dialog.opened, 1) << "the text is asked for";
            frame->ResetMode(false);
        }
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
};

}  // namespace

// A document of two series joined on the general plan, with every kind of
// drawing on the partial plan of series 1 and on the general plan, and a
// crater and a library fragment on the partial plan. One stored place or size of one kind on both
// plans takes each damaged value in turn: those drawings are named with
// their kind and where the value stands, left out, and the rest of both
// plans is shown as saved.
TEST_F(DamagedDrawingsTest, APlanDrawingWithAValueNoSceneHoldsIsNamedAndLeftOut) {
    ASSERT_NO_FATAL_FAILURE(LoadAndJoinTwoSeries());
    ASSERT_NO_FATAL_FAILURE(OutlineCrater());
    ShowSeries(1);
    frame->plans.Show(1);
    ASSERT_NO_FATAL_FAILURE(DrawEveryKind());
    ASSERT_NO_FATAL_FAILURE(PlaceFragment({-3.0, 3.0}, {-3.0, 3.5}));
    frame->plans.Show(0);
    ASSERT_TRUE(frame->plans.IsGeneralPlanShown());
    ASSERT_NO_FATAL_FAILURE(DrawEveryKind());
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    const std::string base = folder + "/целый.mrv";
    usermenu::SaveAs(*frame, base);
    ASSERT_EQ(OpenAnew(base), "");
    const std::vector<std::string> drawings = PlanItems();
    ASSERT_EQ(drawings.size(), 18u) << Lines(drawings);
    const std::vector<std::string> items = PageItems();
    const std::map<std::string, std::string> streams = scenedoc::Streams(base);
    const std::string plan = platform::Cp1251ToUtf8(streams.at("Plan"));

    struct Kind {
        const char* type;
        const char* within;  // the record in it, if any
        const char* value;   // the element damaged
        const char* said;
        bool general = true;  // drawn on the general plan too
    };
    const Kind kinds[] = {
        {"Sline", "<vecEnd>", "x", "линия, конец: координата x"},
        {"Arc1", "", "ceny", "угол между линиями, координата центра y"},
        {"DimLine", "", "legDist", "размер (XYZ), длина выносных линий"},
        {"DimPlan", "<real>", "y", "размер (XY), положение размерной линии: координата y"},
        {"MyText", "<DimPoint1>", "x", "текст «Дом», место текста: координата x"},
        {"Spline", "<Points1>", "y", "криволинейная линия №1, точка 2: координата y"},
        {"DimSpline", "<vecBeg>", "z", "длина криволинейной линии, начало: координата z"},
        {"Voronka", "<n3>", "x", "воронка, узел 3: координата x", false},
        {"BmpRect", "<vecEnd>", "y", "фрагмент «знак.png», конец: координата y", false},
    };
    for (const Kind& kind : kinds) {
        for (const char* value : kDamagedValues) {
            SCOPED_TRACE(std::string(kind.type) + " " + kind.value + " = \"" + value + "\"");
            std::string damagedPlan = plan;
            for (const char* series : {"1", "0"})
                damagedPlan = WithValue(damagedPlan,
                                        std::string("<Object type=\"") + kind.type +
                                            "\">\n<orientNumber>" + series + "<",
                                        kind.within, kind.value, value);
            std::map<std::string, std::string> damaged = streams;
            damaged["Plan"] = platform::Utf8ToCp1251(damagedPlan);
            ASSERT_NE(damaged, streams) << "the damage is done";
            const std::string path = folder + "/повреждён.mrv";
            savedfiles::WriteStreams(path, damaged);

            const std::string said = OpenAnew(path);
            EXPECT_EQ(said.rfind("Не удалось прочитать из документа:", 0), 0u) << said;
            for (const char* plan : {"\nплан мерного объекта 1: ", "\nобщий план: "}) {
                if (!kind.general && std::string(plan) == "\nобщий план: ")
                    continue;
                const std::string named = plan + std::string(kind.said) + " «" + value + "»";
                EXPECT_NE(said.find(named), std::string::npos) << named << "\n" << said;
            }
            // The two drawings are gone, nothing else changed or moved.
            const std::vector<std::string> shown = PlanItems();
            EXPECT_TRUE(Added(drawings, shown).empty()) << "nothing moved:\n"
                                                        << Lines(Added(drawings, shown));
            const std::vector<std::string> gone = Added(shown, drawings);
            int ofKind = 0;
            for (const std::string& drawing : gone)
                ofKind +=
                    drawing.find(std::string("type=\"") + kind.type + "\"") != std::string::npos;
            const std::size_t two = kind.general ? 2 : 1;
            EXPECT_EQ(ofKind, static_cast<int>(two)) << Lines(gone);
            EXPECT_EQ(gone.size(), two) << Lines(gone);
            EXPECT_EQ(PageItems(), items);

            const std::string again = folder + "/сохранён.mrv";
            usermenu::SaveAs(*frame, again);
            EXPECT_EQ(OpenAnew(again), "");
            EXPECT_EQ(PlanItems(), shown);
        }
    }
}

namespace {

// What a damaged stored number costs its object, as the open says it.
enum class Cost { Kept, LeftOut, Count, Dropped };

// One stored number of one object: where it stands in the document's
// streams, what the open calls it, and what becomes of the object.
struct StoredNumber {
    const char* stream;  // "Plan", or the photo whose page holds it
    const char* type;    // the object's kind ("" for the photo's own header)
    const char* within;  // the record in the object holding it, if any
    const char* value;   // its element
    const char* said;    // the object and the value as the open names them
    Cost cost;
    // What a kept object stores instead (a dropped value: what the object
    // takes without it, which is what it had).
    const char* taken = "";
    bool minusOneValid = false;  // -1 means "none" for it
    bool general = true;         // drawn on the general plan too (Plan only)
};

// Damaged together in one document: each row of a round is on another
// object, so each message and each change is one row's.
const std::vector<std::vector<StoredNumber>> kRounds = {
    {
        {"Plan", "Sline", "", "r", "линия, цвет: красная составляющая", Cost::Kept, "0"},
        {"Plan", "Arc1", "", "picsPlan", "угол между линиями, толщина линии", Cost::Kept, "0.02"},
        {"Plan", "DimLine", "", "rc", "размер (XYZ), цвет: красная составляющая", Cost::Dropped},
        {"Plan", "DimPlan", "", "gc", "размер (XY), цвет: зеленая составляющая", Cost::Dropped},
        {"Plan", "MyText", "", "shHeight", "текст «Дом», высота текста", Cost::Kept, "1"},
        {"Plan", "Spline", "", "vecSize", "криволинейная линия №1, число точек", Cost::Count},
        {"Plan", "DimSpline", "", "bc", "длина криволинейной линии, цвет: синяя составляющая",
         Cost::Kept, "0"},
        {"Plan", "BmpRect", "", "scale", "фрагмент «знак.png», ширина рисунка", Cost::Kept, "1",
         false, false},
        {"Plan", "Voronka", "<n2>", "nodeNumber", "воронка, узел 2: номер точки", Cost::LeftOut, "",
         true, false},
        {"left", "DimLine", "", "rc",
         "размер (XYZ) от стереоточки 2 до стереоточки 3: цвет: красная составляющая",
         Cost::Dropped},
        {"left", "", "", "rotCount", "число поворотов снимка", Cost::Kept, "0", true},
    },
    {
        {"Plan", "Sline", "", "picsPlan", "линия, толщина линии", Cost::Kept, "0.02"},
        {"Plan", "Arc1", "", "bStrel", "угол между линиями, со стрелками", Cost::Kept, "0"},
        {"Plan", "DimLine", "", "iLine", "размер (XYZ), тип линии", Cost::Kept, "-1", true},
        {"Plan", "DimPlan", "<vecBeg>", "nodeNumber", "размер (XY), начало: номер точки",
         Cost::LeftOut, "", true},
        {"Plan", "MyText", "", "colref", "текст «Дом», цвет", Cost::Kept, "0"},
        {"Plan", "Spline", "", "picsPlan", "криволинейная линия №1, толщина линии", Cost::Kept,
         "0.02"},
        {"Plan", "DimSpline", "", "length", "длина криволинейной линии, длина", Cost::LeftOut},
        {"Plan", "BmpRect", "", "fsc", "фрагмент «знак.png», масштаб рисунка", Cost::Kept, "1",
         false, false},
        {"left", "MapNode", "", "bShowNomer", "стереоточка 1: номер показан", Cost::Kept, "1"},
        {"left", "MapNodeMono", "", "bShowNomer", "моно точка 1: номер показан", Cost::Kept, "1"},
        {"left", "", "", "bOrientChange", "мерный объект изменен", Cost::Kept, "0"},
    },
    {
        {"Plan", "Sline", "<vecEnd>", "nodeNumber", "линия, конец: номер точки", Cost::LeftOut, "",
         true},
        {"Plan", "DimLine", "", "page1a", "размер (XYZ), номер снимка первой точки", Cost::LeftOut,
         "", true},
        {"Plan", "MyText", "", "iRadio", "текст «Дом», положение текста у точки", Cost::Kept, "0"},
        {"Plan", "Spline", "", "dashType", "криволинейная линия №1, тип линии", Cost::Kept, "0"},
        {"Plan", "DimSpline", "", "splNum", "длина криволинейной линии, номер криволинейной линии",
         Cost::LeftOut, "", true},
        {"Plan", "BmpRect", "", "scaley", "фрагмент «знак.png», высота рисунка", Cost::Kept, "1",
         false, false},
        {"left", "", "", "orientNumber", "номер мерного объекта снимка", Cost::Kept, "1"},
        {"left", "MapNode", "", "orientNumber", "стереоточка 1: номер мерного объекта",
         Cost::Dropped},
    },
    {
        {"Plan", "Sline", "", "bModify", "линия, изменена вручную", Cost::Kept, "0"},
        {"Plan", "MyText", "<DimPoint1>", "page1",
         "текст «Дом», место текста: номер первого снимка точки", Cost::LeftOut, "", true},
        {"Plan", "Spline", "", "bOpenSpline", "криволинейная линия №1, незамкнутая", Cost::Kept,
         "1"},
    },
    {
        {"left", "MapNode", "", "number", "стереоточка: номер точки", Cost::LeftOut},
        {"left", "MapNodeMono", "", "number", "моно точка: номер точки", Cost::LeftOut},
        {"left", "DimLine", "", "numbera",
         "размер (XYZ) от точки до стереоточки 3: номер первой точки", Cost::LeftOut, "", true},
    },
    {
        {"left", "MapNode", "", "zavodNumber", "стереоточка 1: номер второго снимка",
         Cost::LeftOut},
        {"left", "MapNodeMono", "<PointD>", "y", "моно точка 1: координата y", Cost::LeftOut, "",
         true},
    },
};

// The text with the first object at `from` taken out.
std::string Without(std::string text, const std::string& from) {
    const std::size_t at = text.find(from);
    if (at == std::string::npos)
        return text;
    const std::size_t end = text.find("</Object>\n", at);
    return text.erase(at, end + 10 - at);
}

class StoredNumbersTest : public DamagedDrawingsTest {
protected:
    // The document a user makes in the window: two series joined, every
    // kind of drawing on the partial plan of series 1 and on the general
    // plan, a crater with its charge computed, a fragment and a car on the
    // partial plan, a mono point and a dimension on the left photo; saved,
    // reopened and saved again, so that its streams are what a save of what
    // is shown writes. Made once.
    const std::map<std::string, std::string>& Document() {
        static std::map<std::string, std::string> streams;
        if (!streams.empty())
            return streams;
        LoadAndJoinTwoSeries();
        OutlineCrater(true);
        ShowSeries(1);
        MarkMono(ViewId::LeftPhoto, {{-0.6, 1.4, 0}});
        frame->OnDimensions();
        Click(ViewId::LeftPhoto, {2.5, 2.0, 0});
        Click(ViewId::LeftPhoto, {3.5, 1.0, 0});
        Click(ViewId::LeftPhoto, {3.5, 2.5, 0});
        frame->ResetMode(false);
        frame->plans.Show(1);
        DrawEveryKind();
        PlaceFragment({-3.0, 3.0}, {-3.0, 3.5});
        PlaceCar({3.0, -3.0}, {3.0, -1.0});
        frame->plans.Show(0);
        DrawEveryKind();
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        const std::string made = folder + "/сделан.mrv";
        usermenu::SaveAs(*frame, made);
        EXPECT_EQ(OpenAnew(made), "");
        const std::string base = folder + "/сохранён_снова.mrv";
        usermenu::SaveAs(*frame, base);
        streams = scenedoc::Streams(base);
        return streams;
    }

    // `path` opened through "Файл" -> "Открыть" in the running program;
    // the one message it gives.
    std::string Open(const std::string& path) {
        messages.Clear();
        usermenu::Open(*frame, path);
        EXPECT_LE(messages.Texts().size(), 1u) << "one message at most";
        return messages.Texts().empty() ? std::string() : messages.Texts().front();
    }
    // The photo of the page stream `stream` of `streams` as the photo list
    // of "Загрузка снимков" shows it: its row's number and its file's name.
    std::string Listed(const std::map<std::string, std::string>& streams,
                       const std::string& stream) {
        std::string file =
            savedfiles::ElementText(platform::Cp1251ToUtf8(streams.at(stream)), "filePath");
        file = file.substr(file.rfind('/') + 1);
        frame->Action(32776)->trigger();
        QWidget* dialog = frame->DialogOf(D::BmpPath);
        auto* list = dialog ? dialog->findChild<QTableWidget*>("10234") : nullptr;
        EXPECT_NE(list, nullptr);
        std::string row;
        for (int r = 0; list && r < list->rowCount(); ++r)
            if (list->item(r, 1)->text().endsWith(QString::fromStdString("/" + file)))
                row = list->item(r, 0)->text().toStdString();
        CloseWithEsc(D::BmpPath);
        EXPECT_FALSE(row.empty()) << file << " is not listed";
        return "снимок " + row + " (" + file + "): ";
    }
    // The page stream holding the photo taken as `name` ("left", ...).
    static std::string PageOf(const std::map<std::string, std::string>& streams,
                              const std::string& name) {
        for (const auto& [stream, bytes] : streams)
            if (stream.rfind("xml", 0) == 0 &&
                savedfiles::ElementText(platform::Cp1251ToUtf8(bytes), "filePath")
                        .find("/" + name + ".jpg") != std::string::npos)
                return stream;
        ADD_FAILURE() << "no page of " << name;
        return "xml1";
    }
    std::map<std::string, std::string> SavedAs(const std::string& name) {
        const std::string path = folder + "/" + name;
        usermenu::SaveAs(*frame, path);
        return scenedoc::Streams(path);
    }
};

// Where a row's value stands: its object's first element in the stream.
std::string ObjectMark(const StoredNumber& row, const char* series) {
    if (!*row.type)
        return "<BmpRect>";
    if (std::string(row.stream) != "Plan")
        return std::string("<Object type=\"") + row.type + "\">";
    return std::string("<Object type=\"") + row.type + "\">\n<orientNumber>" + series + "<";
}

std::vector<const char*> SeriesOf(const StoredNumber& row) {
    if (std::string(row.stream) != "Plan")
        return {""};
    if (!row.general)
        return {"1"};
    return {"1", "0"};
}

}  // namespace

// Every kind of stored number of the drawings on both plans and of a
// photo's points, dimension and header, damaged in every way a hand or a
// broken disk damages it: the one message names each with its photo's file
// or its plan's measuring object, what the value means and the text stored;
// the object takes the stated value or is left out as said, and nothing
// else changes. What is shown is saved, and the saved document opens
// without a word and saves the same again.
TEST_F(StoredNumbersTest, EachDamagedStoredNumberIsNamedAndCostsWhatTheMessageSays) {
    const std::map<std::string, std::string> base = Document();
    ASSERT_FALSE(HasFailure());
    savedfiles::WriteStreams(folder + "/целый.mrv", base);
    ASSERT_EQ(Open(folder + "/целый.mrv"), "");
    const std::string left = PageOf(base, "left"), right = PageOf(base, "right");
    const std::string leftListed = Listed(base, left);
    for (std::size_t round = 0; round < kRounds.size(); ++round) {
        std::vector<std::string> values(std::begin(kDamagedValues), std::end(kDamagedValues));
        values.push_back("-1");
        values.push_back("2");  // a count smaller than the points stored
        values.push_back("9");  // and one larger
        for (const std::string& value : values) {
            SCOPED_TRACE("round " + std::to_string(round) + " = \"" + value + "\"");
            std::map<std::string, std::string> texts, expected;
            for (const auto& [name, bytes] : base)
                texts[name] = expected[name] = platform::Cp1251ToUtf8(bytes);
            std::vector<std::string> named;
            std::set<std::string> unsure;  // streams a point left out changes further
            for (const StoredNumber& row : kRounds[round]) {
                const bool count = row.cost == Cost::Count;
                if (!count && (value == "2" || value == "9"))
                    continue;
                if (value == "-1" && row.minusOneValid)
                    continue;
                const std::string stream = std::string(row.stream) == "Plan" ? "Plan" : left;
                for (const char* series : SeriesOf(row)) {
                    const std::string mark = ObjectMark(row, series);
                    std::string& text = texts[stream];
                    const std::string before = text;
                    text = WithValue(text, mark, row.within, row.value, value);
                    ASSERT_NE(text, before) << row.said << " is damaged";
                    std::string& saved = expected[stream];
                    if (row.cost == Cost::Kept)
                        saved = WithValue(saved, mark, row.within, row.value, row.taken);
                    else if (row.cost == Cost::LeftOut)
                        saved = Without(saved, mark);
                    if (row.cost == Cost::LeftOut && std::string(row.stream) != "Plan")
                        unsure.insert("Plan"), unsure.insert(right);
                    const std::string plan = stream != "Plan" ? leftListed
                                             : *series == '0' ? "общий план: "
                                                              : "план мерного объекта 1: ";
                    named.push_back(plan + row.said + " «" + value + "»");
                }
            }
            if (named.empty())
                continue;
            std::map<std::string, std::string> damaged;
            for (const auto& [name, text] : texts)
                damaged[name] = name == "Plan" || name.rfind("xml", 0) == 0
                                    ? platform::Utf8ToCp1251(text)
                                    : base.at(name);
            const std::string path = folder + "/повреждён.mrv";
            savedfiles::WriteStreams(path, damaged);

            const std::string said = Open(path);
            EXPECT_EQ(said.rfind("Не удалось прочитать из документа:", 0), 0u) << said;
            for (const std::string& line : named)
                EXPECT_NE(said.find("\n" + line), std::string::npos) << line << "\n" << said;
            // One line for each value damaged, and no other (a point left
            // out takes what hangs on it too).
            if (unsure.empty()) {
                EXPECT_EQ(static_cast<std::size_t>(std::count(said.begin(), said.end(), '\n')),
                          named.size())
                    << said;
            }

            // What is shown is saved: each object as the message says,
            // nothing else changed.
            const std::map<std::string, std::string> saved = SavedAs("сохранён.mrv");
            for (const auto& [name, bytes] : base) {
                SCOPED_TRACE(name);
                ASSERT_EQ(saved.count(name), 1u);
                if (name == "commonData" || unsure.count(name))
                    continue;
                if (name == "Plan" || name.rfind("xml", 0) == 0)
                    EXPECT_EQ(platform::Cp1251ToUtf8(saved.at(name)), expected.at(name));
                else
                    EXPECT_TRUE(saved.at(name) == bytes);
            }
            // And it opens as saved, without a word.
            EXPECT_EQ(Open(folder + "/сохранён.mrv"), "");
            savedfiles::ExpectSameStreams(saved, SavedAs("снова.mrv"));
        }
    }
}

// A stored value of 5000 digits, in a photo's point, a corner of its
// measuring object, a drawing, the photo's own header and the settings: each
// is quoted cut short, so the message stays a few short lines.
TEST_F(StoredNumbersTest, AHugeDamagedValueIsQuotedShort) {
    const std::map<std::string, std::string> base = Document();
    ASSERT_FALSE(HasFailure());
    const std::string digits(5000, '7');
    std::map<std::string, std::string> damaged = base;
    auto damage = [&](const char* stream, const std::string& from, const char* within,
                      const char* value) {
        const std::string text = platform::Cp1251ToUtf8(damaged.at(stream));
        damaged[stream] = platform::Utf8ToCp1251(WithValue(text, from, within, value, digits));
        ASSERT_NE(damaged.at(stream), base.at(stream)) << stream << " " << value;
    };
    const std::string left = PageOf(base, "left"), right = PageOf(base, "right");
    damage(left.c_str(), "<Object type=\"MapNode\">", "<PointD>", "x");
    damage(right.c_str(), "<Object type=\"Orientir\">", "<D>", "y");
    damage(left.c_str(), "<BmpRect>", "", "rotCount");
    damage("Plan", "<Object type=\"Sline\">\n<orientNumber>1<", "", "picsPlan");
    damage("commonData", "<Xml3Data>", "", "dxfText");
    const std::string path = folder + "/длинный.mrv";
    savedfiles::WriteStreams(path, damaged);

    const std::string said = Open(path);
    const std::string shown = "«" + digits.substr(0, 30) + "...»";
    for (const std::string& line :
         {Listed(base, left) + "стереоточка 1: координата x " + shown,
          Listed(base, right) + "мерный объект: угол D: координата y " + shown,
          Listed(base, left) + "число поворотов снимка " + shown,
          "план мерного объекта 1: линия, толщина линии " + shown,
          "настройки документа: высота текста для DXF " + shown})
        EXPECT_NE(said.find(line), std::string::npos) << line << "\n" << said;
    EXPECT_EQ(said.find(digits.substr(0, 31)), std::string::npos) << said;
    for (const QString& line : QString::fromStdString(said).split('\n'))
        EXPECT_LE(line.size(), 250) << line.toStdString();
}

// The stitch line of two series, drawn in the window from the stereo points
// 1 and 2 both pairs have on the same targets: each stored number of it
// damaged is named with its photo and its points; a damaged colour gives way
// to black, a damaged point or photo number leaves the line out, and what
// is shown is saved and opens again without a word.
TEST_F(StoredNumbersTest, AStitchLineWithADamagedNumberIsNamedAndCostsWhatTheMessageSays) {
    ASSERT_NO_FATAL_FAILURE(LoadTwoSeries());
    const std::vector<cv::Point3d> common = TwoTargetsEveryPhotoSees();
    ASSERT_EQ(common.size(), 2u);
    for (const auto& [a, b] : {std::pair{"left", "right"}, std::pair{"third", "fourth"}}) {
        ShowPair(a, b);
        ASSERT_NO_FATAL_FAILURE(MarkStereo(common));
    }
    // "Вид → Линия связывания мерных объектов": points 1 and 2 on "left",
    // then on "third".
    ShowPair("left", "third");
    usermenu::Choose(*frame, "Вид", 32830);
    for (ViewId v : {ViewId::LeftPhoto, ViewId::RightPhoto})
        for (int number : {1, 2}) {
            MapNode* node = Page(v)->FindNode(number);
            ASSERT_NE(node, nullptr) << number;
            const QPoint at = twophotos::Device(*frame, v, node->position);
            QTest::mouseMove(View(v), at);
            View(v)->repaint();
            twophotos::Click(*frame, v, at);
        }
    frame->ResetMode(false);
    ASSERT_EQ(frame->photoSet.stitches.size(), 1u);
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    const std::string made = folder + "/сшит.mrv";
    usermenu::SaveAs(*frame, made);
    ASSERT_EQ(OpenAnew(made), "");
    const std::map<std::string, std::string> base = SavedAs("целый.mrv");
    std::string page;
    for (const auto& [name, bytes] : base)
        if (name.rfind("xml", 0) == 0 &&
            platform::Cp1251ToUtf8(bytes).find("<Object type=\"OrientLine\">") != std::string::npos)
            page = name;
    ASSERT_FALSE(page.empty()) << "the stitch line is stored";
    const std::string photo = Listed(base, page);
    const std::string line = "линия сшивки от стереоточки 1 до стереоточки 2: ";
    const std::string text = platform::Cp1251ToUtf8(base.at(page));
    const std::string mark = "<Object type=\"OrientLine\">";

    struct Field {
        const char* value;
        const char* said;  // after the line's name; empty: named by its other point
        Cost cost;
        const char* taken;
    };
    // The values that keep the line are damaged together; each that leaves
    // it out, alone.
    const std::vector<std::vector<Field>> rounds = {
        {{"r", "цвет: красная составляющая", Cost::Kept, "0"},
         {"b", "цвет: синяя составляющая", Cost::Kept, "0"},
         {"orientNumber", "номер мерного объекта", Cost::Dropped, ""}},
        {{"nodeNumber1", "", Cost::LeftOut, ""}},
        {{"zavodNumber", "номер второго снимка", Cost::LeftOut, ""}},
    };
    for (const std::vector<Field>& round : rounds) {
        for (const char* value : kDamagedValues) {
            SCOPED_TRACE(std::string(round.front().value) + " = \"" + value + "\"");
            std::string damagedText = text, expected = text;
            bool kept = true;
            for (const Field& field : round) {
                damagedText = WithValue(damagedText, mark, "", field.value, value);
                if (field.cost == Cost::Kept)
                    expected = WithValue(expected, mark, "", field.value, field.taken);
                kept = kept && field.cost != Cost::LeftOut;
            }
            std::map<std::string, std::string> damaged = base;
            damaged[page] = platform::Utf8ToCp1251(damagedText);
            ASSERT_NE(damaged, base);
            const std::string path = folder + "/повреждён.mrv";
            savedfiles::WriteStreams(path, damaged);
            const std::string said = Open(path);
            for (const Field& field : round) {
                const std::string named =
                    photo +
                    (*field.said ? line + field.said
                                 : std::string("линия сшивки от точки до стереоточки 2: номер "
                                               "первой точки")) +
                    " «" + value + "»";
                EXPECT_NE(said.find("\n" + named), std::string::npos) << named << "\n" << said;
            }

            const std::map<std::string, std::string> saved = SavedAs("сохранён.mrv");
            const std::string stored = platform::Cp1251ToUtf8(saved.at(page));
            if (kept) {
                EXPECT_EQ(stored, expected);
                EXPECT_EQ(frame->photoSet.stitches.size(), 1u);
            } else {
                EXPECT_EQ(stored.find(mark), std::string::npos) << stored;
                EXPECT_TRUE(frame->photoSet.stitches.empty());
            }
            EXPECT_EQ(Open(folder + "/сохранён.mrv"), "");
            savedfiles::ExpectSameStreams(saved, SavedAs("снова.mrv"));
        }
    }
}

namespace {

// The element `name` of `text` (after `from`) as it is set, whole: its
// start tag to its end tag and the line end.
std::string ElementAfter(const std::string& text, const std::string& from,
                         const std::string& name) {
    const std::size_t at = text.find("<" + name + ">", text.find(from));
    if (at == std::string::npos)
        return {};
    const std::string close = "</" + name + ">\n";
    return text.substr(at, text.find(close, at) + close.size() - at);
}

}  // namespace

// The document's settings and a photo's series number damaged in the
// document a user made: each named in the user's words with what is taken
// (a new document's setting; for the photo, the series its own measuring
// object says), the general plan's DXF as the sound document's to 0.1 mm,
// every other stream saved as it was, and the saved document opens without a
// word.
TEST_F(StoredNumbersTest, DamagedSettingsAndAPhotosSeriesMoveNothing) {
    const std::map<std::string, std::string> base = Document();
    ASSERT_FALSE(HasFailure());
    savedfiles::WriteStreams(folder + "/целый.mrv", base);
    ASSERT_EQ(Open(folder + "/целый.mrv"), "");
    ASSERT_TRUE(frame->plans.IsGeneralPlanShown());
    savedfiles::ExportDxf(*frame, folder + "/целый.dxf");
    const std::vector<savedfiles::DxfEntity> sound =
        savedfiles::ReadDxfEntities(folder + "/целый.dxf");
    const std::string third = PageOf(base, "third");
    const std::string thirdListed = Listed(base, third);
    const std::string digits(5000, '7');
    struct Case {
        std::string stream, from, value, damaged, said, taken;
    };
    const std::string settings = "настройки документа: ";
    const Case cases[] = {
        {"commonData", "<Xml3Data>", "dimFontPlan", "abc",
         settings + "размер надписей размеров на плане «abc» не число — взято значение 0,01 м",
         "0.01"},
        {"commonData", "<Xml3Data>", "nodeSize", "abc",
         settings + "размер точек на снимках «abc» не число — взято значение 1", "1"},
        {"commonData", "<Xml3Data>", "rDimLine", "abc",
         settings + "цвет размеров на снимках: красная составляющая «abc» не число — взято "
                    "значение 252",
         "252"},
        {"commonData", "<Xml3Data>", "dxfText", "1e",
         settings + "высота текста для DXF «1e» не число — взято значение 0,3 м", "0.3"},
        {"commonData", "<Xml3Data>", "dimWid", "-1",
         settings + "толщина размерных линий «-1» вне пределов 0..1000 — взято значение 0,0166 м",
         "0.0166"},
        {"commonData", "<Xml3Data>", "iMultiOrient", "abc",
         settings + "число мерных объектов «abc» не число — взят наибольший номер мерного "
                    "объекта снимков",
         "2"},
        {third, "<BmpRect>", "orientNumber", "abc",
         thirdListed + "номер мерного объекта снимка «abc» не число — взят номер 2 мерного "
                       "объекта снимка; так и будет сохранено",
         "2"},
        {third, "<BmpRect>", "orientNumber", "-1",
         thirdListed + "номер мерного объекта снимка «-1» вне пределов 1..6 — взят номер 2",
         "2"},
        {third, "<BmpRect>", "orientNumber", digits,
         thirdListed + "номер мерного объекта снимка «" + digits.substr(0, 30) + "...»", "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value + " = " + c.damaged.substr(0, 10));
        const std::string text = platform::Cp1251ToUtf8(base.at(c.stream));
        ASSERT_FALSE(ElementAfter(text, c.from, c.value).empty()) << "the value is stored";
        std::map<std::string, std::string> damaged = base;
        damaged[c.stream] = platform::Utf8ToCp1251(WithValue(text, c.from, "", c.value, c.damaged));
        ASSERT_NE(damaged, base);
        const std::string path = folder + "/повреждён.mrv";
        savedfiles::WriteStreams(path, damaged);

        const std::string said = Open(path);
        EXPECT_NE(said.find("\n" + c.said), std::string::npos) << c.said << "\n" << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        // Nothing on the general plan moved.
        ASSERT_TRUE(frame->plans.IsGeneralPlanShown());
        savedfiles::ExportDxf(*frame, folder + "/повреждён.dxf");
        savedfiles::ExpectSameEntities(
            sound, savedfiles::ReadDxfEntities(folder + "/повреждён.dxf"), 1e-4);

        // Saved with the value taken, everything else as it was.
        const std::map<std::string, std::string> saved = SavedAs("сохранён.mrv");
        for (const auto& [name, bytes] : base) {
            SCOPED_TRACE(name);
            ASSERT_EQ(saved.count(name), 1u);
            std::string expected = platform::Cp1251ToUtf8(bytes);
            if (name == c.stream && !c.taken.empty())
                expected = WithValue(expected, c.from, "", c.value, c.taken);
            if (name == "commonData" || name == "Plan" || name.rfind("xml", 0) == 0)
                EXPECT_EQ(platform::Cp1251ToUtf8(saved.at(name)), expected);
            else
                EXPECT_TRUE(saved.at(name) == bytes);
        }
        EXPECT_EQ(Open(folder + "/сохранён.mrv"), "");
        savedfiles::ExpectSameStreams(saved, SavedAs("снова.mrv"));
    }
}

// A numbered list a drawing stores with a member taken out or written
// twice, in the document a user made: a curve without a middle point is
// named and kept with the points it has, saved so; a curve with a point
// twice and a crater without a node or with one twice are named and left
// out. Nothing else changes, and the saved document opens without a word.
TEST_F(StoredNumbersTest, AMissingOrDoubledListMemberIsNamedAndCostsWhatTheMessageSays) {
    const std::map<std::string, std::string> base = Document();
    ASSERT_FALSE(HasFailure());
    const std::string plan = platform::Cp1251ToUtf8(base.at("Plan"));
    const std::string curve = "<Object type=\"Spline\">\n<orientNumber>1<";
    const std::string crater = "<Object type=\"Voronka\">\n<orientNumber>1<";
    // The curve's points as stored.
    const std::size_t curveAt = plan.find(curve);
    ASSERT_NE(curveAt, std::string::npos);
    const std::string curveText =
        plan.substr(curveAt, plan.find("</Object>\n", curveAt) + 10 - curveAt);
    int points = 0;
    while (curveText.find("<Points" + std::to_string(points) + ">") != std::string::npos)
        ++points;
    ASSERT_GE(points, 3);
    const std::string n = std::to_string(points);
    // The curve saved without its second point: the later ones numbered on.
    std::string shorter = curveText;
    {
        const std::string second = ElementAfter(shorter, "", "Points1");
        shorter.erase(shorter.find(second), second.size());
        for (int i = 2; i < points; ++i) {
            const std::string from = std::to_string(i), to = std::to_string(i - 1);
            for (const std::string tag : {"<Points", "</Points"}) {
                const std::size_t at = shorter.find(tag + from + ">");
                shorter.replace(at, tag.size() + from.size(), tag + to);
            }
        }
        shorter = WithValue(shorter, "", "", "vecSize", std::to_string(points - 1));
    }
    struct Case {
        const char* name;
        std::string mark, member;
        bool twice;  // written twice, else taken out
        std::string said;
        std::string kept;  // the object as saved; empty: left out
        // The plans whose length label the change has measure again: the
        // curve's own, and the general plan's, which was placed on that
        // curve and measures the curve of its number the general plan still
        // has.
        std::vector<int> labels = {};
    };
    const std::string onPlan = "план мерного объекта 1: ";
    const Case cases[] = {
        {"a curve's middle point taken out",
         curve,
         "Points1",
         false,
         onPlan + "криволинейная линия №1, нет точки 2 из " + n + " — взяты записанные (" +
             std::to_string(points - 1) + "); так и будет сохранено",
         shorter,
         {1, 0}},
        {"a curve's point twice",
         curve,
         "Points1",
         true,
         onPlan + "криволинейная линия №1, точка 2 записана 2 раза — объект не показан и при "
                  "сохранении не будет записан",
         "",
         {0}},
        {"a crater's node taken out", crater, "n3", false,
         onPlan + "воронка, нет узла 3 — объект не показан и при сохранении не будет записан", ""},
        {"a crater's node twice", crater, "n2", true,
         onPlan + "воронка, узел 2 записан 2 раза — объект не показан и при сохранении не будет "
                  "записан",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t at = plan.find(c.mark);
        ASSERT_NE(at, std::string::npos);
        const std::string object = plan.substr(at, plan.find("</Object>\n", at) + 10 - at);
        const std::string member = ElementAfter(object, "", c.member);
        ASSERT_FALSE(member.empty());
        std::string changed = object;
        if (c.twice)
            changed.insert(changed.find(member), member);
        else
            changed.erase(changed.find(member), member.size());
        std::map<std::string, std::string> damaged = base;
        damaged["Plan"] = platform::Utf8ToCp1251(std::string(plan).replace(at, object.size(), changed));
        const std::string path = folder + "/повреждён.mrv";
        savedfiles::WriteStreams(path, damaged);

        const std::string said = Open(path);
        EXPECT_NE(said.find("\n" + c.said), std::string::npos) << c.said << "\n" << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1 + int(c.labels.size())) << said;
        // Each label measured again says the length of a curve its plan
        // shows, and is named with it.
        std::map<int, std::string> lengths;
        for (int series : c.labels) {
            SCOPED_TRACE(series);
            ManagPlan& shown = frame->plans.Plan(series);
            DimSpline* label = nullptr;
            for (Shape* s : shown.drawList)
                if (auto* d = dynamic_cast<DimSpline*>(s))
                    label = d;
            ASSERT_NE(label, nullptr);
            ShapeList& measured =
                series == 0 ? frame->plans.General().GatherShapes() : shown.drawList;
            bool ofACurve = false;
            for (Shape* s : measured)
                if (auto* curve = dynamic_cast<Spline*>(s))
                    ofACurve = ofACurve || (curve->number == 1 && curve->Length() == label->length);
            EXPECT_TRUE(ofACurve) << label->length;
            const std::string labelMark =
                "<Object type=\"DimSpline\">\n<orientNumber>" + std::to_string(series) + "<";
            const std::string was =
                savedfiles::ElementText(plan.substr(plan.find(labelMark)), "length");
            lengths[series] = platform::FormatGeneral(label->length, 6);
            std::string at = lengths[series];
            std::replace(at.begin(), at.end(), '.', ',');
            const std::string line =
                std::string(series ? "\nплан мерного объекта 1: " : "\nобщий план: ") +
                "длина криволинейной линии, длина «" + was +
                "» не совпадает с длиной криволинейной линии №1 (" + at +
                " м) — взята измеренная; так и будет сохранено";
            EXPECT_NE(said.find(line), std::string::npos) << line << "\n" << said;
        }

        const std::map<std::string, std::string> saved = SavedAs("сохранён.mrv");
        for (const auto& [name, bytes] : base) {
            SCOPED_TRACE(name);
            ASSERT_EQ(saved.count(name), 1u);
            if (name != "Plan") {
                EXPECT_TRUE(saved.at(name) == bytes);
                continue;
            }
            std::string expected = plan;
            expected.replace(at, object.size(), c.kept);
            for (const auto& [series, length] : lengths)
                expected = WithValue(
                    expected,
                    "<Object type=\"DimSpline\">\n<orientNumber>" + std::to_string(series) + "<",
                    "", "length", length);
            EXPECT_EQ(platform::Cp1251ToUtf8(saved.at(name)), expected);
        }
        EXPECT_EQ(Open(folder + "/сохранён.mrv"), "");
        savedfiles::ExpectSameStreams(saved, SavedAs("снова.mrv"));
    }
}

namespace {

// The first element `name` of `text` from `at` on, whole: its start tag to
// its end tag and the line end; the element of a value is one line.
std::string ElementFrom(const std::string& text, std::size_t at, const std::string& name) {
    at = text.find("<" + name + ">", at);
    if (at == std::string::npos)
        return {};
    const std::string close = "</" + name + ">\n";
    return text.substr(at, text.find(close, at) + close.size() - at);
}

// A length as a read loss names it: six significant digits, a decimal comma.
std::string MetresSaid(double v) {
    std::string text = platform::FormatGeneral(v, 6);
    std::replace(text.begin(), text.end(), '.', ',');
    return text + " м";
}

}  // namespace

// A value or a point record every drawing of its kind is written with,
// taken out of a drawing of the document a user made, is named as a
// damaged one is and costs the drawing what a damaged one costs: it is left
// out, nothing is put at 0. The length a curve's label stores, changed or
// taken out, is measured again on its curve and named, and the figure
// measured is what is shown and saved; one that differs from its curve only
// by what the file does not keep is taken silently. Each time what is shown
// is saved, and the saved document opens in the program started anew
// without a word and saves the same again.
TEST_F(StoredNumbersTest, AMissingValueOrAFigureNotItsCurvesIsNamedAndCostsWhatTheMessageSays) {
    const std::map<std::string, std::string> base = Document();
    ASSERT_FALSE(HasFailure());
    const std::string plan = platform::Cp1251ToUtf8(base.at("Plan"));
    savedfiles::WriteStreams(folder + "/целый.mrv", base);
    ASSERT_EQ(Open(folder + "/целый.mrv"), "");
    const std::vector<std::string> soundItems = PlanItems();
    auto label = [&]() -> DimSpline* {
        for (Shape* s : frame->plans.Plan(1).drawList)
            if (auto* d = dynamic_cast<DimSpline*>(s))
                return d;
        return nullptr;
    };
    ASSERT_NE(label(), nullptr);
    const std::string soundLabel = label()->labelText;
    const std::string lengthMark = "<Object type=\"DimSpline\">\n<orientNumber>1<";
    double storedLength = 0;
    {
        const std::size_t at = plan.find(lengthMark);
        ASSERT_NE(at, std::string::npos);
        ASSERT_TRUE(platform::ParseDoublePrefix(savedfiles::ElementText(plan.substr(at), "length"),
                                                storedLength));
    }
    // The stored length with digits the file does not keep, which round to
    // the same six.
    const double unit = std::pow(10.0, std::floor(std::log10(storedLength)) - 5);
    const std::string offByRounding = platform::FormatGeneral(storedLength + 0.4 * unit, 10);
    double off = 0;
    ASSERT_TRUE(platform::ParseDoublePrefix(offByRounding, off));
    ASSERT_EQ(platform::FormatGeneral(off, 6), platform::FormatGeneral(storedLength, 6));

    enum class Cost { LeftOut, Measured, Kept };
    struct Case {
        const char* name;
        std::string type;    // the object's kind, on the partial plan of series 1
        std::string within;  // the element in it holding what changes, "" the object
        std::string name2;   // the element taken out, or whose value is set
        const char* value;   // null: taken out; else its value
        std::string said;    // the line of the message, without the plan; "" none
        Cost cost;
        const char* series = "1";  // the plan it is on
    };
    const std::string leftOut = " — объект не показан и при сохранении не будет записан";
    const std::string measured = "; так и будет сохранено";
    const Case cases[] = {
        {"a curve length's start record", "DimSpline", "vecBeg", "DimPoint", nullptr,
         "длина криволинейной линии, нет начала" + leftOut, Cost::LeftOut},
        {"a text leader end's y", "MyText", "DimPoint2", "y", nullptr,
         "текст «Дом», конец выноски: нет координаты y" + leftOut, Cost::LeftOut},
        {"a line end's x", "Sline", "vecEnd", "x", nullptr,
         "линия, конец: нет координаты x" + leftOut, Cost::LeftOut},
        {"an XY dimension's line record", "DimPlan", "real", "DimPoint", nullptr,
         "размер (XY), нет положения размерной линии" + leftOut, Cost::LeftOut},
        {"an XY dimension end's point number", "DimPlan", "vecBeg", "nodeNumber", nullptr,
         "размер (XY), начало: нет номера точки" + leftOut, Cost::LeftOut},
        // On the general plan: the label there measured the curve of the
        // part, which stays.
        {"a curve point's z", "Spline", "Points1", "z", nullptr,
         "криволинейная линия №1, точка 2: нет координаты z" + leftOut, Cost::LeftOut, "0"},
        {"a crater node's photo", "Voronka", "n3", "page1", nullptr,
         "воронка, узел 3: нет номера первого снимка точки" + leftOut, Cost::LeftOut},
        {"a fragment's end record", "BmpRect", "vecEnd", "DimPoint", nullptr,
         "фрагмент «знак.png», нет конца" + leftOut, Cost::LeftOut},
        {"an arc's centre x", "Arc1", "", "cenx", nullptr,
         "угол между линиями, нет координаты центра x" + leftOut, Cost::LeftOut},
        {"an arc's radius", "Arc1", "", "rad", nullptr, "угол между линиями, нет радиуса" + leftOut,
         Cost::LeftOut},
        {"a dimension's leader length", "DimLine", "", "legDist", nullptr,
         "размер (XYZ), нет длины выносных линий" + leftOut, Cost::LeftOut},
        {"a car's length", "CarFrag", "", "dlina", nullptr,
         "автомобиль, нет длины автомобиля" + leftOut, Cost::LeftOut},
        {"a crater's radius", "Voronka", "", "rPrin", nullptr,
         "воронка, нет радиуса воронки" + leftOut, Cost::LeftOut},
        {"a curve length far from its curve's", "DimSpline", "", "length", "99999",
         "длина криволинейной линии, длина «99999» не совпадает с длиной криволинейной линии "
         "№1 (",
         Cost::Measured},
        {"a curve length taken out", "DimSpline", "", "length", nullptr,
         "длина криволинейной линии, нет длины — взята длина криволинейной линии №1 (",
         Cost::Measured},
        {"a curve length off by what the file does not keep", "DimSpline", "", "length",
         offByRounding.c_str(), "", Cost::Kept},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string mark =
            "<Object type=\"" + c.type + "\">\n<orientNumber>" + c.series + "<";
        const std::size_t at = plan.find(mark);
        ASSERT_NE(at, std::string::npos);
        const std::string object = plan.substr(at, plan.find("</Object>\n", at) + 10 - at);
        const std::size_t in = c.within.empty() ? 0 : object.find("<" + c.within + ">");
        ASSERT_NE(in, std::string::npos);
        const std::string element = ElementFrom(object, in, c.name2);
        ASSERT_FALSE(element.empty());
        std::string changed = object;
        changed.replace(changed.find(element, in), element.size(),
                        c.value ? "<" + c.name2 + ">" + c.value + "</" + c.name2 + ">\n" : "");
        std::map<std::string, std::string> damaged = base;
        const std::string damagedPlan = std::string(plan).replace(at, object.size(), changed);
        damaged["Plan"] = platform::Utf8ToCp1251(damagedPlan);
        const std::string path = folder + "/повреждён.mrv";
        savedfiles::WriteStreams(path, damaged);

        const std::string said = Open(path);
        std::string expected = plan;
        if (c.cost == Cost::Kept) {
            EXPECT_EQ(said, "");
        } else {
            const std::string line =
                std::string(*c.series == '0' ? "\nобщий план: " : "\nплан мерного объекта 1: ") +
                c.said;
            EXPECT_NE(said.find(line), std::string::npos) << line << "\n" << said;
            EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        }
        // What is shown: the drawing left out and nothing else, or the
        // label that says its curve's length.
        const std::vector<std::string> shown = PlanItems();
        if (c.cost == Cost::LeftOut) {
            EXPECT_TRUE(Added(soundItems, shown).empty()) << Lines(Added(soundItems, shown));
            const std::vector<std::string> gone = Added(shown, soundItems);
            ASSERT_EQ(gone.size(), 1u) << Lines(gone);
            EXPECT_NE(gone.front().find("type=\"" + c.type + "\""), std::string::npos);
            expected.erase(at, object.size());
        } else {
            ASSERT_NE(label(), nullptr);
            EXPECT_EQ(label()->labelText, soundLabel);
            EXPECT_NEAR(label()->length, storedLength, 1e-3);
            if (c.cost == Cost::Measured) {
                const std::string now = platform::FormatGeneral(label()->length, 6);
                EXPECT_NE(said.find(c.said + MetresSaid(label()->length) + ")"), std::string::npos)
                    << said;
                EXPECT_NE(said.find(measured), std::string::npos) << said;
                const std::string stored = ElementFrom(object, 0, "length");
                expected.replace(expected.find(stored, at), stored.size(),
                                 "<length>" + now + "</length>\n");
            }
        }
        // What is shown is saved; a picture or a car left out takes its
        // pictures' streams with it.
        std::set<std::string> pictures;
        for (std::size_t n = object.find("<name>");
             c.cost == Cost::LeftOut && n != std::string::npos; n = object.find("<name>", n + 1))
            pictures.insert(savedfiles::ElementText(object.substr(n), "name"));
        const std::map<std::string, std::string> saved = SavedAs("сохранён.mrv");
        for (const auto& [name, bytes] : base) {
            SCOPED_TRACE(name);
            if (pictures.count(name)) {
                EXPECT_EQ(saved.count(name), 0u);
                continue;
            }
            ASSERT_EQ(saved.count(name), 1u);
            if (name == "Plan")
                EXPECT_EQ(platform::Cp1251ToUtf8(saved.at(name)), expected);
            else
                EXPECT_TRUE(saved.at(name) == bytes);
        }
        // And it opens in the program started anew without a word.
        EXPECT_EQ(OpenAnew(folder + "/сохранён.mrv"), "");
        savedfiles::ExpectSameStreams(saved, SavedAs("снова.mrv"));
    }
}

// A car placed on the partial plan through "Параметрич. автомобиль", saved:
// the series its front picture stores, damaged, is named as a photo point's
// is, and the picture takes the car's series, which is shown, saved, and
// opened again in the program started anew without a word.
TEST_F(StoredNumbersTest, ACarPicturesDamagedSeriesIsNamedAndTakesTheCars) {
    ASSERT_NO_FATAL_FAILURE(MeasureThreePoints());
    frame->plans.Show(1);
    FitPlan();
    ASSERT_NO_FATAL_FAILURE(PlaceCar({-1.0, 1.0}, {-1.0, 3.0}));
    ASSERT_EQ(Plan().ListCarFrags().size(), 1u);
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    usermenu::SaveAs(*frame, folder + "/машина.mrv");
    ASSERT_EQ(Open(folder + "/машина.mrv"), "");
    const std::map<std::string, std::string> base = SavedAs("машина снова.mrv");
    const std::string plan = platform::Cp1251ToUtf8(base.at("Plan"));
    const std::string car = "<Object type=\"CarFrag\">\n<orientNumber>1<";
    ASSERT_NE(plan.find(car), std::string::npos);
    // What the car's pictures store as they are saved.
    const std::string front =
        savedfiles::ElementText(plan.substr(plan.find("<pered>")), "orientNumber");
    ASSERT_FALSE(front.empty());

    const struct {
        const char* value;
        const char* fault;
    } values[] = {{"nan", "не число"},
                  {"", "не число"},
                  {"1.5", "не целое число"},
                  {"9", "вне пределов 0..6"},
                  {"-1", "вне пределов 0..6"}};
    for (const auto& v : values) {
        SCOPED_TRACE(std::string("\"") + v.value + "\"");
        std::map<std::string, std::string> damaged = base;
        damaged["Plan"] =
            platform::Utf8ToCp1251(WithValue(plan, car, "<pered>", "orientNumber", v.value));
        ASSERT_NE(damaged, base);
        const std::string path = folder + "/повреждён.mrv";
        savedfiles::WriteStreams(path, damaged);

        const std::string said = Open(path);
        const std::string line = std::string(
                                     "\nплан мерного объекта 1: автомобиль, передняя часть: "
                                     "номер мерного объекта «") +
                                 v.value + "» " + v.fault +
                                 " — взят номер мерного объекта автомобиля; так и будет сохранено";
        EXPECT_NE(said.find(line), std::string::npos) << line << "\n" << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        ASSERT_EQ(Plan().ListCarFrags().size(), 1u);
        auto* shown = dynamic_cast<CarFrag*>(Plan().ListCarFrags().front());
        ASSERT_NE(shown, nullptr);
        const std::vector<BmpRect*> pictures = ShapeRegistry::PictureParts(*shown);
        ASSERT_FALSE(pictures.empty());
        EXPECT_EQ(pictures.front()->orientNumber, 1) << "the front picture";

        const std::map<std::string, std::string> saved = SavedAs("сохранён.mrv");
        for (const auto& [name, bytes] : base) {
            SCOPED_TRACE(name);
            ASSERT_EQ(saved.count(name), 1u);
            if (name == "Plan")
                EXPECT_EQ(platform::Cp1251ToUtf8(saved.at(name)),
                          WithValue(plan, car, "<pered>", "orientNumber", "1"));
            else
                EXPECT_TRUE(saved.at(name) == bytes);
        }
        EXPECT_EQ(OpenAnew(folder + "/сохранён.mrv"), "");
        savedfiles::ExpectSameStreams(saved, SavedAs("снова.mrv"));
    }
}

// The general plan's length label placed on the curve of partial plan 1:
// a point of that curve moved on the partial plan, that plan's label says
// the new length at once and the general plan's when it is shown, as the
// document saved then (the general plan not shown since) says when it is
// opened in the program started anew, without a word.
TEST_F(StoredNumbersTest, AGeneralPlansLabelOnAPartsCurveFollowsTheCurve) {
    const std::map<std::string, std::string> base = Document();
    ASSERT_FALSE(HasFailure());
    savedfiles::WriteStreams(folder + "/целый.mrv", base);
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "the general plan shown" : "saved at once");
        ASSERT_EQ(Open(folder + "/целый.mrv"), "");
        auto first = [](ManagPlan& plan, auto* kind) {
            using T = std::remove_pointer_t<decltype(kind)>;
            for (Shape* s : plan.drawList)
                if (auto* t = dynamic_cast<T*>(s))
                    return t;
            return static_cast<T*>(nullptr);
        };
        Spline* curve = first(frame->plans.Plan(1), static_cast<Spline*>(nullptr));
        Spline* ownCurve = first(frame->plans.General(), static_cast<Spline*>(nullptr));
        DimSpline* partLabel = first(frame->plans.Plan(1), static_cast<DimSpline*>(nullptr));
        DimSpline* label = first(frame->plans.General(), static_cast<DimSpline*>(nullptr));
        ASSERT_TRUE(curve && ownCurve && partLabel && label);
        ASSERT_NEAR(label->length, curve->Length(), 1e-4) << "measured on the part's curve";
        ASSERT_GT(std::abs(label->length - ownCurve->Length()), 1e-3);

        frame->plans.Show(1);
        View(ViewId::Plan)->Port().FitToBounds(RectD(-4, -4, 4, 4), 0);
        const PointD point{curve->points[1].x, curve->points[1].y};
        const double before = curve->Length();
        frame->OnMoveObject();
        ClickPlan(point);
        ClickPlan(point);
        ASSERT_EQ(curve->iState, 2) << "its point taken";
        ClickPlan({point.x - 1.0, point.y});
        EXPECT_EQ(curve->iState, 0);
        frame->OnMoveObject();
        ASSERT_GT(std::abs(curve->Length() - before), 0.1);
        EXPECT_EQ(partLabel->length, curve->Length());
        const std::string says = partLabel->labelText;
        if (shown) {
            frame->plans.Show(0);
            EXPECT_NEAR(label->length, curve->Length(), 1e-9);
            EXPECT_EQ(label->labelText, says);
        }

        usermenu::SaveAs(*frame, folder + "/изменён.mrv");
        EXPECT_EQ(OpenAnew(folder + "/изменён.mrv"), "");
        label = first(frame->plans.General(), static_cast<DimSpline*>(nullptr));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->labelText, says);
    }
}
