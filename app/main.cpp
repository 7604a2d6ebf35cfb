#include <QApplication>
#include <QMainWindow>

#include "calibration/CameraBase.h"
#include "model/BmpRect.h"
#include "model/MapNode.h"
#include "orientation/Orientir.h"
#include "orientation/LineView.h"
#include "platform/ui/QtFileDialog.h"
#include "platform/ui/QtMessageBox.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Local AppWizard-Generated Applications");
    QApplication::setApplicationName("MRV");
    platform::InstallQtMessageBoxHandler();
    platform::InstallQtFileDialogHandler();
    RegisterPictureShapes();
    RegisterNodeShapes();
    RegisterOrientirShapes();
    RegisterStereoShapes();

    // Without a camera database nothing can be measured: the message was
    // shown by the reader.
    CameraBase::SeedUserDatabase();
    CameraBase cameras;
    if (cameras.LoadStatus() == CameraBase::LoadResult::Missing) return 1;

    QMainWindow window;
    window.setWindowTitle(QString::fromUtf8("Без Имени.mrv"));
    window.resize(1280, 800);
    window.showMaximized();
    return app.exec();
}
