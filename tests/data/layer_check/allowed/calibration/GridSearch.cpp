#include "calibration/GridSearch.h"
#include "orientation/CameraModel.h"
