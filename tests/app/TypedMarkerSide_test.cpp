#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>
#include <string>

#include <opencv2/core.hpp>

#include "app/SizesFile.h"
#include "tests/app/SceneDocument.h"
#include "tests/app/UserMenu.h"

namespace {

constexpr double kMarker = 0.5;  // the side of the marker photographed, metres

// The photos show a marker of 0.5 m; the sides a new document starts with
// are those of the last measuring object, 1.7 m.
class TypedMarkerSideTest : public SceneDocumentTest {
protected:
    void SetUp() override {
        folder = testenv::NewTempDir("typed side");
        shots = scenephotos::LeftAndRight();
        ASSERT_NO_FATAL_FAILURE(TakePhotos(scenedoc::kGroundSeed, {}, kMarker));
        ASSERT_NO_FATAL_FAILURE(Start({}));
        ASSERT_TRUE(start->cameras->AppendCamera(scenedoc::kMake, scenedoc::kModel,
                                                 scenedoc::kSerial, scenedoc::TestCamera()));
        ASSERT_TRUE(sizesfile::Write(1.7, 1.7, std::sqrt(2 * 1.7 * 1.7)));
    }

    // Each camera where it stood and each pair of cameras as far apart, to
    // 1 % of the distance: with the side kept the Plan would be 3.4 times
    // too big.
    void ExpectCamerasInPlace() {
        for (ViewId v : {ViewId::LeftPhoto, ViewId::RightPhoto}) {
            SCOPED_TRACE(Shot(v).name);
            ASSERT_NE(Page(v)->FindOrientir(), nullptr);
            const cv::Vec3d& truth = Shot(v).centre;
            const auto& at = Page(v)->cameraPosition;
            EXPECT_LT(cv::norm(cv::Vec3d(at.x, at.y, at.z) - truth), 0.01 * cv::norm(truth));
        }
        const auto& a = Page(ViewId::LeftPhoto)->cameraPosition;
        const auto& b = Page(ViewId::RightPhoto)->cameraPosition;
        const double apart = cv::norm(cv::Vec3d(a.x - b.x, a.y - b.y, a.z - b.z));
        const double truth =
            cv::norm(Shot(ViewId::LeftPhoto).centre - Shot(ViewId::RightPhoto).centre);
        EXPECT_NEAR(apart, truth, 0.01 * truth);
    }
};

}  // namespace

// "Установка ориентира" shows the last document's side; the marker's side is
// typed over it and «Расп. квадрат» clicked at once, without Enter, as the
// help says: the recognition poses the cameras with the side typed, which
// the field still shows, and the document saved and opened anew holds them.
TEST_F(TypedMarkerSideTest, TheSideTypedIsTheSideTheRecognitionUses) {
    ASSERT_NO_FATAL_FAILURE(
        LoadPhotosWithCamera(scenedoc::kMake, scenedoc::kModel, scenedoc::kSerial));
    CloseWithEsc(D::BmpPath);
    usermenu::Choose(*frame, "Обработка снимков", 32775);
    QDialog* dialog = Dialog(D::Orient);
    ASSERT_NE(dialog, nullptr);
    QApplication::setActiveWindow(dialog);
    auto* side = Control<QLineEdit>(D::Orient, "1036");
    ASSERT_NE(side, nullptr);
    EXPECT_EQ(side->text(), "1.7") << "the last document's side";
    ASSERT_NO_FATAL_FAILURE(Type(side, "0,5"));
    Press(Control<QPushButton>(D::Orient, "10428"));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    EXPECT_EQ(side->text(), "0.5");
    EXPECT_EQ(frame->photoSet.dABi, kMarker);
    ExpectCamerasInPlace();
    CloseWithEsc(D::Orient);
    ExpectCamerasInPlace();
    EXPECT_EQ(sizesfile::Read().value_or(std::array<double, 3>{})[0], kMarker)
        << "the next document starts with it";

    const std::string saved = Save("маркер.mrv");
    ASSERT_NO_FATAL_FAILURE(Start({"mrv", QString::fromStdString(saved)}));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    EXPECT_EQ(frame->photoSet.dABi, kMarker);
    ExpectCamerasInPlace();
}
