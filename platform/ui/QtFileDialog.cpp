#include "platform/ui/QtFileDialog.h"

#include <QApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLineEdit>
#include <QLocale>
#include <QStringList>
#include <QStyle>
#include <QTreeView>

#include <algorithm>

#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/ui/ModalDialog.h"

namespace platform {
namespace {

enum { kSizeColumn = 1, kDateColumn = 3 };  // the file model's columns

const QLocale& Russian() {
    static const QLocale russian(QLocale::Russian, QLocale::Russia);
    return russian;
}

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

// "1 байт", "2 байта", "5 байт"; from a kilobyte on "1,5 КБ", "164 КБ",
// "2,0 МБ", "3,5 ГБ": one decimal below ten, whole numbers above.
QString SizeText(qint64 bytes) {
    if (bytes < 1024) {
        const qint64 last = bytes % 10, lastTwo = bytes % 100;
        const bool teens = lastTwo >= 11 && lastTwo <= 14;
        const char* word = !teens && last >= 2 && last <= 4 ? "байта" : "байт";
        return QString::number(bytes) + ' ' + QString::fromUtf8(word);
    }
    static const char* const units[] = {"КБ", "МБ", "ГБ"};
    double value = static_cast<double>(bytes) / 1024;
    int unit = 0;
    while (unit < 2 && value >= 1024) {
        value /= 1024;
        ++unit;
    }
    const int decimals = value < 10 ? 1 : 0;
    return Russian().toString(value, 'f', decimals) + ' ' + QString::fromUtf8(units[unit]);
}

QString DateText(const QDateTime& time) {
    return Russian().toString(time, QLocale::ShortFormat);
}

// The sizes and dates of the file list in Russian, as the rest of the
// dialog: the file model writes them as the system's locale does, which may
// be English ("13 Dec 2023", "5 bytes").
class RussianFileColumns : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (!files || role != Qt::DisplayRole ||
            (index.column() != kSizeColumn && index.column() != kDateColumn))
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        if (index.column() == kDateColumn)
            return DateText(files->lastModified(source));
        return files->isDir(source) ? QString() : SizeText(files->size(source));
    }
};

// The dialog's own widgets, not the platform's: the columns above are shown
// only there, and a path typed to save to or to open reaches the program as
// it was typed (below).
class FileDialog : public QFileDialog {
public:
    FileDialog(QWidget* parent, const QString& title) : QFileDialog(parent, title) {
        setOption(QFileDialog::DontUseNativeDialog);
        // Asked through the program's own message box, which tests answer.
        setOption(QFileDialog::DontConfirmOverwrite);
    }

    // The chosen files.
    QStringList Chosen() const { return typed_.isEmpty() ? selectedFiles() : QStringList{typed_}; }

    // Widens the size and date columns of the detail view to their widest
    // text, so that none is shown cut; a user's wider columns stay.
    void FitColumns() {
        auto* tree = findChild<QTreeView*>("treeView");
        if (!tree)
            return;
        QString widestDigit = "0";
        const QFontMetrics metrics(tree->font());
        for (char d = '1'; d <= '9'; ++d)
            if (metrics.horizontalAdvance(QChar(d)) > metrics.horizontalAdvance(widestDigit[0]))
                widestDigit = QChar(d);
        auto widest = [&](QString text) {
            for (QChar& c : text)
                if (c.isDigit())
                    c = widestDigit[0];
            return text;
        };
        const QDateTime sample(QDate(2000, 12, 28), QTime(20, 58));
        const int margin =
            2 * (tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1) + 8;
        QHeaderView* header = tree->header();
        const std::pair<int, QStringList> columns[] = {
            {kSizeColumn, {widest(SizeText(1002)), widest(SizeText(1000 * 1024))}},
            {kDateColumn, {widest(DateText(sample))}},
        };
        for (const auto& [column, texts] : columns) {
            int width = header->sectionSizeHint(column);
            for (const QString& t : texts)
                width = std::max(width, metrics.horizontalAdvance(t) + margin);
            if (header->sectionSize(column) < width)
                header->resizeSection(column, width);
        }
    }

protected:
    void accept() override {
        // The dialog reads a '"' in the typed name as the start of one of
        // several quoted names, and goes on with whatever part follows it.
        // Only the several-files question has several names; for the others
        // the text is one path, quotes and all.
        auto* edit = findChild<QLineEdit*>("fileNameEdit");
        const QString text = edit ? edit->text() : QString();
        const bool quoted = fileMode() != QFileDialog::ExistingFiles && text.contains('"');
        QString path;
        if (quoted) {
            path = TypedPath(text);
        } else {
            const QStringList files = selectedFiles();
            path = files.isEmpty() ? QString() : files.front();
        }
        const QFileInfo info(path);
        const bool saving = acceptMode() == QFileDialog::AcceptSave;
        if (saving && !path.isEmpty() && info.exists() && !info.isDir() && !MayReplace(info))
            return;
        if (!quoted) {
            QFileDialog::accept();
            return;
        }
        if (info.isDir()) {
            setDirectory(info.absoluteFilePath());
            edit->clear();
            return;
        }
        if (!saving && !info.exists()) {
            ShowMessage(path.toStdString() +
                            "\nФайл не найден.\nПроверьте, правильно ли указано имя файла.",
                        MsgButtons::Ok, MsgIcon::Warning, windowTitle().toStdString());
            return;
        }
        typed_ = path;
        QDialog::accept();
    }

private:
    // The typed text as a path: a relative one in the folder shown, the
    // default suffix added to a name without one, as the dialog does.
    QString TypedPath(const QString& text) const {
        QString path =
            QFileInfo(text).isAbsolute() ? text : directory().absolutePath() + '/' + text;
        const QFileInfo info(path);
        if (!defaultSuffix().isEmpty() && !info.isDir() && !info.fileName().contains('.'))
            path += '.' + defaultSuffix();
        return path;
    }

    bool MayReplace(const QFileInfo& file) {
        return ShowMessage(
                   "Файл " + file.fileName().toStdString() + " уже существует.\nЗаменить его?",
                   MsgButtons::YesNo, MsgIcon::Warning,
                   windowTitle().toStdString()) == MsgResult::Yes;
    }

    QString typed_;
};

// The chosen files, nothing when cancelled.
std::optional<QStringList> Ask(const OpenFileRequest& r) {
    FileDialog dialog(QApplication::activeWindow(), QString::fromStdString(r.title));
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
    dialog.FitColumns();
    if (ExecModal(dialog) != QDialog::Accepted)
        return std::nullopt;
    return dialog.Chosen();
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
