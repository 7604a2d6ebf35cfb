// A new document starts empty: after "Новый" (toolbar or Ctrl+N) nothing of
// the document before it is left anywhere, whatever that document held and
// however the save question was answered. What the user then loads and marks
// is saved exactly as a freshly started program saves the same work, and the
// program started anew with that file shows the same. Opening another
// document, or failing to, leaves nothing of the one before either.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "model/ManagPlanSum.h"
#include "model/MapNode.h"
#include "model/OrientLine.h"
#include "model/ToolMode.h"
#include "platform/FileIO.h"
#include "tests/app/SceneDocument.h"
#include "tests/app/UserMenu.h"
#include "tests/app/WindowGrab.h"
#include "tests/support/ScriptedTextDialog.h"

namespace {

using D = CMainFrame::Dialog;
using Streams = std::map<std::string, std::string>;

constexpr int kNew = 57600, kNotes = 32782, kSettings = 32786, kStitchLine = 32830,
              kJoinPlan = 32831;

// `ASSERT_NO_FATAL_FAILURE` in a function answering a path.
#define ASSERT_NO_FATAL_FAILURE_RETURN(statement) \
    do {                                          \
        statement;                                \
        if (::testing::Test::HasFatalFailure())   \
            return {};                            \
    } while (false)

enum class Way { Toolbar, CtrlN };
enum class Answer { Yes, No, Unchanged };

// What a user sees after a step: the three views as the window shows them.
struct Seen {
    QImage left, right, plan;
};

class NothingCarriedOverTest : public SceneDocumentTest {
protected:
    void SetUp() override {
        SceneDocumentTest::SetUp();
        if (HasFatalFailure())
            return;
        // The photos of the documents before: left, right, third, fourth.
        ASSERT_NO_FATAL_FAILURE(TakeTwoMorePhotos());
        oldPaths = paths;
        // The photos of the new work: the same places, another ground.
        const std::vector<scene::TrueCamera> before = shots;
        shots = scenephotos::LeftAndRight();
        shots[0].name = "новый_левый";
        shots[1].name = "новый_правый";
        paths.clear();
        ASSERT_NO_FATAL_FAILURE(TakePhotos(kNewGround));
        newPaths = paths;
        shots.insert(shots.begin(), before.begin(), before.end());
        ASSERT_NO_FATAL_FAILURE(Start({}));
        ASSERT_TRUE(start->cameras->AppendCamera(scenedoc::kMake, scenedoc::kModel,
                                                 scenedoc::kSerial, scenedoc::TestCamera()));
    }

    // The photo's stereo point clicked where the view snaps onto it.
    void ClickPoint(ViewId v, int number) {
        MapNode* node = Page(v)->FindNode(number);
        ASSERT_NE(node, nullptr) << number;
        const QPoint at = twophotos::Device(*frame, v, node->position);
        QTest::mouseMove(View(v), at);
        View(v)->repaint();  // the snap search runs in the paint pass
        twophotos::Click(*frame, v, at);
    }
    // Points on the ground off the marker's sheet that every photo of the
    // documents before sees, two metres apart.
    std::vector<cv::Point3d> SeenByAll() {
        std::vector<cv::Point3d> common;
        for (double y = -3; y <= 3 && common.size() < 2; y += 0.5)
            for (double x = -3; x <= 3 && common.size() < 2; x += 0.5) {
                const cv::Point3d p{x, y, 0};
                bool seen = std::abs(x) > 1.2 || std::abs(y) > 1.2;
                for (std::size_t i = 0; i < 4; ++i)
                    seen = seen && scene::InPicture(*frame->camera, shots[i], p);
                if (seen && (common.empty() || cv::norm(p - common.front()) >= 2))
                    common.push_back(p);
            }
        EXPECT_EQ(common.size(), 2u);
        return common;
    }
    // "Заметки" written into.
    void WriteNotes(const char* text) {
        frame->Action(kNotes)->trigger();
        auto* edit = Dialog(D::Text) ? Dialog(D::Text)->findChild<QTextEdit*>("1100") : nullptr;
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        testenv::ScriptedTextDialog::Type(edit, QString::fromUtf8(text));
        CloseWithEsc(D::Text);
    }

    // A document of the first `count` photos of the scene, one series, two
    // stereo points, a line on the Plan and notes.
    std::string OneSeries(std::size_t count, const std::string& name) {
        ASSERT_NO_FATAL_FAILURE_RETURN(Start({}));
        paths.assign(oldPaths.begin(), oldPaths.begin() + static_cast<std::ptrdiff_t>(count));
        LoadPhotosAndRecognise();
        if (HasFatalFailure())
            return {};
        ShowPair("left", "right");
        MarkStereo(SeenByAll());
        DrawLine({-3, -3}, {-1, -3.5});
        WriteNotes("свидетель Иванов");
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        return Save(name);
    }

    // Four photos, two series: stereo points on both pairs, stitch lines,
    // both partial plans joined to the general plan, a line drawn on the
    // general plan, notes and the lines hidden in the settings.
    std::string TwoSeries(const std::string& name) {
        ASSERT_NO_FATAL_FAILURE_RETURN(Start({}));
        paths = oldPaths;
        ASSERT_NO_FATAL_FAILURE_RETURN(
            LoadPhotosWithCamera(scenedoc::kMake, scenedoc::kModel, scenedoc::kSerial));
        CloseWithEsc(D::BmpPath);
        const std::vector<cv::Point3d> common = SeenByAll();
        ShowPair("third", "fourth");
        frame->Action(32775)->trigger();
        auto* number = Control<QSpinBox>(D::Orient, "orientNumber");
        EXPECT_NE(number, nullptr);
        if (!number)
            return {};
        number->setFocus();
        QTest::keyClick(number, Qt::Key_Up);
        Press(Control<QPushButton>(D::Orient, "10428"));
        CloseWithEsc(D::Orient);
        for (auto [a, b] : {std::pair{"left", "right"}, std::pair{"third", "fourth"}}) {
            ShowPair(a, b);
            MarkStereo(common);
        }
        ShowPair("left", "third");
        frame->Action(kStitchLine)->trigger();
        for (ViewId v : {ViewId::LeftPhoto, ViewId::RightPhoto}) {
            ClickPoint(v, 1);
            ClickPoint(v, 2);
        }
        frame->ResetMode(false);
        EXPECT_EQ(frame->photoSet.stitches.size(), 1u);
        FitPlan();
        for (auto [a, b] : {std::pair{"left", "right"}, std::pair{"third", "fourth"}}) {
            ShowPair(a, b);
            frame->Action(kJoinPlan)->trigger();
            Manag* left = Page(ViewId::LeftPhoto);
            MapNode* point1 = frame->plans.Plan(left->orientNumber).FindPlanNode(left->FindNode(1));
            EXPECT_NE(point1, nullptr);
            if (!point1)
                return {};
            const PointD p = point1->position;
            ClickPlan(p);
            ClickPlan(p);
            ClickPlan({p.x + 2, p.y});
        }
        EXPECT_EQ(frame->plans.General().Parts().size(), 2u);
        EXPECT_TRUE(frame->plans.IsGeneralPlanShown());
        DrawLine({-3, 3}, {-1, 3.5});
        EXPECT_EQ(frame->plans.General().drawList.size(), 1u);
        WriteNotes("две серии");
        // A setting of this document: its lines hidden.
        frame->Action(kSettings)->trigger();
        auto* lines = Control<QCheckBox>(D::Prop, "showLine");
        EXPECT_NE(lines, nullptr);
        if (!lines)
            return {};
        lines->click();
        CloseWithEsc(D::Prop);
        EXPECT_FALSE(frame->projectData.bShowLine);
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        return Save(name);
    }

    // The new work: the new photos loaded and recognised, one point marked.
    void NewWork() {
        paths = newPaths;
        ASSERT_NO_FATAL_FAILURE(
            LoadPhotosWithCamera(scenedoc::kMake, scenedoc::kModel, scenedoc::kSerial));
        CloseWithEsc(D::BmpPath);
        ASSERT_NO_FATAL_FAILURE(RecogniseMarkers());
        FitPlan();
        MarkStereo({{2.2, -1.6, 0}});
        ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    }

    // The views once every picture shown is decoded, the Plan view the
    // active one (the frame of the active view is no part of a document).
    Seen SeenNow() {
        frame->ActivateView(ViewId::Plan);
        frame->plans.Show(1);
        FitPlan();
        QTest::mouseMove(View(ViewId::Plan), QPoint(3, 3));
        // A decode the start-up began may still be under way.
        for (ViewId v : {ViewId::LeftPhoto, ViewId::RightPhoto})
            windowgrab::Shown(View(v));
        EncodedPicture::WaitForBackgroundDecodes();
        QApplication::processEvents();
        return {windowgrab::SettledShown(View(ViewId::LeftPhoto)),
                windowgrab::SettledShown(View(ViewId::RightPhoto)),
                windowgrab::SettledShown(View(ViewId::Plan))};
    }

    // Nothing of a document is left: two empty pages, both shown, empty
    // plans and histories, the settings of a new document.
    void ExpectEmpty() {
        ASSERT_EQ(frame->photoSet.pages.size(), 2u);
        for (Manag* page : frame->photoSet.pages) {
            EXPECT_FALSE(page->pagePicture->HasPicture()) << page->pagePicture->GetFilePath();
            EXPECT_TRUE(page->nodeList.empty());
            EXPECT_TRUE(page->drawList.empty());
        }
        EXPECT_FALSE(frame->PhotoLoaded());
        for (ViewId v : {ViewId::LeftPhoto, ViewId::RightPhoto})
            EXPECT_TRUE(Page(v) && !Page(v)->pagePicture->HasPicture());
        EXPECT_TRUE(frame->photoSet.stitches.empty());
        EXPECT_EQ(frame->photoSet.stitchHistory.UndoCount(), 0u);
        for (int i = 0; i < PlanManagers::kCount; ++i) {
            ManagPlan& plan = frame->plans.Plan(i);
            EXPECT_TRUE(plan.drawList.empty()) << "plan " << i;
            EXPECT_EQ(plan.UndoCount(), 1u) << "plan " << i;
        }
        EXPECT_TRUE(frame->plans.General().Parts().empty());
        EXPECT_EQ(frame->projectData.notes, "");
        EXPECT_EQ(frame->projectData.docPath, "");
        EXPECT_EQ(frame->projectData.iMultiOrient, 1);
        EXPECT_TRUE(frame->projectData.bShowLine);
        EXPECT_EQ(frame->windowTitle(), QStringLiteral("Без Имени.mrv"));
        EXPECT_FALSE(FrameState().bModified);
        EXPECT_EQ(FrameState().iSelNode, NodeRef::kNone);
        EXPECT_TRUE(FrameState().listSelNodes.empty());
    }

    // The names of the old photos' files, as the streams of their pictures
    // and pages would be named after them.
    std::vector<std::string> OldNames() const { return {"left", "right", "third", "fourth"}; }

    static constexpr int kNewGround = 31;
    std::vector<std::string> oldPaths, newPaths;
};

}  // namespace

TEST_F(NothingCarriedOverTest, ANewDocumentHoldsOnlyTheWorkDoneAfterIt) {
    // The new work in a freshly started program: what every case must give.
    ASSERT_NO_FATAL_FAILURE(Start({}));
    ASSERT_NO_FATAL_FAILURE(NewWork());
    const std::string control = folder + "/образец.mrv";
    usermenu::SaveAs(*frame, control);
    const Streams expected = scenedoc::Streams(control);
    ASSERT_NO_FATAL_FAILURE(Start({"mrv", QString::fromStdString(control)}));
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    const Seen expectedSeen = SeenNow();

    const std::map<std::string, std::string> documents = {
        {"two", OneSeries(2, "два снимка.mrv")},
        {"three", OneSeries(3, "три снимка.mrv")},
        {"four", TwoSeries("четыре снимка.mrv")},
    };
    for (const auto& [kind, path] : documents)
        ASSERT_FALSE(path.empty()) << kind;

    struct Case {
        const char* document;
        Way way;
        Answer answer;
    };
    const Case cases[] = {
        {"two", Way::Toolbar, Answer::Unchanged}, {"two", Way::CtrlN, Answer::Yes},
        {"two", Way::Toolbar, Answer::No},        {"three", Way::CtrlN, Answer::Unchanged},
        {"three", Way::Toolbar, Answer::Yes},     {"three", Way::CtrlN, Answer::No},
        {"four", Way::CtrlN, Answer::Unchanged},  {"four", Way::Toolbar, Answer::Unchanged},
        {"four", Way::Toolbar, Answer::Yes},      {"four", Way::CtrlN, Answer::No},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = std::string(c.document) +
                                 (c.way == Way::Toolbar ? ", toolbar" : ", Ctrl+N") +
                                 (c.answer == Answer::Yes  ? ", Да"
                                  : c.answer == Answer::No ? ", Нет"
                                                           : ", unchanged");
        SCOPED_TRACE(name);
        // Each case on its own copy: "Да" writes into it.
        const std::string opened = folder + "/дело" + std::to_string(++n) + ".mrv";
        std::filesystem::copy_file(documents.at(c.document), opened);
        ASSERT_NO_FATAL_FAILURE(Start({"mrv", QString::fromStdString(opened)}));
        ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        ASSERT_TRUE(frame->PhotoLoaded());
        if (c.answer != Answer::Unchanged)
            DrawLine({2, 3}, {3, 3.5});
        const std::string before = PlanStream(opened);

        messages.Clear();
        if (c.answer != Answer::Unchanged)
            messages.Answer(c.answer == Answer::Yes ? platform::MsgResult::Yes
                                                    : platform::MsgResult::No);
        if (c.way == Way::Toolbar) {
            auto* bar = frame->findChild<QToolBar*>("Standard");
            ASSERT_NE(bar, nullptr);
            auto* button =
                qobject_cast<QAbstractButton*>(bar->widgetForAction(frame->ToolAction(kNew)));
            ASSERT_NE(button, nullptr);
            QTest::mouseClick(button, Qt::LeftButton);
        } else {
            PlanKey(Qt::Key_N, Qt::ControlModifier);
        }
        QApplication::processEvents();
        EXPECT_EQ(messages.Texts().size(), c.answer == Answer::Unchanged ? 0u : 1u)
            << ::testing::PrintToString(messages.Texts());
        messages.Clear();
        // "Да" kept the change in the document; "Нет" left the file as it was.
        const std::string after = PlanStream(opened);
        if (c.answer == Answer::Yes)
            EXPECT_EQ(scenedoc::Occurrences(after, "type=\"Sline\""),
                      scenedoc::Occurrences(before, "type=\"Sline\"") + 1);
        else
            EXPECT_EQ(after, before);

        // The new document waits for its photos and shows none.
        ASSERT_TRUE(frame->IsDialogOpen(D::BmpPath));
        auto* list = Control<QTableWidget>(D::BmpPath, "10234");
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->rowCount(), 0) << "the photo list of the new document";
        ExpectEmpty();
        CloseWithEsc(D::BmpPath);
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();

        ASSERT_NO_FATAL_FAILURE(NewWork());
        const std::string saved = folder + "/новое" + std::to_string(n) + ".mrv";
        usermenu::SaveAs(*frame, saved);
        const Streams got = scenedoc::Streams(saved);
        for (const auto& [stream, bytes] : got)
            for (const std::string& old : OldNames())
                EXPECT_EQ(stream.find(old), std::string::npos) << stream;
        savedfiles::ExpectSameStreams(expected, got);

        ASSERT_NO_FATAL_FAILURE(Start({"mrv", QString::fromStdString(saved)}));
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        EXPECT_EQ(frame->photoSet.pages.size(), 2u);
        EXPECT_TRUE(frame->plans.General().Parts().empty());
        const Seen seen = SeenNow();
        EXPECT_TRUE(windowgrab::DrawnAlike(seen.left, expectedSeen.left));
        EXPECT_TRUE(windowgrab::DrawnAlike(seen.right, expectedSeen.right));
        EXPECT_TRUE(windowgrab::DrawnAlike(seen.plan, expectedSeen.plan));
    }
}

// "Открыть" of another document brings that document alone, also one that
// opens with a page lost: the window, the messages and a save then hold just
// what a freshly started program opening that file holds. Each is opened
// from the document of four photos in two series.
TEST_F(NothingCarriedOverTest, OpeningAnotherDocumentLeavesNothingOfTheOneBefore) {
    const std::string four = TwoSeries("четыре снимка.mrv");
    const std::string two = OneSeries(2, "два снимка.mrv");
    ASSERT_FALSE(four.empty() || two.empty());
    // The same document without its second page.
    Streams streams = scenedoc::Streams(two);
    ASSERT_EQ(streams.erase("xml2"), 1u);
    const std::string damaged = folder + "/без второго.mrv";
    savedfiles::WriteStreams(damaged, streams);

    int n = 0;
    for (const std::string& other : {two, damaged}) {
        SCOPED_TRACE(other);
        // As a freshly started program opens and saves it.
        ASSERT_NO_FATAL_FAILURE(Start({}));
        ASSERT_NO_FATAL_FAILURE(usermenu::Open(*frame, other));
        const std::vector<std::string> said = messages.Texts();
        messages.Clear();
        const std::string fresh = folder + "/открыт" + std::to_string(++n) + ".mrv";
        usermenu::SaveAs(*frame, fresh);
        const Streams expected = scenedoc::Streams(fresh);
        const Seen expectedSeen = SeenNow();

        ASSERT_NO_FATAL_FAILURE(Start({"mrv", QString::fromStdString(four)}));
        ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        ASSERT_NO_FATAL_FAILURE(usermenu::Open(*frame, other));
        EXPECT_EQ(messages.Texts(), said);
        messages.Clear();
        EXPECT_EQ(frame->photoSet.pages.size(), 2u);
        EXPECT_TRUE(frame->plans.General().Parts().empty());
        EXPECT_TRUE(frame->photoSet.stitches.empty());
        EXPECT_EQ(frame->projectData.iMultiOrient, 1);
        EXPECT_TRUE(frame->projectData.bShowLine);
        const Seen seen = SeenNow();
        EXPECT_TRUE(windowgrab::DrawnAlike(seen.left, expectedSeen.left));
        EXPECT_TRUE(windowgrab::DrawnAlike(seen.right, expectedSeen.right));
        EXPECT_TRUE(windowgrab::DrawnAlike(seen.plan, expectedSeen.plan));
        const std::string again = folder + "/снова" + std::to_string(n) + ".mrv";
        usermenu::SaveAs(*frame, again);
        savedfiles::ExpectSameStreams(expected, scenedoc::Streams(again));
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    }
}
