#pragma once

// Kept for the files that still name the old place: the class is a shape of
// a page and lives in the model.
#include "model/PointMulti2.h"
