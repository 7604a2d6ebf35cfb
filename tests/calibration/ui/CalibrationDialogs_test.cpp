// The tuning, focus and discrepancy dialogs over two posed photos of the
// synthetic scene, driven through their keys, sliders and buttons.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QStyle>
#include <QStyleOptionSlider>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>

#include "calibration/GridSearch.h"
#include "calibration/ui/CalibDlg.h"
#include "calibration/ui/DeltaNodesDlg.h"
#include "calibration/ui/NewFocusDlg.h"
#include "calibration/ui/ResidualList.h"
#include "calibration/ui/TrackBar.h"
#include "app/ZelmarApp.h"
#include "host/DialogHelp.h"
#include "model/ManagPlan.h"
#include "model/NumberFormat.h"
#include "platform/FileIO.h"
#include "platform/Folders.h"
#include "shapes/DimLine.h"
#include "model/ToolMode.h"
#include "platform/Desktop.h"
#include "platform/Numbers.h"
#include "tests/app/TwoPhotos.h"

namespace {

const cv::Point3d kPoints[] = {{0.4, 0.3, 1.8}, {-0.5, 0.4, 0.9}, {0.6, -0.5, 0.5}};

using D = CMainFrame::Dialog;

// Where the mouse grips a slider's handle.
QPoint HandleCentre(QSlider* slider) {
    QStyleOptionSlider opt;
    opt.initFrom(slider);
    opt.subControls = QStyle::SC_All;
    opt.orientation = slider->orientation();
    opt.minimum = slider->minimum();
    opt.maximum = slider->maximum();
    opt.sliderPosition = slider->sliderPosition();
    opt.sliderValue = slider->value();
    opt.singleStep = slider->singleStep();
    opt.pageStep = slider->pageStep();
    opt.tickPosition = slider->tickPosition();
    opt.tickInterval = slider->tickInterval();
    opt.upsideDown = slider->orientation() == Qt::Vertical ? !slider->invertedAppearance()
                                                           : slider->invertedAppearance();
    return slider->style()
        ->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, slider)
        .center();
}

class CalibrationDialogsTest : public TwoPhotosTest {
protected:
    void SetUp() override {
        TwoPhotosTest::SetUp();
        previousDesktop = platform::SetOpenWithDesktopHandler([this](const std::string& path) {
            opened.push_back(path);
            return true;
        });
    }
    void TearDown() override {
        platform::SetOpenWithDesktopHandler(previousDesktop);
        TwoPhotosTest::TearDown();
    }
    void PlacePairs(std::initializer_list<cv::Point3d> points) {
        frame->OnStereoPoints();
        for (const cv::Point3d& p : points)
            ClickPair(p);
        frame->ResetMode(false);
    }
    // The right photo's nodes paired with the left photo, in list order.
    std::vector<MapNode*> RightPairs() {
        std::vector<MapNode*> nodes;
        for (Shape* s : Right()->nodeList)
            if (auto* n = dynamic_cast<MapNode*>(s); n && n->partnerList == &Left()->nodeList)
                nodes.push_back(n);
        return nodes;
    }
    // The list shows the nodes' residuals in that unit, row by row.
    void ExpectRowsOfNodes(ResidualList* list, double scale) {
        const std::vector<MapNode*> nodes = RightPairs();
        ASSERT_EQ(list->rowCount(), static_cast<int>(nodes.size()));
        for (int i = 0; i < list->rowCount(); ++i) {
            EXPECT_EQ(list->Cell(i, 0), QString::number(i + 1));
            EXPECT_EQ(list->Cell(i, 1).toStdString(), FormatFixed(nodes[i]->delt * scale, 3)) << i;
        }
    }
    double SumOfNodes() {
        double sum = 0;
        for (MapNode* n : RightPairs())
            sum += std::fabs(n->delt);
        return sum;
    }
    void Key(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = {}) {
        QApplication::setActiveWindow(w->window());
        w->setFocus();
        QTest::keyClick(w, key, mods);
    }
    // The F key on the left photo view, as the user presses it.
    void PressF() { Key(frame->View(ViewId::LeftPhoto), Qt::Key_F); }
    template <class Dlg>
    Dlg* Open(D which) {
        return qobject_cast<Dlg*>(frame->DialogOf(which));
    }
    template <class W>
    W* Control(QWidget* dlg, const char* id) {
        W* w = dlg->findChild<W*>(id);
        EXPECT_NE(w, nullptr) << id;
        return w;
    }

    platform::OpenHandler previousDesktop;
    std::vector<std::string> opened;
};

}  // namespace

// One list serves the three dialogs: the same rows in their own unit, each
// with its own summary.
TEST_F(CalibrationDialogsTest, TheThreeListsShowThePairsInTheirUnitsAndSummaries) {
    PlacePairs({kPoints[0], kPoints[1]});
    auto setResiduals = [&] {
        const std::vector<MapNode*> nodes = RightPairs();
        ASSERT_GE(nodes.size(), 2u);
        nodes[0]->delt = 0.004;
        nodes[1]->delt = -0.002;
    };
    struct Case {
        D dialog;
        QStringList cells;
        QString summary;
    } cases[] = {
        {D::DeltaNodes, {"0.004", "-0.002"}, "Суммарная погрешность\n0.0060"},
        {D::NewFocus, {"4.000", "-2.000"}, "Суммарная погрешность\n3.0000"},
        {D::Calib, {"0.004", "-0.002"}, "Сумм.погр - 0.0060\n Сред.погр - 0.003"},
    };
    for (const Case& c : cases) {
        frame->ResetMode(false);
        setResiduals();
        ResidualList* list = nullptr;
        QLabel* summary = nullptr;
        if (c.dialog == D::DeltaNodes) {
            frame->OpenDeltaNodesDlg();
            auto* dlg = Open<DeltaNodesDlg>(c.dialog);
            ASSERT_NE(dlg, nullptr);
            EXPECT_EQ(dlg->windowTitle(), QString::fromUtf8("Delta узлов"));
            list = dlg->List();
            summary = dlg->Summary();
        } else if (c.dialog == D::NewFocus) {
            PressF();
            auto* dlg = Open<NewFocusDlg>(c.dialog);
            ASSERT_NE(dlg, nullptr) << "F opens the focus dialog over shared pairs";
            list = dlg->List();
            summary = dlg->Summary();
        } else {
            frame->OnCalibration();
            auto* dlg = Open<CalibDlg>(c.dialog);
            ASSERT_NE(dlg, nullptr);
            setResiduals();  // opening solved the pairs again
            dlg->RefreshResiduals();
            list = dlg->List();
            summary = dlg->Summary();
        }
        const QStringList headers = {"№", "delt"};
        for (int col = 0; col < 2; ++col)
            EXPECT_EQ(list->horizontalHeaderItem(col)->text(), headers[col]);
        EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
        ASSERT_EQ(list->rowCount(), 2);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(list->Cell(i, 0), QString::number(i + 1));
            EXPECT_EQ(list->Cell(i, 1), c.cells[i]);
        }
        EXPECT_EQ(summary->text(), c.summary);
    }
}

// A point marked on the right photo only keeps its initial residual of -1;
// one on the left photo only adds a row without a value.
TEST_F(CalibrationDialogsTest, PointsOnOnePhotoOnly) {
    PlacePairs({kPoints[0], kPoints[1]});
    frame->OnStereoPoints();
    Click(ViewId::RightPhoto, kPoints[2]);
    std::vector<MapNode*> nodes = RightPairs();
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[2]->delt, -1.0);
    nodes[0]->delt = 0.004;
    nodes[1]->delt = -0.002;
    frame->OpenDeltaNodesDlg();
    auto* delta = Open<DeltaNodesDlg>(D::DeltaNodes);
    ASSERT_NE(delta, nullptr);
    ASSERT_EQ(delta->List()->rowCount(), 3);
    EXPECT_EQ(delta->List()->Cell(2, 0), "3");
    EXPECT_EQ(delta->List()->Cell(2, 1), "-1.000");
    EXPECT_EQ(delta->Summary()->text(), QString::fromUtf8("Суммарная погрешность\n1.0060"));

    frame->ResetMode(false);  // the lone point goes
    frame->OnStereoPoints();
    Click(ViewId::LeftPhoto, kPoints[2]);
    ASSERT_EQ(RightPairs().size(), 2u);
    nodes = RightPairs();
    nodes[0]->delt = 0.004;
    nodes[1]->delt = -0.002;
    frame->OpenDeltaNodesDlg();
    delta = Open<DeltaNodesDlg>(D::DeltaNodes);
    ASSERT_EQ(delta->List()->rowCount(), 3);
    EXPECT_EQ(delta->List()->Cell(2, 0), "3");
    EXPECT_EQ(delta->List()->Cell(2, 1), "");
    EXPECT_EQ(delta->Summary()->text(), QString::fromUtf8("Суммарная погрешность\n0.0060"));
}

// The list opens by itself when a corner of the measuring object is first
// dragged, follows every drop, and its close box only hides it.
TEST_F(CalibrationDialogsTest, DiscrepancyListFollowsCornerDrags) {
    PlacePairs({kPoints[0], kPoints[1]});
    frame->OnMoveObject();
    ViewWidget* view = frame->View(ViewId::LeftPhoto);
    Orientir* orientir = Left()->FindOrientir();
    ASSERT_NE(orientir, nullptr);
    auto drag = [&](int corner, QPoint by) {
        const QPoint at =
            twophotos::Device(*frame, ViewId::LeftPhoto, orientir->corners[corner].position);
        QTest::mouseMove(view, at);
        view->repaint();  // the hover is found while painting
        twophotos::Click(*frame, ViewId::LeftPhoto, at);
        twophotos::Click(*frame, ViewId::LeftPhoto, at + by);
    };
    const std::vector<double> before = [&] {
        std::vector<double> d;
        for (MapNode* n : RightPairs())
            d.push_back(n->delt);
        return d;
    }();
    EXPECT_FALSE(frame->IsDialogOpen(D::DeltaNodes));
    drag(0, QPoint(4, 3));
    auto* delta = Open<DeltaNodesDlg>(D::DeltaNodes);
    ASSERT_NE(delta, nullptr) << "the first corner drag opens the list";
    EXPECT_TRUE(delta->isVisible());
    EXPECT_NE(RightPairs()[0]->delt, before[0]) << "the drop solved the pairs again";
    ExpectRowsOfNodes(delta->List(), 1.0);
    EXPECT_EQ(delta->Summary()->text().toStdString(),
              "Суммарная погрешность\n" + FormatFixed(SumOfNodes(), 4));

    delta->close();
    EXPECT_FALSE(delta->isVisible());
    EXPECT_TRUE(frame->IsDialogOpen(D::DeltaNodes)) << "the close box only hides it";
    RightPairs()[0]->delt = 0.5;
    delta->Refresh();
    ASSERT_EQ(delta->List()->Cell(0, 1), "0.500");
    drag(1, QPoint(-5, 2));
    EXPECT_EQ(Open<DeltaNodesDlg>(D::DeltaNodes), delta);
    EXPECT_FALSE(delta->isVisible()) << "not shown again until a mode reset";
    ExpectRowsOfNodes(delta->List(), 1.0);
    EXPECT_NE(delta->List()->Cell(0, 1), "0.500") << "a hidden list is still refreshed";

    FrameState().bModified = false;
    frame->ResetMode(false);
    EXPECT_FALSE(frame->IsDialogOpen(D::DeltaNodes));
    EXPECT_FALSE(FrameState().bModified);
}

TEST_F(CalibrationDialogsTest, TuningDialogSlidersLabelsAndResiduals) {
    PlacePairs({kPoints[0], kPoints[1]});
    Key(frame->View(ViewId::LeftPhoto), Qt::Key_K, Qt::ControlModifier);
    auto* dlg = Open<CalibDlg>(D::Calib);
    ASSERT_NE(dlg, nullptr) << "Ctrl+K opens the tuning dialog";
    EXPECT_EQ(dlg->windowTitle(), QString::fromUtf8("Калибровка фотоаппарата"));
    EXPECT_EQ(FrameState().iMode, ToolMode::CalibDialog);
    CameraModel& cam = *frame->camera;

    // A new camera model: values outside a range leave the slider at its end.
    struct Slider {
        CalibDlg::Param p;
        const char* id;
        int low, high, position;
        const char* label;
    } sliders[] = {
        {CalibDlg::Diag, "1056", 5000, 50000, 7000, "diag = 0.007000 М"},
        {CalibDlg::Focus, "1057", 15000, 40000, 15000, "focus = 0.006000 М"},
        {CalibDlg::Distor, "1064", -1000, 1000, 1000, "distor = 4000.000000 М"},
        {CalibDlg::Xf, "1060", -2000, 2000, 0, "xf = 0.000000 М"},
        {CalibDlg::Yf, "1061", -2000, 2000, 0, "yf = 0.000000 М"},
        {CalibDlg::Xm, "1067", -2000, 2000, 0, "xm = 0.000000 М"},
        {CalibDlg::Ym, "1068", -2000, 2000, 0, "ym = 0.000000 М"},
    };
    for (const Slider& s : sliders) {
        TrackBar* bar = dlg->Slider(s.p);
        EXPECT_EQ(bar->objectName(), s.id);
        EXPECT_EQ(bar->minimum(), s.low) << s.id;
        EXPECT_EQ(bar->maximum(), s.high) << s.id;
        EXPECT_EQ(bar->value(), s.position) << s.id;
        EXPECT_EQ(bar->pageStep(), (s.high - s.low) / 5) << s.id;
        EXPECT_EQ(dlg->Label(s.p)->text(), QString::fromUtf8(s.label)) << s.id;
    }
    EXPECT_EQ(cam.focus, 0.006);
    ExpectRowsOfNodes(dlg->List(), 1.0);
    const double sum = SumOfNodes();
    EXPECT_EQ(dlg->Summary()->text().toStdString(),
              "Сумм.погр - " + FormatFixed(sum, 4) + "\n Сред.погр - " + FormatFixed(sum / 2, 3));

    // The keyboard moves a value and its label; diag and focus are taken
    // together, so focus jumps to its slider's end. Nothing is recomputed.
    MapNode* first = RightPairs()[0];
    first->delt = 0.5;
    Key(dlg->Slider(CalibDlg::Diag), Qt::Key_Right);
    EXPECT_DOUBLE_EQ(cam.diag, 0.007001);
    EXPECT_DOUBLE_EQ(cam.focus, 0.015);
    EXPECT_EQ(dlg->Label(CalibDlg::Diag)->text(), QString::fromUtf8("diag = 0.007001 М"));
    EXPECT_EQ(dlg->Label(CalibDlg::Focus)->text(), QString::fromUtf8("focus = 0.006000 М"));
    EXPECT_TRUE(cam.simpleModelEdited);
    EXPECT_EQ(first->delt, 0.5);

    // With "Изм. параметров при прокрутке" every step recomputes.
    QTest::mouseClick(Control<QCheckBox>(dlg, "1075"), Qt::LeftButton);
    Key(dlg->Slider(CalibDlg::Xm), Qt::Key_Right);
    EXPECT_DOUBLE_EQ(cam.xm, 0.000001);
    EXPECT_NE(first->delt, 0.5);
    ExpectRowsOfNodes(dlg->List(), 1.0);
    QTest::mouseClick(Control<QCheckBox>(dlg, "1075"), Qt::LeftButton);

    // A click on the channel steps a page and, on release, recomputes.
    first->delt = 0.5;
    TrackBar* distor = dlg->Slider(CalibDlg::Distor);
    QTest::mouseClick(distor, Qt::LeftButton, {},
                      QPoint(distor->width() / 10, distor->height() / 2));
    EXPECT_EQ(distor->value(), 600);
    EXPECT_EQ(cam.distor, 600.0);
    EXPECT_EQ(dlg->Label(CalibDlg::Distor)->text(), QString::fromUtf8("distor = 600.000000 М"));
    EXPECT_NE(first->delt, 0.5);
    ExpectRowsOfNodes(dlg->List(), 1.0);

    // Calibration mode goes to the model and the document.
    QTest::mouseClick(Control<QCheckBox>(dlg, "1086"), Qt::LeftButton);
    EXPECT_TRUE(cam.calibMode);
    EXPECT_TRUE(frame->projectData.bCalib);

    // Ctrl+K again leaves it open; Escape closes it and marks the document.
    Key(frame->View(ViewId::Plan), Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(Open<CalibDlg>(D::Calib), dlg);
    EXPECT_EQ(FrameState().iMode, ToolMode::None);
    FrameState().bModified = false;
    Key(dlg, Qt::Key_Escape);
    EXPECT_FALSE(frame->IsDialogOpen(D::Calib));
    EXPECT_TRUE(FrameState().bModified);
    EXPECT_DOUBLE_EQ(cam.diag, 0.007001) << "the values stay in the model";
}

// "Печать" writes the seven values to the user's folder and opens the file;
// a file that cannot be written is reported and not opened.
TEST_F(CalibrationDialogsTest, PrintWritesTheValuesAndOpensThem) {
    frame->OnCalibration();
    auto* dlg = Open<CalibDlg>(D::Calib);
    ASSERT_NE(dlg, nullptr);
    CameraModel& cam = *frame->camera;
    cam.xf = 1e-06;
    cam.diag = 0.0123456789;
    const std::string path = CalibDlg::ParametersPath();
    EXPECT_EQ(path, platform::UserDataFolder() + "калиб.txt");
    for (int run = 0; run < 2; ++run) {
        QTest::mouseClick(Control<QPushButton>(dlg, "1076"), Qt::LeftButton);
        std::string bytes;
        ASSERT_TRUE(platform::ReadFileBytes(path, bytes));
        EXPECT_EQ(bytes,
                  "diag\t0.0123457\r\nfocus\t0.006\r\nxf\t1e-06\r\nyf\t0\r\n"
                  "distor\t4000\r\nxm\t0\r\nym\t0\r\n");
    }
    EXPECT_EQ(opened, (std::vector<std::string>{path, path}));
    EXPECT_TRUE(messages.Texts().empty());

    std::filesystem::remove(path);
    std::filesystem::create_directory(path);  // a folder where the file should go
    QTest::mouseClick(Control<QPushButton>(dlg, "1076"), Qt::LeftButton);
    std::filesystem::remove(path);
    ASSERT_EQ(messages.Texts().size(), 1u);
    EXPECT_NE(messages.Texts()[0].find("калиб.txt"), std::string::npos) << messages.Texts()[0];
    EXPECT_EQ(opened.size(), 2u);
}

TEST_F(CalibrationDialogsTest, FocusDialogOpensOnlyOverSharedPairs) {
    PressF();
    EXPECT_FALSE(frame->IsDialogOpen(D::NewFocus));
    EXPECT_EQ(
        messages.Texts(),
        (std::vector<std::string>{"Выберите снимки на которых указаны сходственные пары точек."}));

    PlacePairs({kPoints[0], kPoints[1]});
    FrameState().bCtrlDown = true;
    PressF();
    auto* dlg = Open<NewFocusDlg>(D::NewFocus);
    ASSERT_NE(dlg, nullptr);
    EXPECT_FALSE(FrameState().bCtrlDown);
    EXPECT_EQ(dlg->windowTitle(), QString::fromUtf8("Уточнение фокуса объектива"));
    CameraModel& cam = *frame->camera;
    TrackBar* slider = dlg->Slider();
    EXPECT_EQ(slider->orientation(), Qt::Vertical);
    EXPECT_EQ(slider->minimum(), 3500);
    EXPECT_EQ(slider->maximum(), 8500);
    EXPECT_EQ(slider->value(), 6000);
    EXPECT_EQ(slider->pageStep(), 1000);
    EXPECT_EQ(dlg->FocusLabel()->text(), QString::fromUtf8("Фокус: 6.000 мм"));
    ExpectRowsOfNodes(dlg->List(), 1000.0);
    EXPECT_EQ(dlg->Summary()->text().toStdString(),
              "Суммарная погрешность\n" + FormatFixed(SumOfNodes() / 2 * 1000, 4));

    // The keyboard moves the focus without recomputing; letting the handle
    // go recomputes and keeps the focus in the document.
    MapNode* first = RightPairs()[0];
    first->delt = 0.5;
    for (int i = 0; i < 150; ++i)
        Key(slider, Qt::Key_Up);
    EXPECT_EQ(slider->value(), 6150);
    EXPECT_DOUBLE_EQ(cam.focus, 0.00615);
    EXPECT_EQ(dlg->FocusLabel()->text(), QString::fromUtf8("Фокус: 6.150 мм"));
    EXPECT_EQ(first->delt, 0.5);
    EXPECT_FALSE(frame->projectData.bfmod);
    QTest::mouseClick(slider, Qt::LeftButton, {}, HandleCentre(slider));
    EXPECT_EQ(slider->value(), 6150);
    EXPECT_TRUE(frame->projectData.bfmod);
    EXPECT_DOUBLE_EQ(frame->projectData.fmod, 0.00615);
    EXPECT_NE(first->delt, 0.5);
    ExpectRowsOfNodes(dlg->List(), 1000.0);

    // "Фокус по умолчанию": the nominal focus, the slider centred on it.
    cam.nominalFocus = 0.0052;
    QTest::mouseClick(Control<QPushButton>(dlg, "1031"), Qt::LeftButton);
    EXPECT_EQ(cam.focus, 0.0052);
    EXPECT_EQ(slider->minimum(), 2700);
    EXPECT_EQ(slider->value(), 5200);
    EXPECT_FALSE(frame->projectData.bfmod);
    EXPECT_EQ(dlg->FocusLabel()->text(), QString::fromUtf8("Фокус: 5.200 мм"));

    // "Уточнение фокуса": the focus is no input of the poses, so no focus
    // tried is better and the focus stays, with a message saying so.
    MapNode* second = RightPairs()[1];
    second->delt = 0.75;
    QTest::mouseClick(Control<QPushButton>(dlg, "10418"), Qt::LeftButton);
    EXPECT_EQ(cam.focus, 0.0052);
    EXPECT_NE(second->delt, 0.75) << "the residuals come from a new pose pass";
    EXPECT_TRUE(FrameState().bRedraw);
    EXPECT_EQ(slider->value(), 5200);
    EXPECT_EQ(slider->minimum(), 2700) << "the range stays";
    EXPECT_EQ(dlg->FocusLabel()->text(), QString::fromUtf8("Фокус: 5.200 мм"));
    EXPECT_FALSE(frame->projectData.bfmod);
    ASSERT_EQ(messages.Texts().size(), 2u);
    EXPECT_EQ(messages.Texts()[1],
              "Уточнение не улучшило расхождения: фокус оставлен прежним (5.200 мм).");
    ExpectRowsOfNodes(dlg->List(), 1000.0);

    // F again closes it and marks the document.
    FrameState().bModified = false;
    PressF();
    EXPECT_FALSE(frame->IsDialogOpen(D::NewFocus));
    EXPECT_TRUE(FrameState().bModified);
}

// The calibration page tells for each search button the dimensions it
// reads, between which point numbers, in the order the search reads them;
// the button of the page's row, pressed on a Plan without them, names the
// first of them, as the page says it does.
TEST_F(CalibrationDialogsTest, TheHelpTellsTheDimensionsEachSearchReads) {
    std::string bytes;
    ASSERT_TRUE(platform::ReadFileBytes(HelpPagePath("Calib.htm"), bytes));
    const QString page = QString::fromUtf8(bytes);
    std::map<QString, std::vector<std::pair<int, int>>> told;
    const QRegularExpression row(QStringLiteral("<tr><td>([^<]+)</td><td>(.*?)</td>"),
                                 QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpression pair(QStringLiteral("(\\d+)&ndash;(\\d+)"));
    for (auto it = row.globalMatch(page); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        auto& pairs = told[m.captured(1)];
        for (auto p = pair.globalMatch(m.captured(2)); p.hasNext();) {
            const QRegularExpressionMatch n = p.next();
            pairs.emplace_back(n.captured(1).toInt(), n.captured(2).toInt());
        }
    }
    EXPECT_NE(page.indexOf(QStringLiteral("«На Плане нет размера между точками 1 и 2.»")), -1);

    frame->OnCalibration();
    auto* dlg = Open<CalibDlg>(D::Calib);
    ASSERT_NE(dlg, nullptr);
    const std::pair<const char*, GridSearchKind> buttons[] = {
        {"10331", GridSearchKind::Search1},
        {"10332", GridSearchKind::Search2},
        {"10333", GridSearchKind::Nex6},
        {"10430", GridSearchKind::P500},
    };
    ASSERT_EQ(told.size(), std::size(buttons));
    for (const auto& [id, kind] : buttons) {
        auto* button = Control<QPushButton>(dlg, id);
        ASSERT_NE(button, nullptr);
        const QString caption = button->text().replace('\n', ' ');
        SCOPED_TRACE(caption.toStdString());
        ASSERT_TRUE(told.count(caption)) << "a row of the page's table";
        const std::vector<std::pair<int, int>>& pairs = told[caption];
        EXPECT_EQ(pairs, GridSearchLines(kind));
        ASSERT_FALSE(pairs.empty());
        messages.Clear();
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(messages.Texts(),
                  std::vector<std::string>{"На Плане нет размера между точками " +
                                           std::to_string(pairs[0].first) + " и " +
                                           std::to_string(pairs[0].second) + "."});
    }
    frame->ResetMode(false);
}

// "Подбор1" over a 1.5 x 1.2 rectangle of points measured on the Plan runs
// its whole grid, after a refusal while its lines are missing and a cancel.
TEST_F(CalibrationDialogsTest, GridSearchWritesItsFileAndCanBeCancelled) {
    RegisterDimensionShapes();
    const cv::Point3d corners[] = {
        {-0.75, -0.6, 0}, {0.75, -0.6, 0}, {0.75, 0.6, 0}, {-0.75, 0.6, 0}};
    PlacePairs({corners[0], corners[1], corners[2], corners[3]});
    frame->OnCalibration();
    auto* dlg = Open<CalibDlg>(D::Calib);
    ASSERT_NE(dlg, nullptr);
    auto* search1 = Control<QPushButton>(dlg, "10331");

    QTest::mouseClick(search1, Qt::LeftButton);
    EXPECT_EQ(messages.Texts(),
              (std::vector<std::string>{"На Плане нет размера между точками 1 и 2."}));
    messages.Clear();

    ManagPlan& plan = frame->plans.Plan(1);
    auto node = [&](int n) {
        MapNode* m = plan.FindNodeByNumber(n, Left()->pageNumber, Right()->pageNumber);
        EXPECT_NE(m, nullptr) << n;
        return m;
    };
    for (auto [a, b] : GridSearchLines(GridSearchKind::Search1)) {
        auto* line = new DimLine;
        line->nodeA = node(a);
        line->nodeB = node(b);
        plan.drawList.Add(line);
    }
    const std::string path = GridSearchOutputPath(GridSearchKind::Search1);
    std::filesystem::remove(path);

    // Cancelled at once: no file, no message.
    QTimer canceller;
    // The progress window lets events through when it first shows, before
    // it is the active modal window: it is looked for among all windows.
    QObject::connect(&canceller, &QTimer::timeout, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* progress = qobject_cast<QProgressDialog*>(w))
                progress->cancel();
    });
    canceller.start(0);
    QTest::mouseClick(search1, Qt::LeftButton);
    canceller.stop();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(messages.Texts().empty());
    EXPECT_LT(frame->camera->diag, 0.029) << "stopped before the end of the grid";
    EXPECT_TRUE(FrameState().bRedraw) << "the views are drawn again";

    // Nothing is painted per grid point: the views at most once, when the
    // search is over, the progress window a few times a second.
    struct PaintCounter : QObject {
        int views = 0, progress = 0;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint) {
                if (dynamic_cast<ViewWidget*>(watched))
                    ++views;
                else if (auto* w = qobject_cast<QWidget*>(watched);
                         w && qobject_cast<QProgressDialog*>(w->window()))
                    ++progress;
            }
            return false;
        }
    } paints;
    QApplication::processEvents();
    qApp->installEventFilter(&paints);
    QTest::mouseClick(search1, Qt::LeftButton);
    qApp->removeEventFilter(&paints);
    EXPECT_LE(paints.views, 3);
    EXPECT_GT(paints.progress, 0);
    EXPECT_LT(paints.progress, 100) << "861 grid points";
    EXPECT_TRUE(FrameState().bRedraw);

    ASSERT_EQ(messages.Texts().size(), 1u);
    const std::string text = messages.Texts()[0];
    EXPECT_EQ(text.substr(0, 15), "count=861\ntime=");
    // Then how many points met the condition and the file written.
    const std::string tail = "\nУсловию отвечают точек сетки: 0\nЗаписан файл:\n" + path;
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
    // Whole-pixel clicks leave the short sides a centimetre off: no grid
    // point passes, and the file is written empty.
    std::string bytes = "old";
    ASSERT_TRUE(platform::ReadFileBytes(path, bytes));
    EXPECT_EQ(bytes, "");
    EXPECT_EQ(frame->camera->distor, 540.0);
    EXPECT_EQ(Control<QPushButton>(dlg, "10386")->text(), "Образец базы");
}

TEST_F(CalibrationDialogsTest, TheSampleBaseButtonWritesTheFixedSampleDatabase) {
    frame->OnCalibration();
    auto* dlg = Open<CalibDlg>(D::Calib);
    ASSERT_NE(dlg, nullptr);
    QTest::mouseClick(Control<QPushButton>(dlg, "10386"), Qt::LeftButton);
    std::string bytes;
    ASSERT_TRUE(platform::ReadFileBytes(SampleCameraBasePath(), bytes));
    EXPECT_EQ(bytes, SampleCameraBaseText(FixedSampleRecords(), "Nikon", "P500"));
    EXPECT_TRUE(messages.Texts().empty());
}

// "Печать" and "Образец базы" of the tuning dialog, opened by Ctrl+K in the
// program as it starts, when their file cannot be written: one message
// names the file once, with the reason, and nothing is opened. Once the
// fault is gone the same button writes the file.
TEST(CalibrationFilesThroughStartUp, AFileThatCannotBeWrittenIsNamedOnceWithItsReason) {
    // A data folder of its own; the desktop opener recorded.
    struct Held {
        std::string dataHome;
        platform::OpenHandler desktop;
        ~Held() {
            platform::SetOpenWithDesktopHandler(desktop);
            setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
        }
    } held;
    const char* previous = std::getenv("XDG_DATA_HOME");
    held.dataHome = previous ? previous : "";
    setenv("XDG_DATA_HOME", testenv::NewTempDir("calib-files").c_str(), 1);
    std::vector<std::string> opened;
    held.desktop = platform::SetOpenWithDesktopHandler([&opened](const std::string& path) {
        opened.push_back(path);
        return true;
    });
    ShapeRegistry::Scope scope;
    platform::MessageRecorder messages;
    {
        std::optional<StartUp> start(StartProgram({}));
        ASSERT_EQ(start->exitCode, 0);
        CMainFrame* frame = start->frame.get();
        QApplication::setActiveWindow(frame);
        frame->View(ViewId::Plan)->setFocus();
        QTest::keyClick(frame->View(ViewId::Plan), Qt::Key_K, Qt::ControlModifier);
        auto* dlg = qobject_cast<CalibDlg*>(frame->DialogOf(D::Calib));
        ASSERT_NE(dlg, nullptr) << "Ctrl+K opens the tuning dialog";

        namespace fs = std::filesystem;
        const struct Case {
            const char* button;
            std::string path;
            bool opens;
            bool folderInPlace;  // else a full disk
            std::string reason;
        } cases[] = {
            {"1076", CalibDlg::ParametersPath(), true, true, "это папка, а не файл"},
            {"1076", CalibDlg::ParametersPath(), true, false, "диск заполнен (ENOSPC)"},
            {"10386", SampleCameraBasePath(), false, true, "это папка, а не файл"},
            {"10386", SampleCameraBasePath(), false, false, "диск заполнен (ENOSPC)"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.button) + ": " + c.reason);
            auto* button = dlg->findChild<QPushButton*>(QString::fromLatin1(c.button));
            ASSERT_NE(button, nullptr);
            std::error_code ec;
            fs::remove_all(c.path, ec);
            if (c.folderInPlace)
                ASSERT_TRUE(fs::create_directories(c.path));
            else
                platform::SimulateSaveFailure(platform::SaveStep::Write, ENOSPC);
            messages.Clear();
            opened.clear();
            QTest::mouseClick(button, Qt::LeftButton);
            platform::SimulateSaveFailure(platform::SaveStep::Write, 0);
            EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Не удалось записать файл " +
                                                                 c.path + ": " + c.reason + "."});
            EXPECT_TRUE(opened.empty());

            fs::remove_all(c.path, ec);
            messages.Clear();
            QTest::mouseClick(button, Qt::LeftButton);
            EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
            EXPECT_TRUE(fs::is_regular_file(c.path));
            EXPECT_EQ(opened,
                      c.opens ? std::vector<std::string>{c.path} : std::vector<std::string>{});
        }
    }
}
