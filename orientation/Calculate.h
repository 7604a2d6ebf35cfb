#pragma once

#include <string>

#include <opencv2/core.hpp>

#include "orientation/CalibrationRecord.h"

class CameraModel;
class Manag;
class Orientir;

// Camera pose of a photo from the four corners of its measuring object.
//
// The Plan frame is the measuring object's frame: origin at its centre, x
// along A->B, y along B->C, z towards the cameras. The camera frame is
// OpenCV's (x right, y down, z forward).

// The corners D, C, B, A of a measuring object with sides dAB (A->B) and dBC
// (B->C) in the Plan frame, as a 4 x 1 matrix of CV_32FC3 points. Raises
// cv::Exception (cv::Error::StsAssert, "dBC > 0" or "dAB > 0") when a side,
// taken as a float, is not greater than 0.
void GetSingleMarkerObjectPoints2(double dAB, double dBC, cv::OutputArray objPoints);

// One pose per corner set (each four image points in the order D, C, B, A) by
// cv::solvePnP (iterative, no extrinsic guess). rvecs and tvecs become n x 1
// CV_64FC3; objPoints, when asked for, the object points used.
void EstimatePoseSingleMarkers2(cv::InputArrayOfArrays corners, double dAB, double dBC,
                                cv::InputArray cameraMatrix, cv::InputArray distCoeffs,
                                cv::OutputArray rvecs, cv::OutputArray tvecs,
                                cv::OutputArray objPoints = cv::noArray());

// The pose of every corner set (a 4 x 1 Mat of points each) against the
// object points, one solvePnP each; the object points are handed back when
// asked for.
void SolvePosesOfCornerSets(const cv::Mat& objectPoints, cv::InputArrayOfArrays corners,
                            cv::InputArray cameraMatrix, cv::InputArray distCoeffs,
                            cv::OutputArray rvecs, cv::OutputArray tvecs,
                            cv::OutputArray objPoints);

// The 4 x 4 CV_64F transform from the Plan frame into the camera frame:
// [R t; 0 0 0 1] with R = Rodrigues(rvec).
void MakePoseMatrix(cv::InputArray rvec, cv::InputArray tvec, cv::OutputArray pose);

// A photo's pose from its 4 x 4 CV_64F camera frame -> Plan frame transform
// (the inverse of MakePoseMatrix's): the Orientir's rotation and cameraPos,
// and the page's cameraPosition.
void StorePose(const cv::Mat& cameraToPlan, Orientir& orientir, Manag& page);

// The page's picture size in pixels as the picture reports it (0 x 0 without
// a picture object).
cv::Size PagePictureSize(const Manag& page);

// The camera's ten calibration values as a record.
CalibrationRecord CalibrationOf(const CameraModel& camera);

// A camera has been chosen whose matrix can give a pose: every calibration
// value lies in its range (see CalibrationLimits.h).
bool HasCalibration(const CameraModel& camera);

// The lengths a side of a measuring object may have, metres: from a
// centimetre (the document keeps the Plan's places to six decimals, and a
// smaller object would leave them nothing to tell apart) to a kilometre
// (its diagonal, kept as the third side, stays within the scene's bound).
inline constexpr double kMinSideMetres = 0.01;
inline constexpr double kMaxSideMetres = 1000;
inline constexpr const char* kSideRangeText = "от 0.01 до 1000 м";
bool SideUsable(double side);
// Sides of a measuring object a pose can be computed with: both within the
// range above.
bool SidesUsable(double dAB, double dBC);

// Texts of the failures ComputePagePose reports.
inline constexpr const char* kNoCameraMessage =
    "Камера не выбрана: положение камеры по мерному объекту не вычисляется.";
inline constexpr const char* kBadSidesMessage =
    "Неверные размеры мерного объекта: стороны должны быть от 0.01 до 1000 м.";

// The pose of one photo from its measuring object (the first Orientir of its
// node list) and the sides dAB, dBC: the Orientir's rotation (camera frame ->
// Plan frame, row by row) and cameraPos, and the page's cameraPosition.
// Rebuilds the camera's two matrices for the page's picture.
//
// Returns false and changes no pose when the page has no complete measuring
// object (error left empty), when no camera has been chosen, when a side is
// not positive, when the corners are degenerate on the photo or once the
// camera's lens is taken out of them, or when OpenCV fails; in those cases
// *error (when given) receives a Russian text for the user naming the cause.
// Nothing is shown here: the caller decides.
bool ComputePagePose(CameraModel& camera, Manag& page, double dAB, double dBC, std::string* error);

// As ComputePagePose, but no pose is stored: whether the camera can give the
// page its pose, and why not.
bool CheckPagePose(CameraModel& camera, const Manag& page, double dAB, double dBC,
                   std::string* error);

// Empty when the record's calibration gives a pose to every photo of the
// photo set the camera gives one; otherwise why not, for the first photo it
// fails. The camera keeps its own calibration.
std::string PoseLostWith(CameraModel& camera, const CalibrationRecord& record);
