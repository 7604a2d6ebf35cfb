#pragma once

// Kept for the files that still name the old place: the camera model shares
// the record, so it lives below calibration.
#include "orientation/CalibrationRecord.h"
