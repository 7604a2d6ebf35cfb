#pragma once

#include <optional>
#include <string>

#include "model/Point3D.h"
#include "model/PointD.h"
#include "orientation/ViewRay.h"

class CameraModel;
class Manag;
class Orientir;

// Plan points from marked pixels. Pixels are photo positions as stored: y up
// from the picture's bottom edge. Every function answers "no point" (nullopt)
// where the geometry gives none, so a caller keeps a node's last place.

// The ray of a pixel on a photo whose measuring object carries the pose and
// whose picture is width x height. Rebuilds the camera's two matrices for that
// picture; the ray uses the same principal point as the pose (exchanged for a
// portrait picture). None without a focal length or for a non-finite ray.
std::optional<ViewRay> PixelRay(CameraModel& camera, const Orientir& pose, int pictureWidth,
                                int pictureHeight, PointD pixel);
// The same for the page's measuring object and picture; none when the page
// has no measuring object.
std::optional<ViewRay> PixelRay(CameraModel& camera, Manag& page, PointD pixel);

// The midpoint of the two lines' common perpendicular (their common point
// when they meet), and in `skew` their signed distance
// (camera a - camera b) . (da x db) / |da x db|. Its sign tells on which side
// of line a line b passes; exchanging a and b leaves it as it is. None, skew
// untouched, for parallel lines or a ray without direction.
std::optional<Point3D> ClosestPointOfRays(const ViewRay& a, const ViewRay& b, double& skew);

// |uA - uB| for the unit vectors from p towards the two cameras: 2 sin(angle / 2),
// 0 for cameras on one side of a line through p, 2 for opposite sides. 0 when
// p is at a camera.
double IntersectionAngleMeasure(const Point3D& cameraA, const Point3D& cameraB, const Point3D& p);

Point3D MidPoint3D(const Point3D& a, const Point3D& b);

// A point of measuring-object series `series` brought into the frame of the
// first series by the stitch record that joins it (record series - 1 of the
// photo set; nothing when there is no such record or series < 2).
void ApplySeriesTransform(Point3D& p, int series);
// The turn of the series' partial plan (PlanTurn): the tilts about X and Y,
// then the turn about Z.
void ApplyPlanRotation(Point3D& p, int series);

struct StereoPoint {
    Point3D point;       // on the Plan
    double skew = 0;     // signed distance of the two rays
    double measure = 0;  // IntersectionAngleMeasure of the two camera positions
};

// The point marked at pixelA on photo a and pixelB on photo b, through the
// camera model instance. The series transform applies when both photos
// belong to the same series; the Plan rotation always.
std::optional<StereoPoint> ReconstructStereoPoint(Manag& a, Manag& b, PointD pixelA, PointD pixelB);

// How the ray of a mono point's pixel meets the ground z = 0.
enum class MonoCut {
    Ground,    // ahead of the camera, within any scene
    NoRay,     // no camera or no pose to build the ray with
    NotAhead,  // level or rising: the pixel is on the horizon or above it
    TooFar,    // ahead, but farther than any scene reaches
};
// The cut and, for Ground, the point carried onto the Plan as a stereo point
// of the photo's series is.
MonoCut CutMonoRay(Manag& page, PointD pixel, Point3D* point = nullptr);

// The Plan point of a mono point, none unless its ray meets the ground ahead
// of the camera within any scene: a ray that misses it has no place on the
// ground (its line meets z = 0 behind the camera, or nowhere).
std::optional<Point3D> ReconstructMonoPoint(Manag& page, PointD pixel);

// Why no mono point may be placed at the pixel: its ray does not meet the
// ground in front of the camera (the pixel is on the horizon or above it),
// or meets it farther than any scene reaches. Empty when it may, and when
// the page has no pose to tell by.
std::string MonoPointRefusal(Manag& page, PointD pixel);
// The same reason in a few words, for a list of points: empty for Ground and
// NoRay.
std::string MonoCutInWords(MonoCut cut);
