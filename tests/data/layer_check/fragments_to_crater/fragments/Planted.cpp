// Fragments reaching into their peer, the crater.
#include "exports/DxfExport.h"
#include "crater/Voronka.h"
