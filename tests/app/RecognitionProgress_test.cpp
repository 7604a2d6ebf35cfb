#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "tests/app/ScenePhotos.h"

// "Установка ориентира" -> "Расп. квадрат" on three large photos, in the
// program as a user starts it: the bar beside the button moves while the
// markers are searched, and the window goes on painting meanwhile (its
// timers and paints run; clicks and keys wait), not only at the end.
namespace {

constexpr int kScale = 3;  // 6000 x 4500: the size of the photos users load
constexpr const char* kMake = "Сцена";
constexpr const char* kModel = "СК-27";
constexpr const char* kSerial = "001";

class RecognitionProgressTest : public ScenePhotosTest {
protected:
    void SetUp() override {
        folder = testenv::NewTempDir("progress");
        shots = scenephotos::LeftAndRight();
        shots.push_back(scene::LookAt("third", {1.0, 6.5, 6.0}, {0.0, -0.3, 0.0}, {0, 0, 1},
                                      scenephotos::kWidth, scenephotos::kHeight));
        CameraModel truth;
        truth.TakeCalibration(scenephotos::TestCamera());
        int seed = 40;
        for (const scene::TrueCamera& cam : shots) {
            cv::Mat photo = scenephotos::RenderPhoto(truth, cam, seed++);
            cv::resize(photo, photo, cv::Size(), kScale, kScale, cv::INTER_LINEAR);
            const std::string path = folder + "/" + cam.name + ".jpg";
            ASSERT_TRUE(cv::imwrite(path, photo, {cv::IMWRITE_JPEG_QUALITY, 90}));
            paths.push_back(path);
        }
        ASSERT_NO_FATAL_FAILURE(Start({}));
        CalibrationRecord large = scenephotos::TestCamera();
        large.width *= kScale;
        large.height *= kScale;
        large.fpix *= kScale;
        large.cx = (large.cx + 0.5) * kScale - 0.5;
        large.cy = (large.cy + 0.5) * kScale - 0.5;
        ASSERT_TRUE(start->cameras->AppendCamera(kMake, kModel, kSerial, large));
    }
};

}  // namespace

TEST_F(RecognitionProgressTest, TheBarMovesWhileTheMarkersAreSearched) {
    ASSERT_NO_FATAL_FAILURE(LoadPhotosWithCamera(kMake, kModel, kSerial));
    CloseWithEsc(D::BmpPath);
    ASSERT_EQ(frame->photoSet.pages.size(), 3u);
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    frame->Action(32775)->trigger();  // "Установка ориентира"
    auto* bar = Control<QProgressBar>(D::Orient, "10432");
    auto* recognise = Control<QPushButton>(D::Orient, "10428");
    ASSERT_TRUE(bar && recognise);
    ASSERT_EQ(recognise->text(), QString::fromUtf8("Расп. квадрат"));
    QApplication::processEvents();

    // What the bar showed each time it was painted, and what a timer of the
    // window read from it while the pass ran: the timer runs only when the
    // pass lets the window's events through.
    struct BarPaints : QObject {
        QProgressBar* bar = nullptr;
        std::vector<int> values;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (watched == bar && event->type() == QEvent::Paint)
                values.push_back(bar->value());
            return false;
        }
    } paints;
    paints.bar = bar;
    bar->installEventFilter(&paints);
    QElapsedTimer clock;
    bool running = false;
    std::vector<int> sampled;
    QTimer sampler;
    sampler.setInterval(5);
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        if (running)
            sampled.push_back(bar->value());
    });
    sampler.start();

    clock.start();
    running = true;
    QTest::mouseClick(recognise, Qt::LeftButton);  // the pass runs inside the click
    running = false;
    const qint64 took = clock.elapsed();
    QApplication::processEvents();
    sampler.stop();
    bar->removeEventFilter(&paints);

    for (Manag* page : frame->photoSet.pages)
        EXPECT_NE(page->FindOrientir(), nullptr);
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    const int full = bar->maximum();
    EXPECT_EQ(full, 12) << "four steps a photo";
    EXPECT_EQ(bar->value(), full);

    // The window ran meanwhile, and saw the bar move while the work went on.
    ASSERT_FALSE(sampled.empty()) << "no event ran during the " << took << " ms of the pass";
    std::set<int> seen;
    for (int v : sampled)
        if (v > 0 && v < full)
            seen.insert(v);
    EXPECT_GE(seen.size(), 2u) << ::testing::PrintToString(sampled) << " in " << took << " ms";
    // Painted at every step it took, never going back.
    EXPECT_TRUE(std::is_sorted(paints.values.begin(), paints.values.end()))
        << ::testing::PrintToString(paints.values);
    std::vector<int> between;
    for (int v : paints.values)
        if (v > 0 && v < full && (between.empty() || between.back() != v))
            between.push_back(v);
    EXPECT_GE(between.size(), 3u) << ::testing::PrintToString(paints.values) << " in " << took
                                  << " ms";
    CloseWithEsc(D::Orient);
}
