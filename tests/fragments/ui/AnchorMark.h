#pragma once

// What a click on a preview changed on screen: the anchor's mark and nothing
// far from it.

#include <QImage>
#include <QPoint>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace anchormark {

struct Change {
    int pixels = 0;    // pixels that differ
    int farthest = 0;  // largest distance (pixels, along x or y) from the click
};

inline Change Between(const QImage& before, const QImage& after, QPoint click) {
    Change c;
    for (int y = 0; y < std::min(before.height(), after.height()); ++y)
        for (int x = 0; x < std::min(before.width(), after.width()); ++x)
            if (before.pixel(x, y) != after.pixel(x, y)) {
                ++c.pixels;
                c.farthest =
                    std::max({c.farthest, std::abs(x - click.x()), std::abs(y - click.y())});
            }
    return c;
}

}  // namespace anchormark
