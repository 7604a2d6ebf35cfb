#include "calibration/ui/CalibDlg.h"
#include "orientation/CameraModel.h"
#include "host/DialogHost.h"
