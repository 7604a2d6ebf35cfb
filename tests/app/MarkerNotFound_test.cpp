#include <gtest/gtest.h>

#include <QPushButton>

#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "tests/app/SceneDocument.h"
#include "tests/app/UserMenu.h"

// "Расп. квадрат" on photos of which one shows no marker: the word that
// says so names that photo by its file, on photos just loaded as on the
// document saved and opened again.
namespace {

class MarkerNotFoundTest : public SceneDocumentTest {
protected:
    // A photo of the ground without a marker, of the camera's size.
    void TakePhotoWithoutMarker(const std::string& path) {
        cv::RNG rng(5);
        cv::Mat coarse(scenephotos::kHeight / 40, scenephotos::kWidth / 40, CV_8U);
        rng.fill(coarse, cv::RNG::UNIFORM, 60, 190);
        cv::Mat ground, colour;
        cv::resize(coarse, ground, cv::Size(scenephotos::kWidth, scenephotos::kHeight), 0, 0,
                   cv::INTER_CUBIC);
        cv::cvtColor(ground, colour, cv::COLOR_GRAY2BGR);
        ASSERT_TRUE(cv::imwrite(path, colour, {cv::IMWRITE_JPEG_QUALITY, 95}));
    }
    void Recognise() {
        messages.Clear();
        usermenu::Choose(*frame, "Обработка снимков", 32775);
        ASSERT_TRUE(frame->IsDialogOpen(D::Orient));
        Press(Control<QPushButton>(D::Orient, "10428"));
    }
};

}  // namespace

TEST_F(MarkerNotFoundTest, ThePhotoWithoutAMarkerIsNamedByItsFile) {
    const std::string file = "площадка без маркера.jpg";
    ASSERT_NO_FATAL_FAILURE(TakePhotoWithoutMarker(folder + "/" + file));
    paths.push_back(folder + "/" + file);
    ASSERT_NO_FATAL_FAILURE(
        LoadPhotosWithCamera(scenedoc::kMake, scenedoc::kModel, scenedoc::kSerial));
    CloseWithEsc(D::BmpPath);
    ASSERT_EQ(frame->photoSet.pages.size(), 3u);
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();

    const std::vector<std::string> notFound{file + " - не могу распознать квадрат."};
    ASSERT_NO_FATAL_FAILURE(Recognise());
    EXPECT_EQ(messages.Texts(), notFound);
    for (const char* found : {"left", "right"})
        EXPECT_NE(PhotoNamed(found)->FindOrientir(), nullptr) << found;
    CloseWithEsc(D::Orient);

    // Saved and opened anew: the same photo, the same word.
    const std::string document = Save("площадка.mrv");
    messages.Clear();
    ASSERT_NO_FATAL_FAILURE(Start({"mrv", QString::fromStdString(document)}));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    ASSERT_EQ(frame->photoSet.pages.size(), 3u);
    ASSERT_NO_FATAL_FAILURE(Recognise());
    EXPECT_EQ(messages.Texts(), notFound);
    CloseWithEsc(D::Orient);
}
