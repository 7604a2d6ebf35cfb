// Draws the printable pictures of the marker that "Расп. квадрат" finds:
// marker 0 of OpenCV's 4x4 dictionary of 1000, with the white border the
// detector needs around it. For each paper size a PDF page that prints the
// black square at its stated side, with the words a user needs under it, and
// a PNG of the marker with its border whose resolution gives the same side
// when printed at actual size.
//
//   cmake --build build --target mrv_marker_pictures
//   build/mrv_marker_pictures data/Aruco/
//
// The marker is drawn by OpenCV's ArUco module, as the recognition reads it.

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QString>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include <opencv2/aruco.hpp>
#include <opencv2/core.hpp>

namespace {

// Cells across the black square: the 4 x 4 code and its black frame.
constexpr int kCells = 6;
// The white border is one cell wide on every side.
constexpr int kBorderCells = 1;
// PNG pixels per cell: sharp when a viewer enlarges it to the paper.
constexpr int kPngCellPixels = 200;

struct Sheet {
    const char* paper;
    QPageSize::PageSizeId size;
    int sideMm;    // the black square's side
    double topMm;  // the white border's top edge on the page
};

// The largest round side whose picture, border included, leaves a printer's
// margins free across the page, and room under it for the words.
constexpr Sheet kSheets[] = {
    {"A4", QPageSize::A4, 140, 15},
    {"A3", QPageSize::A3, 200, 20},
};

cv::Mat MarkerBits(int sidePixels) {
    cv::Mat bits;
    cv::aruco::drawMarker(cv::aruco::getPredefinedDictionary(cv::aruco::DICT_4X4_1000), 0,
                          sidePixels, bits, 1);
    return bits;
}

std::string FileStem(const Sheet& s) {
    return std::string("Маркер_") + s.paper + "_" + std::to_string(s.sideMm) + "мм";
}

bool WritePng(const std::string& folder, const Sheet& s) {
    const cv::Mat bits = MarkerBits(kCells * kPngCellPixels);
    const int border = kBorderCells * kPngCellPixels;
    const int n = bits.cols + 2 * border;
    QImage image(n, n, QImage::Format_Grayscale8);
    image.fill(255);
    for (int y = 0; y < bits.rows; ++y)
        for (int x = 0; x < bits.cols; ++x)
            image.scanLine(y + border)[x + border] = bits.at<uchar>(y, x);
    const int dotsPerMetre = static_cast<int>(std::lround(bits.cols / (s.sideMm / 1000.0)));
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    const std::string path = folder + FileStem(s) + ".png";
    return image.save(QString::fromStdString(path), "PNG");
}

bool WritePdf(const std::string& folder, const Sheet& s) {
    const std::string path = folder + FileStem(s) + ".pdf";
    QPdfWriter writer(QString::fromStdString(path));
    writer.setPageSize(QPageSize(s.size));
    writer.setPageOrientation(QPageLayout::Portrait);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    writer.setResolution(1200);
    writer.setCreator(QStringLiteral("MRV"));
    writer.setTitle(QString::fromUtf8("Маркер Aruco 4x4, № 0 (%1)").arg(s.paper));
    QPainter p;
    if (!p.begin(&writer))
        return false;
    const double dotsPerMm = writer.resolution() / 25.4;
    const QSizeF page = QPageSize(s.size).size(QPageSize::Millimeter);

    // The black cells as one filled outline: touching cells leave no seam.
    const double cell = double(s.sideMm) / kCells;
    const double left = (page.width() - s.sideMm) / 2;
    const double top = s.topMm + kBorderCells * cell;
    const cv::Mat bits = MarkerBits(kCells);
    QPainterPath black;
    for (int y = 0; y < kCells; ++y)
        for (int x = 0; x < kCells; ++x)
            if (bits.at<uchar>(y, x) < 128)
                black.addRect(QRectF(left + x * cell, top + y * cell, cell, cell));
    black = black.simplified();
    p.save();
    p.scale(dotsPerMm, dotsPerMm);
    p.fillPath(black, Qt::black);
    p.restore();

    // The words under the picture, in device units so that point sizes hold.
    const double textTop = top + s.sideMm + kBorderCells * cell + 8;
    const double margin = 20;
    const QRectF box(margin * dotsPerMm, textTop * dotsPerMm,
                     (page.width() - 2 * margin) * dotsPerMm,
                     (page.height() - textTop - 10) * dotsPerMm);
    const QString side = QString::number(s.sideMm);
    const QString metres = QString::number(s.sideMm / 1000.0, 'g', 3);
    const QString text = QString::fromUtf8(
                             "Маркер Aruco 4x4, № 0\n"
                             "Этот маркер находит кнопка «Расп. квадрат» окна «Установка "
                             "ориентира». При печати в натуральную величину сторона чёрного "
                             "квадрата равна %1 мм.\n"
                             "Печатайте в масштабе 100 %: в окне печати выберите «Фактический "
                             "размер», а не «По размеру страницы». Измерьте сторону чёрного "
                             "квадрата на отпечатке линейкой и введите её в метрах в поле "
                             "«A --> B» окна «Установка ориентира» (вид «Квадрат»), например "
                             "%2.\n"
                             "Белое поле вокруг чёрного квадрата не обрезайте: без него маркер "
                             "не распознаётся. Кладите лист ровно, без складок, так, чтобы он "
                             "был виден на всех снимках.")
                             .arg(side, metres);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSizeF(s.size == QPageSize::A3 ? 14 : 11);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
    return p.end();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <marker pictures folder>\n", argv[0]);
        return 2;
    }
    std::string folder = argv[1];
    if (folder.back() != '/')
        folder += '/';
    std::filesystem::create_directories(std::filesystem::u8path(folder));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    int failed = 0;
    for (const Sheet& s : kSheets) {
        if (!WritePng(folder, s) || !WritePdf(folder, s)) {
            std::fprintf(stderr, "failed: %s\n", FileStem(s).c_str());
            ++failed;
        }
    }
    return failed == 0 ? 0 : 1;
}
