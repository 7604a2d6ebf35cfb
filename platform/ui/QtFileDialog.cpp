#include "platform/ui/QtFileDialog.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStringList>
#include <QStyle>
#include <QTimer>
#include <QTreeView>

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <map>
#include <set>
#include <string>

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

// "1 байт", "2 байта", "5 байт", "304 байта".
QString Bytes(qint64 bytes) {
    const qint64 last = bytes % 10, lastTwo = bytes % 100;
    const bool teens = lastTwo >= 11 && lastTwo <= 14;
    const char* word = !teens && last >= 2 && last <= 4 ? "байта" : "байт";
    return QString::number(bytes) + ' ' + QString::fromUtf8(word);
}

// "1 байт", "2 байта", "5 байт"; from a kilobyte on "1,5 КБ", "164 КБ",
// "2,0 МБ", "3,5 ГБ": one decimal below ten, whole numbers above.
QString SizeText(qint64 bytes) {
    if (bytes < 1024)
        return Bytes(bytes);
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

// The longest name of one file or folder, in bytes, that the file system
// under the path holds (asked of its nearest existing folder): 255 on Linux
// file systems.
long NameLimit(const QString& path) {
    QFileInfo folder(QFileInfo(path).absolutePath());
    while (!folder.exists() && !folder.isRoot())
        folder = QFileInfo(folder.absolutePath());
    const long limit =
        pathconf(QFile::encodeName(folder.absoluteFilePath()).constData(), _PC_NAME_MAX);
    return limit > 0 ? limit : NAME_MAX;
}

// Why the path cannot be written: a name in it longer than the file system
// holds (counted in bytes, as the system counts them: a Cyrillic letter takes
// two); empty when every name fits.
std::string TooLongName(const QString& path) {
    if (path.isEmpty())
        return {};
    const long limit = NameLimit(path);
    for (const QString& name : QFileInfo(path).absoluteFilePath().split('/', Qt::SkipEmptyParts)) {
        const qsizetype bytes = QFile::encodeName(name).size();
        if (bytes <= limit)
            continue;
        const qsizetype shown = 40;
        const QString start = name.size() > shown ? name.left(shown) + QChar(0x2026) : name;
        return (QString::fromUtf8("Имя «") + start + QString::fromUtf8("» слишком длинное: ") +
                Bytes(bytes) +
                QString::fromUtf8(".\nФайловая система Linux допускает в имени файла или папки "
                                  "не больше ") +
                Bytes(limit) +
                QString::fromUtf8(" (русская буква занимает 2 байта, латинская — 1).\n"
                                  "Сократите имя."))
            .toStdString();
    }
    return {};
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
    QStringList Chosen() const { return typed_.isEmpty() ? selectedFiles() : typed_; }

    // Keeps every column of the detail view wide enough for its texts, and
    // the dialog wide enough for its columns, from its first showing and as
    // the list fills (the file model reads a folder in the background).
    void KeepColumnsWhole() {
        auto* tree = findChild<QTreeView*>("treeView");
        if (!tree)
            return;
        fit_.setSingleShot(true);
        fit_.setInterval(0);
        connect(&fit_, &QTimer::timeout, this, [this] { FitColumns(); });
        const QAbstractItemModel* shown = tree->model();
        auto later = [this] { fit_.start(); };
        connect(shown, &QAbstractItemModel::rowsInserted, this, later);
        connect(shown, &QAbstractItemModel::dataChanged, this, later);
        connect(shown, &QAbstractItemModel::layoutChanged, this, later);
        connect(shown, &QAbstractItemModel::modelReset, this, later);
        // A column the user sized keeps at least that width.
        connect(tree->header(), &QHeaderView::sectionResized, this, [this](int column) {
            if (!fitting_)
                userSized_.insert(column);
        });
    }

protected:
    void showEvent(QShowEvent* event) override {
        QFileDialog::showEvent(event);
        fit_.start();  // once the layout has given the list its width
        // The dialog greys its accept button out for a name too long for the
        // file system or a file to open that is not there, and says nothing;
        // here the button stays, and pressing it (or Return) tells why the
        // name is refused (Refusal).
        if (auto* buttons = findChild<QDialogButtonBox*>("buttonBox"); buttons && !watching_) {
            for (QAbstractButton* button : buttons->buttons())
                button->installEventFilter(this);
            // A button greyed before the name was typed gets no new state;
            // this runs after the dialog's own look at the typed text.
            if (auto* edit = findChild<QLineEdit*>("fileNameEdit"))
                connect(edit, &QLineEdit::textChanged, this, [this, buttons] {
                    for (QAbstractButton* button : buttons->buttons())
                        if (!button->isEnabled() && IsAccept(buttons, button) && !Refusal().empty())
                            button->setEnabled(true);
                });
            watching_ = true;
        }
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* button = qobject_cast<QPushButton*>(watched);
        auto* buttons = button ? qobject_cast<QDialogButtonBox*>(button->parentWidget()) : nullptr;
        if (buttons && event->type() == QEvent::EnabledChange && !button->isEnabled() &&
            IsAccept(buttons, button) && !Refusal().empty())
            button->setEnabled(true);
        return QFileDialog::eventFilter(watched, event);
    }

    void accept() override {
        // The dialog reads a '"' in the typed name as the start of one of
        // several quoted names, and goes on with whatever part follows it.
        // Only the several-files question has several names; for the others
        // the text is one path, quotes and all. In the several-files question
        // the names in the field are the choice, however many were typed:
        // the dialog itself would take the rows its completion highlighted
        // on the way instead, as few as one of them.
        auto* edit = findChild<QLineEdit*>("fileNameEdit");
        const QString text = edit ? edit->text() : QString();
        const bool quoted = fileMode() != QFileDialog::ExistingFiles && text.contains('"');
        QStringList paths = quoted ? QStringList{TypedPath(text)} : TypedFiles();
        const bool typed = !paths.isEmpty();
        if (!typed)
            paths = selectedFiles();
        const QFileInfo info(paths.isEmpty() ? QString() : paths.front());
        const bool saving = acceptMode() == QFileDialog::AcceptSave;
        // The dialog's own checks would keep it open in silence.
        if (const std::string refusal = Refusal(); !refusal.empty()) {
            ShowMessage(refusal, MsgButtons::Ok, MsgIcon::Warning, windowTitle().toStdString());
            return;
        }
        if (saving && !paths.isEmpty() && info.exists() && !info.isDir() && !MayReplace(info))
            return;
        if (!typed) {
            QFileDialog::accept();
            return;
        }
        // A folder typed alone is opened, as the dialog opens it.
        if (paths.size() == 1 && info.isDir()) {
            setDirectory(info.absoluteFilePath());
            edit->clear();
            return;
        }
        typed_ = paths;
        QDialog::accept();
    }

private:
    // Each column as wide as its widest text (the sizes and dates also as
    // wide as any they may show; a column the user sized no narrower than
    // that), then the dialog as wide as the columns need. Where the screen is
    // too narrow for that, the names give way, so the other columns stay
    // whole.
    void FitColumns() {
        auto* tree = findChild<QTreeView*>("treeView");
        if (!tree || !isVisible())
            return;
        fitting_ = true;
        FitColumns(tree);
        fitting_ = false;
    }
    void FitColumns(QTreeView* tree) {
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
        const std::map<int, QStringList> samples = {
            {kSizeColumn, {widest(SizeText(1002)), widest(SizeText(1000 * 1024))}},
            {kDateColumn, {widest(DateText(sample))}},
        };
        QHeaderView* header = tree->header();
        // The last column is as wide as its texts, not as the space left.
        header->setStretchLastSection(false);
        const QAbstractItemView* cells = tree;
        for (int column = 0; column < header->count(); ++column) {
            if (header->isSectionHidden(column))
                continue;
            int width = std::max(header->sectionSizeHint(column), cells->sizeHintForColumn(column));
            if (const auto found = samples.find(column); found != samples.end())
                for (const QString& t : found->second)
                    width = std::max(width, metrics.horizontalAdvance(t) + margin);
            if (userSized_.count(column))
                width = std::max(width, header->sectionSize(column));
            if (header->sectionSize(column) != width)
                header->resizeSection(column, width);
        }
        // Room for a vertical scroll bar, which more files may bring.
        const int bar = tree->verticalScrollBar()->isVisible()
                            ? 0
                            : tree->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, tree);
        const int missing = header->length() + bar - tree->viewport()->width();
        if (missing <= 0)
            return;
        const int wanted = width() + missing;
        const QScreen* on = screen();
        if (!on) {
            resize(wanted, height());
            return;
        }
        // The dialog with its frame within the screen.
        const QRect room = on->availableGeometry();
        const int most = room.width() - (frameGeometry().width() - width());
        if (wanted > most && header->sectionSize(0) > header->sectionSizeHint(0)) {
            const int names =
                std::max(header->sectionSizeHint(0), header->sectionSize(0) - (wanted - most));
            header->resizeSection(0, names);
        }
        const int grown = std::min(wanted, most);
        if (grown > width())
            resize(grown, height());
        QPoint at = frameGeometry().topLeft();
        at.rx() -= std::max(0, frameGeometry().right() - room.right());
        at.rx() = std::max(at.x(), room.left());
        if (at != frameGeometry().topLeft())
            move(at);
    }

    static bool IsAccept(const QDialogButtonBox* buttons, QAbstractButton* button) {
        return buttons->buttonRole(button) == QDialogButtonBox::AcceptRole;
    }

    // Why the typed name is refused where the dialog would only grey its
    // button out: a name too long for the file system to save, a file to
    // open that is not there. Empty when nothing is typed or it is taken.
    std::string Refusal() const {
        if (acceptMode() == QFileDialog::AcceptSave)
            return TooLongName(Typed());
        auto* edit = findChild<QLineEdit*>("fileNameEdit");
        if (!edit || edit->text().trimmed().isEmpty())
            return {};
        const bool several = fileMode() == QFileDialog::ExistingFiles;
        const bool quoted = !several && edit->text().contains('"');
        QStringList missing;
        for (const QString& file : several  ? TypedFiles()
                                   : quoted ? QStringList{Typed()}
                                            : selectedFiles())
            if (!QFileInfo::exists(file))
                missing << file;
        if (missing.size() == 1)
            return missing.front().toStdString() +
                   "\nФайл не найден.\nПроверьте, правильно ли указано имя файла.";
        if (missing.size() > 1)
            return "Файлы не найдены:\n" + missing.join('\n').toStdString() +
                   "\nПроверьте, правильно ли указаны имена файлов.";
        return {};
    }

    // The names in the name field of the several-files question, as paths:
    // each name in quotes when there are several ("a.jpg" "b.jpg", as a
    // user types them and as a selection in the list writes them), else the
    // whole text. Empty when nothing is typed.
    QStringList TypedFiles() const {
        auto* edit = findChild<QLineEdit*>("fileNameEdit");
        const QString text = edit ? edit->text() : QString();
        if (fileMode() != QFileDialog::ExistingFiles || text.trimmed().isEmpty())
            return {};
        if (!text.contains('"'))
            return {TypedPath(text)};
        // Between the quotes: every second piece, the first one outside.
        QStringList files;
        const QStringList pieces = text.split('"');
        for (qsizetype i = 1; i < pieces.size(); i += 2)
            if (!pieces[i].isEmpty())
                files << TypedPath(pieces[i]);
        return files;
    }

    // The path the name field names, as it would be written; empty when the
    // field is.
    QString Typed() const {
        auto* edit = findChild<QLineEdit*>("fileNameEdit");
        return edit && !edit->text().isEmpty() ? TypedPath(edit->text()) : QString();
    }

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

    QStringList typed_;
    QTimer fit_;
    bool fitting_ = false;
    std::set<int> userSized_;
    bool watching_ = false;
};

// The chosen files, nothing when cancelled.
std::optional<QStringList> Ask(const OpenFileRequest& r) {
    FileDialog dialog(DialogOwner(), QString::fromStdString(r.title));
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
    if (r.save && !r.fileName.empty())
        dialog.selectFile(QString::fromStdString(r.fileName));
    QStringList filters;
    for (const auto& f : r.filters)
        filters << NameFilter(f);
    dialog.setNameFilters(filters);
    dialog.KeepColumnsWhole();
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
