#pragma once
#include "model/PointD.h"
#include "platform/Folders.h"
