#pragma once

#include <string>

#include "model/Point3D.h"
#include "model/PointD.h"

class CameraBase;
class Manag;
class MapNode;
class MapNodeMono;
class ShapeList;
class ViewPort;

// The views, as the core names them.
enum class ViewId { Other, LeftPhoto, RightPhoto, Plan };

// What the core asks of the main window and its views. The Qt main window
// implements it; without one (tests, start-up) the defaults below answer: no
// views, nothing to redraw, the mode reset only clears the tool mode.
class Shell {
public:
    virtual ~Shell() = default;

    // Ends the current mode: closes the modeless dialogs, puts the shown
    // plan's tool back to idle, tool mode None.
    virtual bool ResetMode(bool hidePalettes);
    // The view that has the keyboard focus.
    virtual ViewId ActiveView() const { return ViewId::Other; }
    // The photo page shown in a photo view, or null.
    virtual Manag* ShownPage(ViewId view) const { return nullptr; }
    virtual void RedrawView(ViewId view) {}
    virtual void RedrawAllViews() {}
    // Lets pending events run; the user's input is answered as during work
    // (refused, or held when it closes a window).
    virtual void PumpOneMessage() {}
    // The same also while a batch job holds the redraws: for a job that
    // waits for its worker threads, a few times a second.
    virtual void PumpWhileWaiting() {}
    // Work that pumps begins and ends (ShellWork): while it runs, a command
    // is refused with its name ("сохранение документа") and a close waits
    // for its end. Work inside work is part of the outer one.
    virtual void BeginWork(const char* what) {}
    virtual void EndWork() {}

    // The Plan view shows the general plan; its gathered nodes and shapes.
    virtual bool IsGeneralPlanShown() const { return false; }
    virtual ShapeList* GeneralPlanNodes() const { return nullptr; }
    virtual ShapeList* GeneralPlanShapes() const { return nullptr; }
    // The open point dialog of that tool mode has "Показать прицел" ticked.
    virtual bool SightShown(int toolMode) const { return false; }

    // --- what the nodes and the measuring object ask ---
    // The photo page whose node list this is, or null.
    virtual Manag* FindPageByOwnerList(const ShapeList* list) const { return nullptr; }
    // 1-based position of the page among the photos with a measuring object; 0: none.
    virtual int OrientedIndexOf(const Manag* page) const { return 0; }
    // Copies the display flags and description of a node to the other nodes of its point.
    virtual void PropagateNodeFlags(MapNode& node) {}
    // The plan manager shown in the Plan view, or null.
    virtual Manag* ShownPlan() const { return nullptr; }
    // On the shown Plan: the Plan node made from a photo node (a Plan node answers itself).
    virtual MapNode* FindPlanNode(MapNode& node) const { return nullptr; }
    // A photo node was dropped at a new place: its pair is solved again and its Plan node moved.
    virtual void UpdateStereoNodeOnPlan(MapNode& node, ShapeList* owner) {}
    virtual void UpdateMonoNodeOnPlan(MapNodeMono& node, ShapeList* owner) {}
    // Why a mono point of the photo whose node list this is may not be
    // dropped at the pixel (its ray misses the ground ahead); empty when it
    // may.
    virtual std::string MonoDropRefusal(const ShapeList* owner, PointD pixel) const { return {}; }
    // The page comes into the photo view beside `keep`; the photo `keep`
    // shows stays where it is.
    virtual void ShowBeside(ViewId keep, Manag& page) {}
    // The node discrepancy list.
    virtual bool IsDeltaNodesDlgOpen() const { return false; }
    virtual void OpenDeltaNodesDlg() {}
    virtual void RefreshDeltaNodesDlg() {}
    // The fit lock of a photo view: while set, fitting the picture to the window does nothing.
    virtual bool IsPhotoFitLocked(ViewId view) const { return false; }
    virtual void SetPhotoFitLock(ViewId view, bool locked) {}
    // Corner D of a measuring object was placed.
    virtual void OnOrientirSet() {}
    // A stitch line got its second point (lineOwner: the list that holds it).
    virtual void OnStitchLineSet(const ShapeList* lineOwner) {}
    // Poses (when asked), photo numbers and Plan points are computed again.
    virtual void RecomputeOrientation(bool newPoses) {}
    // Stereo point `number` of a photo pair was deleted and the higher ones
    // numbered down: its name went with it, and the document's list of
    // names by number follows.
    virtual void OnStereoPointDeleted(int number) {}
    // A photo went with its stereo points and their names: the document's
    // list of names by number follows.
    virtual void OnStereoPointsDropped() {}
    // --- what the photo set asks of the photo views ---
    // The view shows the page (its caption, the selection and the shown
    // plan's photo pair follow).
    virtual void ShowPage(ViewId view, Manag* page) {}
    virtual void FitToWindow(ViewId view) {}
    // The view is redrawn when its page holds a situation point.
    virtual void RedrawIfHasNodes(ViewId view) {}
    // The previous/next buttons of the two photo views.
    virtual void EnablePhotoNavButtons(bool enable) {}
    // Photos were added, deleted, reordered or numbered anew: what lists
    // them follows.
    virtual void PhotosChanged() {}
    // The open measuring-object dialog shows the status of the photos shown.
    virtual void RefreshOrientDlgStatus() {}
    // The cursor readout a photo view shows in place of its caption while a
    // stereo point waits for its partner.
    virtual void SetCursorReadout(ViewId view, const std::string& text) {}
    // The view's point-height display switch (labels with heights or not).
    virtual void ShowPointHeights(ViewId view, bool on) {}

    // --- what the document settings ask ---
    // The camera database the program opened at start; documents look their
    // camera up in it. Null: every camera counts as unknown.
    virtual CameraBase* CameraDatabase() const { return nullptr; }

    // --- what the Plan asks of the photo set ---
    virtual bool AnyOriented() const { return false; }
    // A point measured in the frame of a series' measuring object, brought
    // into the first object's frame by the series' stitch; unchanged while
    // the series has none.
    virtual Point3D IntoFirstSeriesFrame(int series, Point3D p) const { return p; }
    // The photo views show photo n (the nearer view takes it) / the pair
    // n, m / the photo at 0-based position index.
    virtual void ShowPhotoNumber(int n) {}
    virtual void ShowPair(int n, int m) {}
    virtual void SelectPhoto(int index) {}
    // The view becomes the active view.
    virtual void ActivateView(ViewId view) {}

    // The measuring object's sides A-B and B-C as entered, metres.
    virtual double EnteredSideAB() const { return 1.7; }
    virtual double EnteredSideBC() const { return 1.7; }
    // The side of the page's measuring object chosen as base: 0 none, 1 A-B, 2 B-C, 3 C-A.
    virtual int BaseSideOfPage(const ShapeList* pageNodes) const { return 0; }

    // --- the progress bar of the measuring-object dialog (nothing while it is closed) ---
    // The bar runs from 0 to range.
    virtual void SetRecognitionProgressRange(int range) {}
    virtual void SetRecognitionProgressPosition(int position) {}

    // --- the save progress window (nothing without a main window) ---
    // Opens the window with its bar running from 0 to range.
    virtual void ShowSaveProgress(int range) {}
    virtual void SetSaveProgress(int position) {}
    virtual void CloseSaveProgress() {}
};

// The span of one piece of work that pumps (Shell::BeginWork).
class ShellWork {
public:
    ShellWork(Shell& shell, const char* what) : shell_(shell) { shell_.BeginWork(what); }
    ~ShellWork() { shell_.EndWork(); }
    ShellWork(const ShellWork&) = delete;
    ShellWork& operator=(const ShellWork&) = delete;

private:
    Shell& shell_;
};

Shell& ShellInstance();
// Installs the shell (null restores the default); returns the previous one.
Shell* SetShellInstance(Shell* shell);

// After a shape on the Plan was edited: an undo point of the shown Plan, when
// the Plan view is the active view.
void RefreshPlan();
