#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>
#include <QTransform>
#include <QVector>

#include "model/PointD.h"

class ViewPort;

// Picking by what is seen. A stroke or an outline is picked when the cursor
// lies on it or within a few device pixels of it, whatever the zoom: a user
// cannot aim at a one-pixel row.
namespace pick {

// How far beside a drawn stroke, in device pixels, a click still picks it.
inline constexpr double kSlackPixels = 3;

// Whether `at` lies within `slack` device pixels of `path` stroked `width`
// wide. `path`, `at` and `width` are in the painter's coordinates, which
// `toDevice` takes to device pixels; a stroke thinner than a device pixel is
// seen one pixel wide. `dashes` is the pen's dash pattern in pen widths
// (empty: solid); the dashes keep their drawn lengths, so a click in a gap
// far from any dash does not pick.
bool NearStroke(const QPainterPath& path, double width, const QVector<qreal>& dashes,
                const QTransform& toDevice, QPointF at, double slack = kSlackPixels);

// Whether `at` lies within `slack` device pixels of the closed outline
// through `corners` (in the painter's coordinates): the border of a box or a
// picture counts as its drawn outline.
bool NearOutline(const QPolygonF& corners, const QTransform& toDevice, QPointF at,
                 double slack = kSlackPixels);

// The distance in device pixels from `p` to the nearest edge of `polygon`
// (closed or not, every consecutive pair is an edge).
double DistanceToEdges(const QPolygonF& polygon, QPointF p);

// The same for Plan corners (world, y up) and the view's cursor.
bool NearCorners(const PointD* corners, int count, const ViewPort& vp, double slack = kSlackPixels);

}  // namespace pick
