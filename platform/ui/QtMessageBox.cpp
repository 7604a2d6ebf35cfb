#include "platform/ui/QtMessageBox.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

#include "platform/MessageBox.h"
#include "platform/ui/KeepOnScreen.h"
#include "platform/ui/ModalDialog.h"

namespace platform {
namespace {

// A message box that grows with its text only as far as the screen allows:
// a longer text scrolls inside it, and its buttons stay on the screen.
class MessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override {
        // Sizes the box to its whole text first.
        QMessageBox::showEvent(event);
        FitTextOnScreen();
    }

private:
    // The text goes into a scrolling area of a fixed height: the box sizes
    // itself by its layout whenever that changes, and the layout keeps the
    // box within the screen from then on.
    void FitTextOnScreen() {
        QScreen* shownOn = screen();
        auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        auto* grid = qobject_cast<QGridLayout*>(layout());
        if (!shownOn || !label || !grid || text_)
            return;
        const QRect room = shownOn->availableGeometry();
        // The window system may tell the frame only once the box is shown:
        // until then a title bar's room is kept.
        const int titleBar = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this) +
                             2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
        const int frame = std::max(frameGeometry().height() - height(), titleBar);
        const int excess = height() - (room.height() - frame);
        if (excess <= 0)
            return;
        const int lines = 3 * label->fontMetrics().lineSpacing();
        const int textHeight = std::max(label->height() - excess, lines);
        const int textWidth = label->width();
        const int labelHeight = label->height();

        text_ = new QLabel(label->text());
        text_->setObjectName(QStringLiteral("messageText"));
        text_->setTextFormat(label->textFormat());
        text_->setTextInteractionFlags(label->textInteractionFlags());
        text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        text_->setWordWrap(true);
        auto* area = new QScrollArea(this);
        area->setObjectName(QStringLiteral("messageTextArea"));
        area->setFrameShape(QFrame::NoFrame);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        area->setWidgetResizable(true);
        area->setWidget(text_);
        // The text keeps the width it was wrapped at, beside the scroll bar.
        const int bar = area->verticalScrollBar()->sizeHint().width();
        area->setFixedSize(textWidth + bar, textHeight);
        delete grid->replaceWidget(label, area);
        label->hide();
        setFixedSize(width() + bar, height() - labelHeight + textHeight);
        FitOnScreen(*this);
    }

    QLabel* text_ = nullptr;  // the text when it scrolls
};

MsgResult ShowQt(const MessageRequest& r) {
    MessageBox box(DialogOwner());
    box.setWindowTitle(r.caption.empty() ? QStringLiteral("MRV") : QString::fromStdString(r.caption));
    box.setText(BreakableText(QString::fromStdString(r.text)));
    switch (r.icon) {
        case MsgIcon::None: box.setIcon(QMessageBox::NoIcon); break;
        case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
        case MsgIcon::Warning: box.setIcon(QMessageBox::Warning); break;
        case MsgIcon::Error: box.setIcon(QMessageBox::Critical); break;
        case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    }
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton def = QMessageBox::Ok;
    switch (r.buttons) {
        case MsgButtons::Ok: buttons = QMessageBox::Ok; break;
        case MsgButtons::OkCancel: buttons = QMessageBox::Ok | QMessageBox::Cancel; break;
        case MsgButtons::YesNo: buttons = QMessageBox::Yes | QMessageBox::No; def = QMessageBox::Yes; break;
        case MsgButtons::YesNoCancel:
            buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
            def = QMessageBox::Yes;
            break;
        case MsgButtons::RetryCancel:
            buttons = QMessageBox::Retry | QMessageBox::Cancel;
            def = QMessageBox::Retry;
            break;
    }
    box.setStandardButtons(buttons);
    box.setDefaultButton(def);
    if (auto* b = box.button(QMessageBox::Cancel)) b->setText("Отмена");
    if (auto* b = box.button(QMessageBox::Yes)) b->setText("Да");
    if (auto* b = box.button(QMessageBox::No)) b->setText("Нет");
    if (auto* b = box.button(QMessageBox::Retry)) b->setText("Повтор");
    switch (ExecModal(box)) {
        case QMessageBox::Ok: return MsgResult::Ok;
        case QMessageBox::Yes: return MsgResult::Yes;
        case QMessageBox::No: return MsgResult::No;
        case QMessageBox::Retry: return MsgResult::Retry;
        default: return MsgResult::Cancel;
    }
}

}  // namespace

QString BreakableText(const QString& text) {
    constexpr QChar kBreak(0x200B);
    constexpr int kLongestRun = 40;
    QString out;
    out.reserve(text.size() + text.size() / 8);
    int run = 0;
    for (const QChar c : text) {
        out += c;
        if (c.isSpace()) {
            run = 0;
        } else if (c == QLatin1Char('/') || c == QLatin1Char('\\') || ++run >= kLongestRun) {
            out += kBreak;
            run = 0;
        }
    }
    return out;
}

void InstallQtMessageBoxHandler() { SetMessageBoxHandler(ShowQt); }

}  // namespace platform
