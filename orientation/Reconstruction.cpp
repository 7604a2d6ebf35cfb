#include "orientation/Reconstruction.h"

#include <cmath>
#include <vector>

#include <opencv2/calib3d.hpp>

#include "model/Geometry.h"
#include "model/Manag.h"
#include "model/Orientir.h"
#include "model/PlanTurn.h"
#include "orientation/Calculate.h"
#include "orientation/CameraModel.h"
#include "orientation/PhotoSet.h"
#include "platform/Numbers.h"

namespace {

Point3D Sub(const Point3D& a, const Point3D& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Point3D Add(const Point3D& a, const Point3D& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Point3D Scale(const Point3D& a, double s) {
    return {a.x * s, a.y * s, a.z * s};
}
double Dot(const Point3D& a, const Point3D& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Point3D Cross(const Point3D& a, const Point3D& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Length(const Point3D& a) {
    return std::sqrt(Dot(a, a));
}
bool IsFinite(const Point3D& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

Point3D CameraPositionOf(const Manag& page) {
    return {page.cameraPosition.x, page.cameraPosition.y, page.cameraPosition.z};
}

}  // namespace

std::optional<ViewRay> PixelRay(CameraModel& camera, const Orientir& pose, int pictureWidth,
                                int pictureHeight, PointD pixel) {
    camera.UpdateDistortionMatrix();
    camera.UpdateCameraMatrix(pictureWidth, pictureHeight);
    const cv::Mat& k = camera.cameraMatrix;
    // The matrix the pose and the undistortion use, so that all three agree
    // on the principal point, also for a portrait picture.
    const double f = k.at<float>(0, 0);
    const double cx = k.at<float>(0, 2);
    const double cy = k.at<float>(1, 2);
    if (!(f > 0))
        return std::nullopt;

    const std::vector<cv::Point2d> image{{pixel.x, pictureHeight - pixel.y}};
    std::vector<cv::Point2d> ideal;
    cv::undistortPoints(image, ideal, k, camera.distortionMatrix, cv::noArray(), k);
    const double u = ideal[0].x, v = ideal[0].y;
    // OpenCV's camera frame: x right, y down, z forward.
    const double d[3] = {u - cx, v - cy, f};

    const auto& r = pose.rotation;
    const Point3D c{pose.cameraPos[0], pose.cameraPos[1], pose.cameraPos[2]};
    const Point3D rd{r[0][0] * d[0] + r[0][1] * d[1] + r[0][2] * d[2],
                     r[1][0] * d[0] + r[1][1] * d[1] + r[1][2] * d[2],
                     r[2][0] * d[0] + r[2][1] * d[1] + r[2][2] * d[2]};
    ViewRay ray;
    ray.point = Add(c, rd);
    ray.camera = c;
    ray.direction = Sub(ray.camera, ray.point);
    if (!IsFinite(ray.point) || !IsFinite(ray.camera))
        return std::nullopt;
    return ray;
}

std::optional<ViewRay> PixelRay(CameraModel& camera, Manag& page, PointD pixel) {
    // An object short of a corner has no pose, whatever one it had before.
    Orientir* pose = page.FindOrientir();
    if (!pose || pose->corners.size() < 4)
        return std::nullopt;
    const cv::Size size = PagePictureSize(page);
    return PixelRay(camera, *pose, size.width, size.height, pixel);
}

std::optional<Point3D> ClosestPointOfRays(const ViewRay& a, const ViewRay& b, double& skew) {
    const Point3D& da = a.direction;
    const Point3D& db = b.direction;
    const Point3D n = Cross(da, db);
    const double nn = Length(n);
    if (!(nn > 0) || !std::isfinite(nn))
        return std::nullopt;
    const double s = Dot(Sub(a.camera, b.camera), n) / nn;

    // Feet of the common perpendicular: camera + direction * t on each line,
    // with the connecting segment normal to both directions. Written along
    // the directions rather than by height, so that a level ray is no special
    // case; |da x db|^2 is the system's determinant.
    const Point3D w = Sub(a.camera, b.camera);
    const double aa = Dot(da, da), bb = Dot(db, db), ab = Dot(da, db);
    const double wa = Dot(w, da), wb = Dot(w, db);
    const double det = nn * nn;
    const double ta = (ab * wb - bb * wa) / det;
    const double tb = (aa * wb - ab * wa) / det;
    const Point3D pa = Add(a.camera, Scale(da, ta));
    const Point3D pb = Add(b.camera, Scale(db, tb));
    const Point3D mid = MidPoint3D(pa, pb);
    if (!IsFinite(mid) || !std::isfinite(s))
        return std::nullopt;
    skew = s;
    return mid;
}

double IntersectionAngleMeasure(const Point3D& cameraA, const Point3D& cameraB, const Point3D& p) {
    const double da = Length(Sub(cameraA, p));
    const double db = Length(Sub(cameraB, p));
    const bool aNearer = da <= db;
    const Point3D& nearer = aNearer ? cameraA : cameraB;
    const Point3D& farther = aNearer ? cameraB : cameraA;
    const double c = aNearer ? da : db;
    const double far = aNearer ? db : da;
    if (!(c > 0))
        return 0;
    // The point as far from p as the nearer camera, towards the farther one.
    const Point3D q = Add(p, Scale(Sub(farther, p), c / far));
    return Length(Sub(q, nearer)) / c;
}

Point3D MidPoint3D(const Point3D& a, const Point3D& b) {
    return {(a.x + b.x) * 0.5, (a.y + b.y) * 0.5, (a.z + b.z) * 0.5};
}

void ApplySeriesTransform(Point3D& p, int series) {
    const PhotoSet* set = PhotoSetInstance();
    if (!set || series < 2 || set->stitches.size() < static_cast<std::size_t>(series - 1))
        return;
    const StitchRecord& rec = set->stitches[series - 2];
    p.x += rec.dx;
    p.y += rec.dy;
    p.z += rec.dz;
    RotatePoint3About(p.x, p.y, p.z, rec.x, rec.y, rec.z, rec.dAngle);
}

void ApplyPlanRotation(Point3D& p, int series) {
    p = PlanTurn::OfPlan(series).Apply(p);
}

std::optional<StereoPoint> ReconstructStereoPoint(Manag& a, Manag& b, PointD pixelA,
                                                  PointD pixelB) {
    CameraModel* camera = CameraModelInstance();
    if (!camera)
        return std::nullopt;
    const std::optional<ViewRay> rayA = PixelRay(*camera, a, pixelA);
    if (!rayA)
        return std::nullopt;
    const std::optional<ViewRay> rayB = PixelRay(*camera, b, pixelB);
    if (!rayB)
        return std::nullopt;
    StereoPoint out;
    const std::optional<Point3D> p = ClosestPointOfRays(*rayA, *rayB, out.skew);
    if (!p)
        return std::nullopt;
    out.point = *p;
    out.measure = IntersectionAngleMeasure(CameraPositionOf(a), CameraPositionOf(b), out.point);
    if (a.orientNumber == b.orientNumber)
        ApplySeriesTransform(out.point, a.orientNumber);
    // The point goes onto the plan of the first photo's series.
    ApplyPlanRotation(out.point, a.orientNumber);
    return out;
}

MonoCut CutMonoRay(Manag& page, PointD pixel, Point3D* point) {
    CameraModel* camera = CameraModelInstance();
    if (!camera)
        return MonoCut::NoRay;
    const std::optional<ViewRay> ray = PixelRay(*camera, page, pixel);
    if (!ray)
        return MonoCut::NoRay;
    // The ray runs from the camera through the pixel: the ground is ahead
    // only where it is reached at a positive multiple of that step. Taken
    // backwards, the line meets the ground behind the camera.
    const Point3D forward = Sub(ray->point, ray->camera);
    // A measuring object never posed has no turn: no ray to tell by.
    if (!(Length(forward) > 0))
        return MonoCut::NoRay;
    const double step = -ray->camera.z / forward.z;
    if (!(step > 0) || !std::isfinite(step))
        return MonoCut::NotAhead;
    if (const Point3D ahead = Add(ray->camera, Scale(forward, step));
        !IsFinite(ahead) || !(Length(ahead) <= platform::kSceneBoundMetres))
        return MonoCut::TooFar;
    // The point as the line's cut with z = 0 has always been written.
    const Point3D& p = ray->point;
    const Point3D& d = ray->direction;
    Point3D ground{p.x + d.x * (0 - p.z) / d.z, p.y + d.y * (0 - p.z) / d.z, 0};
    if (!IsFinite(ground))
        return MonoCut::TooFar;
    if (point) {
        ApplySeriesTransform(ground, page.orientNumber);
        ApplyPlanRotation(ground, page.orientNumber);
        *point = ground;
    }
    return MonoCut::Ground;
}

std::optional<Point3D> ReconstructMonoPoint(Manag& page, PointD pixel) {
    Point3D p;
    if (CutMonoRay(page, pixel, &p) != MonoCut::Ground)
        return std::nullopt;
    return p;
}

std::string MonoPointRefusal(Manag& page, PointD pixel) {
    switch (CutMonoRay(page, pixel)) {
        case MonoCut::NotAhead:
            return "Моно точка не установлена: луч из фотокамеры через это место снимка не "
                   "встречает землю перед фотокамерой (место на линии горизонта или выше неё).\n"
                   "Укажите точку на земле.";
        case MonoCut::TooFar:
            return "Моно точка не установлена: луч из фотокамеры через это место снимка "
                   "встречает землю дальше 100 км от мерного объекта (место у самой линии "
                   "горизонта).\nУкажите точку на земле ближе к фотокамере.";
        case MonoCut::Ground:
        case MonoCut::NoRay:
            break;
    }
    return {};
}

std::string MonoCutInWords(MonoCut cut) {
    switch (cut) {
        case MonoCut::NotAhead:
            return "луч из фотокамеры через её место на снимке не встречает землю перед "
                   "фотокамерой (место на линии горизонта или выше неё)";
        case MonoCut::TooFar:
            return "луч из фотокамеры через её место на снимке встречает землю дальше 100 км "
                   "от мерного объекта";
        case MonoCut::Ground:
        case MonoCut::NoRay:
            break;
    }
    return {};
}
