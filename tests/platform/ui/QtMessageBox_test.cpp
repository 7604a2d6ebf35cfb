#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTextLayout>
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

// A long path wraps inside the box: its file name stays visible.
TEST(QtMessageBox, LongPathsWrapInsideTheBox) {
    auto previous = platform::SetMessageBoxHandler(nullptr);
    platform::InstallQtMessageBoxHandler();
    std::string path = "/home/эксперт";
    for (int i = 0; i < 12; ++i) path += "/папка_с_длинным_именем_номер_" + std::to_string(i);
    // A file name longer than a line: a long folder name of another system.
    path += "/протокол";
    for (int i = 0; i < 8; ++i) path += "_осмотра_места_происшествия";
    path += ".mrv";
    const std::string text = "Не удалось сохранить файл " + path + ": нет места на диске.";
    bool fits = false, wraps = false;
    QString shown;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        auto* label = box->findChild<QLabel*>("qt_msgbox_label");
        ASSERT_NE(label, nullptr);
        shown = label->text();
        const QRect inBox(label->mapTo(box, QPoint(0, 0)), label->size());
        // Laid out as the label wraps it, no line is wider than the label
        // (a word too long for a line runs past the edge), and the label
        // lies inside the box.
        QTextLayout layout(label->text(), label->font());
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        double widest = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(label->width());
            widest = std::max(widest, line.naturalTextWidth());
        }
        layout.endLayout();
        fits = box->rect().contains(inBox) && widest <= label->width() &&
               label->heightForWidth(label->width()) <= label->height();
        wraps = label->height() > 3 * label->fontMetrics().height();
        box->button(QMessageBox::Ok)->click();
    });
    platform::ShowMessage(text);
    platform::SetMessageBoxHandler(previous);
    EXPECT_TRUE(fits);
    EXPECT_TRUE(wraps);
    // Only invisible break opportunities were added.
    EXPECT_EQ(shown.remove(QChar(0x200B)), QString::fromStdString(text));
}
