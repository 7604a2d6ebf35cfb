#include "host/DialogHost.h"
#include "platform/ui/NumberEdit.h"
#include "shapes/Sline.h"
#include "calibration/GridSearch.h"
