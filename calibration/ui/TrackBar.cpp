/*
 * Wraps QSlider with quiet setters and a signal emitted when the mouse lets the slider go.
 */
#include "calibration/ui/TrackBar.h"

#include <QMouseEvent>
#include <QSignalBlocker>

#include <algorithm>

TrackBar::TrackBar(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent) {
    setSingleStep(1);
    setTracking(true);
}

void TrackBar::SetRangeQuietly(int low, int high) {
    const QSignalBlocker block(this);
    setRange(low, high);
    // For a range of 5000 the page step is 1000. A range under 5 keeps a step of 1.
    setPageStep(std::max(1, (high - low) / 5));
}

void TrackBar::SetPositionQuietly(int position) {
    const QSignalBlocker block(this);
    setValue(position);
}

void TrackBar::mouseReleaseEvent(QMouseEvent* event) {
    QSlider::mouseReleaseEvent(event);
    // The signal is emitted after the base handler, so the final position is already set. Only the
    // left button emits it.
    if (event->button() == Qt::LeftButton)
        Q_EMIT released();
}
