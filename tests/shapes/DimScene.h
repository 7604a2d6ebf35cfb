/*
 * Builds a test scene from the shared synthetic pose scene, using every camera but the last,
 * giving each page a loaded picture and marking points with their true 3D positions. SetUp swaps
 * in a scene shell and resets project data, and TearDown restores both. PosePass orients the
 * photos and fills the plans. AddPhotoDim and AddPlanDim then measure dimension lines on a photo
 * or on plan 1. The stereo and monos lists pair each marked node with its true point, so tests can
 * compare measured lengths against Distance.
 */
#pragma once

// Three photos of the pose tests' scene with their stereo and single-photo
// points marked: the scene of the dimension tests.

#include <gtest/gtest.h>

#include <QImage>

#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "document/ProjectData.h"
#include "model/MapNode.h"
#include "model/MapNodeMono.h"
#include "model/NumberFormat.h"
#include "model/PlanManagers.h"
#include "model/ShapeRegistry.h"
#include "orientation/CameraModel.h"
#include "orientation/Orientir.h"
#include "orientation/PhotoSet.h"
#include "orientation/SceneShell.h"
#include "shapes/DimLine.h"
#include "shapes/ShapesRegistration.h"
#include "tests/orientation/SyntheticScene.h"
#include "tests/support/TestEnvironment.h"

namespace {

double Distance(const Point3D& a, const Point3D& b) {
    return scene::Distance(a, b);
}

// Three photos of the pose tests' scene with the points both of the first
// two photos see marked as stereo pairs, and the ground points the first
// photo sees marked as single-photo points.
class DimLineSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterNodeShapes();
        RegisterOrientirShapes();
        RegisterLineShapes();
        // The previous shell is kept so TearDown can reinstate it; otherwise later tests would run
        // against this fixture's shell.
        previous_ = SetShellInstance(&shell);
        ProjectDataInstance() = ProjectData{};
        ProjectDataInstance().iZnak = 3;
        scene::Calibrate(model);
        photos = std::make_unique<PhotoSet>();
        // The fresh PhotoSet's own pages are freed and dropped, so the list holds only the scene
        // cameras' pages, in camera order.
        for (Manag* p : photos->pages)
            delete p;
        photos->pages.clear();
        cameras = scene::Cameras();
        cameras.pop_back();
        for (const auto& cam : cameras) {
            auto page = scene::MakePage(model, cam, kSide, kSide);
            ASSERT_TRUE(
                page->pagePicture->LoadFromFile(scene::PictureOfSize(cam.width, cam.height)));
            photos->pages.push_back(page.release());
        }
        // The first two pages become the left and right photos, making them the stereo pair that
        // the marked partners below rely on.
        photos->leftPos = photos->pages.begin();
        photos->rightPos = std::next(photos->pages.begin());
        photos->dABi = photos->dBCi = kSide;
        first = Page(0);
        second = Page(1);
        // Pairs are numbered from 1 and only for points both photos see; each node names the other
        // page's list as partner, so number k links the two pixels of one scene point.
        int k = 0;
        for (const auto& p : scene::Points()) {
            if (!scene::InPicture(model, cameras[0], p) || !scene::InPicture(model, cameras[1], p))
                continue;
            ++k;
            auto* na = new MapNode(scene::Pixel(model, cameras[0], p), "");
            na->SetNumberAndPartner(k, &second->nodeList, 0);
            first->nodeList.Add(na);
            auto* nb = new MapNode(scene::Pixel(model, cameras[1], p), "");
            nb->SetNumberAndPartner(k, &first->nodeList, 0);
            second->nodeList.Add(nb);
            stereo.push_back({na, scene::ToPoint3D(p)});
        }
        // Single-photo points are ground points only (z of 0) seen by the first photo, numbered
        // from 1 independently of the pairs.
        int m = 0;
        for (const auto& p : scene::Points()) {
            if (p.z != 0 || !scene::InPicture(model, cameras[0], p))
                continue;
            auto* mono = new MapNodeMono;
            mono->SetNumber(++m);
            mono->position = scene::Pixel(model, cameras[0], p);
            first->nodeList.Add(mono);
            monos.push_back({mono, scene::ToPoint3D(p)});
        }
        ASSERT_GE(stereo.size(), 4u);
        ASSERT_GE(monos.size(), 2u);
    }
    void TearDown() override {
        SetShellInstance(previous_);
        ProjectDataInstance() = ProjectData{};
    }
    // Steps i pages from the start without a bound check, so i must be below the page count.
    Manag* Page(int i) { return *std::next(photos->pages.begin(), i); }
    // As a document read does: poses, the Plan points, a recompute.
    void PosePass() {
        // Poses must exist before the plan points are added, and orientation is recomputed before
        // the plans get their orientirs.
        model.ComputePoses();
        photos->AddAllPlanPoints();
        model.RecomputeOrientation(true);
        plans.EnsureOrientirs();
    }
    DimLine* AddPhotoDim(Manag* page, MapNode* a, MapNode* b) {
        auto* dim = new DimLine;
        dim->nodeA = a;
        dim->nodeB = b;
        page->nodeList.Add(dim);
        // The pen width is set before measuring, mirroring how a drawn dimension is created.
        dim->SetPenWidth(0.05);
        dim->MeasureOnPhoto();
        return dim;
    }
    DimLine* AddPlanDim(ManagPlan& plan, MapNode* a, MapNode* b) {
        auto* dim = new DimLine;
        dim->bPlan = true;
        // The dimension takes the plan's orient number and is listed in its draw list but owned
        // through its node list.
        dim->orientNumber = plan.orientNumber;
        dim->nodeA = a;
        dim->nodeB = b;
        plan.drawList.Add(dim);
        dim->SetOwner(&plan.nodeList);
        dim->MeasureOnPlan();
        return dim;
    }
    // Looks up the counterpart only in plan 1, the plan PosePass is expected to fill.
    MapNode* PlanNodeOf(MapNode* photoNode) { return plans.Plan(1).FindPlanNode(photoNode); }
    static std::string Label(double length) { return FormatFixed(length, 3); }

    struct Marked {
        MapNode* node;
        Point3D truth;
    };
    // Serves both as every page's size and as the photo set's two spacing values.
    static constexpr double kSide = 1.7;
    ShapeRegistry::Scope scope;
    SceneShell shell;
    Shell* previous_ = nullptr;
    CameraModel model;
    std::unique_ptr<PhotoSet> photos;
    PlanManagers plans;
    std::vector<scene::TrueCamera> cameras;
    Manag* first = nullptr;
    Manag* second = nullptr;
    std::vector<Marked> stereo;
    std::vector<Marked> monos;
};

}  // namespace
