#pragma once

#include <opencv2/core.hpp>

#include "orientation/CalibrationRecord.h"
#include "orientation/SimpleModelRecord.h"

// The one camera of the program: the calibrated pinhole model with the two
// OpenCV matrices built from it, which every pose and ray computation reads,
// and the older simple model, which only the calibration dialogs edit.
//
// The matrices describe the photo last processed: whoever hands a photo's
// points to OpenCV rebuilds both for that photo's picture size first.
class CameraModel {
public:
    // Stores itself as the instance (see CameraModelInstance).
    CameraModel();
    ~CameraModel();
    CameraModel(const CameraModel&) = delete;
    CameraModel& operator=(const CameraModel&) = delete;

    // A new 1 x 5 float matrix (k1, k2, p1, p2, k3).
    void UpdateDistortionMatrix();
    // A new 3 x 3 float matrix for a picture of that size (0 x 0 when the page
    // has none). A picture narrower than tall was taken with the camera
    // turned, so cx and cy change places.
    void UpdateCameraMatrix(int pictureWidth, int pictureHeight);

    // The pose of every photo with a measuring object from its four corners,
    // then the photo numbering, the Plan points and both photo views.
    void ComputePoses();
    // After anything that changes the geometry: the poses (when asked), then
    // every length that depends on them.
    void RecomputeOrientation(bool withPoses);
    // RecomputeOrientation with poses; with `objectsCompleted` (measuring
    // objects the open left short of a corner were just completed) their
    // photos' points come onto the Plan as an open of the saved document
    // puts them.
    void RecomputeWithCompleted(bool objectsCompleted);

    // Takes a database record as the document's camera: its ten values, then
    // both matrices in the landscape form.
    void TakeCalibration(const CalibrationRecord& record);
    // Takes a database record's simple model; its focus becomes the nominal
    // focus that the focus search starts from.
    void TakeSimpleModel(const SimpleModelRecord& record);

    // Simple model, metres (distor a plain number).
    double focus = 0.006;
    double nominalFocus = 0.006;
    double diag = 0.007;
    double xf = 0.0;
    double yf = 0.0;
    double xm = 0.0;
    double ym = 0.0;
    double distor = 4000.0;

    // Calibration of the document's camera, pixels; cx, cy in the image frame
    // (y down from the top edge). Unset (0) until a camera is taken.
    double width = 0;
    double height = 0;
    double fpix = 0;
    double cx = 0;
    double cy = 0;
    double k1 = 0;
    double k2 = 0;
    double k3 = 0;
    double p1 = 0;
    double p2 = 0;

    cv::Mat distortionMatrix;  // CV_32F, 1 x 5
    cv::Mat cameraMatrix;      // CV_32F, 3 x 3

    bool calibMode = false;          // copy of the document's calibration mode
    bool simpleModelEdited = false;  // a dialog changed a simple-model value
};

// The camera model made by the main window; null before and after it.
CameraModel* CameraModelInstance();
