#include "calibration/CalibrationRecord.h"
#include "model/Manag.h"
