#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>

#include <QImage>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/MainFrame.h"
#include "app/ViewWidget.h"
#include "model/BmpRect.h"
#include "platform/ui/QtPrintDialog.h"
#include "tests/app/SceneDocument.h"
#include "tests/app/WindowGrab.h"
#include "tests/support/PdfFiles.h"

// The caption of a photo (its name, camera and date) in the program as a
// user starts it, for a portrait photo and a landscape one: whole inside the
// picture in the main window and on the printed page.
namespace {

constexpr const char* kMakeTag = "Synthetic";
constexpr const char* kModelTag = "Render";
constexpr const char* kDateTag = "2024:05:11 10:05:00";

// The photo's EXIF make, model and date, as a camera writes them.
void TagPhoto(const std::string& path) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    auto image = Exiv2::ImageFactory::open(path);
#pragma GCC diagnostic pop
    ASSERT_TRUE(image.get());
    image->readMetadata();
    Exiv2::ExifData exif;
    for (auto [key, value] :
         {std::pair{"Exif.Image.Make", kMakeTag}, std::pair{"Exif.Image.Model", kModelTag},
          std::pair{"Exif.Image.DateTime", kDateTag}}) {
        Exiv2::AsciiValue v;
        v.read(value);
        exif.add(Exiv2::ExifKey(key), &v);
    }
    image->setExifData(exif);
    image->writeMetadata();
}

// A word of a page as pdftotext -bbox places it, in points.
struct PdfWord {
    QString text;
    QRectF box;
};

std::vector<PdfWord> PdfWords(const std::string& pdf, int page) {
    const std::string n = std::to_string(page);
    const QString xhtml = QString::fromStdString(testenv::CommandOutput(
        "pdftotext -bbox -f " + n + " -l " + n + " '" + pdf + "' - 2>/dev/null"));
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" "
                       "yMax=\"([\\d.]+)\">([^<]*)</word>"));
    std::vector<PdfWord> words;
    for (auto m = word.globalMatch(xhtml); m.hasNext();) {
        const auto w = m.next();
        const QPointF from(w.captured(1).toDouble(), w.captured(2).toDouble());
        const QPointF to(w.captured(3).toDouble(), w.captured(4).toDouble());
        words.push_back({w.captured(5).replace(QStringLiteral("&amp;"), QStringLiteral("&")),
                         QRectF(from, to)});
    }
    return words;
}

// A page of a PDF file as pdftoppm renders it.
QImage RenderPdfPage(const std::string& pdf, int page, int dpi) {
    const std::string out = pdf + ".page" + std::to_string(page);
    const std::string command = "pdftoppm -r " + std::to_string(dpi) + " -f " +
                                std::to_string(page) + " -l " + std::to_string(page) +
                                " -singlefile -png '" + pdf + "' '" + out + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        return {};
    return QImage(QString::fromStdString(out + ".png"));
}

// What is darker than paper: the printed photo (a white text beside it is
// not).
QRect InkBox(const QImage& image) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 230)
                box |= QRect(x, y, 1, 1);
    return box;
}

class PhotoCaptionTest : public SceneDocumentTest {
protected:
    void SetUp() override {
        folder = testenv::NewTempDir("caption");
        shots = scenephotos::LeftAndRight();
        // A short name, and a long one as users give them.
        shots[0].name = "снимок_2";
        shots[1].name =
            "снимок_7 место происшествия, вид с юго-запада на дом 15 по улице Береговой";
        ASSERT_NO_FATAL_FAILURE(TakePhotos(scenedoc::kGroundSeed));
        for (const std::string& path : paths)
            ASSERT_NO_FATAL_FAILURE(TagPhoto(path));
        ASSERT_NO_FATAL_FAILURE(Start({}));
        ASSERT_TRUE(start->cameras->AppendCamera(scenedoc::kMake, scenedoc::kModel,
                                                 scenedoc::kSerial, scenedoc::TestCamera()));
        printersHidden = platform::SetSystemPrintersHidden(true);
        pdf = folder + "/views.pdf";
        previous = platform::SetPrinterHandler([this](QPrinter& printer, QWidget*) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QString::fromStdString(pdf));
            return true;
        });
    }
    void TearDown() override {
        platform::SetPrinterHandler(previous);
        platform::SetSystemPrintersHidden(printersHidden);
        SceneDocumentTest::TearDown();
    }

    // Ctrl+P with both photos ticked, the printer set up to write the PDF
    // file, then OK.
    void PrintPhotos() { ASSERT_NO_FATAL_FAILURE(PrintTicked(true, true, false, true)); }

    // The picture's rectangle in the view, in its pixels.
    QRectF PictureInView(ViewId v) {
        const BmpRect& picture = *Page(v)->pagePicture;
        QRectF box;
        for (const PointD& c : picture.corners) {
            PointD d{c.x, -c.y};
            View(v)->Port().WorldToDevice(d);
            box |= QRectF(QPointF(d.x, -d.y), QSizeF(0.001, 0.001));
        }
        return box;
    }

    std::string pdf;
    platform::PrinterHandler previous;
    bool printersHidden = false;
};

}  // namespace

// The left photo turned to portrait in "Загрузка снимков", the right one left
// landscape with a long name: in the main window no caption pixel lies
// outside its picture, and on the printed pages every word of each caption
// lies inside the printed photo, the caption whole and in its order.
TEST_F(PhotoCaptionTest, TheCaptionStaysWholeInsideThePictureOnScreenAndOnPaper) {
    ASSERT_NO_FATAL_FAILURE(
        LoadPhotosWithCamera(scenedoc::kMake, scenedoc::kModel, scenedoc::kSerial));
    Press(Control<QPushButton>(D::BmpPath, "10413"));  // the left photo turned clockwise
    CloseWithEsc(D::BmpPath);
    // "Св-ва": the photos' font twice its first size, as on large photos.
    frame->Action(32786)->trigger();
    auto* nodeSize = Control<QLineEdit>(D::Prop, "photoNodeSize");
    ASSERT_NE(nodeSize, nullptr);
    for (QWidget* w = nodeSize; w && w->parentWidget(); w = w->parentWidget())
        if (auto* tabs = qobject_cast<QTabWidget*>(w->parentWidget()->parentWidget()))
            tabs->setCurrentWidget(w);
    Type(nodeSize, "2");
    QTest::keyClick(nodeSize, Qt::Key_Return);
    if (frame->IsDialogOpen(D::Prop))
        CloseWithEsc(D::Prop);
    ASSERT_EQ(frame->projectData.nodeSize, 2);
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    const BmpRect& left = *Page(ViewId::LeftPhoto)->pagePicture;
    ASSERT_LT(left.imageWidth, left.imageHeight) << "portrait";
    const BmpRect& right = *Page(ViewId::RightPhoto)->pagePicture;
    ASSERT_GT(right.imageWidth, right.imageHeight) << "landscape";

    struct Shape {
        const char* name;
        ViewId view;
        int page;  // of the printed file
    };
    const Shape shapes[] = {{"portrait", ViewId::LeftPhoto, 1},
                            {"landscape", ViewId::RightPhoto, 2}};

    // On screen: the caption's white inside the picture; the photos
    // themselves hold nothing so light.
    frame->OnDefaultLayout();
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.name);
        QApplication::setActiveWindow(frame);
        const QImage shown = windowgrab::SettledShown(View(s.view));
        const QRectF picture = PictureInView(s.view).adjusted(-1, -1, 1, 1);
        // The view's own step buttons are no caption.
        QWidget* steps = s.view == ViewId::LeftPhoto
                             ? static_cast<QWidget*>(frame->pLeftSmallButtDlg)
                             : frame->pRightSmallButtDlg;
        const QRect buttons(steps->mapTo(View(s.view), QPoint(0, 0)), steps->size());
        int inside = 0, outside = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QRgb p = shown.pixel(x, y);
                if (buttons.contains(x, y))
                    continue;
                if (qRed(p) > 235 && qGreen(p) > 235 && qBlue(p) > 235)
                    (picture.contains(QPointF(x + 0.5, y + 0.5)) ? inside : outside) += 1;
            }
        EXPECT_GT(inside, 50) << "the caption is shown";
        EXPECT_EQ(outside, 0) << "caption pixels off the picture";
    }

    ASSERT_NO_FATAL_FAILURE(PrintPhotos());
    ASSERT_EQ(testenv::PdfPages(pdf), 2);
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.name);
        const std::string caption =
            QString::fromStdU16String(Page(s.view)->pagePicture->captionText).toStdString();
        ASSERT_NE(caption.find(kDateTag), std::string::npos) << caption;
        constexpr int kDpi = 72;  // one pixel a point, as pdftotext measures
        const QImage page = RenderPdfPage(pdf, s.page, kDpi);
        ASSERT_FALSE(page.isNull()) << "pdftoppm";
        const QRectF photo = QRectF(InkBox(page)).adjusted(-1, -1, 1, 1);
        ASSERT_GT(photo.width(), page.width() / 3.0);

        // The caption's words in the order printed, each inside the photo.
        QStringList expected = QString::fromStdString(caption).split(' ', Qt::SkipEmptyParts);
        QStringList printed;
        for (const PdfWord& w : PdfWords(pdf, s.page)) {
            printed << w.text;
            EXPECT_TRUE(photo.contains(w.box))
                << w.text.toStdString() << " at " << w.box.x() << "," << w.box.y() << " "
                << w.box.width() << "x" << w.box.height() << " off the photo " << photo.x() << ","
                << photo.y() << " " << photo.width() << "x" << photo.height();
        }
        EXPECT_EQ(printed.join(' ').toStdString(), expected.join(' ').toStdString());
    }
}
