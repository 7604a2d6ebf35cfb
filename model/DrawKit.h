#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QSizeF>
#include <QTransform>
#include <QtGlobal>

#include <string>
#include <string_view>
#include <vector>

class QFont;
class QPainter;

// Drawing helpers shared by every shape. Shapes paint in drawing space (world
// with y negated); the painter's transform takes it to device pixels, so pen
// widths, arrow sizes and text sizes here are all in world units.
namespace draw {

// 0xAARRGGBB, the program's stored colour form. Not QColor(QRgb), which
// drops the alpha.
QColor ArgbColor(quint32 argb);

// Dash patterns as the original drawing library had them, in pen widths.
enum class DashStyle { Solid, Dash, Dot, DashDot, DashDotDot };

// A non-cosmetic pen `width` world units wide with flat caps and miter joins.
// Width 0 (or less) still draws, one device pixel wide, as it always did.
// An opaque colour from stored r, g, b (only their low bytes count).
constexpr quint32 OpaqueArgb(int r, int g, int b) {
    return 0xFF000000u | (quint32(r & 0xFF) << 16) | (quint32(g & 0xFF) << 8) | quint32(b & 0xFF);
}

QPen MakePen(quint32 argb, double width, DashStyle dash = DashStyle::Solid);
QPen MakePen(int r, int g, int b, double width, DashStyle dash = DashStyle::Solid);
QPen MakePen(int r, int g, int b, int a, double width, DashStyle dash = DashStyle::Solid);

// How `pen` is drawn through `toDevice`: as it is, unless it would come out
// one device pixel wide or thinner; then as a cosmetic pen one pixel wide, with
// its colour, caps, joins and dashes (in pixels now). The original library
// never drew a line thinner than a pixel, and a guide drawn in world units
// must not fade away when the view is zoomed out.
QPen DevicePen(const QPen& pen, const QTransform& toDevice);
bool IsHairline(const QPen& pen, const QTransform& toDevice);

// Puts a pen on the painter for its own lifetime, made for the painter's
// present transform as DevicePen makes it. A one-pixel line is drawn without
// antialiasing: smoothed, it would spread into two faint pixels and lose its
// colour. The painter's pen and antialiasing come back on destruction, so
// set the transform first and let this end before the painter's state is
// restored.
class ScopedPen {
public:
    ScopedPen(QPainter& painter, const QPen& pen);
    ~ScopedPen();
    ScopedPen(const ScopedPen&) = delete;
    ScopedPen& operator=(const ScopedPen&) = delete;

private:
    QPainter& painter_;
    QPen oldPen_;
    bool oldAntialiasing_;
};

// An arrowhead at the end of a line whose tip is the line end. `width` is the
// full base width and `height` the tip-to-base length, both in pen widths (in
// device pixels for a cosmetic pen). Filled: a solid triangle in the pen's
// colour; open: its two sides stroked with the pen, undashed. Returns the
// middle of the base, where a caller may end the line so that its flat end
// does not show beside the tip.
QPointF DrawArrowCap(QPainter& painter, const QPen& pen, QPointF tip, QPointF from, double width,
                     double height, bool filled);

// A cardinal spline through `pts` as cubic Beziers: segment i -> i+1 has the
// controls Pi + t/3 (Pi+1 - Pi-1) and Pi+1 - t/3 (Pi+2 - Pi). An open curve
// uses the end point itself for a missing neighbour, a closed one wraps round.
// Empty for fewer than two points.
inline constexpr double kDefaultTension = 0.5;
QPainterPath CardinalCurve(const std::vector<QPointF>& pts, double tension = kDefaultTension,
                           bool closed = false);

// The family installed here for a family name of the original documents
// (matched ignoring case); any other name comes back unchanged.
std::string SubstituteFamily(std::string_view family);

// Font style bits, with the original library's values so stored styles map
// directly.
enum FontStyle : int {
    FontRegular = 0,
    FontBold = 1,
    FontItalic = 2,
    FontUnderline = 4,
};

// A font as the documents describe it: its em size is in world units.
struct TextFont {
    std::string family = "Arial";
    double size = 1;
    int style = FontRegular;  // FontStyle bits
};

// Fonts are made at this pixel size and the painter is scaled to the world
// size: QFont sizes are whole pixels, world sizes may be 0.05 m.
inline constexpr int kReferencePixelSize = 100;

// The substituted family at the reference pixel size with the style bits.
QFont MakeFont(std::string_view family, int style);

// Draws `text` (UTF-8, lines split at '\n', '\r' ignored) with `origin` at the
// top-left of its layout box, as the original drew a string with an empty
// layout rectangle. The painter's state is left as it was.
void DrawText(QPainter& painter, std::string_view text, const TextFont& font, QPointF origin,
              quint32 argb);
// The same for UTF-16 text. Either way only what the device shows is laid
// out, so a text of any length costs no more than the screen.
void DrawText(QPainter& painter, std::u16string_view text, const TextFont& font, QPointF origin,
              quint32 argb);
// Width and height of the layout box DrawText fills, in world units.
QSizeF MeasureText(std::string_view text, const TextFont& font);

// While one of these lives (on this thread), drawing goes to the screen:
// labels and arrowheads keep a legible size however far the view is zoomed
// out, as pens keep one device pixel. Printing and pictures made for files
// run without it and keep the sizes of the document.
class ScreenScope {
public:
    ScreenScope();
    ~ScreenScope();
    ScreenScope(const ScreenScope&) = delete;
    ScreenScope& operator=(const ScreenScope&) = delete;

private:
    bool previous_;
};
bool OnScreen();

// The smallest label figures on screen, in device pixels (the height of a
// digit), and the smallest arrowhead length.
inline constexpr double kMinScreenTextPixels = 9;
inline constexpr double kMinScreenArrowPixels = 6;

// `font` as a label is drawn through `toDevice`: on screen no smaller than
// digits kMinScreenTextPixels tall; elsewhere unchanged. Measure and draw the
// label with the same result, so its box fits what is seen.
TextFont LegibleFont(const TextFont& font, const QTransform& toDevice);

// One colour of a shape in its two states: on screen and printed monochrome.
struct ColorPair {
    quint32 normal = 0xFF000000;
    quint32 print = 0xFF000000;

    quint32 Current(bool monochrome) const { return monochrome ? print : normal; }
};

}  // namespace draw
