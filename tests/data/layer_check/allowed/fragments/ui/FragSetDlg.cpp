#include "fragments/CarFrag.h"
#include "exports/DxfExport.h"
#include "document/ProjectData.h"
