#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTableWidget>

#include <string>
#include <vector>

#include "app/CMyListCtrl.h"
#include "app/MapNodeDlg.h"
#include "model/MapNode.h"
#include "tests/app/SceneDocument.h"

// The names of the stereo points, typed in "Установка Стерео СТ": a name
// leaves with its point, whichever way the point goes, and a point marked
// later never shows a name of a point that went before it. The document
// saved and opened by the program started anew keeps exactly those names.
namespace {

class PointNamesTest : public SceneDocumentTest {
protected:
    void SetUp() override {
        SceneDocumentTest::SetUp();
        if (!HasFatalFailure())
            LoadPhotosAndRecognise();
    }

    MapNodeDlg* OpenPointDialog() {
        frame->Action(32774)->trigger();
        return dynamic_cast<MapNodeDlg*>(Dialog(D::MapNode));
    }
    void SelectRow(MapNodeDlg* dialog, int row) {
        CMyListCtrl* list = dialog->PointList();
        ASSERT_LT(row, list->rowCount());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row, 0)).center());
    }
    QLineEdit* NameField() { return Control<QLineEdit>(D::MapNode, "1093"); }
    // Names typed for the rows that get one, in the open point dialog.
    void TypeNames(const std::vector<std::string>& names) {
        MapNodeDlg* dialog = OpenPointDialog();
        ASSERT_NE(dialog, nullptr);
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i].empty())
                continue;
            SelectRow(dialog, static_cast<int>(i));
            Type(NameField(), names[i].c_str());
        }
        CloseWithEsc(D::MapNode);
    }
    // The name each row of the point dialog shows, the dialog closed again.
    std::vector<std::string> ShownNames() {
        std::vector<std::string> shown;
        MapNodeDlg* dialog = OpenPointDialog();
        EXPECT_NE(dialog, nullptr);
        if (!dialog)
            return shown;
        for (int row = 0; row < dialog->PointList()->rowCount(); ++row) {
            SelectRow(dialog, row);
            shown.push_back(NameField()->text().toStdString());
        }
        CloseWithEsc(D::MapNode);
        return shown;
    }
    int StereoPoints() {
        std::vector<double> e, b;
        return Page(ViewId::LeftPhoto)
            ->CollectPairResiduals(&Page(ViewId::RightPhoto)->nodeList, e, b);
    }
    // The names the document stores, in order.
    std::vector<std::string> StoredNames(const std::string& document) {
        const std::string common =
            platform::Cp1251ToUtf8(scenedoc::Streams(document).at("commonData"));
        std::vector<std::string> names;
        const std::string open = "<vecInfo>", close = "</vecInfo>";
        for (std::size_t at = common.find(open); at != std::string::npos;
             at = common.find(open, at + 1)) {
            const std::string entry = common.substr(at, common.find(close, at) - at);
            const std::size_t s = entry.find("<str>");
            const std::size_t e = entry.find("</str>");
            names.push_back(s == std::string::npos || e == std::string::npos
                                ? std::string()
                                : entry.substr(s + 5, e - s - 5));
        }
        return names;
    }

    const std::vector<cv::Point3d> kPoints{{1.5, 1.0, 0},    {-2.0, -1.5, 0}, {2.0, -2.0, 0.3},
                                           {-1.0, 2.0, 0},   {0.5, -2.5, 0},  {3.0, 0.5, 0},
                                           {-2.5, 0.5, 0.2}, {1.0, 2.5, 0}};
};

}  // namespace

// Eight points, the first named "Люк": deleting one of the two photos takes
// every point and every name. The photo loaded again and two points marked
// anew: they are unnamed, in the dialog, the document and after reopening.
TEST_F(PointNamesTest, NamesGoWithThePhotoThatTookTheirPoints) {
    MarkStereo(kPoints);
    TypeNames({"Люк"});
    ASSERT_EQ(frame->projectData.vecInfo.size(), 8u);
    ASSERT_EQ(frame->projectData.vecInfo.front(), "Люк");

    const std::string gone = Page(ViewId::LeftPhoto)->pagePicture->GetFilePath();
    frame->Action(32776)->trigger();
    auto* list = Control<QTableWidget>(D::BmpPath, "10234");
    ASSERT_NE(list, nullptr);
    int row = -1;
    for (int r = 0; r < list->rowCount(); ++r)
        if (list->item(r, 1)->text().toStdString() == gone)
            row = r;
    ASSERT_GE(row, 0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(row, 1)).center());
    Press(Control<QPushButton>(D::BmpPath, "10233"));
    EXPECT_TRUE(frame->projectData.vecInfo.empty())
        << ::testing::PrintToString(frame->projectData.vecInfo);

    // The photo again, its marker, two new points.
    platform::SetOpenFileNamesHandler(
        [gone](const platform::OpenFileRequest&) { return std::vector<std::string>{gone}; });
    Press(Control<QPushButton>(D::BmpPath, "10416"));
    CloseWithEsc(D::BmpPath);
    ASSERT_NO_FATAL_FAILURE(RecogniseMarkers());
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    FitPlan();
    MarkStereo({kPoints[3], kPoints[4]});
    ASSERT_EQ(StereoPoints(), 2);
    EXPECT_EQ(ShownNames(), (std::vector<std::string>{"", ""}));

    const std::string document = Save("names.mrv");
    const scenedoc::DxfContent shown = ExportDxf("before.dxf");
    EXPECT_EQ(StoredNames(document), (std::vector<std::string>{"", ""}));
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();

    Start({"mrv", QString::fromStdString(document)});
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    FitPlan();
    EXPECT_EQ(frame->projectData.vecInfo, (std::vector<std::string>{"", ""}));
    ASSERT_EQ(StereoPoints(), 2);
    EXPECT_EQ(ShownNames(), (std::vector<std::string>{"", ""}));
    const scenedoc::DxfContent reopened = ExportDxf("after.dxf");
    EXPECT_TRUE(reopened == shown) << scenedoc::Describe(reopened);
    EXPECT_EQ(reopened.entities.at("POINT"), shown.entities.at("POINT"));
}

// Points deleted one at a time, through "Удалить объект" on the Plan and
// "Удалить точку" in the dialog, take their names and leave the others on
// their points; a point set on one photo only, dropped when the dialog
// closes, takes the name typed for it. The document keeps what the dialog
// showed, and so does the program started anew with it.
TEST_F(PointNamesTest, ADeletedPointTakesItsNameAndTheOthersKeepTheirs) {
    MarkStereo({kPoints[0], kPoints[1], kPoints[2], kPoints[3]});
    TypeNames({"Люк", "Забор", "Столб", "Опора"});
    const std::string document = Save("names.mrv");
    ASSERT_EQ(StoredNames(document), (std::vector<std::string>{"Люк", "Забор", "Столб", "Опора"}));

    // "Люк" deleted on the Plan: its node hovered, the Delete key.
    MapNode* luk = Plan().FindNodeByNumber(1, Page(ViewId::LeftPhoto)->pageNumber,
                                           Page(ViewId::RightPhoto)->pageNumber);
    ASSERT_NE(luk, nullptr);
    const PointD at = luk->position;
    frame->Action(32812)->trigger();
    // The mouse leaves the photos by their corner, on no point.
    for (ViewId v : {ViewId::LeftPhoto, ViewId::RightPhoto}) {
        QTest::mouseMove(View(v), QPoint(3, 3));
        View(v)->repaint();
    }
    HoverPlan(at);
    PlanKey(Qt::Key_Delete);
    frame->Action(32812)->trigger();
    ASSERT_EQ(StereoPoints(), 3);
    EXPECT_EQ(ShownNames(), (std::vector<std::string>{"Забор", "Столб", "Опора"}));

    // "Столб", now point 2, deleted in the dialog.
    MapNodeDlg* dialog = OpenPointDialog();
    ASSERT_NE(dialog, nullptr);
    SelectRow(dialog, 1);
    Press(Control<QPushButton>(D::MapNode, "1010"));
    // A point on the left photo only, named, dropped when the dialog closes.
    Click(ViewId::LeftPhoto, kPoints[4]);
    ASSERT_EQ(dialog->PointList()->rowCount(), 3);
    SelectRow(dialog, 2);
    Type(NameField(), "Лишняя");
    CloseWithEsc(D::MapNode);
    ASSERT_EQ(StereoPoints(), 2);
    EXPECT_EQ(frame->projectData.vecInfo, (std::vector<std::string>{"Забор", "Опора"}));
    // A new point starts unnamed.
    MarkStereo({kPoints[5]});
    EXPECT_EQ(ShownNames(), (std::vector<std::string>{"Забор", "Опора", ""}));

    frame->OnFileSave();
    ASSERT_FALSE(FrameState().bModified);
    const scenedoc::DxfContent shown = ExportDxf("before.dxf");
    EXPECT_EQ(StoredNames(document), (std::vector<std::string>{"Забор", "Опора", ""}));
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();

    Start({"mrv", QString::fromStdString(document)});
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    FitPlan();
    ASSERT_EQ(StereoPoints(), 3);
    EXPECT_EQ(ShownNames(), (std::vector<std::string>{"Забор", "Опора", ""}));
    const scenedoc::DxfContent reopened = ExportDxf("after.dxf");
    EXPECT_TRUE(reopened == shown) << scenedoc::Describe(reopened);
}
