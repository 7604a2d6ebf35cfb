#pragma once

// Menu commands chosen as a user chooses them: a click on the menu's title
// in the menu bar, then a click on the item in the menu that opened.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include "app/MainFrame.h"

namespace usermenu {

inline void Choose(CMainFrame& frame, const char* title, int command) {
    QMenuBar* bar = frame.menuBar();
    QAction* top = nullptr;
    for (QAction* a : bar->actions())
        if (a->text() == QString::fromUtf8(title))
            top = a;
    ASSERT_TRUE(top && top->menu()) << title;
    QAction* item = frame.Action(command);
    ASSERT_NE(item, nullptr) << command;
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(top).center());
    QMenu* menu = top->menu();
    ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); })) << title;
    const QPoint at = menu->actionGeometry(item).center();
    QTest::mouseMove(menu, at);
    QTest::mouseClick(menu, Qt::LeftButton, {}, at);
    QApplication::processEvents();
    EXPECT_FALSE(menu->isVisible());
}

}  // namespace usermenu
