#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "platform/MessageBox.h"
#include "platform/ui/QtMessageBox.h"

// The real dialog: a timer presses a button so the test never waits for a user.
TEST(QtMessageBox, ShowsTextsAndReturnsTheButtonPressed) {
    auto previous = platform::SetMessageBoxHandler(nullptr);
    platform::InstallQtMessageBoxHandler();
    QString seenText, seenTitle;
    QStringList buttons;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seenText = box->text();
        seenTitle = box->windowTitle();
        for (auto* b : box->buttons()) buttons << b->text();
        box->button(QMessageBox::No)->click();
    });
    auto answer = platform::ShowMessage("Сохранить изменения в документе?",
                                        platform::MsgButtons::YesNoCancel,
                                        platform::MsgIcon::Question, "MRV");
    platform::SetMessageBoxHandler(previous);
    EXPECT_EQ(answer, platform::MsgResult::No);
    EXPECT_EQ(seenText, QString::fromUtf8("Сохранить изменения в документе?"));
    EXPECT_EQ(seenTitle, "MRV");
    EXPECT_TRUE(buttons.contains(QString::fromUtf8("Да")));
    EXPECT_TRUE(buttons.contains(QString::fromUtf8("Отмена")));
}
