#include "platform/Desktop.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include <utility>

namespace platform {
namespace {

OpenHandler& Handler() {
    static OpenHandler handler;
    return handler;
}

}  // namespace

bool OpenWithDesktop(const std::string& path) {
    if (Handler()) return Handler()(path);
    const QString local = QString::fromStdString(path);
    if (!QFileInfo::exists(local)) return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(local).absoluteFilePath()));
}

OpenHandler SetOpenWithDesktopHandler(OpenHandler handler) {
    return std::exchange(Handler(), std::move(handler));
}

}  // namespace platform
