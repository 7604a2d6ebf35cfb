// A new top-level source folder the layer table does not know.
#include "model/PointD.h"
