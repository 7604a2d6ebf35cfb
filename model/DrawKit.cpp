#include "model/DrawKit.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QPolygonF>
#include <QString>
#include <QStringList>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace draw {

namespace {

QVector<qreal> DashPattern(DashStyle dash) {
    switch (dash) {
        case DashStyle::Dash:
            return {3, 1};
        case DashStyle::Dot:
            return {1, 1};
        case DashStyle::DashDot:
            return {3, 1, 1, 1};
        case DashStyle::DashDotDot:
            return {3, 1, 1, 1, 1, 1};
        case DashStyle::Solid:
            break;
    }
    return {};
}

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Lines of a text as the original laid them out: CR LF and LF both break.
QStringList TextLines(std::string_view text) {
    QString all = FromUtf8(text);
    all.remove(QChar('\r'));
    return all.split(QChar('\n'));
}

// The original pads every string by a sixth of an em at each end.
constexpr double kEndPadding = 1.0 / 6.0;

// Lines up to this many bytes are drawn whole, exactly as laid out; longer
// ones are cut to the part the device shows, measured in pieces of about
// kPiece bytes, so that a text of megabytes costs no more than the screen.
constexpr std::size_t kLongLine = 1024;
constexpr std::size_t kPiece = 256;

// The part of the device that can show, in the painter's present
// coordinates, widened by `margin` for glyphs reaching past their advance;
// nothing when it cannot be told (a picture being recorded without a clip,
// a transform that flattens everything). A widget is measured in its own
// coordinates: painted into its window, the painter's device transform also
// holds the widget's offset there, while the widget's size is its own. An
// image or a printer is measured in its own pixels. A recorded picture has
// no edges of its own (its size is what was drawn so far); only a clip
// bounds it. A clip narrows any of them.
std::optional<QRectF> VisibleRegion(const QPainter& painter, double margin) {
    const QPaintDevice* device = painter.device();
    if (!device)
        return std::nullopt;
    std::optional<QRectF> region;
    if (device->devType() != QInternal::Picture) {
        const bool widget = device->devType() == QInternal::Widget;
        bool invertible = false;
        const QTransform toLocal =
            (widget ? painter.combinedTransform() : painter.deviceTransform())
                .inverted(&invertible);
        if (!invertible)
            return std::nullopt;
        region = toLocal.mapRect(QRectF(0, 0, device->width(), device->height()));
    }
    if (painter.hasClipping()) {
        const QRectF clip = painter.clipBoundingRect();
        region = region ? *region & clip : clip;
    }
    if (!region)
        return std::nullopt;
    return region->adjusted(-margin, -margin, margin, margin);
}

QString LineText(std::string_view line) {
    QString text = FromUtf8(line);
    text.remove(QChar('\r'));
    return text;
}

QString LineText(std::u16string_view line) {
    QString text = QString::fromUtf16(line.data(), static_cast<qsizetype>(line.size()));
    text.remove(QChar('\r'));
    return text;
}

// Whether a unit continues the character before it: a UTF-8 continuation
// byte, the low half of a UTF-16 surrogate pair.
bool Continues(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}
bool Continues(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// The part of a line (no line break) that can reach the visible x range,
// and the x where that part starts when the line starts at `x`.
template <class Char>
std::pair<QString, double> VisiblePart(std::basic_string_view<Char> line, double x,
                                       const QFontMetricsF& metrics, double left, double right) {
    if (line.size() <= kLongLine)
        return {LineText(line), x};
    QString shown;
    double shownX = x;
    std::size_t at = 0;
    while (at < line.size() && x <= right) {
        std::size_t end = std::min(line.size(), at + kPiece);
        while (end < line.size() && Continues(line[end]))
            ++end;  // characters stay whole
        const QString piece = LineText(line.substr(at, end - at));
        x += metrics.horizontalAdvance(piece);
        at = end;
        if (x < left)
            shownX = x;  // wholly left of the device
        else
            shown += piece;
    }
    return {shown, shownX};
}

// DrawText's lines, in either encoding.
template <class Char>
void DrawLines(QPainter& painter, std::basic_string_view<Char> text, const QFontMetricsF& metrics,
               double pad) {
    // Only what the device shows is laid out: lines above or below it are
    // skipped, long lines cut at its sides.
    const std::optional<QRectF> visible = VisibleRegion(painter, 2 * kReferencePixelSize);
    constexpr auto npos = std::basic_string_view<Char>::npos;
    double top = 0;
    for (std::size_t at = 0;; top += metrics.lineSpacing()) {
        const std::size_t next = text.find(Char('\n'), at);
        const auto line = text.substr(at, next == npos ? npos : next - at);
        if (visible && top > visible->bottom())
            break;
        if (!visible) {
            painter.drawText(QPointF(pad, metrics.ascent() + top), LineText(line));
        } else if (top + metrics.lineSpacing() >= visible->top()) {
            const auto [part, x] =
                VisiblePart(line, pad, metrics, visible->left(), visible->right());
            painter.drawText(QPointF(x, metrics.ascent() + top), part);
        }
        if (next == npos)
            break;
        at = next + 1;
    }
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

}  // namespace

QColor ArgbColor(quint32 argb) {
    return QColor::fromRgba(argb);
}

QPen MakePen(quint32 argb, double width, DashStyle dash) {
    QPen pen(QBrush(ArgbColor(argb)), width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);  // the original's default; Qt's own is 2
    if (width <= 0) {
        pen.setWidthF(1);
        pen.setCosmetic(true);
    } else {
        pen.setCosmetic(false);
    }
    if (dash != DashStyle::Solid)
        pen.setDashPattern(DashPattern(dash));
    return pen;
}

bool IsHairline(const QPen& pen, const QTransform& toDevice) {
    if (pen.style() == Qt::NoPen)
        return false;
    if (pen.isCosmetic())
        return pen.widthF() <= 1;
    // Widths scale by the square root of the area scale, as the original's did.
    const double scale = std::sqrt(std::abs(toDevice.determinant()));
    return pen.widthF() * scale <= 1;
}

QPen DevicePen(const QPen& pen, const QTransform& toDevice) {
    if (!IsHairline(pen, toDevice))
        return pen;
    QPen thin = pen;
    thin.setCosmetic(true);
    thin.setWidthF(1);
    return thin;
}

ScopedPen::ScopedPen(QPainter& painter, const QPen& pen)
    : painter_(painter),
      oldPen_(painter.pen()),
      oldAntialiasing_(painter.testRenderHint(QPainter::Antialiasing)) {
    const QTransform toDevice = painter.combinedTransform();
    painter.setPen(DevicePen(pen, toDevice));
    if (IsHairline(pen, toDevice))
        painter.setRenderHint(QPainter::Antialiasing, false);
}

ScopedPen::~ScopedPen() {
    painter_.setPen(oldPen_);
    painter_.setRenderHint(QPainter::Antialiasing, oldAntialiasing_);
}

QPen MakePen(int r, int g, int b, double width, DashStyle dash) {
    return MakePen(r, g, b, 255, width, dash);
}

QPen MakePen(int r, int g, int b, int a, double width, DashStyle dash) {
    return MakePen(quint32(qRgba(r, g, b, a)), width, dash);
}

QPointF DrawArrowCap(QPainter& painter, const QPen& pen, QPointF tip, QPointF from, double width,
                     double height, bool filled) {
    const QPointF d = tip - from;
    const double len = std::hypot(d.x(), d.y());
    if (len == 0)
        return tip;
    const QPointF along = d / len;
    const QPointF across(-along.y(), along.x());

    double unit = pen.widthF();
    if (pen.isCosmetic() || unit <= 0) {
        // One device pixel in drawing units.
        const double det = std::abs(painter.combinedTransform().determinant());
        unit = det > 0 ? 1 / std::sqrt(det) : 1;
    }
    if (OnScreen() && height > 0) {
        // On screen an arrowhead keeps a length the eye finds.
        const double det = std::abs(painter.combinedTransform().determinant());
        const double pixels = height * unit * (det > 0 ? std::sqrt(det) : 1);
        if (pixels > 0 && pixels < kMinScreenArrowPixels)
            unit *= kMinScreenArrowPixels / pixels;
    }
    const QPointF base = tip - along * (height * unit);
    const QPointF side = across * (width * unit / 2);
    const QPointF left = base + side;
    const QPointF right = base - side;

    painter.save();
    if (filled) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(pen.brush());
        const QPointF triangle[3] = {left, tip, right};
        painter.drawPolygon(triangle, 3);
    } else {
        QPen solid = pen;
        solid.setStyle(Qt::SolidLine);
        const ScopedPen use(painter, solid);
        painter.setBrush(Qt::NoBrush);
        const QPointF sides[3] = {left, tip, right};
        painter.drawPolyline(sides, 3);
    }
    painter.restore();
    return base;
}

QPainterPath CardinalCurve(const std::vector<QPointF>& pts, double tension, bool closed) {
    QPainterPath path;
    const long n = static_cast<long>(pts.size());
    if (n < 2)
        return path;
    auto at = [&](long i) -> const QPointF& {
        if (closed)
            return pts[static_cast<size_t>(((i % n) + n) % n)];
        return pts[static_cast<size_t>(std::clamp(i, 0L, n - 1))];
    };
    const double k = tension / 3;
    path.moveTo(pts[0]);
    const long segments = closed ? n : n - 1;
    for (long i = 0; i < segments; ++i) {
        const QPointF& p0 = at(i - 1);
        const QPointF& p1 = at(i);
        const QPointF& p2 = at(i + 1);
        const QPointF& p3 = at(i + 2);
        path.cubicTo(p1 + k * (p2 - p0), p2 - k * (p3 - p1), p2);
    }
    if (closed)
        path.closeSubpath();
    return path;
}

std::string SubstituteFamily(std::string_view family) {
    static constexpr std::string_view kTable[][2] = {
        {"Arial", "Liberation Sans"},
        {"Times New Roman", "Liberation Serif"},
        {"Courier New", "Liberation Mono"},
    };
    for (const auto& row : kTable) {
        if (EqualsIgnoringCase(family, row[0]))
            return std::string(row[1]);
    }
    return std::string(family);
}

QFont MakeFont(std::string_view family, int style) {
    QFont font(FromUtf8(SubstituteFamily(family)));
    font.setPixelSize(kReferencePixelSize);
    font.setBold((style & FontBold) != 0);
    font.setItalic((style & FontItalic) != 0);
    font.setUnderline((style & FontUnderline) != 0);
    // Unhinted, so outlines and advances scale with the painter.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

namespace {

template <class Char>
void DrawAnyText(QPainter& painter, std::basic_string_view<Char> text, const TextFont& font,
                 QPointF origin, quint32 argb) {
    if (text.empty() || !(font.size > 0))
        return;
    const QFont qfont = MakeFont(font.family, font.style);
    const QFontMetricsF metrics(qfont);
    const double pad = kEndPadding * kReferencePixelSize;
    const double scale = font.size / kReferencePixelSize;

    painter.save();
    painter.translate(origin);
    painter.scale(scale, scale);
    painter.setFont(qfont);
    painter.setPen(ArgbColor(argb));
    DrawLines(painter, text, metrics, pad);
    painter.restore();
}

}  // namespace

void DrawText(QPainter& painter, std::string_view text, const TextFont& font, QPointF origin,
              quint32 argb) {
    DrawAnyText(painter, text, font, origin, argb);
}

void DrawText(QPainter& painter, std::u16string_view text, const TextFont& font, QPointF origin,
              quint32 argb) {
    DrawAnyText(painter, text, font, origin, argb);
}

namespace {
thread_local bool onScreen = false;
}  // namespace

ScreenScope::ScreenScope() : previous_(onScreen) {
    onScreen = true;
}

ScreenScope::~ScreenScope() {
    onScreen = previous_;
}

bool OnScreen() {
    return onScreen;
}

TextFont LegibleFont(const TextFont& font, const QTransform& toDevice) {
    if (!onScreen || !(font.size > 0))
        return font;
    const double scale = std::sqrt(std::abs(toDevice.determinant()));
    if (!(scale > 0))
        return font;
    // A digit's height as a share of the em, from the font itself; half a
    // pixel more, so smoothing at the edges leaves the full count.
    const QFontMetricsF metrics(MakeFont(font.family, font.style));
    const double digit = metrics.tightBoundingRect(QStringLiteral("0")).height();
    if (!(digit > 0))
        return font;
    const double minSize = (kMinScreenTextPixels + 0.5) / scale * kReferencePixelSize / digit;
    TextFont out = font;
    out.size = std::max(font.size, minSize);
    return out;
}

QSizeF MeasureText(std::string_view text, const TextFont& font) {
    if (text.empty() || !(font.size > 0))
        return {0, 0};
    const QFontMetricsF metrics(MakeFont(font.family, font.style));
    const QStringList lines = TextLines(text);
    double width = 0;
    for (const QString& line : lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    width += 2 * kEndPadding * kReferencePixelSize;
    const double height = double(lines.size()) * metrics.lineSpacing();
    const double scale = font.size / kReferencePixelSize;
    return {width * scale, height * scale};
}

}  // namespace draw
