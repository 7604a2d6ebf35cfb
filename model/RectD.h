#pragma once

#include "model/Err.h"
#include "model/PointD.h"

// An axis-aligned rectangle of doubles (bounds of a manager's shapes).
struct RectD {
    PointD corners[4];  // (min x, min y), (max x, min y), (max x, max y), (min x, max y)
    double minX = 0, maxX = 0, minY = 0, maxY = 0;

    RectD(double minx, double miny, double maxx, double maxy)
        : corners{{minx, miny}, {maxx, miny}, {maxx, maxy}, {minx, maxy}},
          minX(minx), maxX(maxx), minY(miny), maxY(maxy) {
        if (minx > maxx || miny > maxy) throw Err("Incorrect max min values in RectD");
    }
};
