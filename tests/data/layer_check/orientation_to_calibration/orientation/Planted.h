#pragma once
// An orientation header reaching up into calibration.
#include "model/PointD.h"
#include "calibration/CalibrationRecord.h"
