#include <gtest/gtest.h>

#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>

#include <string>
#include <vector>

#include "app/BmpPathDlg.h"
#include "model/MapNode.h"
#include "model/MapNodeMono.h"
#include "model/ShapeRegistry.h"
#include "model/TsNode.h"
#include "tests/app/ProgramStart.h"
#include "tests/app/SceneDocument.h"
#include "tests/app/UserMenu.h"

// "Снимки" -> "Удалить снимок" takes the photo's points and every Plan
// drawing tied to them, beyond any undo: the user is asked first, with their
// numbers; "Нет" changes nothing, "Да" deletes, and the saved document holds
// what is left. A photo with nothing tied to it goes without a question.
namespace {

class PhotoDeletionTest : public SceneDocumentTest {
protected:
    // The Plan nodes of the stereo and mono points.
    int PlanPoints() {
        int n = 0;
        for (Shape* s : Plan().nodeList)
            if (auto* node = dynamic_cast<MapNode*>(s); node && !dynamic_cast<TsNode*>(node))
                ++n;
        return n;
    }
    // The drawings hanging on a Plan node.
    int TiedDrawings() {
        int n = 0;
        for (Shape* s : Plan().drawList)
            for (MapNode** ref : ShapeRegistry::NodeRefs(*s))
                if (*ref) {
                    ++n;
                    break;
                }
        return n;
    }

    // "Файл" -> "Сохранить как" under that name in the test folder.
    std::string SaveAs(const std::string& name) {
        const std::string document = folder + "/" + name;
        usermenu::SaveAs(*frame, document);
        return document;
    }

    const std::vector<cv::Point3d> kStereo{{1.5, 1.0, 0}, {-2.0, -1.5, 0}, {2.0, -2.0, 0.3}};
    const cv::Point3d kMono{-1.0, 2.0, 0};
};

}  // namespace

TEST_F(PhotoDeletionTest, AsksWithTheCountsAndNoKeepsEverything) {
    ASSERT_NO_FATAL_FAILURE(LoadPhotosAndRecognise());
    ASSERT_NO_FATAL_FAILURE(MarkStereo(kStereo));
    ASSERT_NO_FATAL_FAILURE(MarkMono(ViewId::LeftPhoto, {kMono}));
    Manag* gone = Page(ViewId::LeftPhoto);
    Manag* kept = Page(ViewId::RightPhoto);
    const std::string gonePath = gone->pagePicture->GetFilePath();
    const std::string keptPath = kept->pagePicture->GetFilePath();
    ASSERT_EQ(gone->CountMapNodes(), 4) << "three stereo points and the mono point";
    ASSERT_EQ(PlanPoints(), 4);

    // Two lines on the Plan hang on the photo's points, one stands free.
    auto planNode = [&](MapNode* photoNode) {
        MapNode* n = Plan().FindPlanNode(photoNode);
        EXPECT_NE(n, nullptr);
        return n ? n->position : PointD{};
    };
    const PointD one = planNode(gone->FindNode(1)), two = planNode(gone->FindNode(2));
    const PointD three = planNode(gone->FindNode(3));
    const PointD mono = planNode(gone->FindMapNodeMono(1));
    ASSERT_NO_FATAL_FAILURE(DrawLine(one, two));
    ASSERT_NO_FATAL_FAILURE(DrawLine(three, mono));
    ASSERT_NO_FATAL_FAILURE(DrawLine({-3.5, 3.5}, {-2.5, 3.5}));
    ASSERT_EQ(Plan().drawList.size(), 3u);
    ASSERT_EQ(TiedDrawings(), 2) << "the first two lines snapped onto the points";
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();

    const std::string question = BmpPathDlg::DeletionQuestion(gonePath, 4, 2);
    EXPECT_EQ(question, "Удалить снимок\n" + gonePath +
                            "?\n\nВместе с ним будут удалены:\nситуационных точек снимка: 4 (пара "
                            "стереоточки на другом снимке удаляется вместе с ней);\nобъектов "
                            "Плана на этих точках и на точке съемки снимка: 2.\n\nОтменить "
                            "удаление будет нельзя.");

    // "Нет": nothing changes.
    messages.Answer(platform::MsgResult::No);
    ASSERT_NO_FATAL_FAILURE(DeleteFromList(gonePath));
    ASSERT_EQ(messages.Messages().size(), 1u);
    EXPECT_EQ(messages.Messages()[0].text, question);
    EXPECT_EQ(messages.Messages()[0].buttons, platform::MsgButtons::YesNo);
    EXPECT_EQ(messages.Messages()[0].icon, platform::MsgIcon::Question);
    messages.Clear();
    EXPECT_TRUE(frame->photoSet.HasPhotoPath(gonePath));
    EXPECT_EQ(Page(ViewId::LeftPhoto), gone);
    EXPECT_EQ(gone->CountMapNodes(), 4);
    EXPECT_EQ(kept->CountMapNodes(), 3);
    EXPECT_NE(gone->FindOrientir(), nullptr);
    EXPECT_EQ(PlanPoints(), 4);
    EXPECT_EQ(Plan().drawList.size(), 3u);
    EXPECT_EQ(TiedDrawings(), 2);
    const std::string kept3 = PlanStream(SaveAs("нет.mrv"));
    EXPECT_EQ(scenedoc::Occurrences(kept3, "type=\"Sline\""), 3) << kept3;

    // "Да": the photo goes with its points, their partners and the two lines.
    messages.Answer(platform::MsgResult::Yes);
    ASSERT_NO_FATAL_FAILURE(DeleteFromList(gonePath));
    ASSERT_EQ(messages.Messages().size(), 1u);
    EXPECT_EQ(messages.Messages()[0].text, question);
    messages.Clear();
    EXPECT_FALSE(frame->photoSet.HasPhotoPath(gonePath));
    EXPECT_TRUE(frame->photoSet.HasPhotoPath(keptPath));
    EXPECT_EQ(kept->CountMapNodes(), 0) << "the partners of its stereo points went";
    EXPECT_EQ(PlanPoints(), 0);
    ASSERT_EQ(Plan().drawList.size(), 1u) << "the free line stays";
    EXPECT_EQ(TiedDrawings(), 0);

    CloseWithEsc(D::BmpPath);
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();

    // The saved document holds the free line alone, and so does the program
    // started anew with it.
    const std::string document = SaveAs("да.mrv");
    const std::string stream = PlanStream(document);
    EXPECT_EQ(scenedoc::Occurrences(stream, "type=\"Sline\""), 1) << stream;
    ASSERT_NO_FATAL_FAILURE(
        programstart::Anew(start, frame, {"mrv", QString::fromStdString(document)}));
    EXPECT_EQ(frame->plans.Plan(1).drawList.size(), 1u);
    EXPECT_FALSE(frame->photoSet.HasPhotoPath(gonePath));
    ASSERT_TRUE(frame->photoSet.HasPhotoPath(keptPath));

    // The other photo has nothing tied to it any more: it goes unasked.
    ASSERT_NO_FATAL_FAILURE(DeleteFromList(keptPath));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    EXPECT_FALSE(frame->photoSet.HasPhotoPath(keptPath));
    CloseWithEsc(D::BmpPath);
    EXPECT_EQ(frame->plans.Plan(1).drawList.size(), 1u);
}

// "Размер(XYZ)" lines on both photos: deleting one photo takes its points'
// partners on the other photo, and with them the lines drawn there. The
// question counts the lines of both photos and names those on the other;
// "Нет" keeps them, "Да" takes exactly those, and the document saved and
// opened anew holds none of them.
TEST_F(PhotoDeletionTest, CountsTheDimensionLinesOnThePartnerPhoto) {
    ASSERT_NO_FATAL_FAILURE(LoadPhotosAndRecognise());
    ASSERT_NO_FATAL_FAILURE(MarkStereo(kStereo));
    Manag* gone = Page(ViewId::LeftPhoto);
    Manag* kept = Page(ViewId::RightPhoto);
    const std::string gonePath = gone->pagePicture->GetFilePath();
    const std::string keptPath = kept->pagePicture->GetFilePath();
    auto lines = [](const Manag* page) {
        int n = 0;
        for (Shape* s : page->nodeList)
            n += ShapeRegistry::IsKind(*s, ShapeKind::DimLine);
        return n;
    };
    // The toolbar's "Размер(XYZ)": two stereo points, then the place of the
    // line; each click after a paint pass, where the tool snaps.
    auto click = [&](ViewId v, const cv::Point3d& p) {
        QTest::mouseMove(View(v), At(v, p));
        View(v)->repaint();
        Click(v, p);
    };
    auto* bar = frame->findChild<QToolBar*>("Standard");
    ASSERT_NE(bar, nullptr);
    QTest::mouseClick(bar->widgetForAction(frame->ToolAction(32777)), Qt::LeftButton);
    click(ViewId::RightPhoto, kStereo[0]);
    click(ViewId::RightPhoto, kStereo[1]);
    click(ViewId::RightPhoto, {0.5, 0.5, 0});
    click(ViewId::LeftPhoto, kStereo[1]);
    click(ViewId::LeftPhoto, kStereo[2]);
    click(ViewId::LeftPhoto, {0.0, -1.0, 0});
    frame->ResetMode(false);
    ASSERT_EQ(lines(kept), 1);
    ASSERT_EQ(lines(gone), 1);
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    const std::string before = SaveAs("до.mrv");

    const std::string question = BmpPathDlg::DeletionQuestion(gonePath, 3, 0, 0, {}, 2, 1);
    EXPECT_EQ(question, "Удалить снимок\n" + gonePath +
                            "?\n\nВместе с ним будут удалены:\nситуационных точек снимка: 3 (пара "
                            "стереоточки на другом снимке удаляется вместе с ней);\nобъектов "
                            "Плана на этих точках и на точке съемки снимка: 0;\nразмерных линий "
                            "на снимках: 2 (из них на других снимках: 1).\n\nОтменить удаление "
                            "будет нельзя.");
    messages.Answer(platform::MsgResult::No);
    ASSERT_NO_FATAL_FAILURE(DeleteFromList(gonePath));
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{question});
    messages.Clear();
    EXPECT_EQ(lines(kept), 1);
    EXPECT_EQ(lines(gone), 1);
    EXPECT_EQ(kept->CountMapNodes(), 3);
    CloseWithEsc(D::BmpPath);
    const auto streamsBefore = scenedoc::Streams(before);
    EXPECT_EQ(scenedoc::Streams(SaveAs("нет.mrv")), streamsBefore) << "\"Нет\" changed nothing";

    messages.Answer(platform::MsgResult::Yes);
    ASSERT_NO_FATAL_FAILURE(DeleteFromList(gonePath));
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{question});
    messages.Clear();
    CloseWithEsc(D::BmpPath);
    EXPECT_FALSE(frame->photoSet.HasPhotoPath(gonePath));
    EXPECT_EQ(kept->CountMapNodes(), 0);
    EXPECT_EQ(lines(kept), 0) << "the line went with its points";
    const std::string after = SaveAs("да.mrv");
    ASSERT_NO_FATAL_FAILURE(
        programstart::Anew(start, frame, {"mrv", QString::fromStdString(after)}));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    for (const Manag* page : frame->photoSet.pages) {
        EXPECT_EQ(lines(page), 0);
        EXPECT_EQ(page->CountMapNodes(), 0);
    }
    EXPECT_TRUE(frame->photoSet.HasPhotoPath(keptPath));
    EXPECT_EQ(scenedoc::Streams(SaveAs("снова.mrv")), scenedoc::Streams(after));
}
