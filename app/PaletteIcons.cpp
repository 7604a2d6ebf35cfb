/*
 * Draws the palette icons in code on a 24 by 24 unit grid, with no image files. MakePaletteIcon
 * renders each icon twice, at scale 1 and 2, into transparent pixmaps whose device pixel ratio
 * equals the scale. Render sets up antialiasing and the scale, then Draw picks the shapes by icon
 * kind. Draw shares a pen helper, a filled arrowhead and a centred-letters routine. A few colour
 * constants, ink for outlines and accent for highlights, give every icon the same look.
 */
#include "app/PaletteIcons.h"

#include <QFont>
#include <cmath>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// One ink and one accent, so the palettes read as one set.
const QColor kInk(32, 40, 56);
const QColor kAccent(28, 110, 200);
const QColor kRed(200, 40, 40);

// Round caps and joins soften line ends at this small size. The width is in grid units, so at
// scale 2 the default 1.8 becomes 3.6 device pixels.
QPen Pen(const QColor& colour, double width = 1.8) {
    QPen pen(colour, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// Draws a filled triangle at tip, pointing away from from. u is the unit direction from from to
// tip and n its normal; the base sits 5 units back and 3 to either side. For example, tip (4,12)
// and from (10,12) give u = (-1,0), n = (0,-1) and corners (4,12), (9,9), (9,15). Equal points
// give no direction, so nothing is drawn.
void Arrowhead(QPainter& g, QPointF tip, QPointF from, const QColor& colour) {
    const QPointF d = tip - from;
    const double len = std::hypot(d.x(), d.y());
    if (len == 0)
        return;
    const QPointF u = d / len;
    const QPointF n(-u.y(), u.x());
    QPolygonF head;
    head << tip << tip - u * 5 + n * 3 << tip - u * 5 - n * 3;
    // The triangle is filled only. Afterwards the brush is cleared, but the pen stays off, so a
    // caller must set a pen again before drawing lines.
    g.setPen(Qt::NoPen);
    g.setBrush(colour);
    g.drawPolygon(head);
    g.setBrush(Qt::NoBrush);
}

// A curved arrow for undo (pointing left) or redo (mirrored).
void TurnArrow(QPainter& g, bool redo) {
    // Redo mirrors the undo path about x = 12: translating by 24 and then flipping x maps x to 24
    // - x. The transform stays on the painter, and Draw draws nothing after this case.
    if (redo) {
        g.translate(24, 0);
        g.scale(-1, 1);
    }
    QPainterPath path;
    path.moveTo(18, 18);
    path.cubicTo(20, 10, 14, 6, 8, 9);
    g.setPen(Pen(kAccent, 2.2));
    g.drawPath(path);
    // The head points from the path's end (8,9) towards (4,11), so the arrow ends to the left.
    Arrowhead(g, QPointF(4, 11), QPointF(8, 9), kAccent);
}

void DrawLetters(QPainter& g, const QRectF& box, const char* text, int pixels, bool bold) {
    // Sizes are pixel sizes in grid units. Qt's font matching picks another family when this one
    // is not installed.
    QFont font("Liberation Sans");
    font.setPixelSize(pixels);
    font.setBold(bold);
    g.setFont(font);
    g.drawText(box, Qt::AlignCenter, QString::fromUtf8(text));
}

void Draw(QPainter& g, PaletteIcon icon) {
    // The brush is cleared first, so that outlines drawn before a case sets a brush stay hollow.
    g.setBrush(Qt::NoBrush);
    switch (icon) {
        case PaletteIcon::Primitives:
            g.setPen(Pen(kInk));
            g.drawLine(QPointF(3, 20), QPointF(12, 5));
            g.setPen(Pen(kAccent));
            g.drawEllipse(QPointF(16, 15), 5, 5);
            g.setPen(Pen(kInk, 1.4));
            g.drawRect(QRectF(13, 3, 8, 6));
            break;
        case PaletteIcon::Fragments:
        case PaletteIcon::Fragment:
            g.setPen(Pen(kInk));
            g.drawRect(QRectF(3, 5, 18, 14));
            g.setPen(Pen(kAccent, 1.6));
            g.drawPolyline(QPolygonF({QPointF(4, 18), QPointF(10, 11), QPointF(14, 15),
                                      QPointF(17, 12), QPointF(20, 16)}));
            g.setBrush(kAccent);
            g.setPen(Qt::NoPen);
            g.drawEllipse(QPointF(16.5, 8.5), 1.8, 1.8);
            // Fragment is the Fragments picture with a red dot at its top-left corner.
            if (icon == PaletteIcon::Fragment) {
                g.setBrush(kRed);
                g.drawEllipse(QPointF(5, 5), 2.5, 2.5);
            }
            break;
        case PaletteIcon::Dimensions:
        case PaletteIcon::DimPlan:
            g.setPen(Pen(kInk, 1.4));
            g.drawLine(QPointF(3, 6), QPointF(3, 18));
            g.drawLine(QPointF(21, 6), QPointF(21, 18));
            g.setPen(Pen(kAccent, 1.6));
            g.drawLine(QPointF(6, 12), QPointF(18, 12));
            Arrowhead(g, QPointF(4, 12), QPointF(10, 12), kAccent);
            Arrowhead(g, QPointF(20, 12), QPointF(14, 12), kAccent);
            if (icon == PaletteIcon::DimPlan) {
                // A plain colour pen for the letters, because Arrowhead left the pen off.
                g.setPen(kInk);
                DrawLetters(g, QRectF(4, 0, 16, 10), "XY", 8, true);
            }
            break;
        case PaletteIcon::Editing:
        case PaletteIcon::ChangeParam: {
            // A pencil over a line of changing weight.
            g.setPen(Pen(kInk, 1.0));
            g.drawLine(QPointF(3, 21), QPointF(9, 21));
            g.setPen(Pen(kInk, 2.6));
            g.drawLine(QPointF(13, 21), QPointF(21, 21));
            QPolygonF pencil;
            pencil << QPointF(6, 17) << QPointF(16, 5) << QPointF(19, 8) << QPointF(9, 19)
                   << QPointF(5, 20);
            g.setPen(Pen(kInk, 1.4));
            // The two kinds share the picture and differ only in the pencil's fill: accent for
            // ChangeParam, yellow for Editing.
            g.setBrush(icon == PaletteIcon::ChangeParam ? kAccent : QColor(250, 200, 80));
            g.drawPolygon(pencil);
            break;
        }
        case PaletteIcon::Undo:
            TurnArrow(g, false);
            break;
        case PaletteIcon::Redo:
            TurnArrow(g, true);
            break;
        case PaletteIcon::Line:
            g.setPen(Pen(kInk, 2.0));
            g.drawLine(QPointF(4, 19), QPointF(20, 5));
            g.setBrush(kAccent);
            g.setPen(Qt::NoPen);
            g.drawEllipse(QPointF(4, 19), 2.5, 2.5);
            g.drawEllipse(QPointF(20, 5), 2.5, 2.5);
            break;
        case PaletteIcon::Spline:
        case PaletteIcon::DimSpline: {
            QPainterPath path;
            path.moveTo(3, 17);
            path.cubicTo(8, 4, 14, 22, 21, 8);
            g.setPen(Pen(kInk, 2.0));
            g.drawPath(path);
            // DimSpline puts a two-headed dimension arrow under the curve, while Spline marks
            // points on it.
            if (icon == PaletteIcon::DimSpline) {
                g.setPen(Pen(kAccent, 1.4));
                g.drawLine(QPointF(5, 21), QPointF(19, 21));
                Arrowhead(g, QPointF(3, 21), QPointF(9, 21), kAccent);
                Arrowhead(g, QPointF(21, 21), QPointF(15, 21), kAccent);
            } else {
                g.setBrush(kAccent);
                g.setPen(Qt::NoPen);
                // (12,13) lies near the curve's midpoint. At t = 0.5 the cubic gives x = (3 + 24 +
                // 42 + 21) / 8 = 11.25 and y = (17 + 12 + 66 + 8) / 8 ≈ 12.9.
                for (QPointF p : {QPointF(3, 17), QPointF(12, 13), QPointF(21, 8)})
                    g.drawEllipse(p, 2.2, 2.2);
            }
            break;
        }
        case PaletteIcon::Text:
            g.setPen(kInk);
            DrawLetters(g, QRectF(0, 0, 24, 24), "T", 20, true);
            g.setPen(Pen(kAccent, 1.4));
            g.drawLine(QPointF(17, 19), QPointF(22, 19));
            break;
        case PaletteIcon::Cars: {
            QPainterPath body;
            body.moveTo(2, 16);
            body.lineTo(2, 12);
            body.lineTo(6, 11);
            body.lineTo(9, 6);
            body.lineTo(16, 6);
            body.lineTo(19, 11);
            body.lineTo(22, 12);
            body.lineTo(22, 16);
            body.closeSubpath();
            g.setPen(Pen(kInk, 1.4));
            g.setBrush(QColor(190, 215, 240));
            g.drawPath(body);
            g.setBrush(kInk);
            g.drawEllipse(QPointF(7, 17), 2.5, 2.5);
            g.drawEllipse(QPointF(17, 17), 2.5, 2.5);
            break;
        }
        case PaletteIcon::DimAngle: {
            g.setPen(Pen(kInk, 2.0));
            g.drawLine(QPointF(3, 20), QPointF(21, 20));
            g.drawLine(QPointF(3, 20), QPointF(17, 4));
            g.setPen(Pen(kAccent, 1.6));
            // The ellipse's rect has its centre at (3,20), the angle's vertex, and a radius of 12.
            // Angles are in sixteenths of a degree: the arc runs from 0 to 49 degrees, which
            // matches the slant line, atan(16/14) ≈ 48.8 degrees.
            g.drawArc(QRectF(-9, 8, 24, 24), 0, 49 * 16);
            break;
        }
        case PaletteIcon::Delete:
            g.setPen(Pen(kRed, 2.6));
            g.drawLine(QPointF(6, 6), QPointF(18, 18));
            g.drawLine(QPointF(18, 6), QPointF(6, 18));
            break;
        case PaletteIcon::Move: {
            g.setPen(Pen(kInk, 1.8));
            g.drawLine(QPointF(12, 5), QPointF(12, 19));
            g.drawLine(QPointF(5, 12), QPointF(19, 12));
            const QPointF c(12, 12);
            // Each arrowhead points outward from the centre, at the end of an arm.
            for (QPointF tip : {QPointF(12, 2), QPointF(12, 22), QPointF(2, 12), QPointF(22, 12)})
                Arrowhead(g, tip, c, kAccent);
            g.setPen(Pen(kInk, 1.8));
            break;
        }
        case PaletteIcon::Colour:
            g.setPen(Pen(kInk, 1.2));
            g.setBrush(QColor(220, 50, 50));
            g.drawRect(QRectF(3, 3, 9, 9));
            g.setBrush(QColor(50, 160, 60));
            g.drawRect(QRectF(12, 3, 9, 9));
            g.setBrush(kAccent);
            g.drawRect(QRectF(3, 12, 9, 9));
            g.setBrush(QColor(240, 200, 40));
            g.drawRect(QRectF(12, 12, 9, 9));
            break;
        case PaletteIcon::Print:
            g.setPen(Pen(kInk, 1.4));
            g.setBrush(Qt::white);
            g.drawRect(QRectF(7, 3, 10, 7));
            g.setBrush(QColor(200, 205, 215));
            g.drawRoundedRect(QRectF(3, 9, 18, 8), 1.5, 1.5);
            g.setBrush(Qt::white);
            g.drawRect(QRectF(7, 14, 10, 7));
            g.setPen(Pen(kAccent, 1.0));
            g.drawLine(QPointF(9, 17), QPointF(15, 17));
            break;
    }
}

QPixmap Render(PaletteIcon icon, int scale) {
    QPixmap pixmap(24 * scale, 24 * scale);
    // The transparent fill leaves only the drawn shapes visible, whatever background the icon sits
    // on.
    pixmap.fill(Qt::transparent);
    {
        // The painter lives in its own scope, so painting has ended before the pixmap's ratio is
        // set and the pixmap is returned.
        QPainter g(&pixmap);
        g.setRenderHint(QPainter::Antialiasing);
        g.setRenderHint(QPainter::TextAntialiasing);
        g.scale(scale, scale);
        Draw(g, icon);
    }
    // A ratio equal to the scale lays the 48-pixel version out at the same 24 logical pixels as
    // the plain one.
    pixmap.setDevicePixelRatio(scale);
    return pixmap;
}

}  // namespace

QIcon MakePaletteIcon(PaletteIcon icon) {
    // The icon holds both renderings, and QIcon picks the one matching the size and pixel ratio it
    // is drawn at.
    QIcon result;
    result.addPixmap(Render(icon, 1));
    result.addPixmap(Render(icon, 2));
    return result;
}
