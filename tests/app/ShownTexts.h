#pragma once

// The texts a window shows, as a user reads them: what a help page may name.

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QString>
#include <QTabWidget>
#include <QWidget>

#include <set>

namespace showntexts {

// One text as a user reads it: no accelerator marks, one line, single
// spaces.
inline QString AsRead(QString text) {
    text.remove('&');
    return text.replace('\n', ' ').simplified();
}

// The window's title and the texts of its labels, buttons, group boxes,
// tabs, menus and commands, added to `shown`.
inline void Add(QWidget& root, std::set<QString>& shown) {
    shown.insert(AsRead(root.windowTitle()));
    for (auto* w : root.findChildren<QLabel*>())
        shown.insert(AsRead(w->text()));
    for (auto* w : root.findChildren<QAbstractButton*>())
        shown.insert(AsRead(w->text()));
    for (auto* w : root.findChildren<QGroupBox*>())
        shown.insert(AsRead(w->title()));
    for (auto* w : root.findChildren<QTabWidget*>())
        for (int i = 0; i < w->count(); ++i)
            shown.insert(AsRead(w->tabText(i)));
    for (auto* w : root.findChildren<QMenu*>())
        shown.insert(AsRead(w->title()));
    for (auto* w : root.findChildren<QAction*>())
        shown.insert(AsRead(w->text()));
}

}  // namespace showntexts
