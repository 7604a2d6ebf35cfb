// A calibration source reaching up into the shapes.
#include "orientation/CameraModel.h"
#include "shapes/DimLine.h"
