#pragma once

// What a user sees of a view: the shown main window grabbed whole, as the
// screen shows it, cut to the view's rectangle in window coordinates. A
// view is painted at its place in the window, so that place is part of
// what a test sees; a lone widget's grab would paint it at its own origin.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QRgb>
#include <QWidget>

#include <cstdlib>

#include "model/EncodedPicture.h"

namespace windowgrab {

// The widget's rectangle in its window, in window coordinates.
inline QRect InWindow(const QWidget* widget) {
    const QWidget* window = widget->window();
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

// The window that holds the widget, grabbed whole.
inline QImage Window(QWidget* widget) {
    QWidget* window = widget->window();
    EXPECT_TRUE(window->isVisible()) << "a grab shows what the screen shows: a shown window";
    return window->grab().toImage();
}

// The part of a grab of the widget's window that shows the widget, one
// pixel a widget pixel.
inline QImage Cut(const QImage& window, const QWidget* widget) {
    const qreal ratio = window.devicePixelRatio();
    const QRect r = InWindow(widget);
    QImage part = window.copy(QRect(QPoint(qRound(r.x() * ratio), qRound(r.y() * ratio)),
                                    QSize(qRound(r.width() * ratio), qRound(r.height() * ratio))));
    part.setDevicePixelRatio(1);
    if (part.size() != r.size())
        part = part.scaled(r.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return part;
}

// The view as the window shows it.
inline QImage Shown(QWidget* view) {
    return Cut(Window(view), view);
}

// The view as the window shows it once the pictures' decodes have landed: a
// paint may start one and show a coarser image (or none) until it lands,
// and on a loaded machine that takes any time.
inline QImage SettledShown(QWidget* view) {
    QImage shot;
    for (int round = 0; round < 20; ++round) {
        // A decode counts when it starts: one a paint began before the count
        // is read must land first, or the grab shows its picture missing.
        EncodedPicture::WaitForBackgroundDecodes();
        const auto decodes = EncodedPicture::DecodeCount();
        shot = Shown(view);
        EncodedPicture::WaitForBackgroundDecodes();
        if (EncodedPicture::DecodeCount() == decodes)
            break;
    }
    return shot;
}

// Pixels of the widget, as its shown window has it, that are not the white
// background.
inline int Coloured(QWidget* widget) {
    const QImage shot = Shown(widget);
    int n = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            n += shot.pixelColor(x, y) != QColor(Qt::white);
    return n;
}

// Two grabs show the same drawing where a document stored in between keeps
// coordinates to six significant digits: an edge may shade a little
// otherwise or move by a pixel, and nothing more.
// `allowedOdd` pixels may differ: where two drawings cross, which one is
// painted last may change without anything moving.
inline bool DrawnAlike(const QImage& a, const QImage& b, int allowedOdd = 0) {
    if (a.size() != b.size())
        return false;
    auto near = [](QRgb p, QRgb q) {
        return std::abs(qRed(p) - qRed(q)) <= 24 && std::abs(qGreen(p) - qGreen(q)) <= 24 &&
               std::abs(qBlue(p) - qBlue(q)) <= 24;
    };
    auto alike = [&](const QImage& x, const QImage& y) {
        int odd = 0;
        for (int row = 0; row < x.height(); ++row)
            for (int col = 0; col < x.width(); ++col) {
                bool found = false;
                for (int dy = -1; dy <= 1 && !found; ++dy)
                    for (int dx = -1; dx <= 1 && !found; ++dx)
                        found = y.valid(col + dx, row + dy) &&
                                near(x.pixel(col, row), y.pixel(col + dx, row + dy));
                if (!found && ++odd > allowedOdd)
                    return false;
            }
        return true;
    };
    return alike(a, b) && alike(b, a);
}

}  // namespace windowgrab
