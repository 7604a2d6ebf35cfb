#include <QApplication>

#include "app/ZelmarApp.h"
#include "platform/ui/QtFileDialog.h"
#include "platform/ui/QtMessageBox.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Local AppWizard-Generated Applications");
    QApplication::setApplicationName("MRV");
    platform::InstallQtMessageBoxHandler();
    platform::InstallQtFileDialogHandler();

    StartUp start = StartProgram(QApplication::arguments());
    if (start.exitCode != 0) return start.exitCode;
    return app.exec();
}
