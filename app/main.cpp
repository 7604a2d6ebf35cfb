#include <QApplication>

#include "app/ZelmarApp.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Local AppWizard-Generated Applications");
    QApplication::setApplicationName("MRV");

    StartUp start = StartProgram(QApplication::arguments());
    if (start.exitCode != 0) return start.exitCode;
    return app.exec();
}
