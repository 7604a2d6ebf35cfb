#pragma once

// A hook inside the loading of photos: what a user does while the program
// works, at a step of the work known in advance.

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QProgressBar>

#include <functional>
#include <utility>

#include "app/LoadProcDlg.h"

// Calls `act` with the count each time the progress window of a load moves
// on: inside the loading loop, a photo through, before the loop lets the
// window's events run.
class LoadSteps : public QObject {
public:
    explicit LoadSteps(std::function<void(int)> act) : act_(std::move(act)) {
        qApp->installEventFilter(this);
    }
    ~LoadSteps() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show)
            if (auto* progress = qobject_cast<LoadProcDlg*>(watched))
                QObject::connect(progress->Bar(), &QProgressBar::valueChanged, this, act_);
        return false;
    }

private:
    std::function<void(int)> act_;
};
