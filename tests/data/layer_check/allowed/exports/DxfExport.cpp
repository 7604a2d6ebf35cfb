#include "document/ProjectData.h"
#include "shapes/DimLine.h"
