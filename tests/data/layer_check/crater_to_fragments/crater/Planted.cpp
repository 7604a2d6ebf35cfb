// The crater reaching into its peer, the fragments.
#include "exports/DxfExport.h"
#include "fragments/CarFrag.h"
