#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <algorithm>
#include <string>
#include <vector>

#include "model/MapNode.h"
#include "model/OrientLine.h"
#include "model/ToolMode.h"
#include "shapes/DimLine.h"
#include "shapes/Sline.h"
#include "tests/app/SceneDocument.h"
#include "tests/app/UserMenu.h"

// A deletion that takes points with the drawings on them goes beside two
// histories: the shown plan's and the stitch lines'. Ctrl+Z and Ctrl+Y go on
// taking back and giving back what the user did, in the order it was done,
// across both; what went with the deletion is skipped, and what was undone
// before it cannot come back. Each sequence through the program as a user
// starts it, saved and opened by the program started anew.
namespace {

const char* const kNothingToUndo = "Нет действия для отмены.";
const char* const kNothingToRedo = "Нет действия для возврата.";

class UndoOrderAfterDeletionsTest : public FourPhotosTest {
protected:
    void Reopen(const std::string& document) {
        ASSERT_NO_FATAL_FAILURE(Start({"mrv", QString::fromStdString(document)}));
    }

    PointD PlanPointOf(const char* photo, int number) {
        Manag* page = PhotoNamed(photo);
        MapNode* node = page ? page->FindNode(number) : nullptr;
        MapNode* onPlan = node ? frame->plans.Plan(page->orientNumber).FindPlanNode(node) : nullptr;
        EXPECT_NE(onPlan, nullptr) << photo << " " << number;
        return onPlan ? onPlan->position : PointD{};
    }

    // "Вид → Линия связывания мерных объектов" on the photo in the view,
    // from its point `from` to `to`; Esc ends the mode.
    void StitchLine(ViewId v, int from, int to) {
        ShowPair("left", "third");
        usermenu::Choose(*frame, "Вид", 32830);
        ClickPoint(v, from);
        ClickPoint(v, to);
        Keys(Qt::Key_Escape, {}, ViewId::Plan);
    }

    // "Размер(XYZ)" on the Plan between two Plan points, the line placed
    // beside them; Esc ends the mode.
    void Dimension(PointD a, PointD b) {
        usermenu::Choose(*frame, "Обработка снимков", 32777);
        ASSERT_EQ(FrameState().iMode, ToolMode::DimLine);
        ClickPlan(a);
        ClickPlan(b);
        ClickPlan({(a.x + b.x) / 2 + 0.4, (a.y + b.y) / 2 + 0.4});
        Keys(Qt::Key_Escape, {}, ViewId::Plan);
    }

    // "Удалить объект", the pointer on the photo's point, Delete; the
    // menu command again ends the mode.
    void DeletePoint(const char* photo, int number) {
        ShowPair(photo, "third");
        usermenu::Choose(*frame, "Редактирование", 32812);
        ASSERT_EQ(FrameState().iMode, ToolMode::Delete);
        MapNode* node = Page(ViewId::LeftPhoto)->FindNode(number);
        ASSERT_NE(node, nullptr);
        const QPoint at = twophotos::Device(*frame, ViewId::LeftPhoto, node->position);
        QTest::mouseMove(View(ViewId::LeftPhoto), at + QPoint(1, 0));
        View(ViewId::LeftPhoto)->repaint();
        QTest::mouseMove(View(ViewId::LeftPhoto), at);
        View(ViewId::LeftPhoto)->repaint();
        ASSERT_TRUE(node->bHover);
        Keys(Qt::Key_Delete, {}, ViewId::LeftPhoto);
        usermenu::Choose(*frame, "Редактирование", 32812);
        ASSERT_EQ(FrameState().iMode, ToolMode::None);
    }

    // "Удалить объект", the pointer on the shown plan's line, Delete.
    void DeletePlanLine(PointD a, PointD b) {
        usermenu::Choose(*frame, "Редактирование", 32812);
        HoverPlan({(a.x + b.x) / 2, (a.y + b.y) / 2});
        Keys(Qt::Key_Delete, {}, ViewId::Plan);
        usermenu::Choose(*frame, "Редактирование", 32812);
    }

    // The shown plan's straight lines by the letter of the one whose first
    // end they keep (as far as a click lands), its dimension lines as D;
    // sorted.
    std::string Drawings(const std::vector<std::pair<char, PointD>>& lines) {
        std::string out;
        for (Shape* s : Plan().drawList) {
            if (dynamic_cast<DimLine*>(s)) {
                out += 'D';
                continue;
            }
            char name = '?';
            if (dynamic_cast<Sline*>(s) && !s->points.empty())
                for (const auto& [letter, first] : lines)
                    if (std::hypot(s->points[0].x - first.x, s->points[0].y - first.y) < 0.05)
                        name = letter;
            out += name;
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    // The stitch lines: L on the series-1 photo, R on the series-2 photo.
    std::string StitchLines() {
        std::string out;
        if (PhotoNamed("left")->FindOrientLine())
            out += 'L';
        if (PhotoNamed("third")->FindOrientLine())
            out += 'R';
        return out;
    }
};

// What the user did, in order, and what was undone of it (the last undone
// at the back): the steps Ctrl+Z and Ctrl+Y are expected to take.
struct UserHistory {
    std::string done, undone;
    void Act(char c) {
        done += c;
        undone.clear();
    }
    const char* Undo() {
        if (done.empty())
            return kNothingToUndo;
        undone += done.back();
        done.pop_back();
        return nullptr;
    }
    const char* Redo() {
        if (undone.empty())
            return kNothingToRedo;
        done += undone.back();
        undone.pop_back();
        return nullptr;
    }
    // The point goes with what was drawn on it: never to come back; and
    // nothing undone before the deletion comes back either.
    void Deleted(char drawnOnPoint) {
        std::erase(done, drawnOnPoint);
        undone.clear();
    }
    std::string Shown(const std::string& kinds) const {
        std::string out;
        for (char c : done)
            if (kinds.find(c) != std::string::npos)
                out += c;
        std::sort(out.begin(), out.end());
        return out;
    }
};

}  // namespace

// Series 1's plan gets lines A and B and the XYZ dimension D between its
// points 3 and 4; stitch lines go on the series-1 photo (L) and the series-2
// photo (R); point 3 is deleted on its photo (x), asked first while D is
// drawn; Ctrl+Z (z) and Ctrl+Y (y) on the Plan.
TEST_F(UndoOrderAfterDeletionsTest, PointDeletionsKeepTheUserOrderAcrossPlanAndStitchHistories) {
    ASSERT_NO_FATAL_FAILURE(MarkTwoSeries());
    const std::string base = folder + "/две серии.mrv";
    usermenu::SaveAs(*frame, base);

    struct Case {
        const char* name;
        const char* steps;
    };
    const Case cases[] = {
        {"the deletion after both histories acted", "ADLRxzzzzyyyy"},
        {"the deletion between the stitch lines", "ALDxRzzzzy"},
        {"a drawing after the deletion", "DALxBzzzyyy"},
        {"the deletion after two undone stitch lines", "ADLRzzxyzz"},
        {"the dimension undone before the deletion", "ALDzxyz"},
        {"a stitch line undone before the deletion", "DLzxyz"},
    };
    const PointD kA[2] = {{-3.6, -3.6}, {-2.4, -3.6}};
    const PointD kB[2] = {{2.4, -3.6}, {3.6, -3.6}};
    const std::vector<std::pair<char, PointD>> lines = {{'A', kA[0]}, {'B', kB[0]}};
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.steps);
        ASSERT_NO_FATAL_FAILURE(Reopen(base));
        ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        UserHistory user;
        std::vector<std::string> expected;
        for (const char* s = c.steps; *s; ++s) {
            const char step = *s;
            SCOPED_TRACE(std::string("step ") + step);
            const char* said = nullptr;
            switch (step) {
                case 'A':
                case 'B':
                    FitPlan();
                    ASSERT_NO_FATAL_FAILURE(
                        DrawLine(step == 'A' ? kA[0] : kB[0], step == 'A' ? kA[1] : kB[1]));
                    ASSERT_EQ(Plan().drawList.back()->nodeA, nullptr) << "drawn free";
                    user.Act(step);
                    break;
                case 'D':
                    FitPlan();
                    ASSERT_NO_FATAL_FAILURE(
                        Dimension(PlanPointOf("left", 3), PlanPointOf("left", 4)));
                    user.Act(step);
                    break;
                case 'L':
                    ASSERT_NO_FATAL_FAILURE(StitchLine(ViewId::LeftPhoto, 1, 2));
                    user.Act(step);
                    break;
                case 'R':
                    ASSERT_NO_FATAL_FAILURE(StitchLine(ViewId::RightPhoto, 2, 1));
                    user.Act(step);
                    break;
                case 'x': {
                    // Asked while the dimension on the point is drawn.
                    const bool asked = user.done.find('D') != std::string::npos;
                    if (asked)
                        messages.Answer(platform::MsgResult::Yes);
                    const std::size_t before = messages.Messages().size();
                    ASSERT_NO_FATAL_FAILURE(DeletePoint("left", 3));
                    ASSERT_EQ(messages.Messages().size(), before + (asked ? 1 : 0));
                    if (asked) {
                        const std::string& question = messages.Messages().back().text;
                        EXPECT_EQ(question.rfind("Удаляется точка 3.\n", 0), 0u) << question;
                        EXPECT_NE(question.find("объекты Плана на этой точке: 1 "),
                                  std::string::npos)
                            << question;
                        expected.push_back(question);
                    }
                    EXPECT_EQ(PhotoNamed("left")->FindNode(4), nullptr) << "the point went";
                    user.Deleted('D');
                    break;
                }
                case 'z':
                case 'y':
                    FitPlan();
                    said = step == 'z' ? user.Undo() : user.Redo();
                    Keys(step == 'z' ? Qt::Key_Z : Qt::Key_Y, Qt::ControlModifier, ViewId::Plan);
                    if (said)
                        expected.push_back(said);
                    break;
            }
            ASSERT_FALSE(HasFatalFailure());
            FitPlan();
            EXPECT_EQ(Drawings(lines), user.Shown("ABD"));
            EXPECT_EQ(StitchLines(), user.Shown("LR"));
            EXPECT_EQ(!frame->photoSet.stitches.empty(), user.Shown("LR") == "LR")
                << "series 2 stitched by both lines alone";
            EXPECT_EQ(messages.Texts(), expected);
        }

        // Saved and opened anew: as shown.
        FitPlan();
        const std::string mark = std::to_string(++index);
        const scenedoc::DxfContent shown = ExportDxf("показан " + mark + ".dxf");
        const std::string drawings = Drawings(lines), stitchLines = StitchLines();
        const std::string document = folder + "/после " + mark + ".mrv";
        usermenu::SaveAs(*frame, document);
        messages.Clear();
        ASSERT_NO_FATAL_FAILURE(Reopen(document));
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        FitPlan();
        EXPECT_EQ(Drawings(lines), drawings);
        EXPECT_EQ(StitchLines(), stitchLines);
        const scenedoc::DxfContent reopened = ExportDxf("открыт " + mark + ".dxf");
        EXPECT_EQ(reopened, shown) << scenedoc::Describe(shown) << "\n"
                                   << scenedoc::Describe(reopened);
    }
}

// A photo deleted through "Снимки" after an undo, with a line on its points
// (asked, "Да"): nothing undone before comes back, whichever step was
// undone and whichever plan is shown; Ctrl+Z takes back the last drawing
// left.
TEST_F(UndoOrderAfterDeletionsTest, APhotosDeletionAfterAnUndoLeavesNoRedoOfItsPlan) {
    ASSERT_NO_FATAL_FAILURE(MarkTwoSeries());
    ASSERT_NO_FATAL_FAILURE(JoinSeries(1, {-2.0, 0.0}, {-2.0, 2.0}));
    ASSERT_NO_FATAL_FAILURE(JoinSeries(2, {2.0, 0.0}, {2.0, 2.0}));
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    const std::string base = folder + "/присоединены.mrv";
    usermenu::SaveAs(*frame, base);

    struct Case {
        const char* name;
        int plan;              // the plan shown
        bool freeLineDeleted;  // the step undone: the free line's deletion, or the tied line
    };
    const Case cases[] = {
        {"general plan, a deletion undone", 0, true},
        {"general plan, the tied line undone", 0, false},
        {"partial plan, a deletion undone", 1, true},
        {"partial plan, the tied line undone", 1, false},
    };
    const PointD kFree[2] = {{-3.6, -3.6}, {-2.4, -3.6}};
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Reopen(base));
        ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        const std::string gonePath = PhotoNamed("right")->pagePicture->GetFilePath();
        auto show = [&] {
            frame->plans.Show(c.plan);
            View(ViewId::Plan)->Port().FitToBounds(RectD(-4, -4, 4, 4), 0);
            View(ViewId::Plan)->update();
        };
        // Where the shown plan has the points of series 1.
        auto tied = [&](int number) {
            if (c.plan != 0)
                return PlanPointOf("right", number);
            const MapNode* node =
                frame->plans.Plan(1).FindPlanNode(PhotoNamed("right")->FindNode(number));
            for (const auto& part : frame->plans.General().Parts())
                for (Shape* s : part->copy->nodeList)
                    if (auto* n = dynamic_cast<MapNode*>(s);
                        n && node && n->madeFrom == node->identity)
                        return n->position;
            ADD_FAILURE() << "no copy of point " << number;
            return PointD{};
        };
        show();
        ASSERT_NO_FATAL_FAILURE(DrawLine(kFree[0], kFree[1]));
        const PointD one = tied(1), three = tied(3);
        ASSERT_NO_FATAL_FAILURE(DrawLine(one, three));
        ASSERT_NE(Plan().drawList.back()->nodeA, nullptr) << "tied to the points";
        const std::vector<std::pair<char, PointD>> lines = {{'F', kFree[0]}, {'T', one}};
        ASSERT_EQ(Drawings(lines), "FT");
        if (c.freeLineDeleted) {
            DeletePlanLine(kFree[0], kFree[1]);
            ASSERT_EQ(Drawings(lines), "T");
        }
        Keys(Qt::Key_Z, Qt::ControlModifier, ViewId::Plan);
        ASSERT_EQ(Drawings(lines), c.freeLineDeleted ? "FT" : "F");
        ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();

        messages.Answer(platform::MsgResult::Yes);
        ASSERT_NO_FATAL_FAILURE(DeleteFromList(gonePath));
        CloseWithEsc(D::BmpPath);
        ASSERT_EQ(messages.Messages().size(), 1u) << "asked";
        EXPECT_EQ(messages.Messages()[0].buttons, platform::MsgButtons::YesNo);
        messages.Clear();
        EXPECT_FALSE(frame->photoSet.HasPhotoPath(gonePath));
        show();
        EXPECT_EQ(Drawings(lines), "F") << "the line on the photo's points went";

        Keys(Qt::Key_Y, Qt::ControlModifier, ViewId::Plan);
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{kNothingToRedo});
        EXPECT_EQ(Drawings(lines), "F");
        Keys(Qt::Key_Z, Qt::ControlModifier, ViewId::Plan);
        EXPECT_EQ(Drawings(lines), "") << "the free line's drawing taken back";
        Keys(Qt::Key_Y, Qt::ControlModifier, ViewId::Plan);
        EXPECT_EQ(Drawings(lines), "F") << "and given back";
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{kNothingToRedo});
        messages.Clear();

        const std::string document = folder + "/без снимка " + std::to_string(++index) + ".mrv";
        usermenu::SaveAs(*frame, document);
        ASSERT_NO_FATAL_FAILURE(Reopen(document));
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        EXPECT_FALSE(frame->photoSet.HasPhotoPath(gonePath));
        show();
        EXPECT_EQ(Drawings(lines), "F");
    }
}
