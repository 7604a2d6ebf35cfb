/*
 * Tests of the main window and of the program's start-up. The fixture tests build a bare
 * CMainFrame and check its title, split layout and background colours, its menu texts and
 * shortcuts looked up by numeric command id, and its dialog bookkeeping: OpenDialog registers a
 * dialog, and GetOpenDialog, IsDialogOpen and the check marks read that registry. ResetMode and
 * the tool commands clear it, switch FrameState().iMode and set bModified. The StartUp tests go
 * through StartProgram, which can fail without a camera database, and otherwise wires the instance
 * accessors and the platform dialog handlers. FrameState() outlives each frame, so several tests
 * reset it to MainFrameState{} before they end.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>
#include <QImage>
#include <QPixmap>
#include <QSplitter>

#include <cstdlib>

#include "app/MainFrame.h"
#include "app/ViewWidget.h"
#include "app/ZelmarApp.h"
#include "calibration/ui/CalibDlg.h"
#include "calibration/ui/NewFocusDlg.h"
#include "calibration/ui/ResidualList.h"
#include "calibration/ui/TrackBar.h"
#include "calibration/CameraBase.h"
#include "document/ProjectData.h"
#include "model/MainFrameState.h"
#include "model/PlanManagers.h"
#include "model/Shell.h"
#include "orientation/CameraModel.h"
#include "orientation/PhotoSet.h"
#include "model/ShapeRegistry.h"
#include "model/ToolMode.h"
#include "platform/ColorDialog.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "shapes/ShapesRegistration.h"
#include "tests/app/TwoPhotos.h"
#include "tests/app/WindowGrab.h"
#include "tests/support/TestEnvironment.h"

namespace {

// Each test gets a fresh frame shown at 1200x800, so splitter sizes and grabbed pixels come from a
// real layout.
class MainFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame = std::make_unique<CMainFrame>();
        frame->resize(1200, 800);
        frame->show();
        // Lets the show and resize events run before any geometry is read.
        QApplication::processEvents();
    }
    // The frame is destroyed here, before the registry scope declared above it goes with the
    // fixture.
    void TearDown() override { frame.reset(); }

    // Declared before the frame, so it is destroyed after it.
    ShapeRegistry::Scope scope;
    std::unique_ptr<CMainFrame> frame;
};

}  // namespace

TEST_F(MainFrameTest, TitleViewsAndDefaultLayout) {
    EXPECT_EQ(frame->windowTitle(), QString::fromUtf8("Без Имени.mrv"));
    EXPECT_EQ(MainFrameInstance(), frame.get());
    // The central widget is a vertical splitter whose row 0 is a second splitter with the two
    // photo views and whose row 1 is the plan view.
    auto* main = qobject_cast<QSplitter*>(frame->centralWidget());
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->orientation(), Qt::Vertical);
    auto* photos = qobject_cast<QSplitter*>(main->widget(0));
    ASSERT_NE(photos, nullptr);
    EXPECT_EQ(photos->widget(0)->objectName(), "Bmp1View");
    EXPECT_EQ(photos->widget(1)->objectName(), "Bmp2View");
    EXPECT_EQ(main->widget(1)->objectName(), "PlanView");

    frame->SetDefaultLayout();
    QApplication::processEvents();
    const auto rows = main->sizes();
    const double height = main->height();
    // Both checks allow 3 pixels. The photo columns split at width / 2.05, a little under half: a
    // 1000-pixel row puts about 488 pixels on the left.
    EXPECT_NEAR(rows[0], height / frame->dTopRowDivisor, 3);
    const auto columns = photos->sizes();
    EXPECT_NEAR(columns[0], photos->width() / 2.05, 3);
    // "План" leaves the photo row a fourteenth of the height.
    frame->OnViewPlan();
    QApplication::processEvents();
    // With a 700-pixel splitter the photo row keeps about 50 pixels.
    EXPECT_NEAR(main->sizes()[0], height / 14, 3);
}

TEST_F(MainFrameTest, PhotosLieOnGreyBlueAndThePlanOnWhite) {
    frame->SetDefaultLayout();
    QApplication::processEvents();
    for (auto [view, colour] : {std::pair{ViewId::LeftPhoto, QColor(146, 155, 201)},
                                std::pair{ViewId::RightPhoto, QColor(146, 155, 201)},
                                std::pair{ViewId::Plan, QColor(Qt::white)}}) {
        // The colour is read from the centre pixel of what the view shows. It is compared by name,
        // so a failure prints both colours as hex, and the view id is streamed.
        const QImage image = windowgrab::Shown(frame->View(view));
        // A view at least 21 pixels high keeps the centre pixel inside its painted area.
        ASSERT_GT(image.height(), 20);
        EXPECT_EQ(QColor(image.pixel(image.width() / 2, image.height() / 2)).name().toStdString(),
                  colour.name().toStdString())
            << static_cast<int>(view);
    }
}

TEST_F(MainFrameTest, MenusCarryTheirTextsAndCommands) {
    // Asserted first so the lookups below do not dereference a null action.
    ASSERT_NE(frame->Action(32812), nullptr);
    EXPECT_EQ(frame->Action(32812)->text(), QString::fromUtf8("Удалить объект"));
    EXPECT_TRUE(frame->Action(32812)->isEnabled());
    EXPECT_EQ(frame->Action(32776)->text(), QString::fromUtf8("Загрузка снимков"));
    EXPECT_TRUE(frame->Action(32776)->isEnabled());
    EXPECT_TRUE(frame->Action(32808)->isEnabled());
    EXPECT_EQ(frame->Action(32808)->text(), QString::fromUtf8("Параметрич. автомобиль"));
    EXPECT_EQ(frame->Action(57600)->shortcut(), QKeySequence("Ctrl+N"));
    EXPECT_TRUE(frame->Action(32789)->isEnabled());
    EXPECT_TRUE(CMainFrame::VersionText().startsWith("MRV, версия "));
}

TEST_F(MainFrameTest, AModeSwitchClosesEveryDialogAndResetsTheTool) {
    // QPointer turns null once its dialog is deleted, which lets the test see that the mode switch
    // deleted both.
    QPointer<QDialog> a = new QDialog(frame.get());
    QPointer<QDialog> b = new QDialog(frame.get());
    int finished = 0;
    // Only the first dialog gets a finish callback; a count of exactly 1 shows that closing it ran
    // the callback once.
    frame->OpenDialog(CMainFrame::Dialog::Prop, a, [&] { ++finished; });
    frame->OpenDialog(CMainFrame::Dialog::DeltaNodes, b);
    ASSERT_TRUE(frame->IsDialogOpen(CMainFrame::Dialog::Prop));

    frame->OnMoveObject();
    EXPECT_FALSE(frame->IsDialogOpen(CMainFrame::Dialog::Prop));
    EXPECT_FALSE(frame->IsDialogOpen(CMainFrame::Dialog::DeltaNodes));
    EXPECT_EQ(finished, 1);
    // The dialogs are deleted through posted DeferredDelete events, so these must be delivered
    // before the pointers are checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(a.isNull() && b.isNull()) << "both dialogs are deleted";
    EXPECT_EQ(FrameState().iMode, ToolMode::Move);
    ManagPlan& plan = frame->plans.Shown();
    // The move mode puts the shown plan on its edit tool.
    EXPECT_EQ(plan.currentTool, &plan.editPlanTool);

    // Another tool command ends the move mode first.
    frame->OnDeleteObject();
    EXPECT_EQ(FrameState().iMode, ToolMode::Delete);
    // The delete mode keeps the edit tool as well.
    EXPECT_EQ(plan.currentTool, &plan.editPlanTool);
}

TEST_F(MainFrameTest, OpenDialogFollowsItsOrder) {
    using D = CMainFrame::Dialog;
    // GetOpenDialog picks by a fixed precedence, not by the last opening: MapNode over Text, Text
    // over MyPrint, MyPrint over Parall.
    EXPECT_EQ(frame->GetOpenDialog(), nullptr);
    auto* line = new QDialog(frame.get());
    frame->OpenDialog(D::Parall, line);
    EXPECT_EQ(frame->GetOpenDialog(), line) << "the line panel when nothing else is open";
    auto* print = new QDialog(frame.get());
    frame->OpenDialog(D::MyPrint, print);
    EXPECT_EQ(frame->GetOpenDialog(), print);
    auto* text = new QDialog(frame.get());
    frame->OpenDialog(D::Text, text);
    EXPECT_EQ(frame->GetOpenDialog(), text) << "the notes come before the print dialog";
    auto* stereo = new QDialog(frame.get());
    frame->OpenDialog(D::MapNode, stereo);
    EXPECT_EQ(frame->GetOpenDialog(), stereo);
    // Closes all four registered dialogs at once.
    frame->ResetMode(false);
    EXPECT_EQ(frame->GetOpenDialog(), nullptr);
}

// Menu items and toolbar buttons carry a check mark while their dialog is
// open or their mode runs.
TEST_F(MainFrameTest, CheckMarksFollowTheOpenDialogsAndTheDimensionMode) {
    using D = CMainFrame::Dialog;
    // Menu id paired with the dialog whose check mark it carries, on the menu action and on its
    // toolbar button.
    const std::pair<int, D> dialogs[] = {{32776, D::BmpPath}, {32775, D::Orient},
                                         {32774, D::MapNode}, {32786, D::Prop},
                                         {32782, D::Text},    {57607, D::MyPrint}};
    for (const auto& [id, dialog] : dialogs) {
        EXPECT_FALSE(frame->Action(id)->isChecked()) << id;
        frame->OpenDialog(dialog, new QDialog(frame.get()));
        EXPECT_TRUE(frame->Action(id)->isChecked()) << id;
        EXPECT_TRUE(frame->ToolAction(id)->isChecked()) << id;
        // Each dialog is closed before the next opens, so only one mark can be set at a time.
        frame->ResetMode(false);
        EXPECT_FALSE(frame->Action(id)->isChecked()) << id;
        EXPECT_FALSE(frame->ToolAction(id)->isChecked()) << id;
    }
    // OnDimensions toggles: the first call sets both marks and the second clears the toolbar one.
    frame->OnDimensions();
    EXPECT_TRUE(frame->Action(32777)->isChecked());
    EXPECT_TRUE(frame->ToolAction(32777)->isChecked());
    frame->OnDimensions();
    EXPECT_FALSE(frame->ToolAction(32777)->isChecked());
    // The dimension mode changed the shared state, which later tests would otherwise inherit.
    FrameState() = MainFrameState{};
}

TEST_F(MainFrameTest, ChoosingTheActiveCommandAgainSwitchesItOff) {
    // Each command paired with the mode it should enter; it is called through a pointer to member.
    struct Case {
        void (CMainFrame::*command)();
        int mode;
    } cases[] = {
        {&CMainFrame::OnMoveObject, ToolMode::Move},
        {&CMainFrame::OnDeleteObject, ToolMode::Delete},
        {&CMainFrame::OnDimPlan, ToolMode::DimPlan},
        {&CMainFrame::OnDimensions, ToolMode::DimLine},
    };
    for (const auto& c : cases) {
        // Cleared for every case, so the check at the end reflects this command alone.
        FrameState().bModified = false;
        (frame.get()->*c.command)();
        EXPECT_EQ(FrameState().iMode, c.mode);
        (frame.get()->*c.command)();
        EXPECT_EQ(FrameState().iMode, ToolMode::None) << c.mode;
        ManagPlan& plan = frame->plans.Shown();
        // Leaving a mode puts the shown plan back on its idle tool.
        EXPECT_EQ(plan.currentTool, &plan.idleTool);
        // Tool commands count as changes, the delete mode when it is left.
        EXPECT_TRUE(FrameState().bModified) << c.mode;
    }
}

TEST_F(MainFrameTest, ClosingDialogsMarksTheDocumentAsTheTableSays) {
    using D = CMainFrame::Dialog;
    // Whether closing each dialog through ResetMode marks the document as modified.
    struct Case {
        D dialog;
        bool modifies;
    } cases[] = {
        {D::MapNode, true},       {D::BmpPath, true}, {D::CalibMrv, false},
        {D::ImproveCalib, false}, {D::Calib, true},   {D::FragSheet, false},
        {D::MyPrint, false},      {D::RotAxis, true}, {D::DeltaNodes, false},
        {D::CarSet, true},
    };
    for (const auto& c : cases) {
        FrameState().bModified = false;
        // bModified is cleared before the open, so the result comes from the close alone.
        frame->OpenDialog(c.dialog, new QDialog(frame.get()));
        frame->ResetMode(false);
        EXPECT_EQ(FrameState().bModified, c.modifies) << static_cast<int>(c.dialog);
    }
    // A reset with nothing open changes nothing.
    FrameState().bModified = false;
    frame->ResetMode(false);
    EXPECT_FALSE(FrameState().bModified);
}

TEST(StartUp, MissingCameraDatabaseEndsWithAnErrorCode) {
    ShapeRegistry::Scope scope;
    // Pointing both data variables at an empty directory means no camera database can be found.
    const std::string empty = testenv::NewTempDir("no-data");
    setenv("MRV_DATA_DIR", empty.c_str(), 1);
    setenv("XDG_DATA_HOME", empty.c_str(), 1);
    // Collects the texts of messages instead of showing boxes.
    platform::MessageRecorder messages;
    StartUp start = StartProgram({});
    // The environment is restored before the assertions, so an early return from a failed ASSERT
    // cannot leave later tests on the empty directory.
    unsetenv("MRV_DATA_DIR");
    setenv("XDG_DATA_HOME", (testenv::TempHome() + "/.local/share").c_str(), 1);
    EXPECT_NE(start.exitCode, 0);
    // On failure no frame is handed back, only the nonzero exit code and the message.
    EXPECT_EQ(start.frame, nullptr);
    ASSERT_FALSE(messages.Texts().empty());
    EXPECT_NE(messages.Texts()[0].find("Не найдена база данных"), std::string::npos)
        << messages.Texts()[0];
}

TEST(StartUp, SeededDatabaseOpensTheMainWindow) {
    ShapeRegistry::Scope scope;
    platform::MessageRecorder messages;
    StartUp start = StartProgram({});
    ASSERT_EQ(start.exitCode, 0);
    ASSERT_NE(start.frame, nullptr);
    EXPECT_EQ(start.frame->windowTitle(), QString::fromUtf8("Без Имени.mrv"));
    EXPECT_EQ(start.cameras->LoadStatus(), CameraBase::LoadResult::Loaded);
    // Every object the core reaches through an instance is the started one.
    CMainFrame* frame = start.frame.get();
    EXPECT_EQ(MainFrameInstance(), frame);
    EXPECT_EQ(&ShellInstance(), static_cast<Shell*>(frame));
    EXPECT_EQ(ShellInstance().CameraDatabase(), start.cameras.get());
    EXPECT_EQ(&ProjectDataInstance(), &frame->projectData);
    EXPECT_EQ(PhotoSetInstance(), &frame->photoSet);
    EXPECT_EQ(CameraModelInstance(), frame->camera.get());
    EXPECT_EQ(PlanManagersInstance(), &frame->plans);
    // The frame is released while the registry scope is still alive.
    start.frame.reset();
}

// The program's own start-up, not main() or a test, makes the messages and
// file questions of the core reach the user as real dialogs.
TEST(StartUp, MessagesAndFileQuestionsOpenRealDialogs) {
    ShapeRegistry::Scope scope;
    // The handlers are cleared first, so the checks below prove that StartProgram installs them.
    platform::SetMessageBoxHandler({});
    platform::SetOpenFileHandler({});
    platform::SetColorHandler({});
    StartUp start = StartProgram({});
    ASSERT_EQ(start.exitCode, 0);
    EXPECT_TRUE(platform::HasMessageBoxHandler());
    EXPECT_TRUE(platform::HasOpenFileHandler());
    EXPECT_TRUE(platform::HasColorHandler());

    // Whatever modal dialog opens is seen and cancelled.
    QStringList seen;
    // The three calls below block in modal loops, so a timer firing every 20 ms records the class
    // of the active modal widget and cancels it.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            seen << modal->metaObject()->className();
            if (auto* box = qobject_cast<QMessageBox*>(modal))
                box->done(QMessageBox::Cancel);
            else if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
        }
    });
    closer.start(20);
    platform::ShowMessage("Проверка");
    EXPECT_FALSE(platform::AskOpenFileName("Укажите файл", {{"*.mrv", "*.mrv"}}).has_value());
    EXPECT_FALSE(platform::AskColor({10, 20, 30}).has_value());
    closer.stop();
    // The order shows that each call opened its own kind of dialog.
    EXPECT_EQ(seen, (QStringList{"QMessageBox", "QFileDialog", "QColorDialog"}));

    start.frame.reset();
    // Run only after the frame is gone and the real handlers have been checked.
    testenv::AnswerDialogsQuietly();
}

// The calibration dialogs of the started program, from their keys: the
// tuning dialog loads the simple model of the document's camera from the
// database the start-up opened and lists the shown pairs; F opens the focus
// dialog over them.
TEST(StartUp, TuningAndFocusDialogsOpenFromTheirKeys) {
    ShapeRegistry::Scope scope;
    platform::MessageRecorder messages;
    StartUp start = StartProgram({});
    ASSERT_EQ(start.exitCode, 0);
    CMainFrame* frame = start.frame.get();
    std::vector<scene::TrueCamera> used;
    // Stage loads two photos and fills used with the cameras that took them.
    twophotos::Stage(*frame, used);
    frame->OnStereoPoints();
    // Each 3D point is projected into both photos with At and clicked there, giving two stereo
    // pairs for the dialogs to list.
    for (const cv::Point3d& p : {cv::Point3d(0.4, 0.3, 1.8), cv::Point3d(-0.5, 0.4, 0.9)}) {
        twophotos::Click(*frame, ViewId::LeftPhoto,
                         twophotos::At(*frame, ViewId::LeftPhoto, used[0], p));
        twophotos::Click(*frame, ViewId::RightPhoto,
                         twophotos::At(*frame, ViewId::RightPhoto, used[1], p));
    }
    // Ends the stereo point mode before the keys are sent.
    frame->ResetMode(false);
    frame->projectData.marka = "Vistar";
    frame->projectData.model = "VX-600";
    // An empty number lets the tuning dialog show the first serial without storing it.
    frame->projectData.nomer = "";
    ViewWidget* view = frame->View(ViewId::LeftPhoto);
    // The widget's window is made active and the widget focused before the key, so shortcuts and
    // focus handling behave as they do for a user.
    auto key = [&](QWidget* w, Qt::Key k, Qt::KeyboardModifiers mods = {}) {
        QApplication::setActiveWindow(w->window());
        w->setFocus();
        QTest::keyClick(w, k, mods);
    };

    // Ctrl+K on a photo view opens the tuning dialog.
    key(view, Qt::Key_K, Qt::ControlModifier);
    auto* calib = qobject_cast<CalibDlg*>(frame->DialogOf(CMainFrame::Dialog::Calib));
    ASSERT_NE(calib, nullptr);
    CameraModel& cam = *frame->camera;
    auto* serials = calib->findChild<QComboBox*>("1071");
    ASSERT_NE(serials, nullptr);
    ASSERT_EQ(serials->count(), 2);
    EXPECT_EQ(serials->itemText(0), "41027735");
    EXPECT_EQ(serials->itemText(1), "41031902");
    EXPECT_EQ(serials->currentIndex(), 0);
    EXPECT_EQ(cam.diag, 0.0282);
    EXPECT_EQ(cam.focus, 0.018);
    EXPECT_EQ(cam.distor, 120.0);
    EXPECT_EQ(cam.xf, 4e-05);
    EXPECT_EQ(calib->Label(CalibDlg::Diag)->text(), QString::fromUtf8("diag = 0.028200 М"));
    // The slider counts millionths: an xf of 4e-05 sits at 40.
    EXPECT_EQ(calib->Slider(CalibDlg::Xf)->value(), 40);
    EXPECT_EQ(frame->projectData.nomer, "") << "the first serial is only shown";
    EXPECT_EQ(calib->List()->rowCount(), 2);

    // The second serial has no simple model: nothing changes.
    key(serials, Qt::Key_Down);
    EXPECT_EQ(serials->currentIndex(), 1);
    EXPECT_EQ(cam.diag, 0.0282);
    EXPECT_EQ(frame->projectData.nomer, "");
    // Tuned values survive reopening; choosing a serial reloads its record.
    key(calib->Slider(CalibDlg::Diag), Qt::Key_Right);
    key(calib, Qt::Key_Escape);
    key(view, Qt::Key_K, Qt::ControlModifier);
    calib = qobject_cast<CalibDlg*>(frame->DialogOf(CMainFrame::Dialog::Calib));
    ASSERT_NE(calib, nullptr);
    // The stepped value need not equal the decimal exactly, so it is compared within a few ulps.
    EXPECT_DOUBLE_EQ(cam.diag, 0.028201);
    serials = calib->findChild<QComboBox*>("1071");
    // Down and then Up selects the first serial again; this reloads its record, which undoes the
    // tuned diag and stores the serial in nomer.
    key(serials, Qt::Key_Down);
    key(serials, Qt::Key_Up);
    EXPECT_EQ(cam.diag, 0.0282);
    EXPECT_EQ(frame->projectData.nomer, "41027735");
    key(calib, Qt::Key_Escape);

    // F opens the focus dialog; a focus of 0.018 m is shown as 18.000 mm.
    key(view, Qt::Key_F);
    auto* focus = qobject_cast<NewFocusDlg*>(frame->DialogOf(CMainFrame::Dialog::NewFocus));
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->List()->rowCount(), 2);
    EXPECT_EQ(focus->FocusLabel()->text(), QString::fromUtf8("Фокус: 18.000 мм"));
    // The whole sequence must run without a single message to the user.
    EXPECT_TRUE(messages.Texts().empty());
    start.frame.reset();
    // The modes used above changed the shared state, so it is put back to its defaults.
    FrameState() = MainFrameState{};
}
