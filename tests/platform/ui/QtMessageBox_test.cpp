#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>

#include <string>

#include "platform/MessageBox.h"
#include "platform/ui/QtMessageBox.h"
#include "tests/support/OffscreenScreen.h"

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

namespace {

constexpr const char* kScreenVariable = "MRV_TEST_MESSAGE_SCREEN";

// What a message box showed, read by a timer while it was open.
struct ShownBox {
    bool shown = false;
    QRect room;            // the screen's available area
    QRect frame;           // the box with its window frame
    QRect text;            // the part of the text on the screen
    QList<QRect> buttons;  // on the screen
    bool buttonsShown = false;
    int textHeight = 0;   // the whole text, laid out at the width it is shown
    int scrollRange = 0;  // how far the text scrolls
    QString label;
};

// Shows the message through the real box; a timer reads the box, then
// presses its default button, so that nothing waits for a user.
ShownBox Show(const std::string& text, platform::MsgButtons buttons) {
    ShownBox seen;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        poll.stop();
        QApplication::processEvents();
        seen.shown = true;
        seen.room = box->screen()->availableGeometry();
        seen.frame = box->frameGeometry();
        seen.buttonsShown = !box->buttons().isEmpty();
        for (QAbstractButton* b : box->buttons()) {
            seen.buttons.append(QRect(b->mapToGlobal(QPoint(0, 0)), b->size()));
            seen.buttonsShown = seen.buttonsShown && b->isVisible();
        }
        // The label that shows the text.
        QLabel* label = nullptr;
        for (auto* l : box->findChildren<QLabel*>())
            if (l->isVisible() && l->text() == box->text())
                label = l;
        if (label) {
            seen.label = label->text();
            seen.textHeight = label->heightForWidth(label->width());
            auto* area = qobject_cast<QScrollArea*>(
                label->parentWidget() ? label->parentWidget()->parentWidget() : nullptr);
            QWidget* shownPart = area ? area->viewport() : label;
            seen.text = QRect(shownPart->mapToGlobal(QPoint(0, 0)), shownPart->size());
            seen.scrollRange =
                area ? area->verticalScrollBar()->maximum() + area->viewport()->height()
                     : label->height();
        }
        box->defaultButton()->click();
    });
    poll.start();
    const platform::MsgResult answer = platform::ShowMessage(text, buttons);
    EXPECT_EQ(answer, platform::DefaultAnswer(buttons));
    return seen;
}

}  // namespace

// A text taller than the screen scrolls inside the box: the box with its
// frame and its buttons lie on the screen, and the whole text can be
// scrolled to. A box that fits is as before. Run on the default offscreen
// screen and, by the test below, on a laptop's.
TEST(QtMessageBox, LongTextsScrollInsideABoxOnTheScreen) {
    const QSize asked = testenv::ScreenAskedFor(kScreenVariable);
    if (!asked.isEmpty())
        ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().size(), asked);
    auto previous = platform::SetMessageBoxHandler(nullptr);
    platform::InstallQtMessageBoxHandler();

    std::string lines;
    for (int i = 1; i <= 150; ++i)
        lines += "Строка " + std::to_string(i) + ": значение не прочитано.\n";
    std::string digits;
    for (int i = 0; i < 5000; ++i)
        digits += static_cast<char>('0' + (i * 7) % 10);
    const std::string damaged = "Не удалось прочитать координату точки: «" + digits + "».";
    struct Case {
        const char* what;
        std::string text;
        platform::MsgButtons buttons;
        bool scrolls;
    };
    const Case cases[] = {
        {"many lines", lines, platform::MsgButtons::Ok, true},
        {"one unbroken word of 5000 digits", damaged, platform::MsgButtons::Ok, true},
        {"both, with a question", lines + damaged + "\nПродолжить?", platform::MsgButtons::YesNo,
         true},
        {"a short question", "Сохранить изменения в документе?", platform::MsgButtons::YesNoCancel,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ShownBox seen = Show(c.text, c.buttons);
        ASSERT_TRUE(seen.shown);
        EXPECT_TRUE(seen.room.contains(seen.frame))
            << seen.frame.x() << "," << seen.frame.y() << " " << seen.frame.width() << "x"
            << seen.frame.height() << " on " << seen.room.width() << "x" << seen.room.height();
        EXPECT_TRUE(seen.buttonsShown);
        for (const QRect& b : seen.buttons) {
            EXPECT_TRUE(seen.frame.contains(b));
            EXPECT_FALSE(b.intersects(seen.text)) << "a button over the text";
        }
        EXPECT_TRUE(seen.frame.contains(seen.text));
        EXPECT_EQ(QString(seen.label).remove(QChar(0x200B)), QString::fromStdString(c.text));
        // Scrolled through, the text shows whole.
        EXPECT_GE(seen.scrollRange, seen.textHeight);
        EXPECT_EQ(seen.scrollRange > seen.text.height(), c.scrolls);
    }
    platform::SetMessageBoxHandler(previous);
}

// The test above in a program of its own on a laptop's screen, 1366x768
// with window frames.
TEST(QtMessageBox, LongTextsStayOnALaptopScreen) {
    if (!testenv::ScreenAskedFor(kScreenVariable).isEmpty())
        GTEST_SKIP() << "the run on the screen itself";
    const std::string output = testenv::RunOnScreen(
        QSize(1366, 768), kScreenVariable, "QtMessageBox.LongTextsScrollInsideABoxOnTheScreen");
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
}
