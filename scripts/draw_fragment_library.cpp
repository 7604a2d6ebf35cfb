// Draws the starter fragment library: a few road signs and road markings,
// each written as a fragment file by the program's own fragment writer.
//
//   cmake --build build --target mrv_fragment_library
//   build/mrv_fragment_library data/библиотека/
//
// Markings are drawn with their direction of travel along the picture's
// bottom edge (to the right), so that the placing click that turns a
// fragment also gives the direction of travel. Sizes are real ones, in
// millimetres.

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "document/ProjectData.h"
#include "scripts/FragmentFileWriter.h"

namespace {

// A fixed time for the pictures, so that their stream names do not change
// from one run to the next.
const QColor kRed(0xD0, 0x10, 0x20);
const QColor kBlue(0x00, 0x4A, 0xA8);
const QColor kYellow(0xF8, 0xC8, 0x00);

struct Item {
    const char* folder;
    const char* name;
    int w, h;         // pixels
    double lengthMm;  // along the bottom edge
    double widthMm;   // 0: follows the picture
    std::function<void(QPainter&, double w, double h)> draw;
};

QPolygonF Regular(QPointF c, double r, int n, double startDeg) {
    QPolygonF p;
    for (int i = 0; i < n; ++i) {
        const double a = (startDeg + 360.0 * i / n) * M_PI / 180.0;
        p << QPointF(c.x() + r * std::cos(a), c.y() - r * std::sin(a));
    }
    return p;
}

void Text(QPainter& p, const QRectF& box, const QString& text, double height, QColor colour) {
    QFont font("Liberation Sans");
    font.setBold(true);
    font.setPixelSize(int(height));
    QPainterPath path;
    path.addText(0, 0, font, text);
    const QRectF b = path.boundingRect();
    p.save();
    p.translate(box.center() - b.center());
    p.fillPath(path, colour);
    p.restore();
}

void GiveWay(QPainter& p, double w, double h) {
    const QPolygonF outer{{0.02 * w, 0.05 * h}, {0.98 * w, 0.05 * h}, {0.5 * w, 0.88 * h}};
    const QPolygonF inner{{0.17 * w, 0.14 * h}, {0.83 * w, 0.14 * h}, {0.5 * w, 0.71 * h}};
    p.setPen(Qt::NoPen);
    p.setBrush(kRed);
    p.drawPolygon(outer);
    p.setBrush(Qt::white);
    p.drawPolygon(inner);
}

void NoEntry(QPainter& p, double w, double h) {
    p.setPen(Qt::NoPen);
    p.setBrush(kRed);
    p.drawEllipse(QRectF(0.02 * w, 0.02 * h, 0.96 * w, 0.96 * h));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(0.18 * w, 0.41 * h, 0.64 * w, 0.18 * h));
}

void Stop(QPainter& p, double w, double h) {
    const QPointF c(w / 2, h / 2);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPolygon(Regular(c, 0.49 * w, 8, 22.5));
    p.setBrush(kRed);
    p.drawPolygon(Regular(c, 0.45 * w, 8, 22.5));
    Text(p, QRectF(0, 0, w, h), "STOP", 0.26 * h, Qt::white);
}

void MainRoad(QPainter& p, double w, double h) {
    const QPointF c(w / 2, h / 2);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPolygon(Regular(c, 0.49 * w, 4, 90));
    p.setBrush(QColor(0x30, 0x30, 0x30));
    p.drawPolygon(Regular(c, 0.45 * w, 4, 90));
    p.setBrush(Qt::white);
    p.drawPolygon(Regular(c, 0.42 * w, 4, 90));
    p.setBrush(kYellow);
    p.drawPolygon(Regular(c, 0.30 * w, 4, 90));
}

void SpeedLimit(QPainter& p, double w, double h) {
    p.setPen(Qt::NoPen);
    p.setBrush(kRed);
    p.drawEllipse(QRectF(0.02 * w, 0.02 * h, 0.96 * w, 0.96 * h));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(0.14 * w, 0.14 * h, 0.72 * w, 0.72 * h));
    Text(p, QRectF(0, 0, w, h), "40", 0.42 * h, Qt::black);
}

void Crossing(QPainter& p, double w, double h) {
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    p.drawRect(QRectF(0.02 * w, 0.02 * h, 0.96 * w, 0.96 * h));
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF{{0.5 * w, 0.12 * h}, {0.9 * w, 0.86 * h}, {0.1 * w, 0.86 * h}});
    p.setBrush(Qt::black);
    for (int i = 0; i < 4; ++i)
        p.drawRect(QRectF((0.26 + 0.13 * i) * w, 0.70 * h, 0.07 * w, 0.12 * h));
}

// Road markings: white paint, transparent around it.
void ArrowAhead(QPainter& p, double w, double h) {
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF{{0, 0.42 * h},
                            {0.70 * w, 0.42 * h},
                            {0.70 * w, 0.10 * h},
                            {w, 0.5 * h},
                            {0.70 * w, 0.90 * h},
                            {0.70 * w, 0.58 * h},
                            {0, 0.58 * h}});
}

void ArrowRight(QPainter& p, double w, double h) {
    // Travel to the right (along the bottom edge), turning right: down in
    // the picture, which lies y down.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    QPainterPath path;
    path.moveTo(0, 0.22 * h);
    path.lineTo(0.55 * w, 0.22 * h);
    path.lineTo(0.55 * w, 0.62 * h);
    path.lineTo(0.42 * w, 0.62 * h);
    path.lineTo(0.62 * w, 0.98 * h);
    path.lineTo(0.82 * w, 0.62 * h);
    path.lineTo(0.69 * w, 0.62 * h);
    path.lineTo(0.69 * w, 0.08 * h);
    path.lineTo(0, 0.08 * h);
    path.closeSubpath();
    p.drawPath(path);
}

void Zebra(QPainter& p, double w, double h) {
    // Stripes along the direction of travel, 0.5 m wide, 0.5 m apart.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    const int stripes = 4;
    const double step = h / (2 * stripes);
    for (int i = 0; i < stripes; ++i)
        p.drawRect(QRectF(0, (2 * i + 0.5) * step, w, step));
}

void StopLine(QPainter& p, double w, double h) {
    p.fillRect(QRectF(0, 0, w, h), Qt::white);
}

bool Write(const std::string& root, const Item& item) {
    QImage image(item.w, item.h, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        item.draw(p, item.w, item.h);
    }
    const std::string folder = root + item.folder + "/";
    std::filesystem::create_directories(std::filesystem::u8path(folder));
    return fragment_writer::WriteFragmentPicture(image, folder + item.name + ".frag", item.lengthMm,
                                                 item.widthMm);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string root = fragment_writer::StartGenerator(argc, argv, "library folder");
    if (root.empty())
        return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const char* signs = "Дорожные знаки";
    const char* marks = "Разметка";
    const std::vector<Item> items = {
        {signs, "Уступите дорогу", 600, 520, 900, 0, GiveWay},
        {signs, "Въезд запрещен", 512, 512, 700, 0, NoEntry},
        {signs, "Движение без остановки запрещено", 512, 512, 700, 0, Stop},
        {signs, "Главная дорога", 512, 512, 700, 0, MainRoad},
        {signs, "Ограничение скорости 40", 512, 512, 700, 0, SpeedLimit},
        {signs, "Пешеходный переход", 512, 512, 700, 0, Crossing},
        {marks, "Стрелка прямо", 1000, 260, 5000, 1300, ArrowAhead},
        {marks, "Стрелка направо", 1000, 500, 5000, 2500, ArrowRight},
        {marks, "Пешеходный переход (зебра)", 800, 800, 4000, 4000, Zebra},
        {marks, "Стоп-линия", 800, 40, 4000, 400, StopLine},
    };
    int failed = 0;
    for (const Item& item : items) {
        if (!Write(root, item)) {
            std::fprintf(stderr, "failed: %s/%s\n", item.folder, item.name);
            ++failed;
        }
    }
    return failed == 0 ? 0 : 1;
}
