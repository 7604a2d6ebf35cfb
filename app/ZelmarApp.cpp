#include "app/ZelmarApp.h"

#include <QApplication>

#include "app/MainFrame.h"
#include "app/TextDlg.h"
#include "app/ViewWidget.h"
#include "calibration/CameraBase.h"
#include "crater/CraterRegistration.h"
#include "fragments/BmpRectFrag.h"
#include "fragments/CarFrag.h"
#include "model/BmpRect.h"
#include "model/MapNode.h"
#include "orientation/LineView.h"
#include "orientation/OrientLine.h"
#include "orientation/Orientir.h"
#include "platform/ColorDialog.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/QtTranslations.h"
#include "platform/ui/KeepOnScreen.h"
#include "platform/ui/QtColorDialog.h"
#include "platform/ui/QtFileDialog.h"
#include "platform/ui/QtMessageBox.h"
#include "shapes/ParamDialogs.h"
#include "shapes/ShapesRegistration.h"
#include "shapes/ui/QtParamDialogs.h"
#include "shapes/TextDialog.h"
#include "shapes/ui/TextInsDlg.h"

StartUp::StartUp() = default;
StartUp::StartUp(StartUp&&) noexcept = default;
// The window goes before the camera database it points to.
StartUp::~StartUp() { frame.reset(); }

StartUp StartProgram(const QStringList& arguments) {
    StartUp start;
    // Before the first message box, so its buttons are Russian too.
    platform::InstallQtTranslations();
    // The core asks its questions and shows its messages through these; a
    // caller that answers them itself (the tests) keeps its own.
    if (!platform::HasMessageBoxHandler())
        platform::InstallQtMessageBoxHandler();
    if (!platform::HasOpenFileHandler())
        platform::InstallQtFileDialogHandler();
    if (!HasParamDialogHandlers())
        InstallQtParamDialogHandlers();
    if (!HasTextDialogHandler())
        InstallTextInsDlgHandler();
    if (!platform::HasColorHandler())
        platform::InstallQtColorDialogHandler();
    RegisterPictureShapes();
    RegisterNodeShapes();
    RegisterOrientirShapes();
    RegisterStereoShapes();
    RegisterStitchShapes();
    RegisterLineShapes();
    RegisterTextShapes();
    RegisterCraterShapes();
    RegisterFragmentShapes();
    RegisterCarShapes();
    // Without a camera database nothing can be measured; its reader has
    // already told the user.
    CameraBase::SeedUserDatabase();
    SeedNotesTemplate();
    start.cameras = std::make_unique<CameraBase>();
    if (start.cameras->LoadStatus() == CameraBase::LoadResult::Missing) {
        start.exitCode = 1;
        return start;
    }
    // Windows that open or grow past the screen's edge are brought back.
    platform::KeepWindowsOnScreen();
    start.frame = std::make_unique<CMainFrame>(start.cameras.get());
    start.frame->showMaximized();
    // The keys (F1 among them) reach the window from the start, also where
    // no window manager hands it the keyboard.
    start.frame->activateWindow();
    start.frame->SetDefaultLayout();
    start.frame->CreateToolPanels();
    // The document named on the command line; one that cannot be read leaves
    // an empty document and the window open.
    if (arguments.size() > 1 && !arguments[1].isEmpty())
        start.frame->OpenStartupDocument(arguments[1].toStdString());
    else
        start.frame->photoSet.UpdateNavigationButtons();
    if (ViewWidget* plan = start.frame->View(ViewId::Plan)) {
        plan->ArmFirstFit();
        plan->update();
    }
    return start;
}
