#include "platform/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstring>
#include <utility>

namespace platform {

namespace {

// Texts Qt asks for that its Russian catalogues lack: the kinds of entries
// in the file dialogs' lists ("Folder" ...), which moved to a context of their
// own that the catalogues do not have yet. Installed before the catalogues,
// so a catalogue that has them is asked first.
class MissingQtTexts : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char* /*disambiguation*/,
                      int /*n*/) const override {
        if (!context || !source || std::strcmp(context, "QAbstractFileIconProvider") != 0)
            return {};
        static const std::pair<const char*, const char*> kTexts[] = {
            {"Drive", "Диск"},        {"File", "Файл"},    {"Folder", "Папка"},
            {"File Folder", "Папка"}, {"Alias", "Ссылка"}, {"Shortcut", "Ссылка"},
            {"Unknown", "Неизвестно"}};
        for (const auto& [english, russian] : kTexts)
            if (std::strcmp(source, english) == 0)
                return QString::fromUtf8(russian);
        return {};
    }
};

}  // namespace

void InstallQtTranslations() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // Texts Qt takes from the locale itself (the kinds of files in the file
    // dialogs) follow the interface too. Numbers in files never go through
    // QLocale: they are written and read by the locale-free helpers.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const QString marker = QStringLiteral("mrv-missing");
    if (!app->findChild<QTranslator*>(marker, Qt::FindDirectChildrenOnly)) {
        auto* missing = new MissingQtTexts(app);
        missing->setObjectName(marker);
        QCoreApplication::installTranslator(missing);
    }
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // qt_ru gathers the catalogues of the other Qt modules; qtbase_ru alone
    // holds the dialogs and widgets.
    for (const char* name : {"qtbase_ru", "qt_ru"}) {
        const QString marker = QStringLiteral("mrv-") + QLatin1String(name);
        if (app->findChild<QTranslator*>(marker, Qt::FindDirectChildrenOnly))
            continue;
        auto* translator = new QTranslator(app);
        if (translator->load(QLatin1String(name), dir)) {
            translator->setObjectName(marker);
            QCoreApplication::installTranslator(translator);
        } else {
            delete translator;
        }
    }
}

}  // namespace platform
