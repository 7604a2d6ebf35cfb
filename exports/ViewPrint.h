#pragma once

#include <functional>

#include "model/PointD.h"
#include "model/RectD.h"

class Manag;
class ManagPlan;
class QPagedPaintDevice;
class QPainter;
class QPicture;
class ViewPort;

// A view's picture on a printed page. The layout works in page units of
// 1/3.8 mm, about one screen pixel, so the labels the shapes draw in device
// pixels keep their screen size on paper; the page is recorded in these
// units and played onto the printer at its own resolution.
namespace viewprint {

inline constexpr double kUnitsPerMm = 3.8;
inline constexpr double kMargin = 3.0;  // page units between the page's edge and the picture

struct PageSize {
    double width = 0;
    double height = 0;
};

// Where a page is painted: its printable area in page units and the device
// pixels of one page unit.
struct Page {
    PageSize size;
    double devicePerUnit = 1;
};

Page PageOf(const QPagedPaintDevice& device);

// The bounds' width and height through the port's matrix.
PageSize DrawingSize(const ViewPort& port, const RectD& bounds);

// A port whose window is the page, in page units: what the page is laid
// out on, so a print never depends on nor changes a view on the screen.
ViewPort PagePort(const Page& page);

// Before the page: the fine zoom step, fitted to the port's window, and
// `corner` (a world point, y up) brought to the device origin.
void Prepare(ViewPort& port, const RectD& bounds, PointD corner);
// The largest whole-step zoom about the origin at which the drawing fits
// the page (a larger drawing is reduced until it fits strictly), then the
// margin.
void FitToPage(ViewPort& port, const RectD& bounds, PageSize page);

// Paints one page onto `painter`, whose device is the page: a white page
// with what `paint` draws in page units.
void PaintPage(QPainter& painter, const Page& page, const std::function<void(QPainter&)>& paint);

// One page of the Plan (everything it holds, its labels, arrowheads and
// arcs whole however near the edge they stand) and one of a photo page (the
// photo, which fills the page whatever its shapes reach, so equal photos
// print equal). Each is laid out on its own page port. Unless `colour`, the
// shapes print in their print colours and are back in colour after.
void PrintPlan(QPainter& painter, const Page& page, ManagPlan& plan, bool colour);
void PrintPhoto(QPainter& painter, const Page& page, Manag& photo, bool colour);

}  // namespace viewprint
