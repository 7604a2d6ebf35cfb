#pragma once

#include <QObject>
#include <QPointer>

#include <memory>
#include <utility>
#include <vector>

class CMainFrame;
class QWidget;

// While work lets the window's events run (CMainFrame::Busy), what the user
// does reaches this filter of the application before any window or widget:
// a click or key is refused with the word in the status bar and dropped, so
// nothing starts inside the work, now or after it; a close of a window (Esc
// in the dialog that runs the work included) is held and comes once the
// work is over. A modal window the work itself opened (a message) answers
// as usual.
class InputDuringWork : public QObject {
public:
    // Installed on the application until it is deleted (before `frame`).
    explicit InputDuringWork(CMainFrame& frame);

    // The frame turns busy: the modal window open now (the dialog a command
    // ran from) takes no input until the work is over.
    void WorkBegins();
    // The frame is no longer busy: the releases held for it go out now.
    void WorkEnds();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool OpenedByTheWork(QObject* receiver) const;
    bool HoldClose(QObject* watched, QEvent* event);
    // True when Esc in `window` is its close box: the dialogs that run work.
    bool ClosesOnEsc(const QWidget* window) const;

    // A release during the work: dropped with the press it follows, held
    // when its press came before the work (a slider or a view being
    // dragged), which would otherwise never end.
    bool AnswerRelease(QObject* watched, QEvent* event);

    CMainFrame& frame_;
    QPointer<QWidget> modalBefore_;
    // The buttons whose press the work refused.
    Qt::MouseButtons refusedButtons_ = Qt::NoButton;
    std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> heldReleases_;
};
