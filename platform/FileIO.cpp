#include "platform/FileIO.h"

#include <QFile>
#include <QSaveFile>

namespace platform {

bool ReadFileBytes(const std::string& path, std::string& bytes) {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) return false;
    QByteArray data = f.readAll();
    if (f.error() != QFileDevice::NoError) return false;
    bytes.assign(data.constData(), static_cast<std::size_t>(data.size()));
    return true;
}

bool WriteFileAtomic(const std::string& path, std::string_view bytes, std::string* error) {
    QSaveFile f(QString::fromStdString(path));
    bool ok = f.open(QIODevice::WriteOnly);
    if (ok) {
        ok = f.write(bytes.data(), static_cast<qint64>(bytes.size())) ==
             static_cast<qint64>(bytes.size());
        ok = ok ? f.commit() : (f.cancelWriting(), false);
    }
    if (!ok && error)
        *error = "Не удалось записать файл " + path + ": " + f.errorString().toStdString();
    return ok;
}

}  // namespace platform
