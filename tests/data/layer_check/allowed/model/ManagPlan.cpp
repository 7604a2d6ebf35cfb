#include "model/ManagPlan.h"
#include <model/PointD.h>
#include "platform/Folders.h"
