#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTranslator>

#include <memory>

#include "app/MainFrame.h"
#include "app/ZelmarApp.h"
#include "model/ShapeRegistry.h"
#include "platform/MessageBox.h"
#include "platform/QtTranslations.h"

// Qt's own texts (standard buttons, edit field menus, file dialogs) follow the
// Russian interface after the start-up, whatever the desktop language is.
TEST(StartUp, QtStandardTextsAreRussian) {
    ShapeRegistry::Scope scope;
    platform::MessageRecorder messages;
    StartUp start = StartProgram({});
    ASSERT_EQ(start.exitCode, 0);

    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString::fromUtf8("Отмена"));
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QString::fromUtf8("Отмена"));

    // The edit field's menu, without the shortcuts after the tab.
    QLineEdit edit(QStringLiteral("текст"));
    edit.selectAll();
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList texts;
    for (const QAction* a : menu->actions())
        if (!a->isSeparator())
            texts << a->text().section('\t', 0, 0);
    EXPECT_TRUE(texts.contains(QString::fromUtf8("&Копировать"))) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains(QString::fromUtf8("В&ставить"))) << texts.join('|').toStdString();

    EXPECT_NE(QCoreApplication::translate("QFileDialog", "Files of type:"),
              QStringLiteral("Files of type:"));

    // A second start in the same process adds no second copy.
    const int before = QCoreApplication::instance()->findChildren<QTranslator*>().size();
    platform::InstallQtTranslations();
    EXPECT_EQ(QCoreApplication::instance()->findChildren<QTranslator*>().size(), before);
    start.frame.reset();
}
