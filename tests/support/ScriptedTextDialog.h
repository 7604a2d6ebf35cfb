#pragma once

// The real modal text dialog, driven by a script: while it lives, every text
// dialog that opens is handed to the next step of the script, and cancelled
// when the script has run out, so no test waits for a user.

#include <QApplication>
#include <QKeyEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <deque>
#include <functional>
#include <string>

#include "shapes/TextDialog.h"
#include "shapes/ui/TextInsDlg.h"

namespace testenv {

struct ScriptedTextDialog {
    using Step = std::function<void(TextInsDlg&)>;
    std::deque<Step> steps;
    int opened = 0;
    QTimer timer;
    TextDialogHandler previous;

    // With `installReal` the dialog's own handler is installed for the
    // script's lifetime; otherwise the one installed (the start-up's) stays.
    explicit ScriptedTextDialog(bool installReal = true) {
        previous = SetTextDialogHandler({});
        if (installReal)
            InstallTextInsDlgHandler();
        else
            SetTextDialogHandler(previous);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<TextInsDlg*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            ++opened;
            if (steps.empty()) {
                dialog->reject();
                return;
            }
            Step step = std::move(steps.front());
            steps.pop_front();
            step(*dialog);
            // A step that left the dialog open is answered with a cancel.
            if (dialog->isVisible())
                dialog->reject();
        });
        timer.start(10);
    }
    ~ScriptedTextDialog() {
        timer.stop();
        SetTextDialogHandler(previous);
    }
    ScriptedTextDialog(const ScriptedTextDialog&) = delete;
    ScriptedTextDialog& operator=(const ScriptedTextDialog&) = delete;

    // Types text as key presses carrying it (non-Latin letters too, which
    // the key helpers of QTest refuse).
    static void Type(QWidget* widget, const QString& text) {
        for (const QChar ch : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(widget, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(widget, &release);
        }
    }

    // A step that types the text, chooses the size entry, the anchor button
    // (1..6, 0 none) and the leader, and presses OK.
    static Step Fill(const QString& text, const QString& size, int anchor, bool leader) {
        return [=](TextInsDlg& d) {
            auto* edit = d.findChild<QTextEdit*>("10123");
            edit->selectAll();
            Type(edit, text);
            auto* sizes = d.findChild<QComboBox*>("10125");
            sizes->setCurrentIndex(sizes->findText(size));
            if (anchor >= 1 && anchor <= 6)
                QTest::mouseClick(d.findChild<QRadioButton*>(QString::number(10126 + anchor)),
                                  Qt::LeftButton);
            auto* check = d.findChild<QCheckBox*>("10133");
            if (check->isChecked() != leader)
                QTest::mouseClick(check, Qt::LeftButton);
            QTest::mouseClick(d.findChild<QPushButton*>("1016"), Qt::LeftButton);
        };
    }
};

}  // namespace testenv
