#pragma once

// The program's own file dialog, answered from inside its loop as a user
// answers it.

#include <QApplication>
#include <QFileDialog>
#include <QObject>
#include <QTimer>

#include <functional>

namespace realdialog {

// Runs `ask`; the file dialog it opens is handed to `answer` from inside
// the dialog's own loop, and cancelled if `answer` leaves it open. False
// when no file dialog came.
inline bool WithFileDialog(const std::function<void()>& ask,
                           const std::function<void(QFileDialog&)>& answer) {
    bool came = false;
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [&, poll] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll->stop();
        poll->deleteLater();
        came = true;
        answer(*dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
    poll->start();
    ask();
    if (!came)
        delete poll;
    QApplication::processEvents();
    return came;
}

}  // namespace realdialog
