// Draws the two cross-section pictures of the crater report into a folder:
// voronka1.jpg (one soil layer) and voronka2.jpg (several layers).
//
//   cmake --build build --target mrv_crater_pictures
//   build/mrv_crater_pictures data/
//
// The pictures are drawn at twice the size the report shows them, so that a
// printed report stays sharp.

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kScale = 2;

struct Band {
    double bottom;  // y of the band's lower edge
    QColor fill;
    const char* label;
};

struct Section {
    int width, height;
    double surface;      // y of the ground surface
    double radius;       // crater radius
    double depth;        // crater depth
    double chargeDepth;  // charge below the surface
    std::vector<Band> bands;
};

void Arrow(QPainter& p, QPointF from, QPointF to) {
    p.drawLine(from, to);
    const QPointF d = to - from;
    const double len = std::hypot(d.x(), d.y());
    if (len == 0)
        return;
    const QPointF u = d / len, n(-u.y(), u.x());
    const double a = 7, w = 2.5;
    QPolygonF head;
    head << to << to - u * a + n * w << to - u * a - n * w;
    p.save();
    p.setBrush(p.pen().color());
    p.drawPolygon(head);
    p.restore();
}

void Dimension(QPainter& p, QPointF a, QPointF b) {
    Arrow(p, (a + b) / 2, a);
    Arrow(p, (a + b) / 2, b);
}

void Label(QPainter& p, QPointF at, const QString& text) {
    const QRectF box(at.x() - 30, at.y() - 10, 60, 20);
    p.drawText(box, Qt::AlignCenter, text);
}

QImage Draw(const Section& s) {
    QImage image(s.width * kScale, s.height * kScale, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(kScale, kScale);

    const double cx = s.width / 2.0;
    const double rimL = cx - s.radius, rimR = cx + s.radius;
    const double bottom = s.surface + s.depth;

    // The bowl: a parabola through both rim points and the bottom.
    QPainterPath bowl;
    bowl.moveTo(rimL, s.surface);
    bowl.quadTo(cx - s.radius * 0.55, bottom + 2, cx, bottom);
    bowl.quadTo(cx + s.radius * 0.55, bottom + 2, rimR, s.surface);
    bowl.closeSubpath();

    // Soil bands, the crater cut out of them.
    QPainterPath ground;
    ground.addRect(0, s.surface, s.width, s.height - s.surface);
    ground = ground.subtracted(bowl);
    double top = s.surface;
    for (const Band& band : s.bands) {
        QPainterPath strip;
        strip.addRect(0, top, s.width, band.bottom - top);
        p.fillPath(strip.intersected(ground), band.fill);
        p.fillPath(strip.intersected(ground), QBrush(QColor(0, 0, 0, 40), Qt::BDiagPattern));
        if (top > s.surface) {
            p.setPen(QPen(QColor(90, 70, 40), 0.8, Qt::DashLine));
            p.drawLine(QPointF(0, top), QPointF(rimL + 1, top));
            p.drawLine(QPointF(rimR - 1, top), QPointF(s.width, top));
        }
        top = band.bottom;
    }

    // Thrown-out soil heaped round the rim.
    p.setPen(QPen(QColor(90, 70, 40), 1));
    p.setBrush(s.bands.front().fill);
    for (double side : {-1.0, 1.0}) {
        QPainterPath heap;
        const double x0 = cx + side * s.radius;
        heap.moveTo(x0, s.surface);
        heap.quadTo(x0 + side * s.radius * 0.12, s.surface - 9, x0 + side * s.radius * 0.45,
                    s.surface);
        heap.closeSubpath();
        p.drawPath(heap);
    }

    // Ground line and the crater's wall.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(60, 40, 20), 1.6));
    p.drawLine(QPointF(0, s.surface), QPointF(rimL, s.surface));
    p.drawLine(QPointF(rimR, s.surface), QPointF(s.width, s.surface));
    QPainterPath wall;
    wall.moveTo(rimL, s.surface);
    wall.quadTo(cx - s.radius * 0.55, bottom + 2, cx, bottom);
    wall.quadTo(cx + s.radius * 0.55, bottom + 2, rimR, s.surface);
    p.drawPath(wall);

    // The ground as it was, and the crater's axis.
    p.setPen(QPen(QColor(60, 40, 20), 0.8, Qt::DashLine));
    p.drawLine(QPointF(rimL, s.surface), QPointF(rimR, s.surface));
    p.setPen(QPen(Qt::black, 0.8, Qt::DashDotLine));
    p.drawLine(QPointF(cx, s.surface - 30), QPointF(cx, bottom + 12));

    // The charge.
    const QPointF charge(cx, s.surface + s.chargeDepth);
    p.setPen(QPen(Qt::black, 0.8));
    p.setBrush(QColor(200, 30, 30));
    p.drawEllipse(charge, 4.5, 4.5);

    QFont font("Liberation Sans");
    font.setPixelSize(13);
    font.setItalic(true);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QPen(Qt::black, 0.9));

    // R above the ground, from the axis to the rim.
    const double yR = s.surface - 20;
    p.drawLine(QPointF(rimR, s.surface - 2), QPointF(rimR, yR - 5));
    Arrow(p, QPointF(cx, yR), QPointF(rimR, yR));
    Label(p, QPointF(cx + s.radius / 2, yR - 8), "R");

    // Z, the depth, left of the axis; h, the charge depth, right of it.
    const double xZ = cx - 40, xh = cx + 16;
    p.drawLine(QPointF(xZ - 4, bottom), QPointF(cx, bottom));
    Dimension(p, QPointF(xZ, s.surface), QPointF(xZ, bottom));
    Label(p, QPointF(xZ - 10, (s.surface + bottom) / 2), "Z");
    p.drawLine(QPointF(cx + 5, charge.y()), QPointF(xh + 4, charge.y()));
    Dimension(p, QPointF(xh, s.surface), QPointF(xh, charge.y()));
    Label(p, QPointF(xh + 10, (s.surface + charge.y()) / 2), "h");
    Label(p, charge + QPointF(-18, 0), "C");

    // Layer numbers at the left edge.
    if (s.bands.size() > 1) {
        font.setItalic(false);
        font.setBold(false);
        font.setPixelSize(12);
        p.setFont(font);
        top = s.surface;
        for (const Band& band : s.bands) {
            p.drawText(QRectF(6, top, 80, band.bottom - top), Qt::AlignLeft | Qt::AlignVCenter,
                       QString::fromUtf8(band.label));
            top = band.bottom;
        }
    }
    p.end();
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]) + "/";

    const QColor soil(222, 199, 160);
    const Section one{376, 162, 42, 112, 78, 50, {{162, soil, ""}}};
    const Section many{512,
                       214,
                       54,
                       154,
                       112,
                       70,
                       {{96, QColor(214, 190, 150), "слой 1"},
                        {140, QColor(190, 160, 120), "слой 2"},
                        {214, QColor(232, 214, 176), "слой 3"}}};
    bool ok = Draw(one).save(folder + "voronka1.jpg", "JPEG", 90);
    ok = Draw(many).save(folder + "voronka2.jpg", "JPEG", 90) && ok;
    if (!ok) {
        std::fprintf(stderr, "could not write the pictures to %s\n", argv[1]);
        return 1;
    }
    return 0;
}
