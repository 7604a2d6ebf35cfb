#pragma once

#include "model/Shell.h"

// The shell's answers that come from the scene itself: the photo set and the
// seven Plans. The main window derives from it and adds the views and
// dialogs; tests install it as it is.
class SceneShell : public Shell {
public:
    // Also lets the Plan's delete tool remove situation points from both
    // photos and the Plan.
    SceneShell();

    Manag* ShownPage(ViewId view) const override;
    Manag* ShownPlan() const override;
    bool IsGeneralPlanShown() const override;
    ShapeList* GeneralPlanNodes() const override;
    ShapeList* GeneralPlanShapes() const override;
    Manag* FindPageByOwnerList(const ShapeList* list) const override;
    int OrientedIndexOf(const Manag* page) const override;
    bool AnyOriented() const override;
    Point3D IntoFirstSeriesFrame(int series, Point3D p) const override;
    MapNode* FindPlanNode(MapNode& node) const override;
    void ShowPhotoNumber(int n) override;
    void ShowPair(int n, int m) override;
    void SelectPhoto(int index) override;
    void PropagateNodeFlags(MapNode& node) override;
    void ShowBeside(ViewId keep, Manag& page) override;
    void UpdateStereoNodeOnPlan(MapNode& node, ShapeList* owner) override;
    void UpdateMonoNodeOnPlan(MapNodeMono& node, ShapeList* owner) override;
    std::string MonoDropRefusal(const ShapeList* owner, PointD pixel) const override;
    double EnteredSideAB() const override;
    double EnteredSideBC() const override;
    // Ends the photo's tool and stitches the series when both shown photos
    // carry a line.
    void OnStitchLineSet(const ShapeList* lineOwner) override;
};
