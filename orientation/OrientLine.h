#pragma once

// Kept for the files that still name the old place: the stitch line is a
// shape of a page and lives in the model; stitching stays here.
#include "model/OrientLine.h"
#include "orientation/Stitch.h"
