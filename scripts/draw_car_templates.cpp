// Draws the car templates: for every body a top and a side outline, each cut
// into the front piece (bumper to front axle), the centre piece (the
// wheelbase) and the rear piece, written as fragment files by the program's
// own fragment writer.
//
//   cmake --build build --target mrv_car_templates
//   build/mrv_car_templates data/шаблоны/
//
// The car is drawn with its front at the left, its bottom edge (the ground,
// or the left side seen from above) along the bottom of the picture, so
// that it lies along +x on the Plan. Sizes are real ones, in millimetres.

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "scripts/FragmentFileWriter.h"

namespace {

constexpr double kPixelsPerMetre = 150;

const QColor kBody(0xE8, 0xEC, 0xF0);
const QColor kLine(0x20, 0x20, 0x20);
const QColor kGlass(0x9C, 0xB8, 0xD0);
const QColor kTyre(0x30, 0x30, 0x30);
const QColor kRim(0xB0, 0xB0, 0xB0);

struct Body {
    const char* klass;
    const char* name;
    double length, width, height, base, overhang;  // mm; width over the mirrors
    bool truck;
    // Along the car, metres from the front: end of the bonnet (foot of the
    // windscreen), start and end of the roof, foot of the rear window.
    double bonnet, roofStart, roofEnd, rearFoot;
    double bonnetHeight, tailHeight;  // metres
};

double M(double mm) {
    return mm / 1000;
}

void Wheel(QPainter& p, double x, double r) {
    p.setPen(QPen(kLine, 0.02));
    p.setBrush(kTyre);
    p.drawEllipse(QPointF(x, -r), r, r);
    p.setBrush(kRim);
    p.drawEllipse(QPointF(x, -r), r * 0.55, r * 0.55);
}

// Seen from above: y runs across the car, 0 at the picture's bottom edge.
void DrawTop(QPainter& p, const Body& b) {
    const double L = M(b.length), W = M(b.width), mirror = 0.11, bodyW = W - 2 * mirror;
    p.setPen(QPen(kLine, 0.03));
    p.setBrush(kBody);
    if (b.truck) {
        const double cab = b.bonnet + 0.2;
        p.drawRoundedRect(QRectF(0.02, -mirror - bodyW, cab, bodyW), 0.18, 0.18);
        p.setBrush(kGlass);
        p.drawRect(QRectF(0.35, -mirror - bodyW + 0.12, 0.25, bodyW - 0.24));
        p.setBrush(kBody);
        const double bed = cab + 0.12;
        p.drawRect(QRectF(bed, -mirror - bodyW, L - bed - 0.02, bodyW));
        p.setPen(QPen(kLine, 0.02));
        for (double x = bed + 0.6; x < L - 0.3; x += 0.6)
            p.drawLine(QPointF(x, -mirror - bodyW + 0.05), QPointF(x, -mirror - 0.05));
    } else {
        QPainterPath outline;
        outline.addRoundedRect(QRectF(0.02, -mirror - bodyW, L - 0.04, bodyW), 0.35, 0.45);
        p.drawPath(outline);
        // Windscreen, roof and rear window.
        const double inset = 0.12;
        QPolygonF screen;
        screen << QPointF(b.bonnet, -mirror - inset) << QPointF(b.roofStart, -mirror - 2 * inset)
               << QPointF(b.roofStart, -mirror - bodyW + 2 * inset)
               << QPointF(b.bonnet, -mirror - bodyW + inset);
        p.setBrush(kGlass);
        p.drawPolygon(screen);
        QPolygonF rear;
        rear << QPointF(b.roofEnd, -mirror - 2 * inset) << QPointF(b.rearFoot, -mirror - inset)
             << QPointF(b.rearFoot, -mirror - bodyW + inset)
             << QPointF(b.roofEnd, -mirror - bodyW + 2 * inset);
        p.drawPolygon(rear);
        p.setBrush(kBody);
        p.drawRect(QRectF(b.roofStart, -mirror - bodyW + 2 * inset, b.roofEnd - b.roofStart,
                          bodyW - 4 * inset));
    }
    // Mirrors at the foot of the windscreen.
    p.setBrush(kBody);
    p.setPen(QPen(kLine, 0.02));
    const double mx = b.truck ? 0.25 : b.bonnet + 0.05;
    p.drawRect(QRectF(mx, -mirror, 0.12, mirror));
    p.drawRect(QRectF(mx, -W, 0.12, mirror));
}

// Seen from the left side: y is the height, 0 on the ground.
void DrawSide(QPainter& p, const Body& b) {
    const double L = M(b.length), H = M(b.height);
    const double r = b.truck ? 0.48 : (H > 1.7 ? 0.38 : 0.32);
    const double floor = b.truck ? 1.0 : r + 0.05;
    const double front = M(b.overhang), rearAxle = M(b.overhang + b.base);
    p.setPen(QPen(kLine, 0.03));
    p.setBrush(kBody);
    if (b.truck) {
        const double cab = b.bonnet + 0.2;
        QPolygonF body;
        body << QPointF(0.02, -0.45) << QPointF(0.02, -H + 0.25) << QPointF(0.2, -H)
             << QPointF(cab, -H) << QPointF(cab, -0.45);
        p.drawPolygon(body);
        p.setBrush(kGlass);
        p.drawRect(QRectF(0.15, -H + 0.2, cab - 0.4, 0.7));
        p.setBrush(kBody);
        const double bed = cab + 0.12;
        p.drawRect(QRectF(bed, -floor - 0.55, L - bed - 0.02, 0.55));
        p.drawRect(QRectF(bed, -floor, L - bed - 0.02, floor - 0.45));
    } else {
        QPainterPath body;
        body.moveTo(0.02, -0.3);
        body.lineTo(0.02, -b.bonnetHeight + 0.1);
        body.quadTo(0.05, -b.bonnetHeight, 0.3, -b.bonnetHeight);
        body.lineTo(b.bonnet, -b.bonnetHeight - 0.05);
        body.lineTo(b.roofStart, -H);
        body.lineTo(b.roofEnd, -H);
        body.lineTo(b.rearFoot, -b.tailHeight - 0.05);
        body.lineTo(L - 0.08, -b.tailHeight);
        body.quadTo(L - 0.02, -b.tailHeight + 0.05, L - 0.02, -b.tailHeight + 0.2);
        body.lineTo(L - 0.02, -0.3);
        body.closeSubpath();
        p.drawPath(body);
        // Side windows.
        p.setBrush(kGlass);
        QPolygonF windows;
        windows << QPointF(b.bonnet + 0.12, -b.bonnetHeight - 0.12)
                << QPointF(b.roofStart + 0.05, -H + 0.06) << QPointF(b.roofEnd - 0.05, -H + 0.06)
                << QPointF(std::min(b.rearFoot, L - 0.2) - 0.1, -b.tailHeight - 0.12);
        p.drawPolygon(windows);
        p.setPen(QPen(kLine, 0.02));
        const double pillar = (b.roofStart + b.roofEnd) / 2;
        p.drawLine(QPointF(pillar, -H + 0.06), QPointF(pillar, -b.bonnetHeight + 0.1));
    }
    Wheel(p, front, r);
    Wheel(p, rearAxle, r);
}

QImage Render(const Body& b, bool side) {
    const double L = M(b.length), across = side ? M(b.height) : M(b.width);
    QImage image(static_cast<int>(std::lround(L * kPixelsPerMetre)),
                 static_cast<int>(std::lround(across * kPixelsPerMetre)), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Metres, y up from the picture's bottom edge.
    p.translate(0, image.height());
    p.scale(kPixelsPerMetre, kPixelsPerMetre);
    if (side)
        DrawSide(p, b);
    else
        DrawTop(p, b);
    return image;
}

bool Write(const std::string& root, const Body& b) {
    const std::string folder = root + b.klass + "/" + b.name + "/";
    std::filesystem::create_directories(std::filesystem::u8path(folder));
    const double rear = b.length - b.base - b.overhang;
    bool ok = true;
    for (int view = 1; view <= 2; ++view) {
        const QImage whole = Render(b, view == 2);
        const double across = view == 2 ? b.height : b.width;
        const double cuts[4] = {0, b.overhang, b.overhang + b.base, b.length};
        const char* names[3] = {"pered", "center", "zad"};
        const double lengths[3] = {b.overhang, b.base, rear};
        for (int i = 0; i < 3; ++i) {
            const int x0 = static_cast<int>(std::lround(M(cuts[i]) * kPixelsPerMetre));
            const int x1 = static_cast<int>(std::lround(M(cuts[i + 1]) * kPixelsPerMetre));
            const QImage piece = whole.copy(x0, 0, std::max(1, x1 - x0), whole.height());
            ok = fragment_writer::WriteFragmentPicture(
                     piece, folder + names[i] + std::to_string(view) + ".frag", lengths[i],
                     across) &&
                 ok;
        }
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string root = fragment_writer::StartGenerator(argc, argv, "templates folder");
    if (root.empty())
        return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const char* cars = "легковые";
    const char* trucks = "грузовые";
    // length, width over the mirrors, height, wheelbase, front overhang (mm);
    // bonnet end, roof start, roof end, rear window foot (m); bonnet and
    // tail heights (m).
    const std::vector<Body> bodies = {
        {cars, "седан", 4650, 2020, 1460, 2750, 920, false, 1.45, 2.15, 3.35, 3.95, 0.95, 1.0},
        {cars, "универсал", 4700, 2020, 1500, 2750, 920, false, 1.45, 2.15, 4.25, 4.55, 0.95, 0.95},
        {cars, "хэтчбек", 4100, 1960, 1470, 2550, 850, false, 1.3, 1.95, 3.45, 3.95, 0.92, 0.95},
        {cars, "джип", 4800, 2150, 1800, 2850, 900, false, 1.4, 2.05, 4.35, 4.65, 1.15, 1.15},
        {trucks, "2-х осн.борт", 7200, 2500, 2600, 3800, 1300, true, 1.8, 0, 0, 0, 0, 0},
    };
    int failed = 0;
    for (const Body& b : bodies) {
        if (!Write(root, b)) {
            std::fprintf(stderr, "failed: %s/%s\n", b.klass, b.name);
            ++failed;
        }
    }
    return failed == 0 ? 0 : 1;
}
