#pragma once

#include <QSlider>

// A slider that also tells when the mouse lets it go, after a drag or after
// a click on its channel: the calibration dialogs recompute only then, not
// on every step of a drag or of the keyboard.
class TrackBar : public QSlider {
    Q_OBJECT
public:
    explicit TrackBar(Qt::Orientation orientation, QWidget* parent = nullptr);

    // The range, with the page step one fifth of it and the position kept
    // inside it, without a change signal.
    void SetRangeQuietly(int low, int high);
    // The position, clamped to the range, without a change signal.
    void SetPositionQuietly(int position);

Q_SIGNALS:
    void released();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};
