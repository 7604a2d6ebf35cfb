#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTabWidget>
#include <QTimer>

#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/ButtDlg.h"
#include "app/PropDlg.h"
#include "app/SmallButtDlg.h"
#include "crater/Voronka.h"
#include "exports/ViewPrint.h"
#include "fragments/BmpRectFrag.h"
#include "fragments/CarFrag.h"
#include "model/MapNode.h"
#include "shapes/DimSpline.h"
#include "shapes/ui/SplineDlg.h"
#include "platform/ui/QtPrintDialog.h"
#include "tests/app/PlanStage.h"
#include "tests/app/TwoPhotos.h"
#include "tests/app/UserMenu.h"
#include "tests/app/WindowGrab.h"
#include "tests/fragments/CarTemplates.h"
#include "tests/support/PdfFiles.h"
#include "tests/support/QtMessages.h"
#include "tests/support/ScriptedTextDialog.h"
#include "tests/support/TestEnvironment.h"

namespace {

// What a test reads of a PDF file: its pages, whether it holds a picture,
// and the text of its content streams.
struct PdfFile {
    int pages = 0;
    bool hasImage = false;
    std::string content;
};

PdfFile ReadPdf(const std::string& path) {
    QFile file(QString::fromStdString(path));
    PdfFile pdf;
    if (!file.open(QIODevice::ReadOnly))
        return pdf;
    const QByteArray bytes = file.readAll();
    pdf.pages = static_cast<int>(bytes.count("/Type /Page\n") + bytes.count("/Type /Page ") +
                                 bytes.count("/Type /Page/") + bytes.count("/Type /Page>"));
    pdf.hasImage = bytes.contains("/Subtype /Image");
    qsizetype at = 0;
    while ((at = bytes.indexOf("stream\n", at)) >= 0) {
        const qsizetype dictionary = bytes.lastIndexOf("<<", at);
        const qsizetype begin = at + 7;
        const qsizetype end = bytes.indexOf("endstream", begin);
        if (end < 0)
            break;
        QByteArray data = bytes.mid(begin, end - begin);
        if (bytes.mid(dictionary, at - dictionary).contains("/FlateDecode")) {
            // qUncompress wants the expected size in front; it grows past a short guess.
            const quint32 guess = static_cast<quint32>(data.size()) * 8 + 1024;
            QByteArray sized(4, '\0');
            for (int i = 0; i < 4; ++i)
                sized[i] = static_cast<char>((guess >> (24 - 8 * i)) & 0xFF);
            data = qUncompress(sized + data);
        }
        pdf.content += data.toStdString();
        pdf.content += '\n';
        at = end + 9;  // past "endstream", whose tail is no stream's start
    }
    return pdf;
}

// The colours the content streams set: "r g b" before rg, RG, sc, scn, SC, SCN.
std::vector<std::array<double, 3>> PdfColours(const std::string& content) {
    std::vector<std::array<double, 3>> colours;
    static const QRegularExpression op(
        R"((-?[\d.]+)\s+(-?[\d.]+)\s+(-?[\d.]+)\s+(rg|RG|sc|scn|SC|SCN)\b)");
    auto it = op.globalMatch(QString::fromStdString(content));
    while (it.hasNext()) {
        const auto m = it.next();
        colours.push_back(
            {m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble()});
    }
    return colours;
}

// The camera standpoints' orange, which print style turns black.
bool Orange(const std::array<double, 3>& c) {
    return std::abs(c[0] - 1) < 0.01 && std::abs(c[1] - 165 / 255.0) < 0.01 && c[2] < 0.01;
}

bool HasOrange(const std::string& content) {
    for (const auto& c : PdfColours(content))
        if (Orange(c))
            return true;
    return false;
}

// Non-white pixels of a page, and whether any of them is orange.
struct Ink {
    int minX = INT_MAX, minY = INT_MAX, maxX = -1, maxY = -1;
    bool orange = false;
};

Ink FindInk(const QImage& image) {
    Ink ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (p == qRgb(255, 255, 255))
                continue;
            ink.minX = std::min(ink.minX, x);
            ink.maxX = std::max(ink.maxX, x);
            ink.minY = std::min(ink.minY, y);
            ink.maxY = std::max(ink.maxY, y);
            if (qRed(p) > 220 && qGreen(p) > 120 && qGreen(p) < 210 && qBlue(p) < 60)
                ink.orange = true;
        }
    return ink;
}

// A page of a PDF file as pdftoppm renders it; a null image when the tool
// is not installed.
QImage RenderPdfPage(const std::string& pdf, int page, int dpi) {
    const std::string out = pdf + ".page" + std::to_string(page);
    const std::string command = "pdftoppm -r " + std::to_string(dpi) + " -f " +
                                std::to_string(page) + " -l " + std::to_string(page) +
                                " -singlefile -png '" + pdf + "' '" + out + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        return {};
    return QImage(QString::fromStdString(out + ".png"));
}

// The non-white pixels that make one colour's stroke.
bool Dark(QRgb p) {
    return qRed(p) < 128 && qGreen(p) < 128 && qBlue(p) < 128;
}
bool Magenta(QRgb p) {
    return qRed(p) > 200 && qGreen(p) < 160 && qBlue(p) > 160;
}

// The grey of the staged photos, in a page.
QRect GreyBox(const QImage& image) {
    QRect box;
    const QRgb grey = QColor(Qt::gray).rgb();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (std::abs(qRed(p) - qRed(grey)) < 4 && std::abs(qGreen(p) - qGreen(grey)) < 4 &&
                std::abs(qBlue(p) - qBlue(grey)) < 4)
                box |= QRect(x, y, 1, 1);
        }
    return box;
}

bool SameMatrix(const ViewPort::Matrix& a, const ViewPort::Matrix& b) {
    return a.m11 == b.m11 && a.m12 == b.m12 && a.m21 == b.m21 && a.m22 == b.m22 && a.dx == b.dx &&
           a.dy == b.dy;
}

// What the user sees of the three views: their windows and transforms.
struct ViewState {
    QRect geometry;
    ViewPort::Matrix matrix;
    double zoomStep = 0;
};
using ViewsState = std::array<ViewState, 3>;

// The program as it starts, with two posed photos and a frame of four lines
// of 60 x 30 m round everything on the Plan; printing goes to a PDF file.
class PrintingTest : public PlanStage {
protected:
    void SetUp() override {
        PlanStage::SetUp();
        // As on a machine without a printer, whether this one has any.
        printersHidden = platform::SetSystemPrintersHidden(true);
        pdf = testenv::NewTempDir("print") + "/views.pdf";
        setupAnswer = pdf;
        previous = platform::SetPrinterHandler([this](QPrinter& printer, QWidget*) {
            ++printerQuestions;
            if (!setupAnswer)
                return false;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QString::fromStdString(*setupAnswer));
            return true;
        });
        StartAndStage();
    }
    void TearDown() override {
        platform::SetPrinterHandler(previous);
        platform::SetSystemPrintersHidden(printersHidden);
        PlanStage::TearDown();
    }
    // The program started afresh, with the photos and the frame of lines.
    void StartAndStage() {
        StartThroughProgram({"mrv"});
        twophotos::Stage(*frame, used);
        view->Port().FitToBounds(RectD(-35, -20, 35, 20), 0);
        const PointD corners[] = {{-30, -15}, {30, -15}, {30, 15}, {-30, 15}};
        for (int i = 0; i < 4; ++i)
            DrawLine(corners[i], corners[(i + 1) % 4]);
        frame->OnDefaultLayout();
        frame->activateWindow();
        QApplication::setActiveWindow(frame.get());
        QApplication::processEvents();
    }

    QDialog* PrintDialog() { return frame->DialogOf(CMainFrame::Dialog::MyPrint); }
    template <class T>
    T* Control(const char* name) {
        QDialog* d = PrintDialog();
        return d ? d->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }
    void Press(const char* name) {
        auto* button = Control<QPushButton>(name);
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Ctrl+P, the boxes ticked as given, the printer set up to write the
    // PDF file, then OK.
    void Print(bool left, bool right, bool plan, bool colour) {
        ASSERT_NO_FATAL_FAILURE(Choose(left, right, plan, colour));
        Press("printSetup");
        Press("ok");
    }
    // Ctrl+P, the boxes ticked as given, then OK on the printer as it is set up.
    void PrintAsSetUp(bool left, bool right, bool plan, bool colour) {
        ASSERT_NO_FATAL_FAILURE(Choose(left, right, plan, colour));
        Press("ok");
    }
    // "Печать" opened by Ctrl+P, its boxes ticked as given.
    void Choose(bool left, bool right, bool plan, bool colour) {
        OpenDialog();
        ASSERT_TRUE(frame->IsDialogOpen(CMainFrame::Dialog::MyPrint));
        const std::pair<const char*, bool> boxes[] = {{"printLeft", left},
                                                      {"printRight", right},
                                                      {"printPlan", plan},
                                                      {"printColor", colour}};
        for (auto [name, on] : boxes) {
            auto* box = Control<QCheckBox>(name);
            ASSERT_NE(box, nullptr) << name;
            // By the keyboard: the middle of a wide box is beside its short text.
            if (box->isChecked() != on) {
                box->setFocus();
                QTest::keyClick(box, Qt::Key_Space);
            }
            ASSERT_EQ(box->isChecked(), on) << name;
        }
    }
    // The Plan's page as the printing run paints it, onto an image of the
    // printer's printable area at 200 dpi.
    QImage PlanPage(bool colour) { return Page(ViewId::Plan, colour); }
    // A view's page as the printing run paints it.
    QImage Page(ViewId shown, bool colour) {
        const int dpi = 200;
        const QRectF mm = frame->Printer().pageLayout().paintRect(QPageLayout::Millimeter);
        viewprint::Page page;
        page.size = {mm.width() * viewprint::kUnitsPerMm, mm.height() * viewprint::kUnitsPerMm};
        page.devicePerUnit = dpi / 25.4 / viewprint::kUnitsPerMm;
        QImage image(static_cast<int>(mm.width() * dpi / 25.4),
                     static_cast<int>(mm.height() * dpi / 25.4), QImage::Format_RGB32);
        image.setDotsPerMeterX(static_cast<int>(std::lround(dpi / 0.0254)));
        image.setDotsPerMeterY(static_cast<int>(std::lround(dpi / 0.0254)));
        QPainter painter(&image);
        if (shown == ViewId::Plan)
            viewprint::PrintPlan(painter, page, Plan(), colour);
        else
            viewprint::PrintPhoto(painter, page, *frame->ShownPage(shown), colour);
        return image;
    }

    ViewsState Views() {
        ViewsState state;
        for (int i = 0; i < 3; ++i) {
            ViewWidget* v = frame->View(kViews[i]);
            state[i] = {v->geometry(), v->Port().GetMatrix(), v->Port().zoomStep};
        }
        return state;
    }
    void ExpectViews(const ViewsState& before) {
        const ViewsState now = Views();
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(now[i].geometry, before[i].geometry);
            EXPECT_TRUE(SameMatrix(now[i].matrix, before[i].matrix));
            EXPECT_EQ(now[i].zoomStep, before[i].zoomStep);
        }
    }

    // A view as it is shown once its pictures have decoded, the main window
    // active again (its focused view framed as before).
    QImage Shown(ViewId v) {
        QApplication::setActiveWindow(frame.get());
        QApplication::processEvents();
        return windowgrab::SettledShown(frame->View(v));
    }
    // Opens "Печать" by Ctrl+P on the main window.
    void OpenDialog() {
        frame->activateWindow();
        QApplication::setActiveWindow(frame.get());
        QApplication::processEvents();
        QTest::keyClick(frame.get(), Qt::Key_P, Qt::ControlModifier);
        QApplication::processEvents();
    }

    static constexpr ViewId kViews[3] = {ViewId::LeftPhoto, ViewId::RightPhoto, ViewId::Plan};
    MapNode photoNodes[10];  // the photo nodes Plan nodes of a test are made from
    std::vector<scene::TrueCamera> used;
    std::string pdf;
    int printerQuestions = 0;
    std::optional<std::string> setupAnswer;  // the PDF file the set-up chooses; none: cancelled
    platform::PrinterHandler previous;
    bool printersHidden = false;
};

TEST_F(PrintingTest, PlanPrintsAloneOnOnePageInPrintStyleAndTheViewKeepsItsZoom) {
    // Zoomed on screen: the page is laid out on its own and the zoom stays.
    view->Port().ZoomAt(120, PointD{100, 100});
    const ViewPort::Matrix before = view->Port().GetMatrix();
    Print(false, false, true, false);
    EXPECT_FALSE(frame->IsDialogOpen(CMainFrame::Dialog::MyPrint)) << "OK closes the dialog";
    EXPECT_EQ(printerQuestions, 1) << "only the set-up asks for the printer";
    EXPECT_EQ(frame->projectData.bPrintLeft, 0);
    EXPECT_EQ(frame->projectData.bPrintRight, 0);
    EXPECT_EQ(frame->projectData.bPrintPlan, 1);
    EXPECT_EQ(frame->projectData.bPrintColor, 0);

    const PdfFile file = ReadPdf(pdf);
    EXPECT_EQ(file.pages, 1);
    EXPECT_FALSE(file.hasImage) << "the Plan prints as lines, not as a picture";
    EXPECT_NE(file.content.find(" l\n"), std::string::npos) << "line segments in the page";
    ASSERT_FALSE(PdfColours(file.content).empty());
    EXPECT_FALSE(HasOrange(file.content)) << "print style: the standpoints in black";

    EXPECT_EQ(view->Port().zoomStep, ViewPort::kZoomStep);
    EXPECT_TRUE(SameMatrix(view->Port().GetMatrix(), before));
    int nodes = 0;
    for (Shape* s : Plan().nodeList)
        if (auto* node = dynamic_cast<MapNode*>(s)) {
            ++nodes;
            EXPECT_FALSE(node->monochrome) << "back in colour on screen";
        }
    EXPECT_GT(nodes, 0);
}

// The hidden palette's "Печать Плана" prints the Plan alone, in the colours
// last chosen, with the printer last set up.
TEST_F(PrintingTest, PaletteButtonPrintsThePlanAlone) {
    frame->OnFilePrintSetup();
    ASSERT_EQ(printerQuestions, 1);
    frame->projectData.bPrintLeft = frame->projectData.bPrintRight = 1;
    frame->pButtDlg->RunButton(1011);
    EXPECT_FALSE(frame->IsDialogOpen(CMainFrame::Dialog::MapNodeMono));
    const PdfFile file = ReadPdf(pdf);
    EXPECT_EQ(file.pages, 1);
    EXPECT_FALSE(file.hasImage) << "no photo page";
    EXPECT_FALSE(HasOrange(file.content)) << "print style by default";
    EXPECT_TRUE(messages.Texts().empty());
}

TEST_F(PrintingTest, PlanFillsThePageWidthAtTheLargestWholeStepFromTheCorner) {
    const QImage image = PlanPage(false);
    const Ink ink = FindInk(image);
    const double pxPerMm = 200 / 25.4;
    const QRectF mm = frame->Printer().pageLayout().paintRect(QPageLayout::Millimeter);
    // The frame's top-left corner 3 units (3 / 3.8 mm) in from the corner,
    // less half the pen.
    EXPECT_NEAR(ink.minX / pxPerMm, viewprint::kMargin / viewprint::kUnitsPerMm, 0.3);
    EXPECT_NEAR(ink.minY / pxPerMm, viewprint::kMargin / viewprint::kUnitsPerMm, 0.3);
    const double width = (ink.maxX - ink.minX + 1) / pxPerMm;
    const double height = (ink.maxY - ink.minY + 1) / pxPerMm;
    // 60 x 30 m at one scale; the width limits it on a landscape page: it
    // fits, and one fine step more would not.
    EXPECT_NEAR(width / height, 2.0, 0.01);
    EXPECT_LE(width, mm.width() + 0.2);
    EXPECT_GT(width * ViewPort::kPrintZoomStep, mm.width() - 0.2);
    EXPECT_FALSE(ink.orange) << "print style: the standpoints in black";
    EXPECT_TRUE(FindInk(PlanPage(true)).orange) << "in colour: the standpoints orange";
}

// A photo (grey, 4000 x 3000) fills its page the same way from the corner
// of the picture.
TEST_F(PrintingTest, PhotoFillsThePageFromItsCorner) {
    const QImage image = Page(ViewId::LeftPhoto, false);
    const Ink ink = FindInk(image);
    const double pxPerMm = 200 / 25.4;
    const QRectF mm = frame->Printer().pageLayout().paintRect(QPageLayout::Millimeter);
    EXPECT_NEAR(ink.minX / pxPerMm, viewprint::kMargin / viewprint::kUnitsPerMm, 0.3);
    EXPECT_NEAR(ink.minY / pxPerMm, viewprint::kMargin / viewprint::kUnitsPerMm, 0.3);
    const double width = (ink.maxX - ink.minX + 1) / pxPerMm;
    const double height = (ink.maxY - ink.minY + 1) / pxPerMm;
    EXPECT_NEAR(width / height, 4.0 / 3.0, 0.01);
    EXPECT_LE(height, mm.height() + 0.2);
    EXPECT_GT(height * ViewPort::kPrintZoomStep, mm.height() - 0.2) << "the height limits it";
    EXPECT_EQ(image.pixel(ink.minX + 20, ink.minY + 20), QColor(Qt::gray).rgb()) << "the photo";
}

// Labels a user places beside the Plan's edges print whole: a curve's
// length "L=" above the top of the Plan, another right of its right edge,
// where only their leaders lay within what the shapes outline. Printed by
// Ctrl+P into a PDF file, the page shows every label inside the printable
// area, nothing cut at its edge, and at the edge the frame of lines sits
// within the margin the page keeps.
TEST_F(PrintingTest, LabelsBesideThePlansEdgesPrintWhole) {
    constexpr int kCurveCommand = 32798, kCurveLengthCommand = 32810;
    frame->Action(kCurveCommand)->trigger();
    auto* panel = dynamic_cast<SplineDlg*>(frame->DialogOf(CMainFrame::Dialog::Spline));
    ASSERT_NE(panel, nullptr);
    for (PointD p : {PointD{-20, 12}, PointD{0, 14}, PointD{20, 12}})
        Click(p.x, p.y);
    QTest::mouseClick(panel->finishButton, Qt::LeftButton);
    for (PointD p : {PointD{27, -10}, PointD{29, 0}, PointD{27, 10}})
        Click(p.x, p.y);
    QTest::mouseClick(panel->finishButton, Qt::LeftButton);
    frame->ResetMode(false);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Each label's point just outside the frame: its text stands above it
    // and runs to the right of it.
    const std::pair<PointD, PointD> labels[] = {{{0, 14}, {-3, 15.3}}, {{29, 0}, {30.3, 1}}};
    std::vector<DimSpline*> placed;
    for (const auto& [pick, at] : labels) {
        frame->Action(kCurveLengthCommand)->trigger();
        ASSERT_EQ(FrameState().iMode, ToolMode::DimSpline);
        Click(pick.x, pick.y);
        Click(at.x, at.y);
        placed.push_back(dynamic_cast<DimSpline*>(Plan().drawList.back()));
        ASSERT_NE(placed.back(), nullptr);
        QTest::keyClick(view, Qt::Key_Escape);
    }
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    for (DimSpline* d : placed)
        EXPECT_EQ(d->labelText.rfind("L=", 0), 0u) << d->labelText;

    Print(false, false, true, false);
    const int dpi = 200;
    const QImage page = RenderPdfPage(pdf, 1, dpi);
    ASSERT_FALSE(page.isNull()) << "pdftoppm";
    const double pxPerMm = dpi / 25.4;
    const QRectF mm = frame->Printer().pageLayout().paintRect(QPageLayout::Millimeter);
    const QRect printable(static_cast<int>(std::ceil(mm.left() * pxPerMm)),
                          static_cast<int>(std::ceil(mm.top() * pxPerMm)),
                          static_cast<int>(std::floor(mm.width() * pxPerMm)),
                          static_cast<int>(std::floor(mm.height() * pxPerMm)));
    const Ink ink = FindInk(page);
    ASSERT_GE(ink.maxX, 0) << "something printed";
    // A label cut at the printable area's edge would leave ink on its border.
    const int band = 2;
    EXPECT_GE(ink.minX, printable.left() + band);
    EXPECT_GE(ink.minY, printable.top() + band) << "the top label";
    EXPECT_LE(ink.maxX, printable.right() - band) << "the right label";
    EXPECT_LE(ink.maxY, printable.bottom() - band);
    // The labels stand beyond the frame: ink above its top line and right
    // of its right line, some rows and columns of text deep.
    const Ink frameOnly = [&] {
        // The frame's top-left corner and bottom-right corner on the page:
        // the darkest long runs of the lines.
        Ink f;
        for (int y = printable.top(); y <= printable.bottom(); ++y) {
            int run = 0;
            for (int x = printable.left(); x <= printable.right(); ++x) {
                run = Dark(page.pixel(x, y)) ? run + 1 : 0;
                if (run > printable.width() / 2) {
                    f.minY = std::min(f.minY, y);
                    f.maxY = std::max(f.maxY, y);
                }
            }
        }
        for (int x = printable.left(); x <= printable.right(); ++x) {
            int run = 0;
            for (int y = printable.top(); y <= printable.bottom(); ++y) {
                run = Dark(page.pixel(x, y)) ? run + 1 : 0;
                if (run > printable.height() / 3) {
                    f.minX = std::min(f.minX, x);
                    f.maxX = std::max(f.maxX, x);
                }
            }
        }
        return f;
    }();
    ASSERT_LT(frameOnly.minY, frameOnly.maxY) << "the frame's top and bottom lines";
    ASSERT_LT(frameOnly.minX, frameOnly.maxX) << "the frame's left and right lines";
    EXPECT_LT(ink.minY, frameOnly.minY - 5) << "the top label above the frame";
    EXPECT_GT(ink.maxX, frameOnly.maxX + 5) << "the right label right of the frame";
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
}

TEST_F(PrintingTest, ColourChosenPrintsInColour) {
    Print(false, false, true, true);
    const PdfFile file = ReadPdf(pdf);
    EXPECT_EQ(file.pages, 1);
    EXPECT_TRUE(HasOrange(file.content)) << "the standpoints in their colour";
    EXPECT_EQ(frame->projectData.bPrintColor, 1);
}

TEST_F(PrintingTest, EveryChosenViewHasItsOwnPageAndKeepsItsZoom) {
    for (ViewId v : {ViewId::LeftPhoto, ViewId::RightPhoto})
        frame->View(v)->Port().ZoomAt(120, PointD{50, 50});
    const ViewsState before = Views();
    Print(true, true, true, false);
    const PdfFile file = ReadPdf(pdf);
    EXPECT_EQ(file.pages, 3);
    EXPECT_TRUE(file.hasImage) << "the photos";
    ExpectViews(before);

    std::filesystem::remove(pdf);
    Print(true, false, false, false);
    EXPECT_EQ(ReadPdf(pdf).pages, 1) << "the left photo alone";
    ExpectViews(before);
}

TEST_F(PrintingTest, NoViewChosenOnlyClosesTheDialog) {
    Print(false, false, false, false);
    EXPECT_FALSE(frame->IsDialogOpen(CMainFrame::Dialog::MyPrint));
    EXPECT_FALSE(std::filesystem::exists(pdf));
    EXPECT_TRUE(messages.Texts().empty());
}

TEST_F(PrintingTest, DialogShowsTheDocumentsChoicesAndTurnsThePrinterLandscape) {
    frame->projectData.bPrintLeft = 0;
    frame->projectData.bPrintRight = 1;
    frame->projectData.bPrintPlan = 0;
    frame->projectData.bPrintColor = 1;
    frame->Printer().setPageOrientation(QPageLayout::Portrait);
    frame->OnFilePrint();
    ASSERT_NE(PrintDialog(), nullptr);
    EXPECT_EQ(PrintDialog()->windowTitle(), QString::fromUtf8("Печать"));
    EXPECT_FALSE(Control<QCheckBox>("printLeft")->isChecked());
    EXPECT_TRUE(Control<QCheckBox>("printRight")->isChecked());
    EXPECT_FALSE(Control<QCheckBox>("printPlan")->isChecked());
    EXPECT_TRUE(Control<QCheckBox>("printColor")->isChecked());
    EXPECT_EQ(frame->Printer().pageLayout().orientation(), QPageLayout::Landscape);

    // Cancel closes it and keeps the document unmodified by it.
    FrameState().bModified = false;
    Press("cancel");
    EXPECT_FALSE(frame->IsDialogOpen(CMainFrame::Dialog::MyPrint));
    EXPECT_FALSE(FrameState().bModified);
}

TEST_F(PrintingTest, VisibilityButtonOpensTheSheetOnTheVisibilityTab) {
    frame->OnFilePrint();
    Press("printVisibility");
    EXPECT_FALSE(frame->IsDialogOpen(CMainFrame::Dialog::MyPrint));
    ASSERT_TRUE(frame->IsDialogOpen(CMainFrame::Dialog::Prop));
    auto* sheet = static_cast<PropDlg*>(frame->DialogOf(CMainFrame::Dialog::Prop));
    EXPECT_EQ(sheet->Tabs()->currentIndex(), 1);
    EXPECT_EQ(sheet->Tabs()->tabText(1), QString::fromUtf8("Видим.объектов"));
}

TEST_F(PrintingTest, WithoutAPhotoThereIsNothingToPrint) {
    StartThroughProgram({"mrv"});
    QTest::keyClick(frame.get(), Qt::Key_P, Qt::ControlModifier);
    EXPECT_FALSE(frame->IsDialogOpen(CMainFrame::Dialog::MyPrint));
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Файл пуст"});
}

// Opening "Печать" and leaving it, whichever way, leaves every view as the
// user had it: its window, pan and zoom.
TEST_F(PrintingTest, OpeningAndLeavingTheDialogChangesNoView) {
    frame->OnViewPlan();  // the user's own layout, not the default one
    QApplication::processEvents();
    for (ViewId v : kViews)
        frame->View(v)->Port().ZoomAt(120, PointD{40, 30});
    const ViewsState before = Views();
    auto open = [&] {
        OpenDialog();
        ASSERT_TRUE(frame->IsDialogOpen(CMainFrame::Dialog::MyPrint));
        ExpectViews(before);
    };
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"Cancel",
         [&] {
             open();
             Press("cancel");
         }},
        {"Esc",
         [&] {
             open();
             QTest::keyClick(PrintDialog(), Qt::Key_Escape);
         }},
        {"close box",
         [&] {
             open();
             PrintDialog()->close();
         }},
        {"OK with nothing ticked", [&] { Print(false, false, false, false); }},
        {"OK, every view printed", [&] { Print(true, true, true, false); }},
    };
    for (const auto& [way, leave] : ways) {
        SCOPED_TRACE(way);
        leave();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        EXPECT_FALSE(frame->IsDialogOpen(CMainFrame::Dialog::MyPrint));
        ExpectViews(before);
    }
    EXPECT_EQ(ReadPdf(pdf).pages, 3);
    EXPECT_TRUE(messages.Texts().empty());
}

// Two photos of the same size print at the same size, filling the page by
// the fitting rule, whatever their views and whatever their shapes reach
// (the staged measuring objects lie partly beyond these small photos).
TEST_F(PrintingTest, EqualPhotosPrintEqualFillingThePage) {
    const std::vector<scene::TrueCamera> all = scene::Cameras();
    std::vector<scene::TrueCamera> small = {all[0], all[2]};
    for (scene::TrueCamera& c : small) {
        c.width = 1200;
        c.height = 800;
    }
    twophotos::StageCameras(*frame, used, small);
    // Views of different sizes and zooms.
    frame->OnViewPhoto1();
    QApplication::processEvents();
    frame->View(ViewId::RightPhoto)->Port().ZoomAt(-120, PointD{10, 10});
    const ViewsState before = Views();
    Print(true, true, false, false);
    ExpectViews(before);

    // The page's width limits a 3:2 photo on A4 landscape: the largest whole
    // fine step within the width less the margin.
    const QRectF mm = frame->Printer().pageLayout().paintRect(QPageLayout::Millimeter);
    const double room = mm.width() - viewprint::kMargin / viewprint::kUnitsPerMm;
    struct Printed {
        std::string name;
        QImage image;
        int dpi;
    };
    std::vector<Printed> pages = {{"left drawn", Page(ViewId::LeftPhoto, false), 200},
                                  {"right drawn", Page(ViewId::RightPhoto, false), 200}};
    for (int i = 1; i <= 2; ++i)
        if (QImage printed = RenderPdfPage(pdf, i, 100); !printed.isNull())
            pages.push_back({"PDF page " + std::to_string(i), printed, 100});
    for (const Printed& page : pages) {
        SCOPED_TRACE(page.name);
        const QRect box = GreyBox(page.image);
        ASSERT_FALSE(box.isEmpty());
        const double width = box.width() * 25.4 / page.dpi;
        EXPECT_LE(width, room + 0.3);
        EXPECT_GT(width * ViewPort::kPrintZoomStep, room - 0.3)
            << "one fine step more would not fit";
        EXPECT_NEAR(double(box.width()) / box.height(), 1.5, 0.01);
    }
    for (std::size_t i = 0; i + 1 < pages.size(); i += 2)
        EXPECT_EQ(GreyBox(pages[i].image).size(), GreyBox(pages[i + 1].image).size())
            << pages[i].name << " and " << pages[i + 1].name;
}

namespace {

// Green ink on a printed photo: a point's label, in colour green on the
// grey photo (a pale green for a point of another pair).
int GreenPixels(const QImage& image) {
    int green = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            green += qGreen(p) > 150 && qGreen(p) - std::max(qRed(p), qBlue(p)) > 60;
        }
    return green;
}

}  // namespace

// Three photos, a landscape, a portrait and a landscape one, with stereo
// points marked in «Стерео СТ» on each of their pairs; the first two shown,
// so each carries points of the pair shown and of another pair. Printed
// without colour, the labels of every point follow one rule on both pages:
// none is green. In colour both pages show them green.
TEST_F(PrintingTest, PointLabelsPrintAlikeOnLandscapeAndPortraitPhotos) {
    const std::vector<scene::TrueCamera> all = scene::Cameras();
    twophotos::StageCameras(*frame, used, {all[0], all[1], all[2]});
    ASSERT_GT(used[1].height, used[1].width) << "the second photo is upright";
    std::vector<Manag*> pages(frame->photoSet.pages.begin(), frame->photoSet.pages.end());
    ASSERT_EQ(pages.size(), 3u);
    // Ground points all three photos see, away from the measuring object.
    std::vector<cv::Point3d> seen;
    for (const cv::Point3d& p : scene::Points())
        if (p.z == 0 && std::hypot(p.x, p.y) > 1.5 &&
            std::all_of(used.begin(), used.end(), [&](const scene::TrueCamera& c) {
                return scene::InPicture(*frame->camera, c, p);
            }))
            seen.push_back(p);
    ASSERT_GE(seen.size(), 2u);
    const auto show = [&](int left, int right) {
        for (int i = 0; i < 8 && frame->ShownPage(ViewId::RightPhoto) == pages[left]; ++i)
            QTest::mouseClick(frame->pRightSmallButtDlg->NextButton(), Qt::LeftButton);
        for (int i = 0; i < 8 && frame->ShownPage(ViewId::LeftPhoto) != pages[left]; ++i)
            QTest::mouseClick(frame->pLeftSmallButtDlg->NextButton(), Qt::LeftButton);
        for (int i = 0; i < 8 && frame->ShownPage(ViewId::RightPhoto) != pages[right]; ++i)
            QTest::mouseClick(frame->pRightSmallButtDlg->NextButton(), Qt::LeftButton);
        QApplication::processEvents();
        ASSERT_EQ(frame->ShownPage(ViewId::LeftPhoto), pages[left]);
        ASSERT_EQ(frame->ShownPage(ViewId::RightPhoto), pages[right]);
    };
    for (const auto& [left, right] : {std::pair{0, 1}, std::pair{0, 2}, std::pair{1, 2}}) {
        ASSERT_NO_FATAL_FAILURE(show(left, right));
        frame->Action(32774)->trigger();
        ASSERT_TRUE(frame->IsDialogOpen(CMainFrame::Dialog::MapNode));
        for (const cv::Point3d& p : seen)
            for (ViewId v : {ViewId::LeftPhoto, ViewId::RightPhoto})
                twophotos::Click(*frame, v,
                                 twophotos::At(*frame, v, used[v == ViewId::LeftPhoto ? left : right],
                                               p));
        frame->ResetMode(false);
    }
    for (Manag* page : pages)
        ASSERT_EQ(page->CountMapNodes(), 2 * static_cast<int>(seen.size()));
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    ASSERT_NO_FATAL_FAILURE(show(0, 1));

    for (bool colour : {false, true}) {
        SCOPED_TRACE(colour ? "in colour" : "without colour");
        std::filesystem::remove(pdf);
        Print(true, true, false, colour);
        ASSERT_EQ(ReadPdf(pdf).pages, 2);
        for (int page = 1; page <= 2; ++page) {
            SCOPED_TRACE(page == 1 ? "the landscape photo" : "the portrait photo");
            const QImage printed = RenderPdfPage(pdf, page, 100);
            ASSERT_FALSE(printed.isNull()) << "pdftoppm";
            if (colour)
                EXPECT_GT(GreenPixels(printed), 20);
            else
                EXPECT_EQ(GreenPixels(printed), 0);
        }
    }
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
}

// A Plan holding a crater, a car and a picture fragment, printed in print
// style and in colour through the dialog: the crater's outline has the
// width it has on screen (its print colour black, else its own colour), and
// afterwards every view shows exactly what it showed before.
TEST_F(PrintingTest, CraterPrintsAtItsScreenWidthAndPrintingChangesNothingShown) {
    ProjectData& pd = frame->projectData;
    pd.lineWidth = 0.12;  // wide enough to measure on paper
    // Rim nodes round the bottom at (14, 4); the second is straight above it.
    const Point3D nodes[5] = {
        {10, 4, 0.1}, {14, 8, 0.2}, {18, 4, 0.1}, {14, 0, 0.05}, {14, 4, -1.5}};
    for (int i = 0; i < 5; ++i)
        Plan().AddNodePair(nodes[i], 101 + i, 1, 2, &photoNodes[2 * i], &photoNodes[2 * i + 1]);
    frame->OnDefaultLayout();
    view->StartCrater();
    MoveTo(0.5, 0.5);
    for (const Point3D& n : nodes)
        Click(n.x, n.y);
    frame->ResetMode(false);
    ASSERT_FALSE(Plan().drawList.empty());
    auto* crater = dynamic_cast<Voronka*>(Plan().drawList.back());
    ASSERT_NE(crater, nullptr);
    ASSERT_TRUE(crater->HasAllNodes());

    auto* car = new CarFrag;
    ASSERT_TRUE(car->LoadTemplates(cartemplates::PrivateCopy() + "легковые/седан/", 1));
    ASSERT_TRUE(car->SetDimensions(4300, 1900, 2600, 800));
    car->points = {DimPoint{-20, -5, 0}, DimPoint{-20, 5, 0}};
    car->Place();
    const std::string picture = testenv::NewTempDir("printfrag") + "/sign.png";
    QImage sign(200, 100, QImage::Format_RGB32);
    sign.fill(qRgb(0, 160, 0));
    ASSERT_TRUE(sign.save(QString::fromStdString(picture)));
    auto* fragment = new BmpRectFrag;
    ASSERT_TRUE(fragment->LoadPictureFile(picture));
    fragment->SetSizeMm(4000, 0);
    fragment->points = {DimPoint{20, -10, 0}, DimPoint{25, -10, 0}};
    fragment->Place();
    for (Shape* s : std::initializer_list<Shape*>{car, fragment}) {
        s->orientNumber = Plan().orientNumber;
        s->bPlan = true;
        Plan().drawList.Add(s);
        s->SetOwner(&Plan().nodeList);
    }
    frame->OnDefaultLayout();
    view->Port().ZoomAt(120, PointD{300, 200});
    frame->View(ViewId::LeftPhoto)->Port().ZoomAt(-120, PointD{20, 20});

    const ViewsState before = Views();
    std::array<QImage, 3> shown;
    for (int i = 0; i < 3; ++i)
        shown[i] = Shown(kViews[i]);
    const quint32 argb = crater->penArgb;
    const double width = crater->penWidth, wide = crater->widePenWidth;

    for (bool colour : {false, true}) {
        SCOPED_TRACE(colour ? "in colour" : "print style");
        std::filesystem::remove(pdf);
        Print(true, true, true, colour);
        const PdfFile file = ReadPdf(pdf);
        ASSERT_EQ(file.pages, 3);
        bool magenta = false;
        for (const auto& c : PdfColours(file.content))
            magenta = magenta ||
                      (std::abs(c[0] - 252 / 255.0) < 0.01 && std::abs(c[1] - 60 / 255.0) < 0.01 &&
                       std::abs(c[2] - 217 / 255.0) < 0.01);
        EXPECT_EQ(magenta, colour) << "the crater's own colour only in colour";

        // Nothing shown has changed: windows, pan and zoom, and every pixel
        // of every view (every shape's pens).
        ExpectViews(before);
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(Shown(kViews[i]) == shown[i]) << "view " << i;
        EXPECT_EQ(crater->penArgb, argb);
        EXPECT_EQ(crater->penWidth, width);
        EXPECT_EQ(crater->widePenWidth, wide);
        EXPECT_FALSE(crater->monochrome);

        // The crater's spoke up from the bottom, across at y = 6.5 m, on the
        // page as drawn and, when a renderer is installed, as printed. The
        // frame of 60 x 30 m round everything gives the page's scale.
        const int dpi = 200;
        std::vector<std::pair<std::string, QImage>> pages = {{"page drawn", PlanPage(colour)}};
        if (QImage printed = RenderPdfPage(pdf, 3, dpi); !printed.isNull())
            pages.push_back({"PDF", printed});
        for (const auto& [name, image] : pages) {
            SCOPED_TRACE(name);
            const Ink ink = FindInk(image);
            ASSERT_GT(ink.maxX, ink.minX);
            const double perMetre = (ink.maxX - ink.minX) / 60.0;
            const int x = static_cast<int>(std::lround(ink.minX + (14 + 30) * perMetre));
            const int y = static_cast<int>(std::lround(ink.minY + (15 - 6.5) * perMetre));
            int stroke = 0;
            for (int dx = -40; dx <= 40; ++dx) {
                const QRgb p = image.pixel(x + dx, y);
                if (colour ? Magenta(p) : Dark(p))
                    ++stroke;
            }
            const double expected = pd.lineWidth * perMetre;
            EXPECT_NEAR(stroke, expected, 1.5) << "the screen's width, " << expected << " pixels";
            if (!colour) {
                for (int yy = 0; yy < image.height(); yy += 2)
                    for (int xx = 0; xx < image.width(); xx += 2)
                        ASSERT_FALSE(Magenta(image.pixel(xx, yy))) << "print style has no magenta";
            }
        }
        ExpectViews(before);
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(Shown(kViews[i]) == shown[i]) << "view " << i;
    }
    EXPECT_TRUE(messages.Texts().empty());
}

}  // namespace

namespace {

// What the program says when Ctrl+P, OK finds no printer and no PDF file.
const std::string kNoPrinter =
    "Не удалось начать печать: в системе нет принтера.\nВыберите принтер или печать в файл "
    "(PDF) в окне «Настройка печати», затем повторите печать. Открыть это окно?";

// The program as a new user meets it on a machine without a printer, with
// texts on the Plan: a text placed with the text command and a point's
// number.
class PrintingWithoutPrinterTest : public PrintingTest {
protected:
    void SetUp() override {
        PrintingTest::SetUp();
        PlaceTexts();
    }
    // A fresh program of a new user with the stage and the texts, nothing
    // printed and nothing set up yet: the profile keeps no set-up.
    void StartAnew() {
        CMainFrame::Profile().clear();
        Restart();
    }
    // The program started again by the same user, with the stage and the
    // texts.
    void Restart() {
        StartAndStage();
        PlaceTexts();
    }
    void PlaceTexts() {
        Plan().AddNodePair({5, 4, 0}, 101, 1, 2, &photoNodes[0], &photoNodes[1]);
        testenv::ScriptedTextDialog dialog;
        dialog.steps = {testenv::ScriptedTextDialog::Fill("Колодец", "8", 4, false)};
        frame->Action(32799)->trigger();
        Click(-10, 5);
        frame->RedrawAllViews();
        QApplication::processEvents();
    }
    // "Настройка печати" from the "Файл" menu.
    void SetUpFromMenu() { usermenu::Choose(*frame, "Файл", 57606); }
    // The Plan's page holds its texts.
    void ExpectPlanTexts(const std::string& file, int page) {
        const std::string text = testenv::PdfPageText(file, page);
        EXPECT_NE(text.find("Колодец"), std::string::npos) << text;
        EXPECT_NE(text.find("101"), std::string::npos) << text;
    }
};

}  // namespace

// Ctrl+P, OK says why nothing prints and leads to "Настройка печати"; once
// a PDF file is chosen there, whichever way, Ctrl+P, OK writes every chosen
// page into it, the Plan with its texts. A set-up chosen before the first
// print is used at once. Nothing shown changes on the way.
TEST_F(PrintingWithoutPrinterTest, CtrlPSaysWhyAndPrintsOnceAPdfFileIsChosen) {
    enum class Way { Menu, MessageYes, PrintDialogButton };
    struct Route {
        const char* what;
        bool failFirst;
        Way setUp;
    };
    const Route routes[] = {
        {"Ctrl+P, OK fails; Файл > Настройка печати; Ctrl+P, OK", true, Way::Menu},
        {"Ctrl+P, OK fails; Yes to the message opens the set-up; Ctrl+P, OK", true,
         Way::MessageYes},
        {"Ctrl+P, OK fails; Ctrl+P, Настройка печати, OK", true, Way::PrintDialogButton},
        {"Файл > Настройка печати; Ctrl+P, OK", false, Way::Menu},
        {"Ctrl+P, Настройка печати, OK", false, Way::PrintDialogButton},
    };
    bool first = true;
    for (const Route& route : routes) {
        SCOPED_TRACE(route.what);
        if (!std::exchange(first, false))
            StartAnew();
        testenv::QtMessages qt;
        FrameState().bModified = false;
        const ViewsState before = Views();
        std::filesystem::remove(pdf);
        messages.Clear();
        printerQuestions = 0;

        if (route.failFirst) {
            messages.Answer(route.setUp == Way::MessageYes ? platform::MsgResult::Yes
                                                           : platform::MsgResult::No);
            PrintAsSetUp(true, true, true, false);
            ASSERT_EQ(messages.Messages().size(), 1u);
            EXPECT_EQ(messages.Messages()[0].text, kNoPrinter);
            EXPECT_EQ(messages.Messages()[0].buttons, platform::MsgButtons::YesNo);
            EXPECT_FALSE(frame->IsDialogOpen(CMainFrame::Dialog::MyPrint));
            EXPECT_EQ(printerQuestions, route.setUp == Way::MessageYes ? 1 : 0);
            EXPECT_FALSE(std::filesystem::exists(pdf)) << "the set-up only chooses";
            ExpectViews(before);
            EXPECT_FALSE(FrameState().bModified);
            messages.Clear();
        }
        if (route.setUp == Way::Menu)
            SetUpFromMenu();
        if (route.setUp == Way::PrintDialogButton)
            Print(true, true, true, false);
        else
            PrintAsSetUp(true, true, true, false);

        EXPECT_EQ(printerQuestions, 1);
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        EXPECT_EQ(testenv::PdfPages(pdf), 3);
        ExpectPlanTexts(pdf, 3);
        ExpectViews(before);
        EXPECT_FALSE(FrameState().bModified);
        EXPECT_TRUE(qt.Containing("while printer is active").empty());
    }
}

// Every print starts afresh on the set-up as it stands, whatever came
// before it: failed prints, set-ups chosen, cancelled or changed, prints
// repeated. Each sequence runs in a fresh program.
TEST_F(PrintingWithoutPrinterTest, EveryPrintStartsAfreshWhateverCameBefore) {
    const std::string dir = testenv::NewTempDir("print-sequence");
    const std::string a = dir + "/план.pdf", b = dir + "/другой.pdf", bad = dir + "/нет/план.pdf";
    struct Step {
        enum Kind { SetUp, Cancel, Print } kind;
        std::string file;
    };
    const auto setUp = [](const std::string& file) { return Step{Step::SetUp, file}; };
    const Step print{Step::Print, {}}, cancel{Step::Cancel, {}};
    const std::pair<const char*, std::vector<Step>> sequences[] = {
        {"fail, set up, print, print again", {print, setUp(a), print, print}},
        {"set up, print, change the file, print", {setUp(a), print, setUp(b), print, print}},
        {"an unwritable file, then a good one", {setUp(bad), print, print, setUp(a), print}},
        {"fail twice, a cancelled set-up, fail, set up, print",
         {print, print, cancel, print, setUp(b), print}},
        {"print, an unwritable file, the first file again",
         {setUp(a), print, setUp(bad), print, setUp(a), print}},
        {"a cancelled set-up keeps the file chosen", {setUp(a), print, cancel, print}},
    };
    bool first = true;
    for (const auto& [what, steps] : sequences) {
        SCOPED_TRACE(what);
        if (!std::exchange(first, false))
            StartAnew();
        testenv::QtMessages qt;
        FrameState().bModified = false;
        const ViewsState before = Views();
        std::string chosen;  // the file the set-up holds: none at first
        for (std::size_t i = 0; i < steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i + 1));
            const Step& step = steps[i];
            messages.Clear();
            if (step.kind != Step::Print) {
                setupAnswer = step.kind == Step::SetUp ? std::optional(step.file) : std::nullopt;
                SetUpFromMenu();
                if (step.kind == Step::SetUp)
                    chosen = step.file;
                EXPECT_TRUE(messages.Texts().empty());
            } else {
                std::filesystem::remove(a);
                std::filesystem::remove(b);
                messages.Answer(platform::MsgResult::No);
                PrintAsSetUp(false, false, true, false);
                if (chosen.empty()) {
                    EXPECT_EQ(messages.Texts(), std::vector<std::string>{kNoPrinter});
                } else if (chosen == bad) {
                    ASSERT_EQ(messages.Texts().size(), 1u);
                    EXPECT_EQ(messages.Texts()[0].substr(0, messages.Texts()[0].find('\n')),
                              "Не удалось начать печать в файл «" + bad +
                                  "»: папка не найдена (ENOENT).");
                } else {
                    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
                    EXPECT_EQ(testenv::PdfPages(chosen), 1);
                    ExpectPlanTexts(chosen, 1);
                }
                for (const std::string& other : {a, b}) {
                    if (other != chosen) {
                        EXPECT_FALSE(std::filesystem::exists(other)) << other;
                    }
                }
            }
            ExpectViews(before);
            EXPECT_FALSE(FrameState().bModified);
        }
        EXPECT_FALSE(std::filesystem::exists(dir + "/нет"));
        EXPECT_TRUE(qt.Containing("while printer is active").empty())
            << qt.Containing("while printer is active").size() << " times";
    }
}

// The set-up through the print dialog itself after a failed print, as the
// user meets it: "Печать в файл (PDF)" chosen among the printers, a file
// name typed, "Печать" pressed; then Ctrl+P, OK writes the file.
TEST_F(PrintingWithoutPrinterTest, ThePrintDialogsPdfFileIsPrintedInto) {
    platform::SetPrinterHandler(nullptr);
    const std::string file = testenv::NewTempDir("print-dialog") + "/план.pdf";
    int shown = 0;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        ++shown;
        auto* printers = dialog->findChild<QComboBox*>("printers");
        auto* name = dialog->findChild<QLineEdit*>("filename");
        QPushButton* print = nullptr;
        for (auto* button : dialog->findChildren<QPushButton*>())
            if (button->text() == QString::fromUtf8("&Печать"))
                print = button;
        if (!printers || !name || !print) {
            ADD_FAILURE() << "the print dialog has changed";
            dialog->reject();
            return;
        }
        printers->setCurrentIndex(printers->findText(QString::fromUtf8("Печать в файл (PDF)")));
        name->setFocus();
        name->selectAll();
        testenv::ScriptedTextDialog::Type(name, QString::fromStdString(file));
        QTest::mouseClick(print, Qt::LeftButton);
    });
    answer.start(10);
    testenv::QtMessages qt;
    FrameState().bModified = false;
    const ViewsState before = Views();

    messages.Answer(platform::MsgResult::Yes);
    PrintAsSetUp(false, false, true, false);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{kNoPrinter});
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(std::filesystem::exists(file));

    messages.Clear();
    PrintAsSetUp(false, false, true, false);
    answer.stop();
    EXPECT_TRUE(messages.Texts().empty());
    EXPECT_EQ(testenv::PdfPages(file), 1);
    ExpectPlanTexts(file, 1);
    ExpectViews(before);
    EXPECT_FALSE(FrameState().bModified);
    EXPECT_TRUE(qt.Containing("while printer is active").empty());
}

namespace {

// The first page's size in whole millimetres, as pdfinfo reads it.
QSize PageMm(const std::string& pdf) {
    const QStringList words = QString::fromStdString(testenv::PdfInfo(pdf, "Page size")).split(' ');
    if (words.size() < 3)
        return {};
    return QSize(static_cast<int>(std::lround(words[0].toDouble() / 72 * 25.4)),
                 static_cast<int>(std::lround(words[2].toDouble() / 72 * 25.4)));
}

}  // namespace

// The set-up chosen is the user's: the program started again prints with
// it, its PDF file and paper included, and asks nothing; a cancelled set-up
// keeps the one chosen before it, a new choice replaces it. Each sequence
// starts as a new user's program.
TEST_F(PrintingWithoutPrinterTest, TheSetUpChosenComesBackAfterARestart) {
    const std::string dir = testenv::NewTempDir("print-restart");
    const std::string a = dir + "/план.pdf", b = dir + "/другой.pdf";
    // Each set-up chooses A5, which no new set-up has.
    platform::SetPrinterHandler([this](QPrinter& printer, QWidget*) {
        ++printerQuestions;
        if (!setupAnswer)
            return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(*setupAnswer));
        printer.setPageSize(QPageSize(QPageSize::A5));
        return true;
    });
    struct Step {
        enum Kind { YesToQuestion, SetUp, Cancel, Restart, Print } kind;
        std::string file;
    };
    const Step restart{Step::Restart, {}}, print{Step::Print, {}}, cancel{Step::Cancel, {}};
    const auto setUp = [](const std::string& file) { return Step{Step::SetUp, file}; };
    const auto yes = [](const std::string& file) { return Step{Step::YesToQuestion, file}; };
    const std::pair<const char*, std::vector<Step>> sequences[] = {
        {"Да to the question, the PDF file chosen; restart; print", {yes(a), restart, print}},
        {"set up from the menu; restart twice; print", {setUp(a), restart, restart, print}},
        {"set up, printed; restart; print", {setUp(a), print, restart, print}},
        {"set up one file, then another; restart; print", {setUp(a), setUp(b), restart, print}},
        {"set up, then a cancelled set-up; restart; print", {setUp(a), cancel, restart, print}},
        {"set up after a restart; restart; print", {restart, setUp(b), restart, print}},
        {"nothing set up; restart; print", {restart, print}},
    };
    bool first = true;
    for (const auto& [what, steps] : sequences) {
        SCOPED_TRACE(what);
        if (!std::exchange(first, false))
            StartAnew();
        std::string chosen;  // the file the set-up holds: none at first
        for (std::size_t i = 0; i < steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i + 1));
            const Step& step = steps[i];
            messages.Clear();
            printerQuestions = 0;
            std::filesystem::remove(a);
            std::filesystem::remove(b);
            switch (step.kind) {
                case Step::Restart:
                    ASSERT_NO_FATAL_FAILURE(Restart());
                    break;
                case Step::SetUp:
                case Step::Cancel:
                    setupAnswer =
                        step.kind == Step::SetUp ? std::optional(step.file) : std::nullopt;
                    SetUpFromMenu();
                    if (step.kind == Step::SetUp)
                        chosen = step.file;
                    EXPECT_TRUE(messages.Texts().empty());
                    break;
                case Step::YesToQuestion:
                    ASSERT_TRUE(chosen.empty());
                    setupAnswer = step.file;
                    messages.Answer(platform::MsgResult::Yes);
                    PrintAsSetUp(false, false, true, false);
                    EXPECT_EQ(messages.Texts(), std::vector<std::string>{kNoPrinter});
                    EXPECT_EQ(printerQuestions, 1);
                    chosen = step.file;
                    break;
                case Step::Print:
                    messages.Answer(platform::MsgResult::No);
                    PrintAsSetUp(false, false, true, false);
                    EXPECT_EQ(printerQuestions, 0) << "nothing asked again";
                    if (chosen.empty()) {
                        EXPECT_EQ(messages.Texts(), std::vector<std::string>{kNoPrinter});
                    } else {
                        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
                        EXPECT_EQ(testenv::PdfPages(chosen), 1);
                        ExpectPlanTexts(chosen, 1);
                        EXPECT_EQ(PageMm(chosen), QSize(210, 148)) << "A5 across";
                    }
                    for (const std::string& other : {a, b}) {
                        if (other != chosen) {
                            EXPECT_FALSE(std::filesystem::exists(other)) << other;
                        }
                    }
                    break;
            }
        }
    }
}

// A print never replaces a PDF file unasked. The first print into the file
// the set-up chose writes it; the next asks, naming the file: "Нет" keeps
// it as it is and prints nothing, "Да" prints over it. The program started
// again for another document asks the same of the file the set-up kept. A
// file chosen anew in the print dialog was asked about there, and is
// printed into at once.
TEST_F(PrintingWithoutPrinterTest, APrintAsksBeforeReplacingAnExistingPdfFile) {
    const std::string file = testenv::NewTempDir("print-again") + "/p1.pdf";
    const std::string question = "Файл «" + file + "» уже существует.\nЗаменить его?";
    const auto put = [&](const std::string& bytes) {
        QFile f(QString::fromStdString(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    };
    const auto bytes = [&] {
        QFile f(QString::fromStdString(file));
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    };
    setupAnswer = file;
    SetUpFromMenu();
    struct Step {
        const char* what;
        bool restart;
        bool setUpAgain;
        std::optional<platform::MsgResult> answer;  // none: nothing asked
    };
    const Step steps[] = {
        {"the first print into a new file", false, false, std::nullopt},
        {"printed again, «Нет»", false, false, platform::MsgResult::No},
        {"printed again, «Да»", false, false, platform::MsgResult::Yes},
        {"another document after a restart, «Нет»", true, false, platform::MsgResult::No},
        {"another document after a restart, «Да»", false, false, platform::MsgResult::Yes},
        {"the file chosen again in the print dialog", false, true, std::nullopt},
        {"and printed once more, «Нет»", false, false, platform::MsgResult::No},
    };
    bool first = true;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.restart)
            ASSERT_NO_FATAL_FAILURE(Restart());
        if (step.setUpAgain)
            SetUpFromMenu();
        if (!std::exchange(first, false))
            ASSERT_NO_FATAL_FAILURE(put("старые страницы"));
        messages.Clear();
        printerQuestions = 0;
        if (step.answer)
            messages.Answer(*step.answer);
        PrintAsSetUp(false, false, true, false);
        EXPECT_EQ(printerQuestions, 0);
        if (step.answer) {
            ASSERT_EQ(messages.Messages().size(), 1u);
            EXPECT_EQ(messages.Messages()[0].text, question);
            EXPECT_EQ(messages.Messages()[0].buttons, platform::MsgButtons::YesNo);
        } else {
            EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        }
        if (step.answer == platform::MsgResult::No) {
            EXPECT_EQ(bytes(), "старые страницы") << "the file stays as it was";
        } else {
            EXPECT_EQ(testenv::PdfPages(file), 1);
            ExpectPlanTexts(file, 1);
        }
        EXPECT_FALSE(frame->IsDialogOpen(CMainFrame::Dialog::MyPrint));
    }
}
