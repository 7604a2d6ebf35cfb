#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include "app/CMyListCtrl.h"
#include "app/MapNodeDlg.h"
#include "app/SmallButtDlg.h"
#include "model/ManagPlan.h"
#include "model/NodeRef.h"
#include "model/NumberFormat.h"
#include "model/ToolMode.h"
#include "tests/app/TwoPhotos.h"

#include <QToolButton>

#include <cmath>
#include <map>

namespace {

const cv::Point3d kPoints[] = {{0.4, 0.3, 1.8}, {-0.5, 0.4, 0.9}, {0.6, -0.5, 0.5}};

class MapNodeDlgTest : public TwoPhotosTest {
protected:
    MapNodeDlg* Open() {
        frame->OnStereoPoints();
        MapNodeDlg* dlg = MapNodeDlgInstance();
        EXPECT_NE(dlg, nullptr);
        return dlg;
    }
    QString Cell(int row, int column) {
        QTableWidgetItem* item = MapNodeDlgInstance()->PointList()->item(row, column);
        return item ? item->text() : QString();
    }
    QColor TextColor(int row, int column) {
        return MapNodeDlgInstance()->PointList()->item(row, column)->foreground().color();
    }
    void SelectRow(int row) {
        CMyListCtrl* list = MapNodeDlgInstance()->PointList();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row, 0)).center());
    }
    template <class W>
    W* Control(const char* id) {
        W* w = MapNodeDlgInstance()->findChild<W*>(id);
        EXPECT_NE(w, nullptr) << id;
        return w;
    }
    // Types a name into the edit key by key, as a user does.
    void Type(QLineEdit* edit, const QString& text) {
        for (QChar ch : text)
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_A, ch, Qt::NoModifier);
    }
    MapNode* PlanPair(int number) {
        return frame->plans.Plan(1).FindNodeByNumber(number, Left()->pageNumber,
                                                     Right()->pageNumber);
    }
};

const QColor kRed(255, 0, 0), kBlack(0, 0, 0);

}  // namespace

// A point on the left photo only has its mark and nothing to measure; its
// partner on the right fills in the mark, the base and the error.
TEST_F(MapNodeDlgTest, RowFillsAsThePointIsClickedOnEachPhoto) {
    MapNodeDlg* dlg = Open();
    EXPECT_EQ(dlg->windowTitle(), QString::fromUtf8("Установка точек"));
    EXPECT_EQ(FrameState().iMode, ToolMode::MapNode);
    CMyListCtrl* list = dlg->PointList();
    EXPECT_EQ(list->objectName(), "1042");
    const QStringList headers = {"№", "лев.", "прав.", "база", "погр."};
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(list->horizontalHeaderItem(c)->text(), headers[c]);
    EXPECT_EQ(list->rowCount(), 0);

    Click(ViewId::LeftPhoto, kPoints[0]);
    ASSERT_EQ(list->rowCount(), 1);
    EXPECT_EQ(Cell(0, 0), "1");
    EXPECT_EQ(Cell(0, 1), " +");
    EXPECT_EQ(Cell(0, 2), "");
    EXPECT_EQ(Cell(0, 3), "");
    EXPECT_EQ(Cell(0, 4), "");

    Click(ViewId::RightPhoto, kPoints[0]);
    ASSERT_EQ(list->rowCount(), 1);
    EXPECT_EQ(Cell(0, 2), " +");
    MapNode* node = Right()->FindMapNode(&Left()->nodeList, 1);
    ASSERT_NE(node, nullptr);
    EXPECT_GT(node->base, 0.0);
    EXPECT_EQ(Cell(0, 3).toStdString(), FormatFixed(node->base, 3));
    EXPECT_EQ(Cell(0, 4).toStdString(), FormatFixed(node->delt, 3));

    // The second point, set right first, adds its row from the right.
    Click(ViewId::RightPhoto, kPoints[1]);
    ASSERT_EQ(list->rowCount(), 2);
    EXPECT_EQ(Cell(1, 0), "2");
    EXPECT_EQ(Cell(1, 1), "");
    EXPECT_EQ(Cell(1, 2), " +");
    EXPECT_EQ(Cell(1, 4), "");
}

// Red flags an error above 0.1 and a base below 0.15; the limits themselves
// and a row without values stay black.
TEST_F(MapNodeDlgTest, PoorPairsShowInRed) {
    MapNodeDlg* dlg = Open();
    ClickPair(kPoints[0]);
    Click(ViewId::LeftPhoto, kPoints[1]);
    MapNode* nodes[] = {Left()->FindMapNode(&Right()->nodeList, 1),
                        Right()->FindMapNode(&Left()->nodeList, 1)};
    ASSERT_TRUE(nodes[0] && nodes[1]);
    struct Case {
        double error, base;
        QColor errorColor, baseColor;
    };
    for (const Case& c : {Case{0.12, 1.0, kRed, kBlack}, Case{0.1, 1.0, kBlack, kBlack},
                          Case{-0.12, 1.0, kRed, kBlack}, Case{0.01, 0.1, kBlack, kRed},
                          Case{0.01, 0.15, kBlack, kBlack}}) {
        SCOPED_TRACE(c.error);
        SCOPED_TRACE(c.base);
        for (MapNode* n : nodes) {
            n->delt = c.error;
            n->base = c.base;
        }
        dlg->FillPointList();
        ASSERT_EQ(dlg->PointList()->rowCount(), 2);
        EXPECT_EQ(TextColor(0, 4), c.errorColor);
        EXPECT_EQ(TextColor(0, 3), c.baseColor);
        for (int column = 0; column < 3; ++column)
            EXPECT_EQ(TextColor(0, column), kBlack);
        // The left-only point has neither value.
        for (int column = 0; column < 5; ++column)
            EXPECT_EQ(TextColor(1, column), kBlack);
    }
    // Even rows (from 0) are tinted; odd rows keep the list's own colour.
    CMyListCtrl* list = dlg->PointList();
    EXPECT_EQ(list->item(0, 2)->background().color(), QColor(0xFD, 0xF1, 0xF9));
    EXPECT_EQ(list->item(1, 2)->background().color(), list->palette().color(QPalette::Base));
}

// Closing drops a point set on one photo only, its epipolar curve with it,
// gives the photo buttons back and stores the sight choice and the names.
TEST_F(MapNodeDlgTest, ClosingBalancesThePhotosAndRestoresTheButtons) {
    frame->photoSet.pages.push_back(new Manag);  // a third photo: stepping is possible
    frame->EnablePhotoNavButtons(true);
    frame->projectData.bShowSight = false;
    MapNodeDlg* dlg = Open();
    EXPECT_FALSE(frame->pLeftSmallButtDlg->NextButton()->isEnabled());
    ClickPair(kPoints[0]);
    Click(ViewId::LeftPhoto, kPoints[1]);
    EXPECT_TRUE(Right()->HasLineView());
    ASSERT_EQ(Pairs(Left()), 2);

    // The sight follows the box at once; the document keeps it on closing.
    Control<QCheckBox>("10185")->click();
    EXPECT_TRUE(frame->SightShown(ToolMode::MapNode));
    EXPECT_FALSE(frame->SightShown(ToolMode::MapNodeMono));
    EXPECT_FALSE(frame->projectData.bShowSight);

    QTest::keyClick(dlg, Qt::Key_Escape);
    EXPECT_EQ(MapNodeDlgInstance(), nullptr);
    EXPECT_FALSE(frame->IsDialogOpen(CMainFrame::Dialog::MapNode));
    EXPECT_EQ(FrameState().iMode, ToolMode::None);
    EXPECT_EQ(Pairs(Left()), 1);
    EXPECT_EQ(Pairs(Right()), 1);
    EXPECT_EQ(Left()->FindMapNode(&Right()->nodeList, 2), nullptr);
    EXPECT_FALSE(Right()->HasLineView());
    EXPECT_TRUE(frame->pLeftSmallButtDlg->NextButton()->isEnabled());
    EXPECT_TRUE(frame->projectData.bShowSight);
    EXPECT_FALSE(frame->SightShown(ToolMode::MapNode));
    EXPECT_EQ(FrameState().iSelNode, NodeRef::kNone);

    // Opened again, the dialog lists the pair that stayed.
    dlg = Open();
    EXPECT_EQ(dlg->PointList()->rowCount(), 1);
    EXPECT_TRUE(Control<QCheckBox>("10185")->isChecked());
    // The command again closes it.
    frame->OnStereoPoints();
    EXPECT_EQ(MapNodeDlgInstance(), nullptr);
}

// Deleting point 2 of 3 renumbers point 3 on both photos and on the plan of
// the photos' series, also while the general plan is shown; the list is
// rebuilt and each remaining point keeps its name.
TEST_F(MapNodeDlgTest, DeletingAPointRenumbersTheRestEverywhere) {
    Open();
    for (const cv::Point3d& p : kPoints)
        ClickPair(p);
    const char* const typed[] = {"столб", "дерево", "угол"};
    for (int row = 0; row < 3; ++row) {
        SelectRow(row);
        Type(Control<QLineEdit>("1093"), QString::fromUtf8(typed[row]));
    }
    frame->OnStereoPoints();
    // The names of the points come back when the dialog opens again.
    MapNodeDlg* dlg = Open();
    ASSERT_EQ(dlg->PointList()->rowCount(), 3);
    MapNode* third[] = {Left()->FindMapNode(&Right()->nodeList, 3),
                        Right()->FindMapNode(&Left()->nodeList, 3)};
    MapNode* planThird = PlanPair(3);
    ASSERT_TRUE(third[0] && third[1] && planThird);
    MapNode* planSecond = PlanPair(2);
    ASSERT_NE(planSecond, nullptr);

    auto* remove = Control<QPushButton>("1010");
    EXPECT_EQ(remove->text(), QString::fromUtf8("Удалить точку"));
    EXPECT_EQ(remove->toolTip(), QString::fromUtf8("Удалить выделенную точку"));
    EXPECT_FALSE(remove->isEnabled());
    SelectRow(1);
    EXPECT_TRUE(remove->isEnabled());
    const MainFrameState& state = FrameState();
    EXPECT_EQ(state.iSelNode, 2);
    EXPECT_EQ(state.iSelPage1, Left()->pageNumber);
    EXPECT_EQ(state.iSelPage2, Right()->pageNumber);
    EXPECT_EQ(state.iSelPage3, NodeRef::kNone);
    ASSERT_EQ(state.listSelNodes.size(), 1u);
    EXPECT_EQ(state.listSelNodes.front(), (NodeRef{2, Left()->pageNumber, Right()->pageNumber}));
    EXPECT_EQ(Control<QLineEdit>("1093")->text(), QString::fromUtf8("дерево"));

    frame->plans.Show(0);
    remove->click();
    EXPECT_EQ(Pairs(Left()), 2);
    EXPECT_EQ(Pairs(Right()), 2);
    EXPECT_EQ(third[0]->number, 2);
    EXPECT_EQ(third[1]->number, 2);
    EXPECT_EQ(Left()->FindMapNode(&Right()->nodeList, 2), third[0]);
    EXPECT_EQ(PlanPair(2), planThird) << "the Plan node of point 3 is now point 2";
    EXPECT_EQ(PlanPair(3), nullptr);
    for (Shape* s : frame->plans.Plan(1).nodeList)
        EXPECT_NE(s, planSecond);
    ASSERT_EQ(dlg->PointList()->rowCount(), 2);
    EXPECT_EQ(Cell(1, 0), "2");
    EXPECT_EQ(Cell(1, 1), " +");
    EXPECT_EQ(Cell(1, 2), " +");
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_EQ(state.iSelNode, NodeRef::kNone);
    EXPECT_EQ(Control<QLineEdit>("1093")->text(), "");

    frame->OnStereoPoints();
    EXPECT_EQ(frame->projectData.vecInfo, (std::vector<std::string>{"столб", "угол"}));
}

// Points 1 and 2 are pairs, 3 and 4 are marked on one photo only: the other
// photo shows their curves, 3 green and 4 grey. A deleted point takes its
// curve along; the curves of higher points follow their new numbers, so the
// partner clicked later clears the right curve.
class MapNodeDlgCurvesTest : public MapNodeDlgTest, public ::testing::WithParamInterface<ViewId> {
protected:
    // Number -> colour of the curve segments a photo shows.
    std::map<int, QColor> Curves(Manag* page) {
        std::map<int, QColor> curves;
        for (Shape* s : page->nodeList)
            if (auto* segment = dynamic_cast<LineView*>(s)) {
                const QColor colour(segment->rc, segment->gc, segment->bc);
                auto [it, added] = curves.emplace(segment->nodeNumber, colour);
                EXPECT_EQ(it->second, colour) << "one colour per curve";
            }
        return curves;
    }
    void Delete(int row) {
        SelectRow(row);
        Control<QPushButton>("1010")->click();
    }
};

TEST_P(MapNodeDlgCurvesTest, CurvesFollowTheirPointsWhenOneIsDeleted) {
    const ViewId marked = GetParam();
    const ViewId traced = marked == ViewId::LeftPhoto ? ViewId::RightPhoto : ViewId::LeftPhoto;
    const cv::Point3d fourth{0.2, 0.1, 0.6};
    const QColor green(0, 255, 0), grey(50, 50, 50);
    MapNodeDlg* dlg = Open();
    ClickPair(kPoints[0]);
    ClickPair(kPoints[1]);
    Click(marked, kPoints[2]);
    Click(marked, fourth);
    Manag* trace = Page(traced);
    Manag* mark = Page(marked);
    ASSERT_EQ(Curves(trace), (std::map<int, QColor>{{3, green}, {4, grey}}));
    MapNode* third = mark->FindMapNode(&trace->nodeList, 3);
    MapNode* last = mark->FindMapNode(&trace->nodeList, 4);
    ASSERT_TRUE(third && last);

    // Pair 2 goes: 3 and 4 become 2 and 3, and so do their curves.
    Delete(1);
    ASSERT_EQ(dlg->PointList()->rowCount(), 3);
    EXPECT_EQ(third->number, 2);
    EXPECT_EQ(last->number, 3);
    EXPECT_EQ(Curves(trace), (std::map<int, QColor>{{2, green}, {3, grey}}));
    EXPECT_TRUE(Curves(mark).empty());

    // The unpaired point 2 goes with its curve; the next one is now followed.
    Delete(1);
    ASSERT_EQ(dlg->PointList()->rowCount(), 2);
    EXPECT_EQ(last->number, 2);
    EXPECT_EQ(Curves(trace), (std::map<int, QColor>{{2, green}}));

    // Its partner gets number 2 and clears its curve.
    Click(traced, fourth);
    EXPECT_EQ(Pairs(Left()), 2);
    EXPECT_EQ(Pairs(Right()), 2);
    EXPECT_TRUE(Curves(trace).empty());
    EXPECT_FALSE(FrameState().stereoPending);
    ASSERT_NE(PlanPair(2), nullptr);
    EXPECT_LT(std::abs(last->delt), 0.01);
    EXPECT_TRUE(messages.Texts().empty());
}

INSTANTIATE_TEST_SUITE_P(BothPhotos, MapNodeDlgCurvesTest,
                         ::testing::Values(ViewId::LeftPhoto, ViewId::RightPhoto),
                         [](const auto& info) {
                             return info.param == ViewId::LeftPhoto ? "MarkedOnLeft"
                                                                    : "MarkedOnRight";
                         });

// A name typed for a selected row is stored, in row order, when the dialog
// closes; selecting a row shows its name and changes none.
TEST_F(MapNodeDlgTest, TypedNamesReachTheDocumentInRowOrder) {
    Open();
    ClickPair(kPoints[0]);
    SelectRow(0);
    Type(Control<QLineEdit>("1093"), QString::fromUtf8("старое"));
    frame->OnStereoPoints();
    EXPECT_EQ(frame->projectData.vecInfo, (std::vector<std::string>{"старое"}));
    MapNodeDlg* dlg = Open();
    ClickPair(kPoints[1]);
    auto* edit = Control<QLineEdit>("1093");
    SelectRow(1);
    Type(edit, QString::fromUtf8("забор"));
    SelectRow(0);
    EXPECT_EQ(edit->text(), QString::fromUtf8("старое"));
    edit->clear();
    Type(edit, QString::fromUtf8("люк"));
    SelectRow(1);
    EXPECT_EQ(edit->text(), QString::fromUtf8("забор"));
    // Enter in the name field deletes nothing.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(Pairs(Left()), 2);
    dlg->close();
    EXPECT_EQ(MapNodeDlgInstance(), nullptr);
    EXPECT_EQ(frame->projectData.vecInfo, (std::vector<std::string>{"люк", "забор"}));
}

// The command refuses without a measuring object on both photos and, with
// several measuring objects, when the photos carry different ones; otherwise
// it shows the partial plan of theirs unless the general plan is shown.
TEST_F(MapNodeDlgTest, StereoCommandChecksTheMeasuringObjects) {
    Orientir* orientir = Left()->FindOrientir();
    ASSERT_NE(orientir, nullptr);
    Left()->nodeList.Erase(*orientir->listPos);
    frame->OnStereoPoints();
    EXPECT_EQ(messages.Texts(),
              std::vector<std::string>{"На одном из снимков не установлен мерный объект."});
    EXPECT_EQ(MapNodeDlgInstance(), nullptr);
    Left()->nodeList.Add(orientir);

    messages.Clear();
    frame->projectData.iMultiOrient = 2;
    Right()->orientNumber = 2;
    frame->OnStereoPoints();
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{
                                    "Номер мерного объекта на правом и левом снимке различается."});
    EXPECT_EQ(MapNodeDlgInstance(), nullptr);

    messages.Clear();
    Left()->orientNumber = 2;
    frame->plans.Show(1);
    frame->OnStereoPoints();
    EXPECT_TRUE(messages.Texts().empty());
    EXPECT_EQ(frame->plans.ShownIndex(), 2);
    EXPECT_NE(MapNodeDlgInstance(), nullptr);
    frame->OnStereoPoints();
    EXPECT_EQ(MapNodeDlgInstance(), nullptr);

    frame->plans.Show(0);
    frame->OnStereoPoints();
    EXPECT_EQ(frame->plans.ShownIndex(), 0);
    EXPECT_NE(MapNodeDlgInstance(), nullptr);
}

// With no photo loaded the command names the missing measuring object.
TEST(MapNodeDlgCommand, NoPhotosLoaded) {
    ShapeRegistry::Scope scope;
    platform::MessageRecorder messages;
    CMainFrame frame;
    frame.Action(32774)->trigger();
    EXPECT_EQ(messages.Texts(),
              std::vector<std::string>{"На одном из снимков не установлен мерный объект."});
    EXPECT_EQ(MapNodeDlgInstance(), nullptr);
    FrameState() = MainFrameState{};
}
