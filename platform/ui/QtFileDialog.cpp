#include "platform/ui/QtFileDialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QStringList>

#include "platform/FileDialog.h"

namespace platform {
namespace {

// "JPEG (*.JPG *.JPEG *.jpg *.jpeg)": names on Linux keep their case and some
// native dialogs match patterns case-sensitively, so the lower-case forms are
// listed too.
QString NameFilter(const FileFilter& filter) {
    QStringList patterns;
    for (const QString& p : QString::fromStdString(filter.patterns).split(';', Qt::SkipEmptyParts))
        patterns << p.trimmed();
    const qsizetype given = patterns.size();
    for (qsizetype i = 0; i < given; ++i) {
        const QString lower = patterns[i].toLower();
        if (!patterns.contains(lower))
            patterns << lower;
    }
    return QString::fromStdString(filter.name) + " (" + patterns.join(' ') + ")";
}

// The sizes and dates of the file list in Russian, as the rest of the
// dialog: the file model writes them as the system's locale does, which may
// be English ("13 Dec 2023", "5 bytes").
class RussianFileColumns : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override {
        enum { kSize = 1, kDate = 3 };  // the file model's columns
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (!files || role != Qt::DisplayRole ||
            (index.column() != kSize && index.column() != kDate))
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        const QLocale russian(QLocale::Russian, QLocale::Russia);
        if (index.column() == kDate)
            return russian.toString(files->lastModified(source), QLocale::ShortFormat);
        return files->isDir(source) ? QString() : russian.formattedDataSize(files->size(source));
    }
};

// The chosen files, nothing when cancelled.
std::optional<QStringList> Ask(const OpenFileRequest& r) {
    QFileDialog dialog(QApplication::activeWindow(), QString::fromStdString(r.title));
    dialog.setProxyModel(new RussianFileColumns(&dialog));
    if (r.save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(QString::fromStdString(r.defaultSuffix));
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(r.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }
    if (!r.folder.empty()) {
        // The last folder may be remembered as the last file chosen in it.
        const QFileInfo folder(QString::fromStdString(r.folder));
        dialog.setDirectory(folder.isFile() ? folder.absolutePath() : folder.filePath());
    }
    QStringList filters;
    for (const auto& f : r.filters)
        filters << NameFilter(f);
    dialog.setNameFilters(filters);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.selectedFiles();
}

std::optional<std::string> AskQt(const OpenFileRequest& r) {
    const std::optional<QStringList> files = Ask(r);
    if (!files)
        return std::nullopt;
    return files->isEmpty() ? std::string() : files->front().toStdString();
}

std::vector<std::string> AskQtMany(const OpenFileRequest& r) {
    std::vector<std::string> paths;
    if (const std::optional<QStringList> files = Ask(r))
        for (const QString& file : *files)
            paths.push_back(file.toStdString());
    return paths;
}

}  // namespace

void InstallQtFileDialogHandler() {
    SetOpenFileHandler(AskQt);
    SetOpenFileNamesHandler(AskQtMany);
}

}  // namespace platform
