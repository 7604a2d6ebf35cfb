#pragma once
// A model header reaching up into orientation: the layering check must fail on it.
#include "model/PointD.h"
#include "orientation/Orientir.h"
