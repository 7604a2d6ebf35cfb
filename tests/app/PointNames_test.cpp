#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "app/BmpPathDlg.h"
#include "app/CMyListCtrl.h"
#include "app/MapNodeDlg.h"
#include "model/MapNode.h"
#include "model/NumberFormat.h"
#include "model/TsNode.h"
#include "platform/Cp1251.h"
#include "shapes/DimLine.h"
#include "tests/app/SceneDocument.h"
#include "tests/app/UserMenu.h"
#include "tests/app/WindowGrab.h"

// The names of the stereo points, typed in "Установка Стерео СТ": a name
// leaves with its point, whichever way the point goes, and a point marked
// later never shows a name of a point that went before it. The document
// saved and opened by the program started anew keeps exactly those names.
namespace {

class PointNamesStage : public SceneDocumentTest {
protected:
    QLineEdit* NameField() { return Control<QLineEdit>(D::MapNode, "1093"); }
    // The point at `at` deleted on the Plan: its node hovered, the Delete key
    // in the delete mode. The mouse leaves the photos by their corner first,
    // on no point.
    void DeleteOnPlan(PointD at) {
        frame->Action(32812)->trigger();
        for (ViewId v : {ViewId::LeftPhoto, ViewId::RightPhoto}) {
            QTest::mouseMove(View(v), QPoint(3, 3));
            View(v)->repaint();
        }
        HoverPlan(at);
        PlanKey(Qt::Key_Delete);
        frame->Action(32812)->trigger();
    }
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

class PointNamesTest : public PointNamesStage {
protected:
    void SetUp() override {
        PointNamesStage::SetUp();
        if (!HasFatalFailure())
            LoadPhotosAndRecognise();
    }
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
    // Its eight points go with it: asked first, "Да".
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{BmpPathDlg::DeletionQuestion(gone, 8, 0)});
    messages.Clear();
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
    DeleteOnPlan(luk->position);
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

// A document made elsewhere numbers its points 7 to 12. A new pair takes
// 13, a number no point of the pair holds, on both photos; "Удалить точку"
// deletes the point of the row selected, whose name goes with it while the
// others keep theirs. Saved and opened by the program started anew, each
// number pairs the same two photo points as before, on the Plan where it
// was shown.
TEST_F(PointNamesTest, PointsNumberedFromSevenKeepTheirPairsAndRows) {
    MarkStereo({kPoints[0], kPoints[1], kPoints[2], kPoints[3], kPoints[4], kPoints[5]});
    const std::string made = Save("одна серия.mrv");
    // The stereo points, on the photos and on the Plan, numbered 7..12.
    std::map<std::string, std::string> streams = scenedoc::Streams(made);
    const std::regex number("(type=\"MapNode\">[\\s\\S]*?<number>)([0-9]+)(</number>)");
    for (auto& [name, bytes] : streams) {
        if (name != "Plan" && name.rfind("xml", 0) != 0)
            continue;
        std::string out;
        std::sregex_iterator it(bytes.begin(), bytes.end(), number), end;
        std::size_t done = 0;
        for (; it != end; ++it) {
            out += bytes.substr(done, it->position(0) - done) + (*it)[1].str() +
                   std::to_string(std::stoi((*it)[2].str()) + 6) + (*it)[3].str();
            done = it->position(0) + it->length(0);
        }
        bytes = out + bytes.substr(done);
    }
    const std::string elsewhere = folder + "/сделан не здесь.mrv";
    savedfiles::WriteStreams(elsewhere, streams);

    Start({"mrv", QString::fromStdString(elsewhere)});
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    FitPlan();
    Manag* left = Page(ViewId::LeftPhoto);
    Manag* right = Page(ViewId::RightPhoto);
    auto planNode = [&](int n) {
        return Plan().FindNodeByNumber(n, left->pageNumber, right->pageNumber);
    };
    // Where the Plan shows each point: by the photo point it is made from.
    std::map<const MapNode*, PointD> shownAt;
    for (int n = 7; n <= 12; ++n) {
        MapNode* photo = left->FindMapNode(&right->nodeList, n);
        ASSERT_NE(photo, nullptr) << n;
        ASSERT_NE(right->FindMapNode(&left->nodeList, n), nullptr) << n;
        ASSERT_NE(planNode(n), nullptr) << n;
        shownAt[photo] = planNode(n)->position;
    }

    MapNodeDlg* dialog = OpenPointDialog();
    ASSERT_NE(dialog, nullptr);
    CMyListCtrl* list = dialog->PointList();
    auto rows = [&] {
        std::vector<std::string> out;
        for (int r = 0; r < list->rowCount(); ++r)
            out.push_back(list->item(r, 0)->text().toStdString());
        return out;
    };
    EXPECT_EQ(rows(), (std::vector<std::string>{"7", "8", "9", "10", "11", "12"}));
    // A new pair: 13 on both photos.
    Click(ViewId::LeftPhoto, kPoints[6]);
    Click(ViewId::RightPhoto, kPoints[6]);
    MapNode* added = left->FindMapNode(&right->nodeList, 13);
    ASSERT_NE(added, nullptr);
    ASSERT_NE(right->FindMapNode(&left->nodeList, 13), nullptr);
    EXPECT_EQ(StereoPoints(), 7);
    EXPECT_EQ(rows(), (std::vector<std::string>{"7", "8", "9", "10", "11", "12", "13"}));
    EXPECT_EQ(list->item(6, 1)->text(), " +");
    EXPECT_EQ(list->item(6, 2)->text(), " +");
    EXPECT_FALSE(list->item(6, 4)->text().isEmpty()) << "the pair's error";
    ASSERT_NE(planNode(13), nullptr);
    shownAt[added] = planNode(13)->position;

    // Row 3 (point 9) named, row 2 (point 8) deleted.
    SelectRow(dialog, 2);
    EXPECT_EQ(FrameState().iSelNode, 9);
    Type(NameField(), "Колодец");
    MapNode* eighth = left->FindMapNode(&right->nodeList, 8);
    MapNode* ninth = left->FindMapNode(&right->nodeList, 9);
    SelectRow(dialog, 1);
    EXPECT_EQ(FrameState().iSelNode, 8);
    Press(Control<QPushButton>(D::MapNode, "1010"));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    EXPECT_EQ(StereoPoints(), 6);
    shownAt.erase(eighth);
    for (Shape* s : left->nodeList)
        EXPECT_NE(s, eighth) << "point 8 went";
    EXPECT_EQ(ninth->number, 8) << "the points above it moved down";
    EXPECT_EQ(rows(), (std::vector<std::string>{"7", "8", "9", "10", "11", "12"}));
    SelectRow(dialog, 1);
    EXPECT_EQ(NameField()->text(), QString::fromUtf8("Колодец"));
    CloseWithEsc(D::MapNode);
    ASSERT_EQ(StereoPoints(), 6) << "every point has its pair: none dropped";
    EXPECT_EQ(*ninth->pointName, "Колодец");

    // Each number pairs one point of each photo, shown where it was.
    auto expectPairs = [&](const char* when) {
        SCOPED_TRACE(when);
        std::set<int> numbers;
        for (Shape* s : left->nodeList)
            if (auto* n = dynamic_cast<MapNode*>(s); n && n->partnerList == &right->nodeList) {
                EXPECT_TRUE(numbers.insert(n->number).second) << "twice " << n->number;
                ASSERT_NE(right->FindMapNode(&left->nodeList, n->number), nullptr) << n->number;
                ASSERT_NE(planNode(n->number), nullptr) << n->number;
            }
        EXPECT_EQ(numbers, (std::set<int>{7, 8, 9, 10, 11, 12}));
        int plans = 0;
        for (Shape* s : Plan().nodeList)
            plans += dynamic_cast<MapNode*>(s) && !dynamic_cast<TsNode*>(s);
        EXPECT_EQ(plans, 6);
    };
    expectPairs("before saving");
    std::map<int, PointD> byNumber;
    for (const auto& [photo, at] : shownAt) {
        EXPECT_NEAR(planNode(photo->number)->position.x, at.x, 1e-6) << photo->number;
        EXPECT_NEAR(planNode(photo->number)->position.y, at.y, 1e-6) << photo->number;
        byNumber[photo->number] = at;
    }
    const std::string document = folder + "/после правки.mrv";
    usermenu::SaveAs(*frame, document);
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();

    Start({"mrv", QString::fromStdString(document)});
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    FitPlan();
    left = Page(ViewId::LeftPhoto);
    right = Page(ViewId::RightPhoto);
    expectPairs("reopened");
    for (const auto& [n, at] : byNumber) {
        ASSERT_NE(planNode(n), nullptr) << n;
        EXPECT_NEAR(planNode(n)->position.x, at.x, 1e-3) << n;
        EXPECT_NEAR(planNode(n)->position.y, at.y, 1e-3) << n;
    }
    EXPECT_EQ(*left->FindMapNode(&right->nodeList, 8)->pointName, "Колодец");
}

namespace {

namespace fs = std::filesystem;

// One step a user takes on a pair of photos: A is the left and right photo,
// B the third and fourth.
struct Step {
    enum Kind { Name, Delete, PlanDelete, Undo, Redo } kind;
    char pair = 'A';
    int number = 0;
    const char* text = "";
};

struct Sequence {
    const char* what;
    std::vector<Step> steps;
    // The names each pair shows afterwards, by point number.
    std::vector<std::string> a, b;
};

std::ostream& operator<<(std::ostream& os, const Sequence& s) {
    return os << s.what;
}

// A stereo point's name as the document stores it on one photo: which
// photo is its partner, its number, its name (absent: none stored).
struct StoredPoint {
    int partner;
    int number;
    std::optional<std::string> name;
    auto operator<=>(const StoredPoint&) const = default;
};

// Four photos of the scene: the pairs A (left, right) and B (third, fourth)
// each numbering their stereo points from 1, four points on A and five on
// B. With two series, B's photos carry measuring object 2 and their points
// go to its partial plan. A line on the plan of each series gives Ctrl+Z
// and Ctrl+Y something to take back and bring again.
class PointNamesOnPairs : public PointNamesStage {
protected:
    void SetUp() override {
        PointNamesStage::SetUp();
        if (HasFatalFailure() || photoCount == 2)
            return;
        ASSERT_NO_FATAL_FAILURE(TakeTwoMorePhotos());
        ASSERT_TRUE(start->cameras->AppendCamera(scenedoc::kMake, scenedoc::kModel,
                                                 scenedoc::kSerial, scenedoc::TestCamera()));
    }

    // The photos loaded and their markers recognised, B's as measuring
    // object 2 with two series; the points marked, a line on each plan.
    void MarkBothPairs(bool twoSeries) {
        ASSERT_NO_FATAL_FAILURE(
            LoadPhotosWithCamera(scenedoc::kMake, scenedoc::kModel, scenedoc::kSerial));
        CloseWithEsc(D::BmpPath);
        if (twoSeries) {
            ASSERT_NO_FATAL_FAILURE(ShowPair('B'));
            frame->Action(32775)->trigger();
            auto* number = Control<QSpinBox>(D::Orient, "orientNumber");
            ASSERT_NE(number, nullptr);
            number->setFocus();
            QTest::keyClick(number, Qt::Key_Up);
            CloseWithEsc(D::Orient);
            ASSERT_EQ(PhotoNamed("fourth")->orientNumber, 2);
        }
        ASSERT_NO_FATAL_FAILURE(RecogniseMarkers());
        ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        for (char pair : {'A', 'B'}) {
            ASSERT_NO_FATAL_FAILURE(ShowPair(pair));
            std::vector<cv::Point3d> points;
            for (const cv::Point3d& p : kCandidates)
                if (points.size() < (pair == 'A' ? 4u : 5u) &&
                    scene::InPicture(*frame->camera, Shot(ViewId::LeftPhoto), p) &&
                    scene::InPicture(*frame->camera, Shot(ViewId::RightPhoto), p))
                    points.push_back(p);
            ASSERT_EQ(points.size(), pair == 'A' ? 4u : 5u);
            ASSERT_NO_FATAL_FAILURE(MarkStereo(points));
            ASSERT_EQ(StereoPoints(), static_cast<int>(points.size()));
        }
        for (int series = 1; series <= (twoSeries ? 2 : 1); ++series) {
            ShowPlan(series);
            ASSERT_NO_FATAL_FAILURE(DrawLine({-3.5, 3.6}, {-2.5, 3.6}));
            ASSERT_EQ(Plan().drawList.size(), 1u);
        }
        ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    }

    Manag* PhotoNamed(const std::string& name) {
        for (Manag* page : frame->photoSet.pages)
            if (fs::path(page->pagePicture->GetFilePath()).stem() == name)
                return page;
        ADD_FAILURE() << "no photo " << name;
        return nullptr;
    }
    // The pair's photos in the views, the one of the lower number on the
    // left unless asked otherwise.
    void ShowPair(char pair, bool higherLeft = false) {
        ShowInOrder(PhotoNamed(pair == 'A' ? "left" : "third"),
                    PhotoNamed(pair == 'A' ? "right" : "fourth"), higherLeft);
    }
    void ShowInOrder(Manag* one, Manag* other, bool higherLeft) {
        ASSERT_TRUE(one && other);
        if ((other->pageNumber < one->pageNumber) != higherLeft)
            std::swap(one, other);
        ShowPhotoPair(one, other);
    }
    int SeriesOf(char pair) {
        Manag* page = PhotoNamed(pair == 'A' ? "left" : "third");
        return page ? page->orientNumber : 0;
    }
    void ShowPlan(int series) {
        frame->plans.Show(series);
        View(ViewId::Plan)->Port().FitToBounds(RectD(-4, -4, 4, 4), 0);
        View(ViewId::Plan)->repaint();
    }
    // The name each point of the pair shows in the point dialog.
    std::vector<std::string> ShownNames(char pair) {
        ShowPair(pair);
        return PointNamesStage::ShownNames();
    }

    void Take(const Step& step) {
        switch (step.kind) {
            case Step::Name:
            case Step::Delete: {
                ASSERT_NO_FATAL_FAILURE(ShowPair(step.pair));
                MapNodeDlg* dialog = OpenPointDialog();
                ASSERT_NE(dialog, nullptr);
                ASSERT_NO_FATAL_FAILURE(SelectRow(dialog, step.number - 1));
                if (step.kind == Step::Name && *step.text) {
                    Type(NameField(), step.text);
                } else if (step.kind == Step::Name) {
                    NameField()->setFocus();
                    NameField()->selectAll();
                    QTest::keyClick(NameField(), Qt::Key_Backspace);
                    EXPECT_TRUE(NameField()->text().isEmpty());
                } else {
                    Press(Control<QPushButton>(D::MapNode, "1010"));
                }
                CloseWithEsc(D::MapNode);
                break;
            }
            case Step::PlanDelete: {
                // "Удалить объект", the point's node on the plan of its
                // series hovered, the Delete key.
                ASSERT_NO_FATAL_FAILURE(ShowPair(step.pair));
                const int left = Page(ViewId::LeftPhoto)->pageNumber;
                const int right = Page(ViewId::RightPhoto)->pageNumber;
                ShowPlan(SeriesOf(step.pair));
                MapNode* node = Plan().FindNodeByNumber(step.number, left, right);
                ASSERT_NE(node, nullptr);
                DeleteOnPlan(node->position);
                break;
            }
            case Step::Undo:
                PlanKey(Qt::Key_Z, Qt::ControlModifier);
                break;
            case Step::Redo:
                PlanKey(Qt::Key_Y, Qt::ControlModifier);
                break;
        }
    }

    // Each stereo point of each plan, named by its photos.
    std::vector<std::string> PlanPoints() {
        std::vector<std::string> points;
        for (int series = 1; series <= 2; ++series)
            for (Shape* s : frame->plans.Plan(series).nodeList)
                if (auto* n = dynamic_cast<MapNode*>(s); n && n->nodeA && n->nodeB) {
                    std::vector<std::string> photos;
                    for (const MapNode* m : {n->nodeA, n->nodeB}) {
                        Manag* page = frame->photoSet.FindByOwnerList(m->owner);
                        photos.push_back(
                            page ? fs::path(page->pagePicture->GetFilePath()).stem().string()
                                 : "?");
                    }
                    std::sort(photos.begin(), photos.end());
                    points.push_back(std::to_string(series) + ": " + std::to_string(n->number) +
                                     " " + photos[0] + "+" + photos[1] + " " +
                                     FormatFixed(n->X, 3) + " " + FormatFixed(n->Y, 3));
                }
        std::sort(points.begin(), points.end());
        return points;
    }
    // The plan of each series through "Экспорт в DXF".
    std::vector<scenedoc::DxfContent> Exports(const std::string& name, bool twoSeries) {
        std::vector<scenedoc::DxfContent> exports;
        for (int series = 1; series <= (twoSeries ? 2 : 1); ++series) {
            ShowPlan(series);
            exports.push_back(ExportDxf(name + std::to_string(series) + ".dxf"));
        }
        return exports;
    }

    // The names the page streams hold, stream by stream: the photos are
    // stored in the order of the photo set.
    static std::vector<std::set<StoredPoint>> StoredPoints(const std::string& document,
                                                           int photos) {
        const std::map<std::string, std::string> streams = scenedoc::Streams(document);
        std::vector<std::set<StoredPoint>> stored(photos);
        for (int k = 0; k < photos; ++k) {
            const std::string text =
                platform::Cp1251ToUtf8(streams.at("xml" + std::to_string(k + 1)));
            const std::string open = "<Object type=\"MapNode\">";
            for (std::size_t at = text.find(open); at != std::string::npos;
                 at = text.find(open, at + 1)) {
                const std::string object = text.substr(at, text.find("</Object>", at) - at);
                StoredPoint p{std::stoi(savedfiles::ElementText(object, "zavodNumber")),
                              std::stoi(savedfiles::ElementText(object, "number")), std::nullopt};
                if (object.find("<pointName>") != std::string::npos)
                    p.name = savedfiles::ElementText(object, "pointName");
                stored[k].insert(p);
            }
        }
        return stored;
    }
    // What the page streams must hold for the names of the pairs.
    std::vector<std::set<StoredPoint>> Expected(const std::vector<std::string>& a,
                                                const std::vector<std::string>& b) {
        std::vector<std::set<StoredPoint>> expected;
        for (Manag* page : frame->photoSet.pages) {
            std::set<StoredPoint> points;
            const std::string photo = fs::path(page->pagePicture->GetFilePath()).stem();
            for (const auto& [one, other, names] :
                 {std::tuple{"left", "right", &a}, std::tuple{"right", "left", &a},
                  std::tuple{"third", "fourth", &b}, std::tuple{"fourth", "third", &b}})
                if (photo == one)
                    for (std::size_t i = 0; i < names->size(); ++i)
                        points.insert(
                            {PhotoNamed(other)->pageNumber, static_cast<int>(i) + 1, (*names)[i]});
            expected.push_back(points);
        }
        return expected;
    }
    // The document's list of names by number, which a reader that knows no
    // other shows on every pair: the name of point i of the first photo in
    // the document holding one.
    std::vector<std::string> ListByNumber(const std::vector<std::string>& a,
                                          const std::vector<std::string>& b) {
        std::vector<std::string> list;
        std::vector<bool> taken;
        for (Manag* page : frame->photoSet.pages) {
            const std::string photo = fs::path(page->pagePicture->GetFilePath()).stem();
            const std::vector<std::string>& names = photo == "left" || photo == "right" ? a : b;
            for (std::size_t i = 0; i < names.size(); ++i) {
                if (i >= list.size()) {
                    list.resize(i + 1);
                    taken.resize(i + 1);
                }
                if (!taken[i]) {
                    list[i] = names[i];
                    taken[i] = true;
                }
            }
        }
        return list;
    }

    // Saved, the plans exported, then the program started anew with the
    // document: each pair shows the names it showed, the plans and their
    // exports are those shown, and the document holds every name on its
    // point and the list by number.
    void ExpectKeptThroughReopening(const std::string& name, bool twoSeries,
                                    const std::vector<std::string>& a,
                                    const std::vector<std::string>& b) {
        const std::string document = Save(name);
        ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        const std::vector<std::string> points = PlanPoints();
        const std::vector<scenedoc::DxfContent> shown = Exports("before", twoSeries);
        const auto expected = Expected(a, b);
        EXPECT_EQ(StoredPoints(document, 4), expected);
        EXPECT_EQ(StoredNames(document), ListByNumber(a, b));

        Start({"mrv", QString::fromStdString(document)});
        ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        ASSERT_EQ(frame->photoSet.pages.size(), 4u);
        EXPECT_EQ(PlanPoints(), points);
        EXPECT_EQ(ShownNames('A'), a);
        EXPECT_EQ(ShownNames('B'), b);
        const std::vector<scenedoc::DxfContent> reopened = Exports("after", twoSeries);
        ASSERT_EQ(reopened.size(), shown.size());
        for (std::size_t i = 0; i < shown.size(); ++i)
            EXPECT_TRUE(reopened[i] == shown[i])
                << scenedoc::Describe(reopened[i]) << "\nbefore: " << scenedoc::Describe(shown[i]);
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    }

    const std::vector<cv::Point3d> kCandidates{
        {1.5, 1.0, 0}, {-2.0, -1.5, 0},  {2.0, -2.0, 0.3}, {-1.0, 2.0, 0},    {0.5, -2.5, 0},
        {3.0, 0.5, 0}, {-2.5, 0.5, 0.2}, {1.0, 2.5, 0},    {0.5, -1.0, 0},    {-1.0, 1.5, 0.4},
        {1.8, 0.6, 0}, {-1.6, -0.4, 0},  {2.5, -1.0, 0},   {-0.5, -2.0, 0.2}, {0.0, 2.0, 0.3}};
    // The photos of the scene: left and right, or with third and fourth.
    int photoCount = 4;
};

class PointNamesOnPairsTest : public PointNamesOnPairs,
                              public ::testing::WithParamInterface<std::tuple<Sequence, bool>> {};

Step Name(char pair, int number, const char* text) {
    return {Step::Name, pair, number, text};
}
Step Delete(char pair, int number) {
    return {Step::Delete, pair, number};
}
Step PlanDelete(char pair, int number) {
    return {Step::PlanDelete, pair, number};
}
const Step kUndo{Step::Undo}, kRedo{Step::Redo};

const Sequence kSequences[] = {
    {"ThePairsNameTheirOwnThirdPoints",
     {Name('A', 3, "B3name"), Name('B', 3, "A3name"), Delete('B', 2)},
     {"", "", "B3name", ""},
     {"", "A3name", "", ""}},
    {"DeletionsOnBothPairsShiftOnlyTheirOwnNames",
     {Name('A', 1, "Люк"), Name('A', 2, "Забор"), Name('A', 4, "Опора"), Name('B', 1, "Столб"),
      Name('B', 5, "Угол дома"), Delete('A', 1), PlanDelete('B', 1), Delete('B', 2)},
     {"Забор", "", "Опора"},
     {"", "", "Угол дома"}},
    // Ctrl+Z and Ctrl+Y take back and bring again the line on the plan the
    // last step showed.
    {"UndoAndRedoLeaveEveryNameOnItsPoint",
     {Name('A', 2, "Люк"), Name('B', 2, "Знак"), kUndo, kRedo, Delete('B', 1), kUndo,
      Name('B', 3, "Колодец"), kRedo, PlanDelete('A', 3), kUndo, kRedo},
     {"", "Люк", ""},
     {"Знак", "", "Колодец", ""}},
    {"ANameRetypedOrClearedStaysOnItsPairAlone",
     {Name('B', 4, "Дерево"), Name('A', 4, "Дерево"), Name('B', 4, "Куст"), Name('A', 2, "Ёлка"),
      Name('A', 2, ""), Delete('A', 3), Delete('B', 5)},
     {"", "", "Дерево"},
     {"", "", "", "Куст"}},
};

}  // namespace

// The names typed for the points of one pair are shown on that pair only,
// through naming, deleting in the dialog and on the Plan, Ctrl+Z and
// Ctrl+Y, on one series and on two; saved and opened by the program started
// anew, every name is on its point.
TEST_P(PointNamesOnPairsTest, EachNameStaysOnItsPointThroughReopening) {
    const auto& [sequence, twoSeries] = GetParam();
    ASSERT_NO_FATAL_FAILURE(MarkBothPairs(twoSeries));
    for (const Step& step : sequence.steps) {
        SCOPED_TRACE(std::string(1, step.pair) + std::to_string(step.number) + " " + step.text);
        ASSERT_NO_FATAL_FAILURE(Take(step));
        ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    }
    ASSERT_EQ(ShownNames('A'), sequence.a);
    ASSERT_EQ(ShownNames('B'), sequence.b);
    ExpectKeptThroughReopening("pairs.mrv", twoSeries, sequence.a, sequence.b);
}

INSTANTIATE_TEST_SUITE_P(Sequences, PointNamesOnPairsTest,
                         ::testing::Combine(::testing::ValuesIn(kSequences), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).what) +
                                    (std::get<1>(info.param) ? "_TwoSeries" : "_OneSeries");
                         });

namespace {

class PointNamesLegacyTest : public PointNamesOnPairs, public ::testing::WithParamInterface<bool> {
protected:
    // The document rewritten as the program wrote it before its points kept
    // their own names: none on any point, the list by number in the settings.
    static void AsWrittenBefore(const std::string& document, const std::string& older,
                                const std::vector<std::string>& list) {
        std::map<std::string, std::string> streams = scenedoc::Streams(document);
        for (int k = 1; k <= 4; ++k) {
            std::string text = platform::Cp1251ToUtf8(streams.at("xml" + std::to_string(k)));
            for (std::size_t at = text.find("<pointName>"); at != std::string::npos;
                 at = text.find("<pointName>"))
                text.erase(at, text.find('\n', at) + 1 - at);
            streams["xml" + std::to_string(k)] = platform::Utf8ToCp1251(text);
        }
        std::string common = platform::Cp1251ToUtf8(streams.at("commonData"));
        const std::string open = "<vecInfo>", close = "</vecInfo>\n";
        const std::size_t first = common.find(open);
        ASSERT_NE(first, std::string::npos) << common;
        for (std::size_t at = first; at != std::string::npos; at = common.find(open, first))
            common.erase(at, common.find(close, at) + close.size() - at);
        std::string entries;
        for (const std::string& name : list)
            entries += open + "\n<str>" + name + "</str>\n" + close;
        common.insert(first, entries);
        streams["commonData"] = platform::Utf8ToCp1251(common);
        savedfiles::WriteStreams(older, streams);
    }
};

}  // namespace

// A document written before the points kept their own names holds only the
// list of names by number, which every pair showed: opened, every pair
// shows it still. A point deleted on one pair takes its name from that pair
// alone, a name typed on the other stays there; saved and opened by the
// program started anew, the document keeps it so.
TEST_P(PointNamesLegacyTest, AListByNumberOpensOnEveryPairAndThenBelongsToEachPoint) {
    const bool twoSeries = GetParam();
    ASSERT_NO_FATAL_FAILURE(MarkBothPairs(twoSeries));
    const std::string saved = Save("new.mrv");
    const std::string older = folder + "/older.mrv";
    ASSERT_NO_FATAL_FAILURE(
        AsWrittenBefore(saved, older, {"Люк", "", "Столб", "Опора", "Угол", "Лишнее"}));
    for (const std::set<StoredPoint>& page : StoredPoints(older, 4))
        for (const StoredPoint& p : page)
            ASSERT_FALSE(p.name) << "no point keeps a name of its own";

    Start({"mrv", QString::fromStdString(older)});
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    EXPECT_EQ(ShownNames('A'), (std::vector<std::string>{"Люк", "", "Столб", "Опора"}));
    EXPECT_EQ(ShownNames('B'), (std::vector<std::string>{"Люк", "", "Столб", "Опора", "Угол"}));

    ASSERT_NO_FATAL_FAILURE(Take(Delete('B', 1)));
    ASSERT_NO_FATAL_FAILURE(Take(Name('A', 2, "Забор")));
    const std::vector<std::string> a{"Люк", "Забор", "Столб", "Опора"};
    const std::vector<std::string> b{"", "Столб", "Опора", "Угол"};
    EXPECT_EQ(ShownNames('A'), a);
    EXPECT_EQ(ShownNames('B'), b);
    ExpectKeptThroughReopening("older.mrv", twoSeries, a, b);
}

INSTANTIATE_TEST_SUITE_P(Series, PointNamesLegacyTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Two" : "One"; });

namespace {

// The photos a pair of stereo points is marked on, first and last of the
// photo set, and which of them the left view shows.
class PointOrderTest : public PointNamesOnPairs,
                       public ::testing::WithParamInterface<std::tuple<int, bool>> {
protected:
    PointOrderTest() { photoCount = std::get<0>(GetParam()); }

    // Each stereo point of the plan: its label and where it is.
    struct PlanPoint {
        std::string label;
        Point3D at;
    };
    std::vector<PlanPoint> StereoOnPlan() {
        std::vector<PlanPoint> points;
        for (Shape* s : frame->plans.Plan(1).nodeList)
            if (auto* n = dynamic_cast<MapNode*>(s); n && n->IsStereoPlanNode())
                points.push_back({n->GetLabel(), Point3D{n->X, n->Y, n->Z}});
        std::sort(points.begin(), points.end(),
                  [](const PlanPoint& a, const PlanPoint& b) { return a.label < b.label; });
        return points;
    }
    std::vector<std::string> Labels(const std::vector<PlanPoint>& points) {
        std::vector<std::string> labels;
        for (const PlanPoint& p : points)
            labels.push_back(p.label);
        return labels;
    }
    // The dimension of the plan: its length and the labels of its nodes.
    std::vector<std::string> Dimension() {
        std::vector<std::string> out;
        for (Shape* s : frame->plans.Plan(1).drawList)
            if (auto* d = dynamic_cast<DimLine*>(s))
                out = {d->label, d->nodeA ? d->nodeA->GetLabel() : "-",
                       d->nodeB ? d->nodeB->GetLabel() : "-"};
        return out;
    }
    // The labels of the points as the main window shows the Plan, fitted to
    // the scene, the pointer on an empty corner: the strip right above each
    // point, where its label is drawn (below the measuring object's corner
    // marks and beside the point's cross). The program started anew lays out its
    // window a little otherwise: its Plan is drawn at the scale first shown.
    std::vector<QImage> ShownLabels(const std::vector<PlanPoint>& points) {
        ShowPlan(1);
        const QImage shot = ShownPlanAtFirstScale();
        std::vector<QImage> labels;
        for (const PlanPoint& p : points) {
            const QPoint at = PlanPixel(PointD{p.at.x, p.at.y});
            labels.push_back(shot.copy(QRect(at.x() + 9, at.y() - 17, 56, 17)));
        }
        return labels;
    }
};

}  // namespace

// Two stereo points marked with the photo of the higher number on the left
// or on the right, on two photos and on four: the Plan labels them by their
// photos in the order of the photo set, as the document opened again shows
// them, and a dimension drawn between them on the Plan finds them again.
// Saved through "Сохранить как" and opened by the program started anew, the
// Plan, its grab, its DXF export and the document agree with what was shown.
TEST_P(PointOrderTest, APointsPlanLabelReopensAsItWasShown) {
    const bool higherLeft = std::get<1>(GetParam());
    ASSERT_NO_FATAL_FAILURE(
        LoadPhotosWithCamera(scenedoc::kMake, scenedoc::kModel, scenedoc::kSerial));
    CloseWithEsc(D::BmpPath);
    ASSERT_NO_FATAL_FAILURE(RecogniseMarkers());
    ASSERT_EQ(frame->photoSet.pages.size(), static_cast<std::size_t>(photoCount));
    Manag* first = frame->photoSet.pages.front();
    Manag* last = frame->photoSet.pages.back();
    ASSERT_EQ(first->pageNumber, 1);
    ASSERT_EQ(last->pageNumber, photoCount);
    ASSERT_NO_FATAL_FAILURE(ShowInOrder(first, last, higherLeft));
    std::vector<cv::Point3d> points;
    for (const cv::Point3d& p : kCandidates)
        if (points.size() < 2 && scene::InPicture(*frame->camera, Shot(ViewId::LeftPhoto), p) &&
            scene::InPicture(*frame->camera, Shot(ViewId::RightPhoto), p))
            points.push_back(p);
    ASSERT_EQ(points.size(), 2u);
    ASSERT_NO_FATAL_FAILURE(MarkStereo(points));
    ASSERT_EQ(StereoPoints(), 2);

    const std::string pages = "(1-" + std::to_string(photoCount) + ")";
    const std::vector<std::string> labels{"1" + pages, "2" + pages};
    const std::vector<PlanPoint> shown = StereoOnPlan();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(Labels(shown), labels);

    // A dimension between the two points on the Plan.
    ShowPlan(1);
    QApplication::setActiveWindow(frame);
    View(ViewId::Plan)->setFocus();
    frame->OnDimensions();
    const PointD a{shown[0].at.x, shown[0].at.y}, b{shown[1].at.x, shown[1].at.y};
    ClickPlan(a);
    ClickPlan(b);
    ClickPlan(PointD{(a.x + b.x) / 2 + 0.3, (a.y + b.y) / 2 + 0.3});
    frame->OnDimensions();
    const std::vector<std::string> dimension = Dimension();
    ASSERT_EQ(dimension.size(), 3u);
    EXPECT_EQ(dimension[1], shown[0].label);
    EXPECT_EQ(dimension[2], shown[1].label);
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();

    const std::vector<QImage> shownLabels = ShownLabels(shown);
    const scenedoc::DxfContent dxf = ExportDxf("before.dxf");
    for (const PlanPoint& p : shown)
        EXPECT_EQ(dxf.texts.count(p.label), 1u) << p.label << ": " << scenedoc::Describe(dxf);
    const std::string document = folder + "/порядок.mrv";
    ASSERT_NO_FATAL_FAILURE(usermenu::SaveAs(*frame, document));
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();

    // The dimension names its nodes by their photos as the Plan labels them;
    // each photo names the other as the partner of both points.
    const std::string plan = PlanStream(document);
    const std::size_t dim = plan.find("type=\"DimLine\"");
    ASSERT_NE(dim, std::string::npos) << plan;
    for (const char* end : {"a", "b"}) {
        EXPECT_EQ(savedfiles::ElementText(plan, std::string("page1") + end, dim), "1");
        EXPECT_EQ(savedfiles::ElementText(plan, std::string("page2") + end, dim),
                  std::to_string(photoCount));
    }
    std::vector<std::set<StoredPoint>> stored(photoCount);
    stored.front() = {{photoCount, 1, ""}, {photoCount, 2, ""}};
    stored.back() = {{1, 1, ""}, {1, 2, ""}};
    EXPECT_EQ(StoredPoints(document, photoCount), stored);

    Start({"mrv", QString::fromStdString(document)});
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    const std::vector<PlanPoint> reopened = StereoOnPlan();
    ASSERT_EQ(reopened.size(), 2u);
    EXPECT_EQ(Labels(reopened), labels);
    EXPECT_EQ(Labels(reopened), Labels(shown));
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_NEAR(reopened[i].at.x, shown[i].at.x, 1e-6);
        EXPECT_NEAR(reopened[i].at.y, shown[i].at.y, 1e-6);
        EXPECT_NEAR(reopened[i].at.z, shown[i].at.z, 1e-6);
    }
    EXPECT_EQ(Dimension(), dimension);
    ASSERT_NO_FATAL_FAILURE(
        ShowInOrder(frame->photoSet.pages.front(), frame->photoSet.pages.back(), higherLeft));
    const std::vector<QImage> reopenedLabels = ShownLabels(reopened);
    for (std::size_t i = 0; i < labels.size(); ++i)
        EXPECT_TRUE(windowgrab::DrawnAlike(reopenedLabels[i], shownLabels[i]))
            << shown[i].label << " is drawn as it was shown";
    const scenedoc::DxfContent again = ExportDxf("after.dxf");
    EXPECT_TRUE(again == dxf) << scenedoc::Describe(again)
                              << "\nbefore: " << scenedoc::Describe(dxf);
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
}

INSTANTIATE_TEST_SUITE_P(Photos, PointOrderTest,
                         // Two photos are always shown with the lower number on
                         // the left once their markers are recognised: the
                         // views step through the photos only when there are
                         // more.
                         ::testing::Values(std::tuple(2, false), std::tuple(4, false),
                                           std::tuple(4, true)),
                         [](const auto& info) {
                             return std::to_string(std::get<0>(info.param)) + "Photos_" +
                                    (std::get<1>(info.param) ? "HigherLeft" : "LowerLeft");
                         });
