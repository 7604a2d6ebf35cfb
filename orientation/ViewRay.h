#pragma once

#include "model/Point3D.h"

// The viewing ray of a photo pixel in the Plan frame. Only the line matters:
// `point` lies on it at a distance from the camera that is a pixel length.
struct ViewRay {
    Point3D point;      // camera plus the pixel's direction
    Point3D camera;     // the camera position
    Point3D direction;  // camera - point: from the far point back to the camera
};
