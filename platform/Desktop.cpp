#include "platform/Desktop.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <utility>

#include "platform/MessageBox.h"

namespace platform {
namespace {

OpenHandler& Handler() {
    static OpenHandler handler;
    return handler;
}

void TellFailure(const std::string& path, const std::string& failureText, const std::string& reason) {
    ShowMessage(OpenFailureMessage(path, failureText, reason), MsgButtons::Ok, MsgIcon::Warning);
}

// The exit codes xdg-open documents.
std::string LauncherReason(int exitCode) {
    switch (exitCode) {
        case 2: return "файл не найден";
        case 3: return "не найдена программа, открывающая такие файлы";
        case 4: return "программа, назначенная для таких файлов, не смогла его открыть";
        default: return "программа открытия файлов завершилась с кодом " + std::to_string(exitCode);
    }
}

// Runs the desktop's launcher and watches its exit: without a browser or a
// file manager it fails after starting, which the desktop services would
// only write to the error output.
bool Launch(const QString& launcher, const std::string& path, const std::string& failureText) {
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProgram(launcher);
    process->setArguments({QFileInfo(QString::fromStdString(path)).absoluteFilePath()});
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process,
                     [process, path, failureText](int code, QProcess::ExitStatus status) {
                         process->deleteLater();
                         if (status != QProcess::NormalExit)
                             TellFailure(path, failureText, "программа открытия файлов аварийно завершилась");
                         else if (code != 0)
                             TellFailure(path, failureText, LauncherReason(code));
                     });
    process->start();
    if (!process->waitForStarted(5000)) {
        delete process;
        return false;
    }
    return true;
}

}  // namespace

std::string OpenFailureMessage(const std::string& path, const std::string& failureText,
                               const std::string& reason) {
    std::string text = failureText.empty() ? "Не удалось открыть файл " + path : failureText;
    if (!reason.empty()) text += " (" + reason + ")";
    text += ".";
    if (failureText.empty()) text += "\nОткройте его вручную.";
    return text;
}

bool OpenWithDesktop(const std::string& path, const std::string& failureText) {
    if (Handler()) {
        if (Handler()(path)) return true;
        TellFailure(path, failureText, {});
        return false;
    }
    const QString local = QString::fromStdString(path);
    if (!QFileInfo::exists(local)) {
        TellFailure(path, failureText, "файл не найден");
        return false;
    }
    const QString launcher = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    bool started = false;
    if (!launcher.isEmpty() && QCoreApplication::instance())
        started = Launch(launcher, path, failureText);
    else
        started = QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(local).absoluteFilePath()));
    if (!started)
        TellFailure(path, failureText, "не найдена программа открытия файлов");
    return started;
}

OpenHandler SetOpenWithDesktopHandler(OpenHandler handler) {
    return std::exchange(Handler(), std::move(handler));
}

}  // namespace platform
