#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/ViewWidget.h"
#include "model/ManagPlanSum.h"
#include "model/MapNode.h"
#include "model/OrientLine.h"
#include "model/Orientir.h"
#include "model/ToolMode.h"
#include "platform/Cp1251.h"
#include "platform/Numbers.h"
#include "tests/app/ProgramStart.h"
#include "tests/app/SavedFiles.h"
#include "tests/app/SceneDocument.h"
#include "tests/app/UserMenu.h"

// Two measuring-object series on the general plan while their stitch
// changes: a series joined by hand stays where the general plan shows it
// when a stitch line is drawn, taken back, brought again or deleted; a
// stitch end moved on a photo places the series anew at once, as the
// document opened again places it; and the help's joining "without shift"
// joins the partial plans exactly as they are. Each through the program as
// a user starts it, saved and opened by the program started anew.
namespace {

using D = CMainFrame::Dialog;

// The entities of a DXF file: the kind and every value after it, numbers
// read back as numbers.
struct DxfEntity {
    std::string kind;
    std::vector<std::string> texts;
    std::vector<double> numbers;
};

std::vector<DxfEntity> DxfEntities(const std::string& path) {
    std::vector<DxfEntity> out;
    for (const savedfiles::DxfEntity& read : savedfiles::ReadDxfEntities(path)) {
        DxfEntity& e = out.emplace_back(DxfEntity{read.kind, {}, {}});
        for (const auto& [code, value] : read.groups) {
            if (code >= 10 && code <= 59) {
                double v = 0;
                EXPECT_TRUE(platform::ParseDoublePrefix(value, v)) << code << ": " << value;
                e.numbers.push_back(v);
            } else {
                e.texts.push_back(value);
            }
        }
    }
    return out;
}

// Two exports hold the same entities, in any order, each number within
// `tolerance` (metres) or as six written digits of one value write it.
void ExpectSameEntities(std::vector<DxfEntity> expected, std::vector<DxfEntity> got,
                        double tolerance) {
    ASSERT_EQ(expected.size(), got.size());
    for (const DxfEntity& e : expected) {
        const auto same = std::find_if(got.begin(), got.end(), [&](const DxfEntity& g) {
            if (g.kind != e.kind || g.texts != e.texts || g.numbers.size() != e.numbers.size())
                return false;
            for (std::size_t k = 0; k < e.numbers.size(); ++k)
                if (!(std::abs(g.numbers[k] - e.numbers[k]) <= tolerance ||
                      savedfiles::WrittenAlike(g.numbers[k], e.numbers[k])))
                    return false;
            return true;
        });
        std::string values;
        for (double v : e.numbers)
            values += " " + std::to_string(v);
        ASSERT_NE(same, got.end()) << e.kind << values << " is not in the other file";
        got.erase(same);
    }
}

class StitchedSeriesTest : public FourPhotosTest {
protected:
    // What `get` gives of each point, standpoint and measuring-object corner
    // a plan shows, in list order.
    template <class Get>
    static auto EachNode(const ManagPlan& plan, Get get) {
        std::vector<decltype(get(std::declval<const MapNode&>()))> out;
        for (Shape* s : plan.nodeList) {
            if (auto* n = dynamic_cast<MapNode*>(s))
                out.push_back(get(*n));
            else if (auto* o = dynamic_cast<Orientir*>(s))
                for (const MapNodeOrient& c : o->corners)
                    out.push_back(get(c));
        }
        return out;
    }
    // Where a plan shows them.
    static std::vector<PointD> Nodes(const ManagPlan& plan) {
        return EachNode(plan, [](const MapNode& n) { return n.position; });
    }
    // Their heights, in the same order.
    static std::vector<double> Heights(const ManagPlan& plan) {
        return EachNode(plan, [](const MapNode& n) { return n.Z; });
    }
    std::vector<double> GeneralHeights(int series) {
        const ManagPlan* part = PartOf(series);
        return part ? Heights(*part) : std::vector<double>{};
    }
    // The largest `distance` between entries of the same place in `a` and
    // `b`; far off when their counts differ.
    template <class T, class Distance>
    static double Largest(const std::vector<T>& a, const std::vector<T>& b, Distance distance) {
        EXPECT_EQ(a.size(), b.size());
        double d = 0;
        for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
            d = std::max(d, distance(a[i], b[i]));
        return a.size() == b.size() ? d : 1e9;
    }
    static double MostApart(const std::vector<double>& a, const std::vector<double>& b) {
        return Largest(a, b, [](double x, double y) { return std::abs(x - y); });
    }
    const ManagPlan* PartOf(int series) {
        for (const auto& part : frame->plans.General().Parts())
            if (part->source == &frame->plans.Plan(series))
                return part->copy.get();
        ADD_FAILURE() << "series " << series << " is not on the general plan";
        return nullptr;
    }
    // Where the general plan shows the points of a series.
    std::vector<PointD> General(int series) {
        const ManagPlan* part = PartOf(series);
        return part ? Nodes(*part) : std::vector<PointD>{};
    }
    // The general plan shows series 1 where it showed it (`one`, at heights
    // `oneZ`) and series 2 where it is shown (`two`, `twoZ`).
    void ExpectGeneralStays(const std::vector<PointD>& one, const std::vector<double>& oneZ,
                            const std::vector<PointD>& two, const std::vector<double>& twoZ) {
        EXPECT_LT(Farthest(General(1), one), 1e-9) << "series 1 stays";
        EXPECT_LT(MostApart(GeneralHeights(1), oneZ), 1e-9) << "at its heights";
        EXPECT_LT(Farthest(General(2), two), 1e-6) << "series 2 stays where it is shown";
        EXPECT_LT(MostApart(GeneralHeights(2), twoZ), 1e-6) << "at its heights";
    }
    // The general plan's copy of a photo's stereo point.
    PointD OnGeneral(const char* photo, int number) {
        const MapNode* node = PlanNodeOf(photo, number);
        const ManagPlan* part = PartOf(PhotoNamed(photo)->orientNumber);
        if (node && part)
            for (Shape* s : part->nodeList)
                if (auto* n = dynamic_cast<MapNode*>(s); n && n->madeFrom == node->identity)
                    return n->position;
        ADD_FAILURE() << "no copy of point " << number << " of " << photo;
        return {};
    }
    static double Farthest(const std::vector<PointD>& a, const std::vector<PointD>& b) {
        return Largest(a, b, Apart);
    }
    // The same, in any order: a document read lists the nodes otherwise.
    static double FarthestInAnyOrder(const std::vector<PointD>& a, const std::vector<PointD>& b) {
        EXPECT_EQ(a.size(), b.size());
        double d = 0;
        for (const PointD& p : a) {
            double nearest = 1e9;
            for (const PointD& q : b)
                nearest = std::min(nearest, std::hypot(p.x - q.x, p.y - q.y));
            d = std::max(d, nearest);
        }
        return a.size() == b.size() ? d : 1e9;
    }
    static double Apart(PointD a, PointD b) { return std::hypot(a.x - b.x, a.y - b.y); }

    // The shown plan exported to DXF; its entities.
    std::vector<DxfEntity> Exported(const std::string& name) {
        savedfiles::ExportDxf(*frame, folder + "/" + name);
        return DxfEntities(folder + "/" + name);
    }
    // "Удалить объект", the pointer on the stitch line of the photo shown
    // in the left view beside "third", Delete.
    void DeleteStitchLine(const char* photo) {
        ShowPair(photo, "third");
        OrientLine* line = PhotoNamed(photo)->FindOrientLine();
        ASSERT_NE(line, nullptr);
        const ViewId v = ViewId::LeftPhoto;
        const QPoint middle = (twophotos::Device(*frame, v, line->nodeA->position) +
                               twophotos::Device(*frame, v, line->nodeB->position)) /
                              2;
        View(v)->setFocus();
        usermenu::Choose(*frame, "Редактирование", 32812);
        QTest::mouseMove(View(v), middle + QPoint(1, 0));
        View(v)->repaint();
        QTest::mouseMove(View(v), middle);
        View(v)->repaint();
        UserKey(Qt::Key_Delete);
        frame->ResetMode(false);
        ASSERT_EQ(PhotoNamed(photo)->FindOrientLine(), nullptr);
    }

    // The help's joining without shift: "Присоединить к общему плану", the
    // first and the second click on one spot of the screen, the third
    // `third` pixels from it.
    void JoinWithoutShift(const char* photo, const char* partner, QPoint spot, QPoint third) {
        ShowPair(photo, partner);
        FitPlan();
        usermenu::Choose(*frame, "Вид", 32831);
        ASSERT_EQ(FrameState().iMode, ToolMode::PointMulti2);
        for (const QPoint& at : {spot, spot, spot + third}) {
            ClickPlanPixel(at);
            QApplication::processEvents();
        }
        ASSERT_EQ(FrameState().iMode, ToolMode::None);
    }

    void Reopen(const std::string& document) {
        ASSERT_NO_FATAL_FAILURE(
            programstart::Anew(start, frame, {"mrv", QString::fromStdString(document)}));
        frame->activateWindow();
        QApplication::processEvents();
    }
    void UserKey(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QWidget* window = QApplication::activeWindow();
        ASSERT_TRUE(window && window->isVisible()) << "no window has the keyboard";
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus && focus->window() == window ? focus : window, key, modifiers);
        QApplication::processEvents();
    }
};

}  // namespace

// Series 2 joined by hand so that the targets both series measured stand
// on one another; then the stitch line drawn, taken back, brought again or
// deleted. The general plan never shows the series by its stitch and its
// placement at once: it stays as shown, each target once, without a word;
// the partial plan of series 2 takes the stitch; the document opened
// again and its DXF show the same.
TEST_F(StitchedSeriesTest, AHandPlacedSeriesStaysWhereShownWhenItsStitchChanges) {
    ASSERT_NO_FATAL_FAILURE(MarkTwoSeries());
    ASSERT_NO_FATAL_FAILURE(JoinByPointOne("left", {-2.3, 1.7}, {-2.3, 3.7}));
    // Series 2 by its point 1 onto series 1's point 1, turned as series 1.
    const PointD target = OnGeneral("left", 1);
    ASSERT_NO_FATAL_FAILURE(JoinByPointOne("third", target, {target.x, target.y + 2}));
    FitGeneral();
    for (int n : {1, 2})
        ASSERT_LT(Apart(OnGeneral("third", n), OnGeneral("left", n)), 0.1)
            << "the targets of both series stand on one another";
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    const std::string joined = folder + "/вручную.mrv";
    usermenu::SaveAs(*frame, joined);

    enum class Step { Draw, Undo, Redo, DeleteLine, MoveEnd };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool stitched;  // the partial plan of series 2 stands under the stitch after
    };
    const Case cases[] = {
        {"drawn", {Step::Draw}, true},
        {"drawn, taken back", {Step::Draw, Step::Undo}, false},
        {"drawn, taken back, brought again", {Step::Draw, Step::Undo, Step::Redo}, true},
        {"drawn, the line deleted", {Step::Draw, Step::DeleteLine}, false},
        {"drawn, deleted, the deletion taken back",
         {Step::Draw, Step::DeleteLine, Step::Undo},
         true},
        // A moved end places the series anew; the line deleted afterwards
        // keeps it where it then stands.
        {"drawn, an end moved, the line deleted",
         {Step::Draw, Step::MoveEnd, Step::DeleteLine},
         false},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string mark = " " + std::to_string(++index);
        ASSERT_NO_FATAL_FAILURE(Reopen(joined));
        ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        std::vector<PointD> one = General(1), two = General(2);
        const std::vector<double> oneZ = GeneralHeights(1);
        std::vector<double> twoZ = GeneralHeights(2);
        bool endMoved = false;
        const std::vector<PointD> ownFrame = Nodes(frame->plans.Plan(2));
        for (Step step : c.steps) {
            switch (step) {
                case Step::Draw:
                    ASSERT_NO_FATAL_FAILURE(DrawStitch());
                    break;
                case Step::Undo:
                    Keys(Qt::Key_Z, Qt::ControlModifier, ViewId::Plan);
                    break;
                case Step::Redo:
                    Keys(Qt::Key_Y, Qt::ControlModifier, ViewId::Plan);
                    break;
                case Step::DeleteLine:
                    ASSERT_NO_FATAL_FAILURE(DeleteStitchLine("left"));
                    break;
                case Step::MoveEnd: {
                    ShowPair("third", "fourth");
                    usermenu::Choose(*frame, "Редактирование", 32813);
                    MapNode* end = PhotoNamed("third")->FindNode(1);
                    ASSERT_NE(end, nullptr);
                    const QPoint at = twophotos::Device(*frame, ViewId::LeftPhoto, end->position);
                    ClickSpot(ViewId::LeftPhoto, at);
                    ClickSpot(ViewId::LeftPhoto, at + QPoint(12, 0));
                    frame->ResetMode(false);
                    EXPECT_GT(Farthest(General(2), two), 0.01) << "the series follows its stitch";
                    two = General(2);
                    twoZ = GeneralHeights(2);
                    endMoved = true;
                    break;
                }
            }
            ExpectGeneralStays(one, oneZ, two, twoZ);
            if (!endMoved)
                for (int n : {1, 2})
                    EXPECT_LT(Apart(OnGeneral("third", n), OnGeneral("left", n)), 0.1)
                        << "target " << n << " stands once";
        }
        EXPECT_EQ(frame->photoSet.stitches.size() == 1 && frame->photoSet.stitches[0].series2 == 2,
                  c.stitched);
        const double moved = Farthest(Nodes(frame->plans.Plan(2)), ownFrame);
        if (c.stitched)
            EXPECT_GT(moved, 1.0) << "the partial plan takes the stitch";
        else if (!endMoved)
            EXPECT_LT(moved, 1e-6) << "the partial plan is back in its own frame";
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();

        FitGeneral();
        const std::vector<DxfEntity> shown = Exported("показан" + mark + ".dxf");
        const std::vector<PointD> shownTwo = General(2);
        const std::string document = folder + "/связан" + mark + ".mrv";
        usermenu::SaveAs(*frame, document);
        ASSERT_NO_FATAL_FAILURE(Reopen(document));
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        EXPECT_LT(FarthestInAnyOrder(General(1), one), 1e-6);
        EXPECT_LT(FarthestInAnyOrder(General(2), shownTwo), 1e-5) << "reopened as shown";
        frame->plans.Show(0);
        ExpectSameEntities(shown, Exported("открыт" + mark + ".dxf"), 1e-5);
    }
}

// The stitch end on the series-2 photo moved by "Изменить положение": the
// stitch and series 2 on both plans follow at once, and stand where the
// document opened again puts them; the window's DXF is the reopened one's.
TEST_F(StitchedSeriesTest, AStitchEndMovedPlacesTheSeriesAtOnceAsReopened) {
    ASSERT_NO_FATAL_FAILURE(MarkTwoSeries());
    ASSERT_NO_FATAL_FAILURE(DrawStitch());
    ASSERT_NO_FATAL_FAILURE(JoinByPointOne("left", {-1.0, -3.0}, {-1.0, -1.0}));
    ASSERT_NO_FATAL_FAILURE(JoinByPointOne("third", {3.0, -3.0}, {3.0, -1.0}));
    const std::vector<PointD> partialBefore = Nodes(frame->plans.Plan(2));
    const std::vector<PointD> generalBefore = General(2);
    std::vector<PointD> seriesOne;
    for (int n : {1, 2, 3, 4})
        seriesOne.push_back(OnGeneral("left", n));
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();

    for (const char* photo : {"third", "left"}) {
        SCOPED_TRACE(std::string("point 1 moved on ") + photo);
        ShowPair(photo, std::string(photo) == "left" ? "right" : "fourth");
        usermenu::Choose(*frame, "Редактирование", 32813);
        ASSERT_EQ(FrameState().iMode, ToolMode::Move);
        MapNode* end = PhotoNamed(photo)->FindNode(1);
        ASSERT_NE(end, nullptr);
        const QPoint at = twophotos::Device(*frame, ViewId::LeftPhoto, end->position);
        ClickSpot(ViewId::LeftPhoto, at);
        ASSERT_EQ(end->iState, 1) << "picked";
        ClickSpot(ViewId::LeftPhoto, at + QPoint(12, 0));
        ASSERT_EQ(end->iState, 0) << "dropped";
        frame->ResetMode(false);
    }
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    EXPECT_GT(Farthest(Nodes(frame->plans.Plan(2)), partialBefore), 0.05)
        << "series 2 follows its stitch at once";
    EXPECT_GT(Farthest(General(2), generalBefore), 0.05) << "on the general plan too";
    for (int n : {2, 3, 4})
        EXPECT_LT(Apart(OnGeneral("left", n), seriesOne[static_cast<std::size_t>(n - 1)]), 1e-3)
            << "series 1 keeps its other points";

    const std::vector<PointD> partialShown = Nodes(frame->plans.Plan(2));
    const std::vector<PointD> generalShown = General(2);
    FitGeneral();
    const std::vector<DxfEntity> shown = Exported("показан.dxf");
    const std::string document = folder + "/сдвинут.mrv";
    usermenu::SaveAs(*frame, document);
    ASSERT_NO_FATAL_FAILURE(Reopen(document));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    EXPECT_LT(FarthestInAnyOrder(Nodes(frame->plans.Plan(2)), partialShown), 1e-3)
        << "the partial plan opens as it was shown";

    EXPECT_LT(FarthestInAnyOrder(General(2), generalShown), 1e-3)
        << "the general plan opens as it was shown";
    frame->plans.Show(0);
    ExpectSameEntities(shown, Exported("открыт.dxf"), 1e-3);
}

// The help's joining without shift: the first and the second click on one
// spot of the screen, the third to the right of it at the same height (a
// pixel or two off is the same height). The parts are placed with no shift
// and no turn at all, whatever spot was taken (a point or an empty place),
// and the general plan's DXF holds exactly what the partial plans' DXF
// files hold, also when the document is opened again.
TEST_F(StitchedSeriesTest, TheHelpsJoiningWithoutShiftJoinsThePlansAsTheyAre) {
    ASSERT_NO_FATAL_FAILURE(MarkTwoSeries());
    ASSERT_NO_FATAL_FAILURE(DrawStitch());
    struct Row {
        const char* photo;
        const char* partner;
        std::function<QPoint()> spot;  // the first click's pixel
        QPoint third;                  // from the first click
    };
    const Row rows[] = {
        {"left", "right",
         [this] {
             return PlanPixel({0.37, -2.21});
         },
         QPoint(160, 0)},
        {"third", "fourth", [this] { return PlanPixel(PlanNodeOf("third", 3)->position); },
         QPoint(140, 2)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.photo);
        ShowPair(row.photo, row.partner);
        FitPlan();
        usermenu::Choose(*frame, "Вид", 32831);
        ASSERT_EQ(FrameState().iMode, ToolMode::PointMulti2);
        const QPoint spot = row.spot();
        ViewWidget* view = View(ViewId::Plan);
        const ViewPort::Matrix before = view->Port().GetMatrix();
        for (const QPoint& at : {spot, spot, spot + row.third}) {
            ClickPlanPixel(at);
            QApplication::processEvents();
        }
        const ViewPort::Matrix after = view->Port().GetMatrix();
        EXPECT_TRUE(after.m11 == before.m11 && after.m22 == before.m22 && after.dx == before.dx &&
                    after.dy == before.dy)
            << "the view stays between the clicks";
        ASSERT_EQ(FrameState().iMode, ToolMode::None);
        const ManagPlan* part = PartOf(PhotoNamed(row.photo)->orientNumber);
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->rotPoint.x, 0.0);
        EXPECT_EQ(part->rotPoint.y, 0.0);
        EXPECT_EQ(part->rotAngle, 0.0);
        EXPECT_EQ(part->endPoint.y, 0.0);
    }
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    for (int series : {1, 2})
        EXPECT_LT(Farthest(General(series), Nodes(frame->plans.Plan(series))), 1e-9)
            << "series " << series << " stands on the general plan as on its own";

    // The DXF of the general plan: the partial plans' together.
    auto partials = [&](const std::string& name) {
        std::vector<DxfEntity> both;
        for (int series : {1, 2}) {
            frame->plans.Show(series);
            for (DxfEntity& e : Exported(name + std::to_string(series) + ".dxf"))
                both.push_back(std::move(e));
        }
        frame->plans.Show(0);
        return both;
    };
    const std::vector<DxfEntity> parts = partials("частный");
    frame->plans.Show(0);
    const std::vector<DxfEntity> general = Exported("общий.dxf");
    // To a micrometre: a height a pose pass computed again since the join
    // may differ in its ninth decimal.
    ExpectSameEntities(parts, general, 1e-6);
    const std::string document = folder + "/без сдвига.mrv";
    usermenu::SaveAs(*frame, document);
    ASSERT_NO_FATAL_FAILURE(Reopen(document));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    ASSERT_TRUE(frame->plans.IsGeneralPlanShown());
    ExpectSameEntities(general, Exported("общий открыт.dxf"), 1e-6);
    ExpectSameEntities(partials("частный открыт"), Exported("общий открыт 2.dxf"), 1e-6);
}

// Stitched first, then joined by the help's clicks without shift; then the
// stitch line deleted, the deletion taken back and given back, or the line
// drawn again. The stitch moves series 2's partial plan, heights too, but
// no point of the general plan moves in X, Y or Z: its DXF stays the same
// to a tenth of a millimetre, and so does the document opened again.
TEST_F(StitchedSeriesTest, AStitchChangedAfterTheHelpsJoiningMovesNoPointOfTheGeneralPlan) {
    ASSERT_NO_FATAL_FAILURE(MarkTwoSeries());
    ASSERT_NO_FATAL_FAILURE(DrawStitch());
    ASSERT_NO_FATAL_FAILURE(JoinWithoutShift("left", "right", PlanPixel({0.37, -2.21}), {160, 0}));
    ASSERT_NO_FATAL_FAILURE(
        JoinWithoutShift("third", "fourth", PlanPixel(PlanNodeOf("third", 3)->position), {140, 2}));
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    const std::string joined = folder + "/по линии.mrv";
    usermenu::SaveAs(*frame, joined);

    enum class Step { DeleteLine, Undo, Redo, DrawAgain };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool stitched;  // the partial plan of series 2 stands under the stitch after
    };
    const Case cases[] = {
        {"the line deleted", {Step::DeleteLine}, false},
        {"deleted, the deletion taken back", {Step::DeleteLine, Step::Undo}, true},
        {"deleted, taken back, given back", {Step::DeleteLine, Step::Undo, Step::Redo}, false},
        {"deleted and drawn again", {Step::DeleteLine, Step::DrawAgain}, true},
    };
    constexpr double kTenthOfAMillimetre = 1e-4;
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string mark = " " + std::to_string(++index);
        ASSERT_NO_FATAL_FAILURE(Reopen(joined));
        ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        FitGeneral();
        const std::vector<DxfEntity> before = Exported("до" + mark + ".dxf");
        const std::vector<PointD> one = General(1), two = General(2);
        const std::vector<double> oneZ = GeneralHeights(1), twoZ = GeneralHeights(2);
        const std::vector<double> ownZ = Heights(frame->plans.Plan(2));
        for (Step step : c.steps) {
            switch (step) {
                case Step::DeleteLine:
                    ASSERT_NO_FATAL_FAILURE(DeleteStitchLine("left"));
                    break;
                case Step::Undo:
                    Keys(Qt::Key_Z, Qt::ControlModifier, ViewId::Plan);
                    break;
                case Step::Redo:
                    Keys(Qt::Key_Y, Qt::ControlModifier, ViewId::Plan);
                    break;
                case Step::DrawAgain:
                    ShowPair("left", "third");
                    usermenu::Choose(*frame, "Вид", 32830);
                    ClickPoint(ViewId::LeftPhoto, 1);
                    ClickPoint(ViewId::LeftPhoto, 2);
                    frame->ResetMode(false);
                    break;
            }
            ExpectGeneralStays(one, oneZ, two, twoZ);
            FitGeneral();
            ExpectSameEntities(before, Exported("шаг" + mark + ".dxf"), kTenthOfAMillimetre);
        }
        EXPECT_EQ(!frame->photoSet.stitches.empty(), c.stitched);
        // The partial plan takes the stitch, heights too; it is back in its
        // own frame without it.
        const double lifted = MostApart(Heights(frame->plans.Plan(2)), ownZ);
        if (c.stitched)
            EXPECT_LT(lifted, 1e-6);
        else
            EXPECT_GT(lifted, 1e-3) << "the stitch moved the heights of the partial plan";
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();

        const std::string document = folder + "/изменен" + mark + ".mrv";
        usermenu::SaveAs(*frame, document);
        ASSERT_NO_FATAL_FAILURE(Reopen(document));
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        ASSERT_TRUE(frame->plans.IsGeneralPlanShown());
        EXPECT_LT(FarthestInAnyOrder(General(2), two), 1e-6) << "reopened as shown";
        FitGeneral();
        ExpectSameEntities(before, Exported("открыт" + mark + ".dxf"), kTenthOfAMillimetre);
    }
}

// A stitched document, both series joined to the general plan, whose
// stitch line record on one photo names its first point by "abc": the
// line is refused, and the open says that series 2 is not stitched and
// where it is put instead: on its partial plan where its own measuring
// object puts it, on the general plan by its stored placement. What the
// window shows is that, and the document saved and opened again shows the
// same without a word.
TEST_F(StitchedSeriesTest, ARefusedStitchLineSaysWhereSeriesTwoIsPutInstead) {
    ASSERT_NO_FATAL_FAILURE(MarkTwoSeries());
    const std::vector<PointD> ownFrame = Nodes(frame->plans.Plan(2));
    ASSERT_NO_FATAL_FAILURE(DrawStitch());
    ASSERT_GT(Farthest(Nodes(frame->plans.Plan(2)), ownFrame), 1) << "the stitch turns series 2";
    ASSERT_NO_FATAL_FAILURE(JoinByPointOne("left", {-1.0, -3.0}, {-1.0, -1.0}));
    ASSERT_NO_FATAL_FAILURE(JoinByPointOne("third", {3.0, -3.0}, {3.0, -1.0}));
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    const std::string stitched = folder + "/сшит.mrv";
    usermenu::SaveAs(*frame, stitched);
    const std::map<std::string, std::string> streams = scenedoc::Streams(stitched);
    const std::string said =
        "мерный объект №2: линия сшивки с мерным объектом №1 не восстановлена, и он не сшит с "
        "ним — его точки, фотокамеры и объекты Плана на них поставлены заново там, где их "
        "ставит его собственный мерный объект, а на общем плане — по сохранённому размещению "
        "его плана; размеры и линии общего плана на его точках следуют за ними; так он будет "
        "сохранён.";

    for (const char* photo : {"third", "left"}) {
        SCOPED_TRACE(std::string("the line on ") + photo);
        std::map<std::string, std::string> damaged = streams;
        bool found = false;
        for (auto& [name, bytes] : damaged) {
            std::string text = platform::Cp1251ToUtf8(bytes);
            if (name.rfind("xml", 0) != 0 ||
                text.find("/" + std::string(photo) + ".jpg<") == std::string::npos)
                continue;
            const std::size_t open = text.find("<nodeNumber1>");
            ASSERT_NE(open, std::string::npos);
            const std::size_t from = open + std::string("<nodeNumber1>").size();
            text.replace(from, text.find('<', from) - from, "abc");
            bytes = platform::Utf8ToCp1251(text);
            found = true;
        }
        ASSERT_TRUE(found);
        const std::string path = folder + "/повреждён.mrv";
        savedfiles::WriteStreams(path, damaged);
        messages.Clear();
        ASSERT_NO_FATAL_FAILURE(Reopen(path));
        ASSERT_EQ(messages.Texts().size(), 1u);
        const std::string told = messages.Texts().front();
        EXPECT_NE(told.find("линия не восстановлена"), std::string::npos) << told;
        EXPECT_NE(told.find(said), std::string::npos) << told;
        EXPECT_TRUE(frame->photoSet.stitches.empty() ||
                    frame->photoSet.stitches.front().series2 < 2);
        // Where the message puts it.
        EXPECT_LT(FarthestInAnyOrder(Nodes(frame->plans.Plan(2)), ownFrame), 1e-4);
        const std::vector<PointD> general = General(2);
        FitGeneral();
        const std::vector<DxfEntity> shown = Exported("показан.dxf");

        const std::string saved = folder + "/сохранён.mrv";
        usermenu::SaveAs(*frame, saved);
        messages.Clear();
        ASSERT_NO_FATAL_FAILURE(Reopen(saved));
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        EXPECT_LT(FarthestInAnyOrder(Nodes(frame->plans.Plan(2)), ownFrame), 1e-4);
        EXPECT_LT(FarthestInAnyOrder(General(2), general), 1e-4);
        frame->plans.Show(0);
        ExpectSameEntities(shown, Exported("открыт.dxf"), 1e-5);
    }
}
