#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>
#include <QTreeView>

#include <sys/time.h>

#include <filesystem>
#include <map>
#include <memory>

#include "app/MainFrame.h"
#include "app/ZelmarApp.h"
#include "model/ShapeRegistry.h"
#include "platform/FileDialog.h"
#include "platform/FileIO.h"
#include "platform/MessageBox.h"
#include "platform/QtTranslations.h"
#include "tests/support/TestEnvironment.h"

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

// The file dialogs speak Russian in their lists too: the kind of a folder and
// the dates, which Qt takes from elsewhere than its other texts, and the
// sizes, whatever the desktop's language. Seen in the dialog of "Открыть", on
// a folder the user goes to.
TEST(StartUp, FileDialogsListKindsSizesAndDatesInRussian) {
    namespace fs = std::filesystem;
    ShapeRegistry::Scope scope;
    platform::MessageRecorder messages;
    const platform::OpenFileHandler previous = platform::SetOpenFileHandler({});
    StartUp start = StartProgram({});
    ASSERT_EQ(start.exitCode, 0);

    const std::string dir = testenv::NewTempDir("dialog-ru");
    fs::create_directory(fs::u8path(dir + "/Протоколы"));
    ASSERT_TRUE(platform::WriteFileAtomic(dir + "/место.mrv", std::string(2048, 'x')));
    // Both last changed on 13 December 2023 at 14:05.
    const QDateTime when(QDate(2023, 12, 13), QTime(14, 5));
    for (const char* name : {"/Протоколы", "/место.mrv"}) {
        const timeval times[2] = {{static_cast<time_t>(when.toSecsSinceEpoch()), 0},
                                  {static_cast<time_t>(when.toSecsSinceEpoch()), 0}};
        ASSERT_EQ(::utimes((dir + name).c_str(), times), 0) << name;
    }

    QStringList headers;
    std::map<QString, QStringList> rows;  // name: the other columns as shown
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        seen = true;
        // The folder typed into the name box and Enter, then the detailed list.
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        auto* details = dialog->findChild<QToolButton*>("detailModeButton");
        auto* list = dialog->findChild<QTreeView*>("treeView");
        if (!name || !details || !list) {
            dialog->reject();
            return;
        }
        name->setText(QString::fromStdString(dir));
        QTest::keyClick(name, Qt::Key_Return);
        QTest::mouseClick(details, Qt::LeftButton);
        const QAbstractItemModel* model = list->model();
        auto read = [&] {
            rows.clear();
            const QModelIndex root = list->rootIndex();
            for (int r = 0; r < model->rowCount(root); ++r) {
                QStringList columns;
                for (int c = 1; c < model->columnCount(root); ++c)
                    columns << model->index(r, c, root).data().toString();
                rows[model->index(r, 0, root).data().toString()] = columns;
            }
            return rows.size() == 2 && !rows.begin()->second.value(1).isEmpty() &&
                   !rows.rbegin()->second.value(1).isEmpty();
        };
        QTest::qWaitFor(read, 10000);
        for (int c = 0; c < model->columnCount(); ++c)
            headers << model->headerData(c, Qt::Horizontal).toString();
        dialog->reject();
    });
    start.frame->Action(57601)->trigger();  // Открыть
    platform::SetOpenFileHandler(previous);
    ASSERT_TRUE(seen) << "the command opened no file dialog";

    EXPECT_EQ(headers, (QStringList{"Имя", "Размер", "Тип", "Дата изменения"}));
    const QString folder = QString::fromUtf8("Протоколы");
    const QString file = QString::fromUtf8("место.mrv");
    ASSERT_EQ(rows.count(folder), 1u);
    ASSERT_EQ(rows.count(file), 1u);
    EXPECT_EQ(rows[folder], (QStringList{"", QString::fromUtf8("Папка"), "13.12.2023 14:05"}));
    EXPECT_EQ(rows[file].value(2), "13.12.2023 14:05");
    EXPECT_EQ(rows[file].value(0), QString::fromUtf8("2,0 КБ"));
    // The kind of file as the Russian desktop names it.
    const QString kind = rows[file].value(1);
    EXPECT_FALSE(kind.isEmpty());
    EXPECT_FALSE(kind.contains(QRegularExpression("[A-Za-z]"))) << kind.toStdString();
    EXPECT_TRUE(messages.Texts().empty());
    start.frame.reset();
}
