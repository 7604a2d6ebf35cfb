#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPrinter>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/MapNodeDlg.h"
#include "model/ManagPlanSum.h"
#include "model/MapNode.h"
#include "model/ToolMode.h"
#include "model/TsNode.h"
#include "platform/ui/QtPrintDialog.h"
#include "tests/app/SceneDocument.h"
#include "tests/app/WindowGrab.h"
#include "tests/support/TestEnvironment.h"

namespace {

const std::vector<cv::Point3d> kStereo{{1.5, 1.0, 0}, {-2.0, -1.5, 0}, {2.0, -2.0, 0.3}};
const std::vector<cv::Point3d> kMono{{-0.6, 1.4, 0}, {0.8, -1.2, 0}};

// A pixel of some colour: neither white, black nor a grey between them.
bool Coloured(QRgb p) {
    const int hi = std::max({qRed(p), qGreen(p), qBlue(p)});
    const int lo = std::min({qRed(p), qGreen(p), qBlue(p)});
    return hi - lo > 40;
}

struct Ink {
    int pixels = 0;    // not white
    int coloured = 0;  // of some colour
};

Ink InkOf(const QImage& image) {
    Ink ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            ink.pixels += p != qRgb(255, 255, 255);
            ink.coloured += Coloured(p);
        }
    return ink;
}

// The printed file's page as pdftoppm renders it; a null image when it
// cannot.
QImage RenderFirstPage(const std::string& pdf) {
    const std::string out = pdf + ".page";
    const std::string command =
        "pdftoppm -r 100 -f 1 -l 1 -singlefile -png '" + pdf + "' '" + out + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        return {};
    return QImage(QString::fromStdString(out + ".png"));
}

// A document of two series, each with stereo and single-photo points on its
// partial plan, both plans joined on the general plan. Each plan is joined
// with the standpoints of its photos marked, as the views showed them.
class PrintedPlanColoursTest : public SceneDocumentTest {
protected:
    void SetUp() override {
        SceneDocumentTest::SetUp();
        if (HasFatalFailure())
            return;
        printersHidden = platform::SetSystemPrintersHidden(true);
        pdf = testenv::NewTempDir("plan-colours") + "/plan.pdf";
        previous = platform::SetPrinterHandler([this](QPrinter& printer, QWidget*) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QString::fromStdString(pdf));
            return true;
        });
        ASSERT_NO_FATAL_FAILURE(TakeFourPhotosWithCamera());
        ASSERT_NO_FATAL_FAILURE(LoadTwoSeries());
        for (int series : {1, 2}) {
            ShowSeries(series);
            ASSERT_NO_FATAL_FAILURE(MarkStereo(kStereo));
            ASSERT_NO_FATAL_FAILURE(MarkMono(ViewId::LeftPhoto, kMono));
        }
        const std::pair<PointD, PointD> places[] = {{{0.5, -0.5}, {2.0, 0.5}},
                                                    {{-3.0, 2.5}, {-3.0, 3.5}}};
        for (int series : {1, 2}) {
            ASSERT_NO_FATAL_FAILURE(ShowPlanWithItsPhotos(series));
            const auto& [at, towards] = places[series - 1];
            ASSERT_NO_FATAL_FAILURE(JoinSeries(series, at, towards));
        }
        ASSERT_EQ(frame->plans.General().Parts().size(), 2u);
        ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    }
    void TearDown() override {
        platform::SetPrinterHandler(previous);
        platform::SetSystemPrintersHidden(printersHidden);
        SceneDocumentTest::TearDown();
    }

    // The partial plan shown, then its photos stepped into the views: the
    // plan marks their standpoints.
    void ShowPlanWithItsPhotos(int series) {
        frame->plans.Show(series);
        ShowSeries(3 - series);
        ShowSeries(series);
        ASSERT_EQ(MarkedStandpoints(frame->plans.Plan(series)), 2) << series;
    }
    static int MarkedStandpoints(const ManagPlan& plan) {
        int marked = 0;
        for (Shape* s : plan.nodeList)
            if (auto* t = dynamic_cast<TsNode*>(s))
                marked += t->highlight != 0;
        return marked;
    }

    // Ctrl+P, only «План» ticked and «Печать в цвете» as given, the
    // printer set up to write the PDF file, OK.
    void PrintPlan(bool colour) {
        std::filesystem::remove(pdf);
        ASSERT_NO_FATAL_FAILURE(PrintTicked(false, false, true, colour));
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::string pdf;
    platform::PrinterHandler previous;
    bool printersHidden = false;
};

}  // namespace

// Printed without colour, the general plan and each partial plan are black
// on white: points, their numbers and labels, the standpoints and the
// numbers of the photos shown, the measuring objects of both series. In
// colour they keep their colours. The screen shows the plan as before.
TEST_F(PrintedPlanColoursTest, WithoutColourEveryPlanPrintsInBlack) {
    const std::pair<const char*, int> plans[] = {
        {"the general plan", 0}, {"partial plan 1", 1}, {"partial plan 2", 2}};
    for (const auto& [what, shown] : plans) {
        SCOPED_TRACE(what);
        if (shown == 0) {
            frame->plans.Show(0);
            for (const auto& part : frame->plans.General().Parts())
                ASSERT_EQ(MarkedStandpoints(*part->copy), 2);
        } else {
            ASSERT_NO_FATAL_FAILURE(ShowPlanWithItsPhotos(shown));
        }
        View(ViewId::Plan)->FitToWindow();
        const QImage before = windowgrab::SettledShown(View(ViewId::Plan));
        for (bool colour : {false, true}) {
            SCOPED_TRACE(colour ? "in colour" : "without colour");
            ASSERT_NO_FATAL_FAILURE(PrintPlan(colour));
            const QImage page = RenderFirstPage(pdf);
            ASSERT_FALSE(page.isNull()) << "pdftoppm renders the printed file";
            const Ink ink = InkOf(page);
            EXPECT_GT(ink.pixels, 2000) << "the plan is printed";
            if (colour)
                EXPECT_GT(ink.coloured, 2000);
            else
                EXPECT_EQ(ink.coloured, 0);
            EXPECT_TRUE(windowgrab::SettledShown(View(ViewId::Plan)) == before)
                << "the screen's colours";
        }
    }
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
}

namespace {

// Pure red pixels: the colour of a picked point.
int RedPixels(const QImage& image) {
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            red += qRed(p) > 200 && qGreen(p) < 70 && qBlue(p) < 70;
        }
    return red;
}

}  // namespace

// A point picked in a command is red on the Plan while the command runs:
// a row of «Стерео СТ»'s list. Left by Esc, the command takes its highlight with it, on its partial plan
// and on the general plan, through a later command too. A point clicked
// with no command running stays red on the screen, but a print without
// colour shows it black as every other point.
TEST_F(PrintedPlanColoursTest, APickIsRedOnlyWhileItsCommandRunsAndNeverOnPaper) {
    MapNode* node = PlanNodeOf("left", 1);
    ASSERT_NE(node, nullptr);
    const PointD at = node->position;
    struct Pick {
        const char* what;
        std::function<void()> pick;
        bool endsWithEsc;
    };
    const Pick picks[] = {
        {"«Стерео СТ», the first row of its list",
         [&] {
             MapNodeDlg* dialog = OpenPointDialog();
             ASSERT_NE(dialog, nullptr);
             SelectRow(dialog, 0);
         },
         true},
        {"no command, the point clicked", [&] { ClickPlan(at); }, false},
    };
    // Red pixels of partial plan 1 and of the general plan, the pointer
    // away from every point.
    const auto red = [&](int plan) {
        frame->plans.Show(plan);
        if (plan == 0)
            View(ViewId::Plan)->Port().FitToBounds(RectD(-6, -6, 6, 6), 0);
        else
            FitPlan();
        QTest::mouseMove(View(ViewId::Plan), QPoint(3, 3));
        const int count = RedPixels(windowgrab::SettledShown(View(ViewId::Plan)));
        frame->plans.Show(1);
        FitPlan();
        return count;
    };
    for (const Pick& p : picks) {
        SCOPED_TRACE(p.what);
        ShowSeries(1);
        const int partial = red(1), general = red(0);
        ASSERT_NO_FATAL_FAILURE(p.pick());
        ASSERT_GT(red(1), partial + 20) << "the pick is red";
        if (p.endsWithEsc) {
            PlanKey(Qt::Key_Escape);
            EXPECT_EQ(FrameState().iMode, ToolMode::None);
            EXPECT_EQ(red(1), partial) << "no longer red once its command ended";
            // A later command, and the general plan, show it plain too.
            usermenu::Choose(*frame, "Вид", 32830);
            PlanKey(Qt::Key_Escape);
            EXPECT_EQ(red(1), partial);
            EXPECT_NEAR(red(0), general, 10);
        }
        ASSERT_NO_FATAL_FAILURE(PrintPlan(false));
        const QImage page = RenderFirstPage(pdf);
        ASSERT_FALSE(page.isNull()) << "pdftoppm renders the printed file";
        EXPECT_GT(InkOf(page).pixels, 2000) << "the plan is printed";
        EXPECT_EQ(InkOf(page).coloured, 0) << "no colour on paper";
        PlanKey(Qt::Key_Escape);
    }
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
}
