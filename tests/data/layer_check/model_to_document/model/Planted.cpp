// A model source reaching up into the document layer: the layering check must fail on it.
#include "model/PointD.h"
#include "document/ProjectData.h"
