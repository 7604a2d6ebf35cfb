#pragma once

// A hook inside the save of a document: what a user does while the program
// writes the file, at a step of the save known in advance.

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QProgressBar>

#include <functional>
#include <utility>

#include "app/SaveProcDlg.h"

// Calls `act` with the position of the save's progress window when it
// shows (0) and each time it moves on: inside the save, before the save lets
// the window's events run. The last position (the bar's maximum) comes once
// every stream is written, with no pause of the save after it.
class SaveSteps : public QObject {
public:
    explicit SaveSteps(std::function<void(int position, int last)> act) : act_(std::move(act)) {
        qApp->installEventFilter(this);
    }
    ~SaveSteps() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show)
            return false;
        auto* progress = qobject_cast<SaveProcDlg*>(watched);
        if (!progress)
            return false;
        QProgressBar* bar = progress->Bar();
        QObject::connect(bar, &QProgressBar::valueChanged, this,
                         [this, bar](int value) { act_(value, bar->maximum()); });
        act_(bar->value(), bar->maximum());
        return false;
    }

private:
    std::function<void(int, int)> act_;
};
