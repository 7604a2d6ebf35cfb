#pragma once

// Menu commands chosen as a user chooses them: a click on the menu's title
// in the menu bar, then a click on the item in the menu that opened.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/MainFrame.h"
#include "tests/support/ScriptedDialogs.h"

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

// "Файл" -> "Открыть", the file dialog answered with `path`.
inline void Open(CMainFrame& frame, const std::string& path) {
    testenv::ScriptedFileDialogs dialogs;
    dialogs.answers = {path};
    Choose(frame, "Файл", 57601);
    ASSERT_EQ(dialogs.opens, 1);
}

// "Файл" -> "Сохранить как", the file dialog answered with `path`.
inline void SaveAs(CMainFrame& frame, const std::string& path) {
    testenv::ScriptedFileDialogs dialogs;
    dialogs.answers = {path};
    Choose(frame, "Файл", 32817);
    EXPECT_EQ(dialogs.saves, 1);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::u8path(path))) << path;
}

// The items of "Файл" -> "Последние файлы" as the menu fills them when it
// opens.
inline QList<QAction*> RecentFiles(CMainFrame& frame) {
    QMenu* recent = nullptr;
    for (QMenu* m : frame.findChildren<QMenu*>())
        if (m->title() == QStringLiteral("Последние файлы"))
            recent = m;
    EXPECT_NE(recent, nullptr);
    if (!recent)
        return {};
    Q_EMIT recent->aboutToShow();
    return recent->actions();
}

// How a tool is started: its menu command or its palette button.
enum class Way { Menu, Palette };

// The orders a tool is reached in: each way alone, and each after the tool
// already ran and placed `placed` through one way, which must restart it.
struct Route {
    std::optional<Way> before;
    Way way;
    std::string what;
};

inline std::vector<Route> Routes(const std::string& placed) {
    return {
        {std::nullopt, Way::Menu, "menu"},
        {std::nullopt, Way::Palette, "palette"},
        {Way::Menu, Way::Menu, "menu after " + placed + " placed through the menu"},
        {Way::Palette, Way::Menu, "menu after " + placed + " placed through the palette"},
        {Way::Menu, Way::Palette, "palette after " + placed + " placed through the menu"},
    };
}

}  // namespace usermenu
