#include "crater/Voronka.h"
#include "exports/ViewPrint.h"
