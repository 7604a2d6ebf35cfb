#pragma once

#include <QMainWindow>
#include <QPoint>
#include <QPointer>

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "document/ProjectData.h"
#include "host/DialogHost.h"
#include "model/PlanManagers.h"
#include "orientation/CameraModel.h"
#include "orientation/PhotoSet.h"
#include "orientation/SceneShell.h"

class CameraBase;
class QAction;
class QPrinter;
class QSettings;
class QDialog;
class QSplitter;
class QToolBar;
class ViewWidget;

// The main window: three views in two splitters, the menus and toolbar, and
// the state the tools and dialogs share (tool mode, modified flag,
// selection, one pointer per modeless dialog). It is the shell of the core
// and the host of the feature dialogs.
class InputDuringWork;
class OrientDlg;
class SaveProcDlg;
class SmallButtDlg;
class ButtDlg;
class ButtDlg2;
class SubButtDlg;

class CMainFrame : public QMainWindow, public SceneShell, public DialogHost {
    Q_OBJECT
public:
    // The modeless dialogs, in the order the mode reset closes them.
    enum class Dialog {
        MapNode,
        MapNodeMono,
        Orient,
        BmpPath,
        CalibMrv,
        ImproveCalib,
        Calib,
        FragSet,
        Prop,
        Text,
        NewFocus,
        FragSheet,
        MyPrint,
        Voronka,
        Parall,
        Spline,
        RotAxis,
        CarSet,
        DeltaNodes,
        Count
    };

    explicit CMainFrame(CameraBase* cameras = nullptr);
    ~CMainFrame() override;

    // --- the shell of the core ---
    bool ResetMode(bool hidePalettes) override;
    ViewId ActiveView() const override;
    void RedrawView(ViewId view) override;
    void RedrawAllViews() override;
    void PumpOneMessage() override;
    void PumpWhileWaiting() override;
    void ShowSaveProgress(int range) override;
    void SetSaveProgress(int position) override;
    void CloseSaveProgress() override;
    void ShowPage(ViewId view, Manag* page) override;
    void FitToWindow(ViewId view) override;
    void RedrawIfHasNodes(ViewId view) override;
    void ActivateView(ViewId view) override;
    // A view took the keyboard focus: it stays the active view while a
    // dialog or palette has the focus.
    void NoteViewFocused(ViewId view) { lastActive_ = view; }
    // The view that had the keyboard last, whether it has it now or not.
    ViewId LastActiveView() const { return lastActive_; }
    void EnablePhotoNavButtons(bool enable) override;
    void PhotosChanged() override;
    void RecomputeOrientation(bool newPoses) override;
    void SetCursorReadout(ViewId view, const std::string& text) override;
    // A short note in the status bar, gone after a few seconds.
    void ShowStatusText(const std::string& text) override;
    bool SightShown(int toolMode) const override;
    // The open measuring-object dialog: photo status, an object completed,
    // the marker recognition's progress.
    void RefreshOrientDlgStatus() override;
    void OnOrientirSet() override;
    void OnStereoPointDeleted(int number) override;
    void OnStereoPointsDropped() override;
    void SetRecognitionProgressRange(int range) override;
    void SetRecognitionProgressPosition(int position) override;
    CameraBase* CameraDatabase() const override { return cameras; }
    // The node discrepancy list: open while kept, even when hidden by its close box.
    bool IsDeltaNodesDlgOpen() const override;
    void OpenDeltaNodesDlg() override;
    void RefreshDeltaNodesDlg() override;
    bool IsPhotoFitLocked(ViewId view) const override;
    // The view's labels with or without point heights.
    void ShowPointHeights(ViewId view, bool on) override;
    void SetPhotoFitLock(ViewId view, bool locked) override;
    Manag* ShownPage(ViewId view) const override { return SceneShell::ShownPage(view); }
    Manag* ShownPlan() const override { return SceneShell::ShownPlan(); }

    // --- work that lets the window answer while it runs ---
    // Loading photos, recognition, opening or saving a document, the pose
    // pass, an export, printing: while one runs (or any work pumps the
    // window's events), what would pull its data from under it waits. A
    // close of a window (Esc in the dialog that runs the work too) is held
    // until the work is over, and then comes (the save question with it); a
    // click, a key or a command is refused with a word in the status bar
    // naming the work the user started, and dropped (InputDuringWork).
    // `what` names the work in the refusal ("загрузка снимков").
    using Work = ShellWork;
    void BeginWork(const char* what) override;
    void EndWork() override;
    bool Busy() const { return workDepth_ > 0 || pumpDepth_ > 0; }
    // True when work runs: the close of `window` is then held and comes
    // once the work is over. The caller leaves the window as it is.
    bool HoldClose(QWidget& window);
    // A close waits for the work: work that can stop between its steps
    // stops.
    bool CloseHeld() const { return !heldCloses_.empty(); }
    // The close of `window` is one of them.
    bool CloseHeldFor(const QWidget& window) const;
    // True (and the user told why) when a command must not start now.
    bool RefusedWhileBusy();

    // --- the host of the feature dialogs ---
    QWidget* MainWindow() override { return this; }
    HostView* ViewOf(ViewId view) const override;
    ProjectSettings& DocumentSettings() override { return projectData; }
    ProjectData& Project() override { return projectData; }
    CameraName DocumentCamera() const override;
    void SetDocumentCamera(const CameraName& name) override;
    CameraModel& Camera() override { return *camera; }
    const PhotoSet& Photos() const override { return photoSet; }
    PlanManagers& Plans() override { return plans; }
    void CameraAddedToDatabase() override;
    // Why the Plan shows none of the photos' points although they have
    // measuring objects (their poses are not computed); empty when it does.
    std::string UncomputedPlanReason() const;
    // Asked before the Plan is exported or printed without the photos'
    // points; true when there is nothing to ask or the user goes on.
    bool PlanWithoutPhotosAgreed(const std::string& consequence, const std::string& question);

    // --- modes and dialogs ---
    void EndTools();
    // Keeps a modeless dialog that a command opened; only the mode reset
    // deletes it. `finish` runs first when it is closed that way.
    void OpenDialog(Dialog which, QDialog* dialog, std::function<void()> finish = {});
    bool IsDialogOpen(Dialog which) const;
    QDialog* DialogOf(Dialog which) const;
    // The dialog that keys and help act on: the first open one of the
    // workflow and tool dialogs, else the line panel (null when closed).
    QDialog* GetOpenDialog() const;

    // --- layout ---
    void SetDefaultLayout();
    void OnDefaultLayout();
    void OnViewPhoto1();
    void OnViewPhoto2();
    void OnViewPlan();
    void OnFitToWindow();
    // Stitch lines: both shown photos take one, between two situation
    // points that a photo of the other measuring object also shows.
    void OnStitchLine();
    // The partial plan of the left photo's measuring object is shown and
    // joins the general plan by an anchor marker, an anchor and a direction.
    void OnJoinPartialPlan();

    // The photo loading dialog: opens it, or closes it when open.
    void OnLoadPhotos();

    // --- tool commands ---
    void OnDimensions();
    void OnDimPlan();
    void OnDimAngle();
    void OnDimSpline();
    // The curve tool with its panel; a second choice closes the panel.
    void OnSpline();
    void OnChangeParam();
    // The change-parameters tool on every photo page and on the Plan, without
    // a mode reset: the command's switching on, and whatever else arms it.
    void ArmChangeParam();
    // The text tool: a new text asked for at once; again, it ends.
    void OnText();
    // The line panel "Построение линий", opened with the tool of the last
    // line kind (or closed when open).
    void OnLine();
    // A kind button of the line panel: the Plan tool is ended and the tool
    // of the kind now in iLineTool armed; the panel stays open.
    void RearmLineTool() override;
    void OnMoveObject();
    void OnDeleteObject();
    void OnUndo();
    void OnRedo();
    void DeleteSelected();
    // The stereo- and mono-point dialogs, each opened or closed by its command.
    void OnStereoPoints();
    void OnMonoPoints();
    // The new-camera dialog (a second choice closes it).
    void OnNewCamera();
    // The measuring-object dialog (a second choice closes it).
    void OnMeasuringObject();
    // The calibration refinement dialog (a second choice closes it).
    void OnImproveCalibration();
    // A new measuring object to place on the photo a photo view shows.
    void ArmMeasuringObject(ViewId view);
    // The camera-model tuning dialog (Ctrl+K); open, it stays open.
    void OnCalibration();
    // The crater wizard (Ctrl+H), with the crater tool; a second choice
    // closes it.
    void ToggleVoronkaDlg();
    // The car dialog ("Параметрич. автомобиль"); a second choice closes it.
    void OnCars();
    // The focus dialog (key F), only for photos that share point pairs; a
    // second F closes it.
    void OnNewFocus();
    // The axis rotation dialog (key R); a second R closes it.
    void ToggleRotAxisDlg();

    // --- the document ---
    // A photo counts as loaded when a photo view's page has a picture.
    bool PhotoLoaded() const;
    // Where the file dialogs that write (save, exports) open: the folder of
    // the document's file, or without one that of the last photo loaded.
    std::string DocumentFolder() const;
    void OnFileNew();
    void OnFileOpen();
    void OnFileSave();
    void OnFileSaveAs();
    // The shown plan to a DXF file the user names.
    void OnExportDxf();
    // The pixel coordinates of the two shown photos to a text file.
    void OnExportPixelCoords();
    // The notes window (a second choice closes it).
    void OnNotes();
    // Help: the page of what runs now (F1), the contents, the calibration
    // guide, the lessons.
    void OnContextHelp();
    void OnHelpContents();
    void OnHowToCalibrate();
    void OnVideoLessons();
    // Opens the user's fragment library folder on the desktop.
    void OnOpenFragmentFolder();
    // The fragment library and the fragment creation dialog: each opens,
    // or closes when open.
    void OpenFragSetDlg();
    void OnCreateFragment() override;
    // The About box and the printer set-up (landscape by default).
    void OnAppAbout();
    void OnFilePrintSetup();
    // The program's printer settings, landscape until the user changes them;
    // a set-up the user chose is kept in the profile and comes back at the
    // next start. Nothing is printed on it: each print is a job of its own
    // made from it.
    QPrinter& Printer();
    // The print dialog (a second choice closes it); nothing without a photo.
    void OnFilePrint();
    // The views the print dialog chose, each on its own page of one print
    // job on the program's printer; each printed view is fitted to its
    // window again.
    void RunPrinting();
    // The Plan alone, in the colours the print dialog last chose.
    void OnPrintPlan();
    // Each view on its own page of one print job; photo views without a photo
    // are left out.
    void PrintViews(std::vector<ViewId> views, bool colour);
    // The settings sheet (a second choice closes it).
    void OnProperties();
    // The version text of the About box.
    static QString VersionText();
    void OpenDocumentPath(const std::string& path);
    // Opens the file at `path` (asked for when empty). False when the open
    // document stayed: the choice was cancelled or the file refused before
    // anything was read.
    bool OpenDocumentFile(const std::string& path);
    void ClearDocument();
    // The "Вид" menu as a popup at a point of a view (right-button release).
    void ShowViewMenu(ViewWidget* view, QPoint at);
    QMenu* ViewMenu() const { return viewMenu_; }
    // A middle-button release ends panning in every view.
    void ClearViewPanFlags();
    // The single-key commands of the main window and its views; the key
    // goes on to its usual handling unless it was Tab.
    bool HandleKey(QKeyEvent* event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

public:
    // The document named on the command line; the title shows its path.
    bool OpenStartupDocument(const std::string& path);
    // The user's profile: the recent files and the printer set-up.
    static QSettings Profile();
    // The entries of the recent-file list, newest first (at most 4), kept
    // as absolute paths.
    static std::vector<std::string> RecentFiles();
    static void AddRecentFile(const std::string& path);

    // The menu or toolbar action of a command id, or null.
    QAction* Action(int id) const;
    // The toolbar button of a command id, or null.
    QAction* ToolAction(int id) const;
    // The check marks of the dialog and dimension commands, in the menu and
    // on the toolbar: set while their dialog is open or their mode runs.
    void UpdateCheckMarks();
    ViewWidget* View(ViewId view) const;

    ProjectData projectData;
    PhotoSet photoSet;
    PlanManagers plans;
    std::unique_ptr<CameraModel> camera;
    CameraBase* cameras = nullptr;  // owned by the start-up code
    double dTopRowDivisor = 1.95;
    bool bPaletteCmd = false;
    bool bNewChosen = true;
    bool navButtonsEnabled = false;
    SmallButtDlg* pLeftSmallButtDlg = nullptr;
    SmallButtDlg* pRightSmallButtDlg = nullptr;

    // --- the Plan palettes ---
    // The hidden all-in-one palette, the group palette and its four
    // sub-palettes, over the Plan view's left edge; made once at start-up.
    void CreateToolPanels();
    // The group palette at the Plan view's left edge and shown (the
    // all-in-one hidden), each sub-palette beside its group button.
    void PlaceToolPanels();
    // The command a palette button runs, by the button's id; empty for a
    // tool this program does not have yet (its button is disabled).
    std::function<void()> PaletteCommand(int buttonId);
    SubButtDlg* SubPalette(int group) const;
    // A tool mode or a tool dialog is running.
    bool ToolActive() const;
    // The part of the Plan view that the group palette covers.
    int PlanPaletteMargin() const;
    ButtDlg* pButtDlg = nullptr;
    ButtDlg2* pButtDlg2 = nullptr;
    SubButtDlg* pButtDlg3 = nullptr;
    SubButtDlg* pButtDlg4 = nullptr;
    SubButtDlg* pButtDlg5 = nullptr;
    SubButtDlg* pButtDlg6 = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    // Moving the window brings the group palette back in place.
    void moveEvent(QMoveEvent* event) override;

private:
    // Unsaved work, with photos or none: the question comes before it is
    // discarded.
    bool WorkAtRisk();
    // "Файл пуст": a document never saved that holds nothing of the user's.
    bool NothingToSave();
    // What a save would write of the document but the notes, the pictures
    // standing by the names of their streams: what tells a real change from
    // a command that only may have changed something.
    std::string DocumentContent();
    bool NotesChanged() const;
    // The document as it was last saved or opened.
    void KeepSavedContent();
    // The save question; true when the work may be discarded or was saved,
    // false when the user cancelled or the save failed.
    bool SaveOrDiscard();
    // Asks for a path and saves there; false when cancelled or failed.
    bool SaveWithDialog(const char* title);
    // False when the open crater wizard refuses a typed value: no save then.
    bool CraterWizardTakenForSave();
    void BuildMenus();
    void FillRecentMenu();
    void BuildToolBar();
    // A tool command of a mode: a second choice switches it off.
    void ToggleMode(int mode, const std::function<void()>& on, const std::function<void()>& off);
    // A dialog command: choosing it again closes the dialog (after
    // `beforeClose`); otherwise whatever runs ends, `beforeOpen` runs and a
    // new dialog opens.
    template <class Dlg>
    void ToggleDialog(Dialog which, const std::function<void()>& beforeOpen = {},
                      const std::function<void()>& beforeClose = {});
    void EndPlanTool();
    // The document of that file, now with its camera, is read again: from
    // the file when unchanged since it was read, else as it stands, its
    // changes kept.
    void ReadAgainWithCamera(const std::string& path);
    void ReadChangedAgain();
    // The Plan view shows plan `index`: what waits for its click on the plan
    // shown so far is placed there first and that plan's tool ends, so
    // nothing is left half made on a plan no longer shown.
    void ShowPlan(int index);
    // Where the stitch lines' and the shown plan's histories stand: a change
    // tells that Ctrl+Z or Ctrl+Y took a step.
    std::pair<std::size_t, const Manag::Snapshot*> HistoryPlace();
    // The one place where a line kind becomes a tool mode; the delete and
    // change kinds only when a kind button asks.
    void ArmLineTool(bool editKinds);
    // The tool of every photo and of the Plan.
    void EndShapeTools();
    void SetLayout(double rowDivisor, double columnDivisor);
    // The last layout chosen, at the splitters' present size.
    void ApplyLayout();
    // The mode reset's step for the sub-palettes: released, and hidden with
    // their groups deselected when asked or when no mode ran; left alone
    // when a palette button starts a command with no mode running.
    void ReleasePalettes(bool hide);
    // A keys: the all-in-one palette, the group palette or the primitives
    // sub-palette alone.
    void ShowOnlyPalette(QWidget* palette);
    // F6 and Shift+F6: the next or previous view becomes active.
    void ActivateNextView(int step);
    // The measuring-object dialog while it is open, else null.
    OrientDlg* OpenOrientDlg() const;
    // The window's events run; the user's input is answered as during work.
    void Pump();
    // The closes held for work come once no work runs (from the event
    // loop, never inside the handler that ran the work).
    void PostHeldCloses();
    void DeliverHeldCloses();
    std::function<void()> PaletteCommandOf(int buttonId);

    QSplitter* splitMain_ = nullptr;
    QSplitter* splitPhotos_ = nullptr;
    // The divisors of the layout chosen last; none once the user drags a
    // splitter.
    std::optional<std::pair<double, double>> layoutDivisors_;
    std::array<ViewWidget*, 3> views_{};  // left photo, right photo, Plan
    ViewId lastActive_ = ViewId::Other;
    QToolBar* toolBar_ = nullptr;
    std::map<int, QAction*> actions_;
    std::map<int, QAction*> toolActions_;  // the toolbar's buttons by command id
    QMenu* recentMenu_ = nullptr;
    QMenu* viewMenu_ = nullptr;
    std::unique_ptr<QPrinter> printer_;
    SaveProcDlg* saveProgress_ = nullptr;
    int workDepth_ = 0;
    int pumpDepth_ = 0;
    // The application's filter of the user's input; gone before the widgets.
    std::unique_ptr<InputDuringWork> inputDuringWork_;
    const char* workName_ = nullptr;  // of the outermost Work
    std::vector<QPointer<QWidget>> heldCloses_;
    bool heldClosesPosted_ = false;
    // DocumentContent() and the notes when last saved or opened.
    std::string savedContent_, savedNotes_;
    std::string savedPlan_;  // the Plan's part of savedContent_
    struct OpenDialogEntry {
        QPointer<QDialog> dialog;
        std::function<void()> finish;
        QPoint placedAt;                  // where the program put it
        std::optional<QPoint> userPlace;  // where the user left it, this session
    };
    std::array<OpenDialogEntry, static_cast<int>(Dialog::Count)> dialogs_{};
    // The line and curve panels open beside the Plan's top-right corner,
    // inside the main window, or where the user last moved them.
    void PlacePanel(Dialog which, QDialog& panel);
};

// The main window, while it exists.
CMainFrame* MainFrameInstance();
