#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/MainFrame.h"
#include "app/RotAxisDlg.h"
#include "app/ZelmarApp.h"
#include "calibration/CameraBase.h"
#include "document/ProjectData.h"
#include "model/Geometry.h"
#include "model/MainFrameState.h"
#include "model/MapNode.h"
#include "model/MapNodeMono.h"
#include "model/PlanManagers.h"
#include "model/ShapeRegistry.h"
#include "model/ToolMode.h"
#include "model/TsNode.h"
#include "orientation/MapNodeOrient.h"
#include "orientation/OrientLine.h"
#include "orientation/Orientir.h"
#include "orientation/PhotoSet.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "tests/app/ProgramStart.h"
#include "tests/app/TwoPhotos.h"
#include "tests/support/TestEnvironment.h"

namespace {

constexpr double kPi = 3.14159265358979;
using D = CMainFrame::Dialog;

// The program as it starts, its camera in the database, two posed photos of
// the synthetic scene and every scene point both see marked as a stereo
// point from its exact pixels.
class RotAxisTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = testenv::NewTempDir("rotaxis");
        Start({});
        // The program's own camera model: another one would take its place
        // as the instance the reconstruction uses, and leave none behind.
        scene::Calibrate(*frame->camera);
        ASSERT_TRUE(
            start->cameras->AppendCamera("Сцена", "С-1", "7", twophotos::RecordOf(*frame->camera)));
        frame->projectData.marka = "Сцена";
        frame->projectData.model = "С-1";
        frame->projectData.nomer = "7";
        const auto cameras = scene::Cameras();
        twophotos::StageCameras(*frame, used, {cameras[0], cameras[2]});
        Manag* a = frame->ShownPage(ViewId::LeftPhoto);
        Manag* b = frame->ShownPage(ViewId::RightPhoto);
        int k = 0;
        for (const auto& p : scene::Points()) {
            if (!scene::InPicture(*frame->camera, used[0], p) ||
                !scene::InPicture(*frame->camera, used[1], p))
                continue;
            ++k;
            auto* na = new MapNode(scene::Pixel(*frame->camera, used[0], p), "");
            na->SetNumberAndPartner(k, &b->nodeList, a->pageNumber);
            a->nodeList.Add(na);
            auto* nb = new MapNode(scene::Pixel(*frame->camera, used[1], p), "");
            nb->SetNumberAndPartner(k, &a->nodeList, b->pageNumber);
            b->nodeList.Add(nb);
        }
        ASSERT_GT(k, 3);
        frame->photoSet.AddAllPlanPoints();
        frame->plans.EnsureOrientirs();
        frame->camera->RecomputeOrientation(false);
        ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    }
    void TearDown() override {
        start.reset();
        FrameState() = MainFrameState{};
    }
    void Start(const QStringList& arguments) {
        ASSERT_NO_FATAL_FAILURE(programstart::Anew(start, frame, arguments));
        frame->resize(1400, 900);
        frame->show();
        QApplication::processEvents();
    }

    // The stereo points of the Plan by number.
    std::map<int, Point3D> Points() {
        std::map<int, Point3D> out;
        for (Shape* s : frame->plans.Plan(1).nodeList)
            if (auto* n = dynamic_cast<MapNode*>(s); n && n->IsStereoPlanNode() &&
                                                     !dynamic_cast<MapNodeMono*>(n) &&
                                                     !dynamic_cast<TsNode*>(n))
                out[n->number] = Point3D{n->X, n->Y, n->Z};
        return out;
    }
    static double Farthest(const std::map<int, Point3D>& a, const std::map<int, Point3D>& b) {
        EXPECT_EQ(a.size(), b.size());
        double worst = 0;
        for (const auto& [n, p] : a) {
            const auto it = b.find(n);
            if (it == b.end())
                return INFINITY;
            worst = std::max(worst, scene::Distance(p, it->second));
        }
        return worst;
    }

    void PressR() {
        QTest::keyClick(frame->View(ViewId::Plan), Qt::Key_R);
        QApplication::processEvents();
    }
    template <class T>
    T* Control(const char* id) {
        QDialog* d = frame->DialogOf(D::RotAxis);
        return d ? d->findChild<T*>(QString::fromLatin1(id)) : nullptr;
    }
    // Clicks on a spin's arrows: up adds a degree, down takes one off.
    void Spin(const char* id, int clicks) {
        auto* spin = Control<QAbstractSpinBox>(id);
        ASSERT_NE(spin, nullptr) << id;
        for (int i = 0; i < std::abs(clicks); ++i)
            clicks > 0 ? spin->stepUp() : spin->stepDown();
    }
    void Press(const char* id) {
        auto* button = Control<QPushButton>(id);
        ASSERT_NE(button, nullptr) << id;
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
    }
    std::string Shown(const char* id) {
        auto* edit = Control<QLineEdit>(id);
        return edit ? edit->text().toStdString() : "?";
    }

    ShapeRegistry::Scope scope;
    platform::MessageRecorder messages;
    std::string folder;
    std::optional<StartUp> start;
    CMainFrame* frame = nullptr;
    std::vector<scene::TrueCamera> used;
};

// Key R opens the dialog, the spins turn the shown Plan by whole degrees and
// keep the totals, the return puts every point back; a turn and its reverse
// cancel out.
TEST_F(RotAxisTest, TurnsKeepTheirTotalsAndTheReturnRestoresThePoints) {
    const auto initial = Points();
    ASSERT_FALSE(initial.empty());
    PressR();
    ASSERT_TRUE(frame->IsDialogOpen(D::RotAxis));
    EXPECT_TRUE(FrameState().bModified);
    EXPECT_EQ(Shown("10334"), "0");

    Spin("10335", 3);
    EXPECT_EQ(Shown("10334"), "3");
    EXPECT_NEAR(frame->projectData.xAngRot, 3 * kPi / 180, 1e-15);
    Spin("10335", -1);
    EXPECT_EQ(Shown("10334"), "2");
    Spin("10337", -4);
    EXPECT_EQ(Shown("10336"), "-4");
    EXPECT_NEAR(frame->projectData.yAngRot, -4 * kPi / 180, 1e-15);
    Spin("10339", 5);
    EXPECT_EQ(Shown("10338"), "5");
    EXPECT_EQ(frame->projectData.zAngRot, 5) << "degrees";
    EXPECT_GT(Farthest(initial, Points()), 0.05) << "the Plan turned";

    // Each axis turned back by as many clicks: where it was, but for rounding.
    // Every click finds the point's direction by an arc cosine, which near
    // the axes is good to some 1e-9 of a radian, not to the last digit.
    Spin("10339", -5);
    Spin("10337", 4);
    Spin("10335", -2);
    EXPECT_LT(Farthest(initial, Points()), 1e-8);
    EXPECT_EQ(Shown("10334"), "0");

    Spin("10335", 7);
    Spin("10339", -11);
    Press("10341");  // "Исходное положение"
    EXPECT_LT(Farthest(initial, Points()), 1e-9);
    EXPECT_EQ(Shown("10334"), "0");
    EXPECT_EQ(Shown("10336"), "0");
    EXPECT_EQ(Shown("10338"), "0");
    EXPECT_EQ(frame->projectData.xAngRot, 0);
    EXPECT_EQ(frame->projectData.zAngRot, 0);
    Press("10340");  // nothing saved to put back
    EXPECT_LT(Farthest(initial, Points()), 1e-9);

    PressR();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(frame->IsDialogOpen(D::RotAxis)) << "a second R closes it";
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
}

// The angles are saved with the document; in a new program the Plan is
// rebuilt turned by them, so it stands as it was saved, and "Загрузить
// сохр.углы" does not turn it a second time.
TEST_F(RotAxisTest, SavedAnglesComeBackAfterReopeningInANewProgram) {
    PressR();
    Spin("10339", 30);
    Spin("10335", 6);
    Spin("10337", -9);
    const auto turned = Points();
    const std::string document = folder + "/повёрнут.mrv";
    platform::SetOpenFileHandler([document](const platform::OpenFileRequest&) {
        return std::optional<std::string>(document);
    });
    frame->OnFileSave();
    ASSERT_TRUE(std::filesystem::exists(document));
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();

    Start({"mrv", QString::fromStdString(document)});
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    EXPECT_EQ(frame->projectData.zAngRot, 30);
    EXPECT_NEAR(frame->projectData.xAngRot, 6 * kPi / 180, 1e-15) << "saved with every digit";
    EXPECT_NEAR(frame->projectData.yAngRot, -9 * kPi / 180, 1e-15);
    ASSERT_EQ(Points().size(), turned.size());
    // The photos' pixels are stored to a millionth of a pixel.
    EXPECT_LT(Farthest(turned, Points()), 1e-6) << "rebuilt with the tilts and the turn";

    PressR();
    ASSERT_TRUE(frame->IsDialogOpen(D::RotAxis));
    EXPECT_EQ(Shown("10334"), "6");
    EXPECT_EQ(Shown("10336"), "-9");
    EXPECT_EQ(Shown("10338"), "30");
    Press("10340");
    EXPECT_LT(Farthest(turned, Points()), 1e-6) << "not turned twice";
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
}

// "Исходное положение" returns everything the turns moved: the stereo and
// mono points, the camera standpoints and the measuring object; the Plan
// saved then reopens where it stood before the turns.
TEST_F(RotAxisTest, TheReturnPutsBackEveryPlanObjectAlsoAfterReopening) {
    Manag* left = frame->ShownPage(ViewId::LeftPhoto);
    int added = 0;
    for (const auto& p : scene::Points()) {
        if (p.z != 0 || !scene::InPicture(*frame->camera, used[0], p))
            continue;
        auto* mono = new MapNodeMono;
        mono->SetNumber(++added);
        mono->position = scene::Pixel(*frame->camera, used[0], p);
        left->nodeList.Add(mono);
    }
    ASSERT_GE(added, 2);
    for (int number = 1; number <= added; ++number)
        PlaceMonoNodeOnPlan(number, *left);

    // Every node and corner of the Plan by kind and number (standpoints by
    // their label).
    auto everything = [&] {
        std::map<std::string, Point3D> out;
        auto put = [&](std::string key, Point3D p) {
            while (out.count(key))
                key += "'";
            out[key] = p;
        };
        for (Shape* s : frame->plans.Plan(1).nodeList) {
            if (auto* o = dynamic_cast<Orientir*>(s)) {
                for (const MapNodeOrient& c : o->corners)
                    put("corner " + std::to_string(c.number), {c.X, c.Y, c.Z});
            } else if (auto* t = dynamic_cast<TsNode*>(s)) {
                put("standpoint " + t->label, {t->X, t->Y, t->Z});
            } else if (auto* n = dynamic_cast<MapNode*>(s)) {
                put((dynamic_cast<MapNodeMono*>(n) ? "mono " : "stereo ") +
                        std::to_string(n->number),
                    {n->X, n->Y, n->Z});
            }
        }
        return out;
    };
    auto farthest = [](const std::map<std::string, Point3D>& a,
                       const std::map<std::string, Point3D>& b) {
        EXPECT_EQ(a.size(), b.size());
        double worst = 0;
        for (const auto& [key, p] : a) {
            const auto it = b.find(key);
            if (it == b.end()) {
                ADD_FAILURE() << key << " is missing";
                return double(INFINITY);
            }
            worst = std::max(worst, scene::Distance(p, it->second));
        }
        return worst;
    };
    const auto before = everything();
    int standpoints = 0, monos = 0, corners = 0;
    for (const auto& [kind, p] : before) {
        standpoints += kind.rfind("standpoint", 0) == 0;
        monos += kind.rfind("mono", 0) == 0;
        corners += kind.rfind("corner", 0) == 0;
    }
    ASSERT_EQ(standpoints, 2);
    ASSERT_EQ(monos, added);
    ASSERT_EQ(corners, 4);

    PressR();
    Spin("10339", 5);
    Spin("10335", 3);
    EXPECT_GT(farthest(before, everything()), 0.3) << "the Plan turned";
    Press("10341");  // "Исходное положение"
    const auto back = everything();
    for (const auto& [key, p] : before)
        EXPECT_LT(scene::Distance(p, back.at(key)), 1e-9) << key;
    EXPECT_EQ(frame->projectData.zAngRot, 0);
    EXPECT_EQ(frame->projectData.xAngRot, 0);

    const std::string document = folder + "/возврат.mrv";
    platform::SetOpenFileHandler([document](const platform::OpenFileRequest&) {
        return std::optional<std::string>(document);
    });
    frame->OnFileSave();
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    Start({"mrv", QString::fromStdString(document)});
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    EXPECT_EQ(frame->projectData.zAngRot, 0);
    EXPECT_EQ(frame->projectData.xAngRot, 0);
    // Rebuilt from the photos, whose pixels are stored to a millionth.
    EXPECT_LT(farthest(before, everything()), 1e-5);
}

// A stitch line is drawn by two clicks on situation points of a photo; a
// click beside every point only prompts.
TEST_F(RotAxisTest, StitchLineDrawnByClicksOnTwoPoints) {
    Manag* left = frame->ShownPage(ViewId::LeftPhoto);
    FrameState().iMode = ToolMode::OrientLine;
    left->StartNewShape(ToolMode::OrientLine);
    ASSERT_TRUE(left->bCreating);
    ViewWidget* view = frame->View(ViewId::LeftPhoto);
    auto clickAt = [&](QPoint at) {
        QTest::mouseMove(view, at);
        view->repaint();  // the snap search runs in the paint pass
        twophotos::Click(*frame, ViewId::LeftPhoto, at);
    };
    auto nodeAt = [&](int number) {
        MapNode* n = left->FindNode(number);
        return twophotos::Device(*frame, ViewId::LeftPhoto, n->position);
    };
    clickAt(twophotos::At(*frame, ViewId::LeftPhoto, used[0], {-3.0, 3.0, 0.0}));
    ASSERT_EQ(messages.Texts().size(), 1u);
    EXPECT_EQ(messages.Texts()[0], OrientLine::kPromptFirst);
    clickAt(nodeAt(1));
    clickAt(nodeAt(2));
    EXPECT_EQ(messages.Texts().size(), 1u);
    OrientLine* line = left->FindOrientLine();
    ASSERT_NE(line, nullptr);
    ASSERT_TRUE(line->HasBothEnds());
    EXPECT_EQ(line->nodeA->number, 1);
    EXPECT_EQ(line->nodeB->number, 2);
    EXPECT_FALSE(left->bCreating) << "its second point ends the tool";
    EXPECT_TRUE(frame->photoSet.stitches.empty()) << "one series: nothing to stitch";
}

}  // namespace
