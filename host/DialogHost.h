#pragma once

#include <string>

#include "model/Shell.h"

class CameraBase;
class CameraModel;
class HostView;
class Manag;
class PhotoSet;
class PlanManagers;
class ProjectData;
class QWidget;
struct ProjectSettings;

// What the feature dialogs use of the main window, and nothing more: its
// views as far as the dialogs drive them, the open document's settings,
// camera and plans, redrawing, and the few commands the dialogs run. The
// main window implements it and creates the dialogs.
class DialogHost {
public:
    virtual ~DialogHost() = default;

    // The window the dialogs belong to (their parent).
    virtual QWidget* MainWindow() = 0;

    // --- the views ---
    // The view that has (or last had) the keyboard focus.
    virtual ViewId ActiveView() const = 0;
    // The view, or null while it does not exist.
    virtual HostView* ViewOf(ViewId view) const = 0;
    virtual void RedrawView(ViewId view) = 0;
    virtual void RedrawAllViews() = 0;
    // The photo page a photo view shows, and the plan the Plan view shows;
    // null when none.
    virtual Manag* ShownPage(ViewId view) const = 0;
    virtual Manag* ShownPlan() const = 0;
    // A short note in the status bar.
    virtual void ShowStatusText(const std::string& text) = 0;

    // --- the document ---
    // The settings of the open document; the same object as Project().
    virtual ProjectSettings& DocumentSettings() = 0;
    virtual ProjectData& Project() = 0;
    // The camera the document names: make, model and serial number.
    struct CameraName {
        std::string make;
        std::string model;
        std::string serial;
    };
    virtual CameraName DocumentCamera() const = 0;
    virtual void SetDocumentCamera(const CameraName& name) = 0;
    // The camera model of the photos, and the camera database opened at
    // start (null: none).
    virtual CameraModel& Camera() = 0;
    virtual CameraBase* CameraDatabase() const = 0;
    virtual const PhotoSet& Photos() const = 0;
    virtual PlanManagers& Plans() = 0;
    // Poses (when asked), photo numbers and Plan points are computed again.
    virtual void RecomputeOrientation(bool newPoses) = 0;
    // A camera was added to the database: a document left without its
    // camera because the database lacked it is computed with it at once.
    virtual void CameraAddedToDatabase() = 0;

    // --- commands ---
    // Ends the current mode; closes the modeless dialogs.
    virtual bool ResetMode(bool hidePalettes) = 0;
    // The line panel's kind buttons: the tool of the chosen line kind.
    virtual void RearmLineTool() = 0;
    // The fragment creation dialog, opened or closed.
    virtual void OnCreateFragment() = 0;
};
