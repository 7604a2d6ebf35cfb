/*
 * Tests placing picture fragments on the Plan view of the running program, as a library preview
 * hands them over. The fixture writes a solid-colour PNG and a fragment file that wraps it.
 * StartFragment then loads that file into a reused preview manager, sets the user's anchor, and
 * passes an anchored clone to the view's placing mode. The tests cover placing by two clicks with
 * key scaling, saving and reopening fragments on two plans, and the menu command that opens the
 * fragment folder, with the desktop opener swapped for a recorder.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QTest>

#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fragments/BmpRectFrag.h"
#include "fragments/ManagS.h"
#include "model/MainFrameState.h"
#include "model/ToolMode.h"
#include "platform/Desktop.h"
#include "platform/FileDialog.h"
#include "platform/FileIO.h"
#include "platform/Folders.h"
#include "tests/app/PlanStage.h"
#include "tests/app/TwoPhotos.h"
#include "tests/model/CraftedPictures.h"
#include "tests/support/TestEnvironment.h"

namespace {

// Encodes a solid w x h image as PNG. The returned string is also what the fragment file holds, so
// the reopening test compares it byte for byte with each fragment's stored picture.
std::string PngBytes(int w, int h, QRgb colour) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return crafted::Encoded(image, "PNG");
}

// The Plan view placing fragments handed over by a library preview, on the
// program as it starts.
class PlanViewFragmentsTest : public PlanStage {
protected:
    void SetUp() override {
        PlanStage::SetUp();
        // The program starts with only its name as argument, so no document is opened; the
        // temporary folder is made afterwards.
        StartThroughProgram({"mrv"});
        dir = testenv::NewTempDir("planfrags");
    }
    void TearDown() override {
        // Clears the save-path handler that the reopening test installs, so no later test gets
        // that document path instead of a dialog.
        platform::SetOpenFileHandler(nullptr);
        PlanStage::TearDown();
        start.reset();
    }
    // A fragment file of a w x h picture `lengthMm` long, as the creation
    // page writes it.
    std::string FragmentFile(const std::string& name, const std::string& bytes, double lengthMm) {
        // The picture file sits next to the fragment file in the same temporary folder.
        const std::string picture = dir + "/" + name + ".png";
        EXPECT_TRUE(platform::WriteFileAtomic(picture, bytes));
        auto* f = new BmpRectFrag;
        EXPECT_TRUE(f->LoadPictureFile(picture));
        ManagS m;
        m.AddShape(f);
        // The first test relies on the length being carried into world units: 2000 for a 200 x 100
        // picture gives imageWidth 2.0 and imageHeight 1.0, so the height follows the picture's
        // aspect.
        m.SetFragmentSize(lengthMm, 0);
        const std::string path = dir + "/" + name + ".frag";
        EXPECT_TRUE(m.SaveFragmentFile(path));
        return path;
    }
    // What the library does: show the file, take the user's anchor click,
    // hand an anchored copy to the Plan view.
    BmpRectFrag* StartFragment(const std::string& path, PointD anchor) {
        // The same preview serves every call in the reopening loop, so it is cleared before each
        // new file is loaded.
        preview.Clear();
        EXPECT_TRUE(preview.LoadFragmentFile(path));
        EXPECT_TRUE(preview.ClickAnchor(anchor));
        BmpRectFrag* f = preview.CloneFragmentWithAnchor();
        EXPECT_NE(f, nullptr);
        EXPECT_TRUE(view->StartPlacingPicture(f));
        // Runs queued events from starting the placing before the view is turned to the Plan for
        // the clicks.
        QApplication::processEvents();
        TurnToThePlan();
        return f;
    }

    ManagS preview;
    std::string dir;
};

TEST_F(PlanViewFragmentsTest, AFragmentIsPlacedByTwoClicksAndScaledByTheKeysMeanwhile) {
    const std::string path = FragmentFile("sign", PngBytes(200, 100, 0xFFCC0000), 2000);
    ProjectData& pd = frame->projectData;
    // With scaling and both axis flags set to 1, the plus and minus keys stretch the fragment
    // while it is being placed.
    pd.iFragScaling = 1;
    pd.iFragScaleX = 1;
    pd.iFragScaleY = 1;
    BmpRectFrag* f = StartFragment(path, {1.0, 0.5});  // the picture's centre
    EXPECT_EQ(FrameState().iMode, ToolMode::BmpRectFrag);

    QTest::keyClick(view, Qt::Key_Plus);
    QTest::keyClick(view, Qt::Key_Plus);
    QTest::keyClick(view, Qt::Key_Minus);
    // Two plus presses and one minus leave one net stretch step: width 2.0 becomes 2.0 * s and
    // height 1.0 becomes 1.0 * s.
    const double s = BmpRectFrag::kStretchStep;
    EXPECT_NEAR(f->imageWidth, 2.0 * s, 1e-9);
    EXPECT_NEAR(f->imageHeight, 1.0 * s, 1e-9);

    // The first click puts the anchor; the second, straight above it, turns the fragment so that
    // its bottom edge (corners 0 to 1) runs along +y.
    Click(5, 5);
    Click(5, 8);  // turned to +y
    ASSERT_TRUE(f->IsComplete());
    ManagPlan& plan = Plan();
    ASSERT_EQ(plan.ListBmpRectFrags().size(), 1u);
    EXPECT_EQ(plan.ListBmpRectFrags().front(), f);
    EXPECT_FALSE(plan.bCreating) << "one fragment per placement";
    const PointD anchor = Clicked(5, 5);
    const double tolerance = 2 * Pixel();
    // The anchor (the picture's centre) on the click, the bottom edge up the Plan.
    EXPECT_NEAR((f->corners[0].x + f->corners[2].x) / 2, anchor.x, tolerance);
    EXPECT_NEAR((f->corners[0].y + f->corners[2].y) / 2, anchor.y, tolerance);
    // With the picture turned to +y, the bottom edge's y span equals the stretched width.
    EXPECT_NEAR(f->corners[1].y - f->corners[0].y, 2.0 * s, tolerance);
    EXPECT_EQ(f->orientNumber, plan.orientNumber);
    // Keys no longer scale a placed fragment.
    QTest::keyClick(view, Qt::Key_Plus);
    EXPECT_NEAR(f->imageWidth, 2.0 * s, 1e-9);
    EXPECT_TRUE(messages.Texts().empty());

    // Drawn through the picture cache, at the view's scale.
    view->repaint();
    // A positive divisor shows that the repaint drew the fragment through the picture cache.
    EXPECT_GT(f->LastDrawnDivisor(), 0);
}

TEST_F(PlanViewFragmentsTest, FragmentsOnTwoPlansComeBackWithTheirPicturesAfterReopening) {
    std::vector<scene::TrueCamera> used;
    twophotos::Stage(*frame, used);
    const std::string red = PngBytes(200, 100, 0xFFCC0000), blue = PngBytes(120, 120, 0xFF0000CC);
    const std::string one = FragmentFile("red", red, 4000);
    const std::string two = FragmentFile("blue", blue, 1500);

    struct Placed {
        int plan;
        std::string bytes;
        std::array<PointD, 4> corners;
    };
    std::vector<Placed> placed;
    // Each plan gets its own picture and length, anchored at its corner {0, 0}; the second click's
    // y differs per plan, so the two fragments are turned differently.
    for (auto [planIndex, path, bytes] : {std::tuple{1, one, red}, std::tuple{2, two, blue}}) {
        frame->plans.Show(planIndex);
        view->update();
        BmpRectFrag* f = StartFragment(path, {0, 0});
        Click(2, 3);
        Click(6, 3 + planIndex);
        ASSERT_TRUE(f->IsComplete());
        placed.push_back({planIndex, bytes, f->corners});
    }
    frame->plans.Show(1);
    FrameState().bModified = true;

    const std::string document = dir + "/fragments.mrv";
    // Answers the save dialog with the document path, so OnFileSave writes there without a dialog.
    platform::SetOpenFileHandler([document](const platform::OpenFileRequest&) {
        return std::optional<std::string>(document);
    });
    frame->OnFileSave();
    ASSERT_TRUE(std::filesystem::exists(document));
    // The messages so far are kept so that reopening can be checked to add none.
    const std::vector<std::string> before = messages.Texts();

    // A fresh program state opens the document.
    frame.reset();
    start.reset();
    // The document path is passed as a program argument, so the restarted program opens it at
    // start.
    StartThroughProgram({"mrv", QString::fromStdString(document)});
    EXPECT_EQ(messages.Texts(), before) << "the document opens without a message";
    for (const Placed& p : placed) {
        const std::vector<Shape*> frags = frame->plans.Plan(p.plan).ListBmpRectFrags();
        ASSERT_EQ(frags.size(), 1u) << "plan " << p.plan;
        auto* f = dynamic_cast<BmpRectFrag*>(frags.front());
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->GetPictureBytes(), p.bytes) << "plan " << p.plan;
        EXPECT_EQ(f->orientNumber, p.plan);
        for (int i = 0; i < 4; ++i) {
            // Corners are compared at 1e-4, which allows for any rounding in the saved
            // coordinates.
            EXPECT_NEAR(f->corners[i].x, p.corners[i].x, 1e-4) << p.plan << " corner " << i;
            EXPECT_NEAR(f->corners[i].y, p.corners[i].y, 1e-4) << p.plan << " corner " << i;
        }
    }
}

TEST_F(PlanViewFragmentsTest, TheMenuOpensTheUsersFragmentFolder) {
    std::vector<std::string> opened;
    const platform::OpenHandler previous =
        platform::SetOpenWithDesktopHandler([&](const std::string& p) {
            opened.push_back(p);
            return true;
        });
    QAction* action = frame->Action(32824);
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(action->isEnabled());
    action->trigger();
    // The previous handler is put back before any assertion, so a failing check cannot leave the
    // recorder installed.
    platform::SetOpenWithDesktopHandler(previous);
    EXPECT_EQ(opened, std::vector<std::string>{platform::UserDataFolder() + "библиотека/"});
    EXPECT_TRUE(messages.Texts().empty());
}

}  // namespace
