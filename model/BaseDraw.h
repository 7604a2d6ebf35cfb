#pragma once

#include <QPen>
#include <QtGlobal>

#include "model/DrawKit.h"
#include "model/Shape.h"

// The base of the line-like shapes (straight lines, curves, arcs, rectangles)
// and of the line tools. It keeps what they share beyond Shape: the pen made
// from a stored line type.
class BaseDraw : public Shape {
public:
    BaseDraw() = default;
    BaseDraw(const BaseDraw&) = default;

    // Line types as documents store them: the original drawing library's
    // dash styles 0..5 (0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot,
    // 5 "custom" without a pattern, which draws solid); 6 and above mean the
    // program's own pattern of kCustomDash. The panels offer 0, 3 and 1.
    static constexpr int kDashSolid = 0;
    static constexpr int kDashDash = 1;
    static constexpr int kDashDashDot = 3;
    static constexpr int kDashCustomFrom = 6;
    // Dash and gap of the program's own pattern, in pen widths.
    static constexpr qreal kCustomDash[2] = {5.0, 1.0};

    // A world-unit pen of the colour and width drawn with the line type.
    static QPen LinePen(quint32 argb, double width, int dashType) {
        QPen pen = draw::MakePen(argb, width, DashStyleOf(dashType));
        if (dashType >= kDashCustomFrom)
            pen.setDashPattern({kCustomDash[0], kCustomDash[1]});
        return pen;
    }

    // The dash pattern of a line type in pen widths; empty when solid.
    static QVector<qreal> DashPattern(int dashType) {
        return LinePen(0xFF000000u, 1.0, dashType).dashPattern();
    }

private:
    static draw::DashStyle DashStyleOf(int dashType) {
        switch (dashType) {
            case 1:
                return draw::DashStyle::Dash;
            case 2:
                return draw::DashStyle::Dot;
            case 3:
                return draw::DashStyle::DashDot;
            case 4:
                return draw::DashStyle::DashDotDot;
            default:
                return draw::DashStyle::Solid;
        }
    }
};
