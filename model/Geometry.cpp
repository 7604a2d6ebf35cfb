#include "model/Geometry.h"

#include <cmath>

#include "platform/Cp1251.h"

std::string FileNameOfPath(std::string_view path) {
    const auto sep = path.find_last_of("\\/");
    if (sep == std::string_view::npos) return std::string(path);
    return std::string(path.substr(sep + 1));
}

std::string DisplayNameOfPath(std::string_view path) {
    if (path.empty() || path == "Укажите путь") return {};
    constexpr int kMaxChars = 42;
    std::size_t start = path.size();
    int taken = 0;
    while (start > 1 && taken < kMaxChars) {
        std::size_t prev = start - 1;
        // A character is a whole UTF-8 sequence, not a byte of it.
        while (prev > 0 && (static_cast<unsigned char>(path[prev]) & 0xC0) == 0x80) --prev;
        if (path[prev] == '\\' || path[prev] == '/' || prev == 0) break;
        start = prev;
        ++taken;
    }
    return std::string(path.substr(start));
}

int Sign(double x) { return x > 0 ? 1 : -1; }

std::vector<PointD> IntersectLineCircle(double k, double b, PointD centre, double r) {
    const double e = centre.x, f = centre.y;
    // Evaluated in this order on purpose: callers compare against values
    // computed this way.
    const double q = (k * b - f * k) - e;
    const double d = k * k * r * r +
                     ((((((2 * f * k * e - 2 * k * b * e) + 2 * f * b) - f * f) - b * b) + r * r) -
                      k * k * e * e);
    const double s = std::sqrt(d);
    const double x1 = (s - q) / (1 + k * k);
    const double x2 = -(q + s) / (1 + k * k);
    return {PointD{x1, k * x1 + b}, PointD{x2, k * x2 + b}};
}

PointD IntersectLines(double k1, double b1, double k2, double b2) {
    const double x = (b2 - b1) / (k1 - k2);
    return PointD{x, k1 * x + b1};
}

double RadToDeg(double x) { return x * 180 / kPi; }
double DegToRad(double x) { return x * kPi / 180; }

double AngleBetween(PointD v, PointD p1, PointD p2) {
    const double ux = p1.x - v.x, uy = p1.y - v.y;
    const double wx = p2.x - v.x, wy = p2.y - v.y;
    const double lu = std::sqrt(ux * ux + uy * uy);
    const double lw = std::sqrt(wx * wx + wy * wy);
    return std::acos((ux * wx + uy * wy) / (lu * lw));
}

double DirectionAngle(PointD from, PointD to) {
    if (to.x == from.x && to.y == from.y) return 0;
    const double a = AngleBetween(from, PointD{from.x + 1, from.y}, to);
    if (to.y > from.y) return a;
    const double r = kTwoPi - a;
    return r == kTwoPi ? 0 : r;
}

void RotatePointAbout(PointD& p, PointD centre, double angle) {
    if (p.x == centre.x && p.y == centre.y) return;
    const double dx = p.x - centre.x, dy = p.y - centre.y;
    const double r = std::sqrt(dx * dx + dy * dy);
    const double a = DirectionAngle(centre, p) + angle;
    p = PointD{centre.x + r * std::cos(a), centre.y + r * std::sin(a)};
}

void RotatePoint3About(double& x, double& y, double& z, double cx, double cy, double cz,
                       double angle) {
    if (x == cx && y == cy && z == cz) return;
    PointD p{x, y};
    const double dx = x - cx, dy = y - cy;
    const double r = std::sqrt(dx * dx + dy * dy);
    const double a = DirectionAngle(PointD{cx, cy}, p) + angle;
    x = cx + r * std::cos(a);
    y = cy + r * std::sin(a);
}

namespace {

bool StrictlyBetween(double v, double a, double b) {
    return (a < v && v < b) || (b < v && v < a);
}

// P on the same side of the line through s1, s2 as the reference corner,
// comparing y with the line's value at the same x.
bool SameSide(PointD p, PointD s1, PointD s2, PointD ref) {
    const double k = (s2.y - s1.y) / (s2.x - s1.x);
    const double m = s1.y - k * s1.x;
    const double lineRef = k * ref.x + m;
    const double lineP = k * p.x + m;
    return (ref.y < lineRef && p.y < lineP) || (ref.y > lineRef && p.y > lineP);
}

}  // namespace

bool PointInQuad(PointD p, PointD a, PointD b, PointD c, PointD d) {
    if (a.x == d.x) return StrictlyBetween(p.x, d.x, c.x) && StrictlyBetween(p.y, a.y, d.y);
    if (a.y == d.y) return StrictlyBetween(p.x, a.x, d.x) && StrictlyBetween(p.y, d.y, c.y);
    return SameSide(p, a, b, c) && SameSide(p, b, c, a) && SameSide(p, c, d, a) &&
           SameSide(p, d, a, b);
}

std::u16string AnsiToWide(std::string_view text) {
    const auto nul = text.find('\0');
    if (nul != std::string_view::npos) text = text.substr(0, nul);
    // Decoded straight into UTF-16: a title of megabytes must not cost a
    // vector of code points on the way.
    return platform::Utf8ToUtf16(text);
}
