#pragma once

#include <QWidget>

#include "model/Shell.h"
#include "model/ViewPort.h"

// One of the three views of the main window: a photo view (left or right)
// or the Plan view. It owns its view transform and paints what it shows
// into a back buffer, so a repaint never flickers.
class ViewWidget : public QWidget {
    Q_OBJECT
public:
    ViewWidget(ViewId id, QWidget* parent = nullptr);

    ViewId Id() const { return id_; }
    ViewPort& Port() { return port_; }
    // Fits what the view shows into its window, unless locked.
    void FitToWindow();
    bool fitLocked = false;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    // A left click on the Plan, by tool mode.
    void PlanClick();

    ViewId id_;
    bool panning_ = false;
    PointD lastCursor_;
    ViewPort port_;
};
