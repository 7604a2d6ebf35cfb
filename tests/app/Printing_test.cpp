#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>

#include <array>
#include <climits>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "app/ButtDlg.h"
#include "app/PropDlg.h"
#include "model/MapNode.h"
#include "exports/ViewPrint.h"
#include "platform/ui/QtPrintDialog.h"
#include "tests/app/PlanStage.h"
#include "tests/app/TwoPhotos.h"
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
        at = end;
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

// The program as it starts, with two posed photos and a frame of four lines
// of 60 x 30 m round everything on the Plan; printing goes to a PDF file.
class PrintingTest : public PlanStage {
protected:
    void SetUp() override {
        PlanStage::SetUp();
        StartThroughProgram({"mrv"});
        twophotos::Stage(*frame, used);
        view->Port().FitToBounds(RectD(-35, -20, 35, 20), 0);
        const PointD corners[] = {{-30, -15}, {30, -15}, {30, 15}, {-30, 15}};
        for (int i = 0; i < 4; ++i)
            DrawLine(corners[i], corners[(i + 1) % 4]);
        frame->OnDefaultLayout();
        pdf = testenv::NewTempDir("print") + "/views.pdf";
        previous = platform::SetPrinterHandler([this](QPrinter& printer, QWidget*) {
            ++printerQuestions;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QString::fromStdString(pdf));
            return true;
        });
        frame->activateWindow();
        QApplication::setActiveWindow(frame.get());
        QApplication::processEvents();
    }
    void TearDown() override {
        platform::SetPrinterHandler(previous);
        PlanStage::TearDown();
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
        QTest::keyClick(frame.get(), Qt::Key_P, Qt::ControlModifier);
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
        Press("printSetup");
        Press("ok");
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
        ViewPort port = frame->View(shown)->Port();
        QPainter painter(&image);
        if (shown == ViewId::Plan)
            viewprint::PrintPlan(painter, page, Plan(), port, colour);
        else
            viewprint::PrintPhoto(painter, page, *frame->ShownPage(shown), port, colour);
        return image;
    }

    std::vector<scene::TrueCamera> used;
    std::string pdf;
    int printerQuestions = 0;
    platform::PrinterHandler previous;
};

TEST_F(PrintingTest, PlanPrintsAloneOnOnePageInPrintStyleAndTheViewIsFittedAgain) {
    // Zoomed on screen: the print's own layout must not stay, nor this zoom.
    view->Port().ZoomAt(120, PointD{100, 100});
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
    const ViewPort::Matrix printed = view->Port().GetMatrix();
    view->FitToWindow();
    const ViewPort::Matrix fitted = view->Port().GetMatrix();
    EXPECT_EQ(printed.m11, fitted.m11) << "fitted to the window after the print";
    EXPECT_EQ(printed.dx, fitted.dx);
    EXPECT_EQ(printed.dy, fitted.dy);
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

TEST_F(PrintingTest, ColourChosenPrintsInColour) {
    Print(false, false, true, true);
    const PdfFile file = ReadPdf(pdf);
    EXPECT_EQ(file.pages, 1);
    EXPECT_TRUE(HasOrange(file.content)) << "the standpoints in their colour";
    EXPECT_EQ(frame->projectData.bPrintColor, 1);
}

TEST_F(PrintingTest, EveryChosenViewHasItsOwnPageAndIsFittedAgain) {
    for (ViewId v : {ViewId::LeftPhoto, ViewId::RightPhoto})
        frame->View(v)->Port().ZoomAt(120, PointD{50, 50});
    Print(true, true, true, false);
    const PdfFile file = ReadPdf(pdf);
    EXPECT_EQ(file.pages, 3);
    EXPECT_TRUE(file.hasImage) << "the photos";
    for (ViewId v : {ViewId::LeftPhoto, ViewId::RightPhoto, ViewId::Plan}) {
        ViewWidget* shown = frame->View(v);
        EXPECT_EQ(shown->Port().zoomStep, ViewPort::kZoomStep);
        const float printed = shown->Port().GetMatrix().m11;
        shown->FitToWindow();
        EXPECT_EQ(printed, shown->Port().GetMatrix().m11);
    }

    std::filesystem::remove(pdf);
    Print(true, false, false, false);
    EXPECT_EQ(ReadPdf(pdf).pages, 1) << "the left photo alone";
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
    EXPECT_EQ(sheet->Tabs()->tabText(1), QString::fromUtf8("Видим.объктов"));
}

TEST_F(PrintingTest, WithoutAPhotoThereIsNothingToPrint) {
    StartThroughProgram({"mrv"});
    QTest::keyClick(frame.get(), Qt::Key_P, Qt::ControlModifier);
    EXPECT_FALSE(frame->IsDialogOpen(CMainFrame::Dialog::MyPrint));
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Файл пуст"});
}

}  // namespace
