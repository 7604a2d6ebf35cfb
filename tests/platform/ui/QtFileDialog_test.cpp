#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QTimer>

#include "platform/FileDialog.h"
#include "platform/ui/QtFileDialog.h"
#include "tests/support/TestEnvironment.h"

namespace {

// Shows the real dialog; a timer answers it the way `answer` says, after
// noting what the dialog showed.
std::optional<std::string> AskAndAnswer(const std::function<void(QFileDialog*)>& answer,
                                        QString& title, QStringList& filters) {
    auto previous = platform::SetOpenFileHandler(nullptr);
    platform::InstallQtFileDialogHandler();
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle();
        filters = dialog->nameFilters();
        answer(dialog);
    });
    auto result = platform::AskOpenFileName("Укажите файл рисунка",
                                            {{"JPEG", "*.JPG;*.JPEG"}, {"PNG", "*.PNG"}});
    platform::SetOpenFileHandler(previous);
    return result;
}

}  // namespace

TEST(QtFileDialog, AnswersTheChosenFileOrNothingOnCancel) {
    const std::string path = testenv::NewTempDir("dialog") + "/снимок.jpg";
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    QString title;
    QStringList filters;
    const auto chosen = AskAndAnswer(
        [&](QFileDialog* d) {
            d->selectFile(QString::fromStdString(path));
            static_cast<QDialog*>(d)->accept();  // QFileDialog::accept checks the file
        },
        title, filters);
    EXPECT_EQ(chosen, std::optional<std::string>(path));
    EXPECT_EQ(title, QString::fromUtf8("Укажите файл рисунка"));
    EXPECT_EQ(filters, (QStringList{"JPEG (*.JPG *.JPEG *.jpg *.jpeg)", "PNG (*.PNG *.png)"}));

    EXPECT_EQ(AskAndAnswer([](QFileDialog* d) { d->reject(); }, title, filters), std::nullopt);
}
