#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/PointD.h"

// Points, lines and angles in a y-up plane; angles in radians,
// counter-clockwise from +x. The program's pi is this literal, not M_PI:
// stored results were computed with it.
inline constexpr double kPi = 3.14159265358979;
inline constexpr double kTwoPi = 6.28318530717958;

// The part after the last separator ('\\', and '/' too since paths here use
// it); empty when the path ends with one.
std::string FileNameOfPath(std::string_view path);

// The name a photo is shown by: at most the last 42 characters of the last
// path component, never the path's first character; empty for an empty path
// or the "Укажите путь" placeholder.
std::string DisplayNameOfPath(std::string_view path);

// 1 for x > 0, otherwise -1 (also for 0 and NaN).
int Sign(double x);

// The two meeting points of y = k x + b with the circle, the one with the
// larger x first; NaN when the line misses, twice the same when it touches.
std::vector<PointD> IntersectLineCircle(double k, double b, PointD centre, double r);
// Meeting point of two lines y = k x + b; not finite when they are parallel.
PointD IntersectLines(double k1, double b1, double k2, double b2);

double RadToDeg(double x);
double DegToRad(double x);

// The angle at v between v->p1 and v->p2 in [0, pi]; NaN when p1 or p2 is v.
double AngleBetween(PointD v, PointD p1, PointD p2);
// Direction of from->to in [0, 2 pi); 0 when the points coincide.
double DirectionAngle(PointD from, PointD to);

void RotatePointAbout(PointD& p, PointD centre, double angle);
// Turns x, y about the centre's x, y; z is never changed.
void RotatePoint3About(double& x, double& y, double& z, double cx, double cy, double cz,
                       double angle);

// P strictly inside the rectangle A-B-C-D given corner by corner.
bool PointInQuad(PointD p, PointD a, PointD b, PointD c, PointD d);

// UTF-16 text of the characters up to the first NUL.
std::u16string AnsiToWide(std::string_view text);
