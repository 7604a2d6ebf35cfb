// A calibration dialog reaching up into the shapes.
#include "calibration/GridSearch.h"
#include <shapes/DimLine.h>
