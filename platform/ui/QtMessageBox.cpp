#include "platform/ui/QtMessageBox.h"

#include <QAbstractButton>
#include <QMessageBox>

#include "platform/MessageBox.h"
#include "platform/ui/ModalDialog.h"

namespace platform {
namespace {

MsgResult ShowQt(const MessageRequest& r) {
    QMessageBox box(DialogOwner());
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
