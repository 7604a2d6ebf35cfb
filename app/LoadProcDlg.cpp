/*
 * Builds the photo-loading progress window with its bar named, and shows it over the main window.
 */
#include "app/LoadProcDlg.h"

#include <QProgressBar>

LoadProcDlg::LoadProcDlg(QWidget* parent)
    : ProgressWindow(parent, QStringLiteral("Загрузка снимков")) {
    Bar()->setObjectName("10411");
}

LoadProcDlg* ShowLoadProgress(QWidget* mainWindow) {
    auto* progress = new LoadProcDlg(mainWindow);
    progress->ShowOver(mainWindow);
    return progress;
}
