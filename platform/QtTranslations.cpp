#include "platform/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace platform {

void InstallQtTranslations() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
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
