#include "exports/DxfExport.h"
#include "fragments/CarFrag.h"
