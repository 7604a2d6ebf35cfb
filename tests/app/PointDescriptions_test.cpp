#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "model/MapNodeMono.h"
#include "model/PlanManagers.h"
#include "model/ToolMode.h"
#include "orientation/Orientir.h"
#include "shapes/ui/MapNodeInfoDlg.h"
#include "tests/app/SceneDocument.h"
#include "tests/app/UserMenu.h"
#include "tests/support/ScriptedParamDialogs.h"

// A point's description typed in «Параметры узла» (Редактирование → Изм.
// толщину, тип линии, назв.узла) and confirmed with OK, on every kind of
// point: a stereo or a single-photo point, picked on its photo, on the
// partial plan or on the general plan, made in this sitting or read from the
// file. Every copy of the point shows it, the save writes it and the program
// started anew shows it as typed (letters Windows-1251 lacks too).
namespace {

const std::vector<cv::Point3d> kStereo{{1.5, 1.0, 0}, {-2.0, -1.5, 0}, {2.0, -2.0, 0.3}};
const std::vector<cv::Point3d> kMono{{-0.6, 1.4, 0}, {0.8, -1.2, 0}, {-1.4, 0.3, 0}};

enum class Where { Photo, PartialPlan, GeneralPlan };

struct Row {
    const char* what;
    bool stereo;
    int number;  // the point's number (stereo or single-photo)
    Where where;
    bool shown;  // «Описание» under «Показывать» left ticked
};

const Row kRows[] = {
    {"a stereo point picked on the partial plan", true, 1, Where::PartialPlan, true},
    {"a stereo point picked on its photo", true, 2, Where::Photo, true},
    {"a stereo point picked on the general plan", true, 3, Where::GeneralPlan, true},
    {"a single-photo point picked on the partial plan", false, 1, Where::PartialPlan, true},
    {"a single-photo point picked on its photo", false, 2, Where::Photo, false},
    {"a single-photo point picked on the general plan", false, 3, Where::GeneralPlan, true},
};

class PointDescriptionsTest : public FourPhotosTest {
protected:
    void SetUp() override {
        FourPhotosTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(LoadTwoSeries());
        ASSERT_EQ(PhotoNamed("left")->orientNumber, 1);
        ShowPair("left", "right");
        ASSERT_NO_FATAL_FAILURE(MarkStereo(kStereo));
        ASSERT_NO_FATAL_FAILURE(MarkMono(ViewId::LeftPhoto, kMono));
        for (int series : {1, 2})
            ASSERT_NO_FATAL_FAILURE(Join(series));
        ASSERT_EQ(frame->plans.General().Parts().size(), 2u);
        ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    }

    // "Присоединить к общему плану" for a series at its place.
    void Join(int series) {
        ASSERT_NO_FATAL_FAILURE(series == 1 ? JoinSeries(1, {0.5, -0.5}, {2.0, 0.5})
                                            : JoinSeries(2, {-3.0, 2.5}, {-3.0, 3.5}));
    }

    Manag* LeftPage() { return PhotoNamed("left"); }
    Manag* RightPage() { return PhotoNamed("right"); }

    // The photo's own record of the point: a stereo point of the pair, or a
    // single-photo point of the left photo.
    MapNode* OnPhoto(const Row& row, Manag* page) {
        for (Shape* s : page->nodeList) {
            auto* n = dynamic_cast<MapNode*>(s);
            if (!n || n->number != row.number)
                continue;
            const bool mono = dynamic_cast<MapNodeMono*>(n) != nullptr;
            if (mono == !row.stereo && (mono || n->partnerList))
                return n;
        }
        return nullptr;
    }
    MapNode* OnPartialPlan(const Row& row) {
        return frame->plans.Plan(1).FindPlanNode(OnPhoto(row, LeftPage()));
    }
    MapNode* OnGeneralPlan(const Row& row) {
        for (const auto& part : frame->plans.General().Parts())
            if (part->source == &frame->plans.Plan(1))
                return part->copy->FindPlanNode(OnPhoto(row, LeftPage()));
        return nullptr;
    }
    // Every record of the point the program keeps.
    std::vector<std::pair<std::string, MapNode*>> Copies(const Row& row) {
        std::vector<std::pair<std::string, MapNode*>> out{{"left photo", OnPhoto(row, LeftPage())}};
        if (row.stereo)
            out.push_back({"right photo", OnPhoto(row, RightPage())});
        out.push_back({"partial plan", OnPartialPlan(row)});
        out.push_back({"general plan", OnGeneralPlan(row)});
        return out;
    }

    // The point clicked where the row picks it, in the edit command; the
    // dialog gets the text typed into «Описание» and OK.
    void Describe(const Row& row, const std::string& text) {
        testenv::ScriptedParamDialogs dialogs;
        dialogs.nodeSteps.push_back([&](MapNodeInfoDlg& dialog) {
            dialog.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            auto* edit = dialog.findChild<QTextEdit*>("10390");
            EXPECT_NE(edit, nullptr);
            if (!edit)
                return false;
            QTest::mouseClick(edit->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
            edit->selectAll();
            testenv::ScriptedTextDialog::Type(edit, QString::fromUtf8(text));
            EXPECT_EQ(edit->toPlainText().toStdString(), text);
            auto* shown = dialog.findChild<QCheckBox*>("10379");
            if (shown->isChecked() != row.shown)
                QTest::mouseClick(shown, Qt::LeftButton, {}, QPoint(6, shown->height() / 2));
            EXPECT_EQ(shown->isChecked(), row.shown);
            return true;
        });
        // The photos or the plan shown first, then the command, then the click.
        MapNode* target = nullptr;
        switch (row.where) {
            case Where::Photo:
                ShowPair("left", "right");
                target = OnPhoto(row, LeftPage());
                break;
            case Where::PartialPlan:
                FitPlan();
                target = OnPartialPlan(row);
                break;
            case Where::GeneralPlan:
                frame->plans.Show(0);
                View(ViewId::Plan)->Port().FitToBounds(RectD(-4, -4, 4, 4), 0);
                View(ViewId::Plan)->update();
                target = OnGeneralPlan(row);
                break;
        }
        ASSERT_NE(target, nullptr);
        usermenu::Choose(*frame, "Редактирование", 32814);
        ASSERT_EQ(FrameState().iMode, ToolMode::ChangeParam);
        if (row.where == Where::Photo)
            Click(ViewId::LeftPhoto, row.stereo ? kStereo[row.number - 1] : kMono[row.number - 1]);
        else
            ClickPlan(target->position);
        ASSERT_EQ(dialogs.nodesAsked.size(), 1u) << "the click opened no dialog";
        EXPECT_EQ(dialogs.nodesAsked.front(), target) << "another point's dialog opened";
        frame->ResetMode(false);
        frame->plans.Show(1);
    }

    void ExpectDescribed(const Row& row, const std::string& text, const std::string& when) {
        for (const auto& [where, node] : Copies(row)) {
            SCOPED_TRACE(where + ", " + when);
            ASSERT_NE(node, nullptr) << "no such record";
            EXPECT_EQ(node->GetInfo(), text);
            EXPECT_EQ(node->bShowInfo, row.shown);
        }
    }

    std::string Text(const Row& row, int round) {
        return "Столб №" + std::to_string(&row - kRows + 1) + " ₽ «" + std::to_string(round) +
               "»";
    }
};

}  // namespace

TEST_F(PointDescriptionsTest, EveryDescriptionTypedIsSavedAndReopenedAsTyped) {
    for (int round = 1; round <= 2; ++round) {
        // Round 1: the points made in this sitting; round 2: the same points
        // read back from the file, each given a new description.
        for (const Row& row : kRows) {
            SCOPED_TRACE(std::string(row.what) + ", round " + std::to_string(round));
            ASSERT_NO_FATAL_FAILURE(Describe(row, Text(row, round)));
            ExpectDescribed(row, Text(row, round), "as confirmed");
        }
        for (const Row& row : kRows) {
            SCOPED_TRACE(std::string(row.what) + ", round " + std::to_string(round));
            ExpectDescribed(row, Text(row, round), "after the others were described");
        }
        EXPECT_TRUE(FrameState().bModified);
        const std::string document = folder + "/described" + std::to_string(round) + ".mrv";
        usermenu::SaveAs(*frame, document);
        EXPECT_FALSE(FrameState().bModified);
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        ASSERT_NO_FATAL_FAILURE(Start({"mrv", QString::fromStdString(document)}));
        ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        ASSERT_EQ(frame->plans.General().Parts().size(), 2u);
        for (const Row& row : kRows) {
            SCOPED_TRACE(std::string(row.what) + ", round " + std::to_string(round));
            ExpectDescribed(row, Text(row, round), "reopened");
        }
    }
}
