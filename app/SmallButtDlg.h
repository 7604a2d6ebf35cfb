#pragma once

#include <QWidget>

#include <functional>

class QToolButton;

// The small panel in the bottom-right corner of a photo view that steps to
// the previous or next photo.
class SmallButtDlg : public QWidget {
    Q_OBJECT
public:
    SmallButtDlg(QWidget* view, std::function<void()> previous, std::function<void()> next);
    QToolButton* PreviousButton() const { return previous_; }
    QToolButton* NextButton() const { return next_; }
    void EnableButtons(bool enable);

protected:
    // Follows the view's size, so the panel stays in its corner.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PlaceInCorner();
    QToolButton* previous_;
    QToolButton* next_;
};
