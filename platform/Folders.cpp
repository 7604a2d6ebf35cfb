#include "platform/Folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdlib>

namespace platform {
namespace {

std::string WithSlash(const QString& path) {
    std::string s = QDir::cleanPath(path).toStdString();
    if (s.empty() || s.back() != '/') s += '/';
    return s;
}

std::string EnvFolder(const char* name) {
    const char* v = std::getenv(name);
    return (v && *v) ? WithSlash(QString::fromUtf8(v)) : std::string();
}

}  // namespace

std::string UserDataFolder() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) base = QDir::homePath() + "/.local/share";
    QString dir = base + "/Morvant";
    QDir().mkpath(dir);
    return WithSlash(dir);
}

std::string DataFolder() {
    std::string env = EnvFolder("MRV_DATA_DIR");
    if (!env.empty()) return env;
    if (QCoreApplication::instance()) {
        QString installed = QCoreApplication::applicationDirPath() + "/../share/morvant";
        if (QFileInfo(installed).isDir()) return WithSlash(installed);
    }
    return WithSlash(QString::fromUtf8(MRV_SOURCE_DATA_DIR));
}

std::string DocumentsFolder() {
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return WithSlash(docs.isEmpty() ? QDir::homePath() : docs);
}

std::string HomeFolder() { return WithSlash(QDir::homePath()); }

std::string DebugFolder() { return EnvFolder("MRV_DEBUG_DIR"); }

std::string MapWindowsPath(std::string_view windowsPath) {
    std::string_view p = windowsPath;
    if (p.size() >= 2 && p[1] == ':') p.remove_prefix(2);
    std::string out = UserDataFolder();
    std::string part;
    auto flush = [&](bool folder) {
        if (!part.empty() && part != "." && part != "..") {
            out += part;
            if (folder) out += '/';
        }
        part.clear();
    };
    for (char c : p) {
        if (c == '\\' || c == '/')
            flush(true);
        else
            part += c;
    }
    flush(false);
    return out;
}

}  // namespace platform
