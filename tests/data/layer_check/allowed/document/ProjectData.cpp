#include "shapes/Sline.h"
#include "orientation/Orientir.h"
