#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <optional>
#include <string>
#include <vector>

#include "model/Manag.h"
#include "model/MapNodeOrient.h"
#include "model/Orientir.h"
#include "tests/app/SceneDocument.h"
#include "tests/app/UserMenu.h"
#include "tests/app/WindowGrab.h"

// The corners A, B, C, D of the measuring object on the Plan: marked by the
// recognised marker and the dialog closed, they are drawn as the document
// saved and opened by the program started anew draws them.
namespace {

class PlanCornersTest : public SceneDocumentTest {
protected:
    struct Corner {
        std::string label;
        PointD at;
        double size = 0;
        bool onPlan = false;
    };
    std::vector<Corner> Corners() {
        std::vector<Corner> out;
        if (Orientir* o = Manag::FirstOrientir(frame->plans.Plan(1).nodeList))
            for (const MapNodeOrient& c : o->corners)
                out.push_back({c.GetLabel(), c.position, c.size, c.bPlan});
        return out;
    }
    // The main window's Plan, at the scale first shown, the pointer on an
    // empty corner: the square around each corner's cross and letter.
    std::vector<QImage> ShownCorners(const std::vector<Corner>& corners) {
        frame->plans.Show(1);
        const QImage shot = ShownPlanAtFirstScale();
        std::vector<QImage> out;
        for (const Corner& c : corners) {
            const QPoint at = PlanPixel(c.at);
            out.push_back(shot.copy(QRect(at.x() - 30, at.y() - 40, 70, 70)));
        }
        return out;
    }
};

}  // namespace

TEST_F(PlanCornersTest, CornersReopenAsTheyWereShown) {
    ASSERT_NO_FATAL_FAILURE(LoadPhotosAndRecognise());
    const double planNodeSize = frame->projectData.nodeSizeP;
    const std::vector<Corner> shown = Corners();
    ASSERT_EQ(shown.size(), 4u);
    const char* const letters[] = {"A", "B", "C", "D"};
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].label, letters[i]);
        EXPECT_TRUE(shown[i].onPlan) << letters[i];
        // The Plan node size the document holds, the one its settings show.
        EXPECT_NEAR(shown[i].size, planNodeSize, 1e-6) << letters[i];
    }
    const std::vector<QImage> shownGrabs = ShownCorners(shown);

    const std::string document = folder + "/углы.mrv";
    ASSERT_NO_FATAL_FAILURE(usermenu::SaveAs(*frame, document));
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();

    Start({"mrv", QString::fromStdString(document)});
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    EXPECT_NEAR(frame->projectData.nodeSizeP, planNodeSize, 1e-9);
    const std::vector<Corner> reopened = Corners();
    ASSERT_EQ(reopened.size(), shown.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(reopened[i].label, shown[i].label);
        EXPECT_EQ(reopened[i].onPlan, shown[i].onPlan) << letters[i];
        EXPECT_NEAR(reopened[i].size, shown[i].size, 1e-6) << letters[i];
        EXPECT_NEAR(reopened[i].at.x, shown[i].at.x, 1e-6) << letters[i];
        EXPECT_NEAR(reopened[i].at.y, shown[i].at.y, 1e-6) << letters[i];
    }
    const std::vector<QImage> reopenedGrabs = ShownCorners(reopened);
    for (std::size_t i = 0; i < shown.size(); ++i)
        EXPECT_TRUE(reopenedGrabs[i] == shownGrabs[i]) << "corner " << letters[i];
}
