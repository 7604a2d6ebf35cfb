#pragma once

#include <array>
#include <memory>

#include "model/ManagPlan.h"
#include "model/ManagPlanSum.h"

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

    // A photo's Plan nodes live on the plan of the photo's series, whichever
    // plan is shown; null for a series outside 1..6.
    ManagPlan* PlanOfPage(const Manag& page);

    void AddNodePair(const Manag& page, Point3D point, int number, int page1, int page2,
                     MapNode* first, MapNode* second);
    void AddMonoNode(const Manag& page, Point3D point, int pageNumber, MapNodeMono* photoMono);
    void MoveNodePair(const Manag& page, MapNode* first, MapNode* second, Point3D point);
    void MoveMonoNode(const Manag& page, MapNodeMono* photoMono, Point3D point);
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
    // listed in one message, so the user knows before saving over it.
    void ReadPlanXml(const std::string& text);

    void EnsureOrientirs();
    void ResetPlans();

private:
    void NewGeneralPlan();

    std::array<std::unique_ptr<ManagPlan>, kCount> plans_;
    ManagPlanSum* general_ = nullptr;  // plans_[0]
    int shown_ = 1;
};

// The Plans of the main window; the last one constructed (null before).
PlanManagers* PlanManagersInstance();
