#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/ManagPlan.h"
#include "model/ManagPlanSum.h"
#include "model/PlanTurn.h"

// Shown when a turn is asked of the general plan: it is made of copies of
// the partial plans, and a turn of the document's angles turns those.
inline constexpr const char* kGeneralPlanNotTurned =
    "Общий план нельзя повернуть: он собран из частных планов. "
    "Выберите частный план и поверните его.";

// The seven Plans the Plan view shows one at a time: [0] the general plan
// (series 0) and [1]..[6] the partial plans of series 1..6. The view only
// forwards to this object.
class PlanManagers {
public:
    static constexpr int kCount = 7;

    PlanManagers();
    ~PlanManagers();
    PlanManagers(const PlanManagers&) = delete;
    PlanManagers& operator=(const PlanManagers&) = delete;

    ManagPlan& Plan(int index) { return *plans_[index]; }
    ManagPlan& Shown() { return *plans_[shown_]; }
    int ShownIndex() const { return shown_; }
    void Show(int index);
    bool IsGeneralPlanShown() const { return shown_ == 0; }
    ManagPlanSum& General() { return *general_; }
    const ManagPlanSum& General() const { return *general_; }

    // A photo's Plan nodes live on the plan of the photo's series, whichever
    // plan is shown; null for a series outside 1..6.
    ManagPlan* PlanOfPage(const Manag& page);

    void AddNodePair(const Manag& page, Point3D point, int number, int page1, int page2,
                     MapNode* first, MapNode* second);
    void AddMonoNode(const Manag& page, Point3D point, int pageNumber, MapNodeMono* photoMono);
    void MoveNodePair(const Manag& page, MapNode* first, MapNode* second, Point3D point);
    // False when the photo node has no Plan copy.
    bool MoveMonoNode(const Manag& page, MapNodeMono* photoMono, Point3D point);
    void DeletePlanNodePair(const Manag& page, MapNode* photoNode);
    void DeletePlanMonoNode(const Manag& page, MapNodeMono* photoMono);
    bool IsNodeUsed(const Manag& page, const MapNode* photoNode);
    void UpdateCameraStandpoint(Manag& page);
    // The Plan node made from a photo node of the page, on the page's plan.
    MapNode* FindPlanNode(const Manag& page, MapNode* photoNode);

    // The "Plan" stream: the objects of the general plan, then of plans 1..6.
    // Empty after an error (shown in a message box).
    std::string BuildPlanXml();
    // Returns every object to the plan of its series; what cannot be read is
    // listed in one message, so the user knows before saving over it. With
    // `lost`, the lines of that message go there instead, for a caller that
    // tells them with other losses in a message of its own.
    //
    // `which` reads only part of the objects: the document reader reads the
    // general plan's own after its parts are placed again, since they hang
    // on the parts' nodes; `storedPages` then turns the page numbers they
    // were stored with into today's (0 for a page that was left out).
    // With `pageOf` (a page by its number as the file names it), a partial
    // plan's drawing on photo points that are there but not yet placed on
    // the Plan waits for them (ManagPlan::AddWaitingObject).
    enum class Which { All, Partial, General };
    void ReadPlanXml(const std::string& text, std::vector<std::string>* lost = nullptr,
                     Which which = Which::All,
                     const std::function<int(int)>& storedPages = nullptr,
                     const std::function<const Manag*(int)>& pageOf = nullptr);

    void EnsureOrientirs();
    void ResetPlans();

    // Partial plan `series` turned to `to`, which becomes its turn: its
    // nodes and measuring objects move from its old turn to the new one;
    // with `turnDrawings`, what is drawn on it (also in its undo history)
    // turns about the origin by the change of the Z angle as well (a turn
    // about Z moves the drawings, a tilt does not). The other plans stay,
    // and so does the general plan: its parts keep the turns they joined at,
    // and their drawings where they show them.
    void TurnPlan(int series, const PlanTurn& to, bool turnDrawings);
    // The general plan's placed parts taken in again from their partial
    // plans, each with its placement.
    void RetakeParts();
    // The placed part of one of these partial plans taken in again, the
    // tool mode left as it is; false when the plan has no placed part.
    bool RetakePartOf(ManagPlan& plan);
    // The drawing of one of these partial plans changed: the general plan
    // shows it at once when shown, else the next time it is.
    void DrawingChangedOn(ManagPlan& plan);
    // One of the six partial plans held here (not a copy of one).
    bool IsPartialPlan(const ManagPlan& plan) const;

private:
    void NewGeneralPlan();

    std::array<std::unique_ptr<ManagPlan>, kCount> plans_;
    ManagPlanSum* general_ = nullptr;  // plans_[0]
    int shown_ = 1;
};

// The Plans of the main window; the last one constructed (null before).
PlanManagers* PlanManagersInstance();

// Whether a shape whose owner is `list` may still name the node: the list
// holds it (as a node or a measuring object's corner), or the list is the
// general plan's own and one of its parts holds it there.
bool ListHoldsNode(const ShapeList& list, const MapNode* node);
