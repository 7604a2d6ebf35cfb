#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/ZelmarApp.h"
#include "calibration/CameraBase.h"
#include "calibration/ui/ImproveCalibDlg.h"
#include "model/MapNode.h"
#include "orientation/Orientir.h"
#include "platform/Cp1251.h"
#include "platform/FileIO.h"
#include "tests/app/TwoPhotos.h"

namespace {

constexpr int kImproveCommand = 32826;

// Three cameras of one make: the photos' camera stored with a focal length
// 300 pixels short of the truth (scene::Calibrate), a second camera with
// values that do not fall on the sliders' steps, and a third with only the
// simple model.
const char* const kDatabase =
    "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n"
    "<baza>\r\n"
    "<Camera marka=\"Тест\">\r\n<model>Т-1</model>\r\n<nomer>001</nomer>\r\n"
    "<width>4000</width>\r\n<height>3000</height>\r\n<cx>2050.3</cx>\r\n<cy>1460.7</cy>\r\n"
    "<fpix>2900</fpix>\r\n<k1>-0.06</k1>\r\n<k2>0.02</k2>\r\n<k3>0.001</k3>\r\n"
    "<p1>0.0003</p1>\r\n<p2>-0.0002</p2>\r\n<main>1</main>\r\n</Camera>\r\n"
    "<Camera marka=\"Тест\">\r\n<model>Т-1</model>\r\n<nomer>002</nomer>\r\n"
    "<width>4000</width>\r\n<height>3000</height>\r\n<cx>2003.47</cx>\r\n<cy>1491.86</cy>\r\n"
    "<fpix>3456.79</fpix>\r\n<k1>0.0123</k1>\r\n<k2>1.5</k2>\r\n<k3>-0.0457</k3>\r\n"
    "<p1>-0.0457</p1>\r\n<p2>0.00042</p2>\r\n</Camera>\r\n"
    "<Camera marka=\"Тест\">\r\n<model>Т-2</model>\r\n<nomer>003</nomer>\r\n"
    "<diag>0.0282</diag>\r\n<f>0.018</f>\r\n<distor>120</distor>\r\n<xf>0</xf>\r\n<yf>0</yf>\r\n"
    "<xm>0</xm>\r\n<ym>0</ym>\r\n</Camera>\r\n"
    "</baza>\r\n";

std::string DatabaseBytes() {
    return platform::Utf8ToCp1251(kDatabase);
}

// The program as it starts, on the database above, with two photos of the
// synthetic scene, stereo points marked on both, and the document's camera
// taken from the database as the photo loading dialog takes it.
class ImproveCalibTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = CameraBase::DefaultFolder();
        std::filesystem::create_directories(folder);
        hadDatabase = platform::ReadFileBytes(Path(), previousDatabase);
        hadUserCopy = std::filesystem::exists(folder + CameraBase::kUserCopyFile);
        ASSERT_TRUE(platform::WriteFileAtomic(Path(), DatabaseBytes()));
        start.emplace(StartProgram({}));
        ASSERT_EQ(start->exitCode, 0);
        frame = start->frame.get();
        twophotos::Stage(*frame, used);
        MarkPairs();
        frame->photoSet.AddAllPlanPoints();
        UseCamera("001");
    }
    void TearDown() override {
        start.reset();
        FrameState() = MainFrameState{};
        if (hadDatabase)
            platform::WriteFileAtomic(Path(), previousDatabase);
        else
            std::filesystem::remove(Path());
        if (!hadUserCopy)
            std::filesystem::remove(folder + CameraBase::kUserCopyFile);
    }

    std::string Path() const { return folder + CameraBase::kDatabaseFile; }
    Manag* Left() { return frame->ShownPage(ViewId::LeftPhoto); }
    Manag* Right() { return frame->ShownPage(ViewId::RightPhoto); }

    // Every scene point both photos see, as a stereo pair, where the true
    // camera sees it.
    void MarkPairs() {
        int k = 0;
        for (const cv::Point3d& p : scene::Points()) {
            if (!scene::InPicture(*frame->camera, used[0], p) ||
                !scene::InPicture(*frame->camera, used[1], p))
                continue;
            ++k;
            auto* a = new MapNode(scene::Pixel(*frame->camera, used[0], p), "");
            a->SetNumberAndPartner(k, &Right()->nodeList, 0);
            Left()->nodeList.Add(a);
            auto* b = new MapNode(scene::Pixel(*frame->camera, used[1], p), "");
            b->SetNumberAndPartner(k, &Left()->nodeList, 0);
            Right()->nodeList.Add(b);
        }
        ASSERT_GE(k, 4);
    }

    // The document's camera, as choosing it in the photo loading dialog does.
    void UseCamera(const std::string& serial) {
        ProjectData& doc = frame->projectData;
        doc.marka = "Тест";
        doc.model = serial == "003" ? "Т-2" : "Т-1";
        doc.nomer = serial;
        CalibrationRecord record;
        bool hasMain = false;
        if (start->cameras->GetCalibration(doc.marka, doc.model, doc.nomer, record, hasMain))
            frame->camera->TakeCalibration(record);
        frame->RecomputeOrientation(true);
    }

    ImproveCalibDlg* Open() {
        frame->Action(kImproveCommand)->trigger();
        QApplication::processEvents();
        auto* dlg =
            dynamic_cast<ImproveCalibDlg*>(frame->DialogOf(CMainFrame::Dialog::ImproveCalib));
        EXPECT_NE(dlg, nullptr);
        EXPECT_EQ(dlg, ImproveCalibDlgInstance());
        return dlg;
    }
    QSlider* Slider(ImproveCalibDlg::Slider s) { return ImproveCalibDlgInstance()->sliders[s]; }
    std::string Label(ImproveCalibDlg::Slider s) {
        return ImproveCalibDlgInstance()->labels[s]->text().toStdString();
    }

    // The sum of the stereo pairs' skews on the shown photos.
    double Residuals() {
        std::vector<double> delts, bases;
        Left()->CollectPairResiduals(&Right()->nodeList, delts, bases);
        double sum = 0;
        for (double d : delts)
            sum += std::abs(d);
        return sum;
    }

    struct Poses {
        std::vector<double> values;
        bool operator==(const Poses&) const = default;
    };
    Poses CurrentPoses() {
        Poses p;
        for (Manag* page : frame->photoSet.pages) {
            p.values.insert(p.values.end(), {page->cameraPosition.x, page->cameraPosition.y,
                                             page->cameraPosition.z});
            if (Orientir* o = page->FindOrientir())
                for (const auto& row : o->rotation)
                    p.values.insert(p.values.end(), std::begin(row), std::end(row));
        }
        return p;
    }

    // Where the slider draws its thumb for a position.
    static QPoint HandleCentre(QSlider* slider, int position) {
        QStyleOptionSlider opt;
        opt.initFrom(slider);
        opt.orientation = slider->orientation();
        opt.minimum = slider->minimum();
        opt.maximum = slider->maximum();
        opt.sliderPosition = opt.sliderValue = position;
        opt.singleStep = slider->singleStep();
        opt.pageStep = slider->pageStep();
        opt.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
        return slider->style()
            ->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, slider)
            .center();
    }
    void Keys(QSlider* slider, Qt::Key key, int count) {
        for (int i = 0; i < count; ++i)
            QTest::keyClick(slider, key);
        QApplication::processEvents();
    }
    void Press(QPushButton* button) {
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
    }
    // Chooses a list entry by keyboard, as a user would.
    void Choose(QComboBox* box, const QString& text) {
        const int target = box->findText(text);
        ASSERT_GE(target, 0) << text.toStdString();
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Home);
        for (int i = 0; i < target; ++i)
            QTest::keyClick(box, Qt::Key_Down);
        ASSERT_EQ(box->currentText(), text);
        QApplication::processEvents();
    }

    std::string folder;
    bool hadDatabase = false;
    bool hadUserCopy = false;
    std::string previousDatabase;
    platform::MessageRecorder messages;
    std::optional<StartUp> start;
    CMainFrame* frame = nullptr;
    std::vector<scene::TrueCamera> used;
};

using S = ImproveCalibDlg::Slider;

}  // namespace

// The focal length of the database is wrong: dragging the focus slider
// towards the truth brings the rays of the stereo points together, the
// keyboard takes it the last pixels, and Reset gives back the very poses
// of the stored values.
TEST_F(ImproveCalibTest, FocusSliderTowardsTheTruthLowersTheResiduals) {
    const Poses stored = CurrentPoses();
    const double wrong = Residuals();
    ASSERT_GT(wrong, 1e-3);
    ImproveCalibDlg* dlg = Open();
    ASSERT_NE(dlg, nullptr);
    QSlider* fx = Slider(S::Fx);
    EXPECT_TRUE(fx->isEnabled());
    EXPECT_EQ(Label(S::Fx), "Fx=2900");
    EXPECT_EQ(frame->camera->fpix, 2900);

    // A drag: nothing is recomputed while the button is down.
    QTest::mousePress(fx, Qt::LeftButton, {}, HandleCentre(fx, 0));
    QTest::mouseMove(fx, HandleCentre(fx, -150));
    QApplication::processEvents();
    const double halfway = frame->camera->fpix;
    EXPECT_NEAR(halfway, 3050, 10) << "moving left raises the focal length";
    EXPECT_EQ(Residuals(), wrong);
    QTest::mouseRelease(fx, Qt::LeftButton, {}, HandleCentre(fx, -150));
    QApplication::processEvents();
    const double closer = Residuals();
    EXPECT_LT(closer, wrong);

    // The keyboard recomputes at once.
    const int keys = fx->value() + 300;
    Keys(fx, keys > 0 ? Qt::Key_Left : Qt::Key_Right, std::abs(keys));
    ASSERT_EQ(fx->value(), -300);
    EXPECT_EQ(frame->camera->fpix, 3200);
    EXPECT_EQ(Label(S::Fx), "Fx=3200");
    const double truth = Residuals();
    EXPECT_LT(truth, closer);
    EXPECT_LT(truth, 1e-4 * wrong) << "the rays meet but for float rounding";

    // A press in the channel right of the thumb moves it away from the
    // truth; the poses follow when the button comes up.
    const QPoint channel = HandleCentre(fx, 300);
    QTest::mousePress(fx, Qt::LeftButton, {}, channel);
    QApplication::processEvents();
    EXPECT_GT(fx->value(), -300);
    EXPECT_LT(frame->camera->fpix, 3200);
    EXPECT_EQ(Residuals(), truth);
    QTest::mouseRelease(fx, Qt::LeftButton, {}, channel);
    QApplication::processEvents();
    EXPECT_GT(Residuals(), truth);

    Press(dlg->resetButton);
    EXPECT_EQ(fx->value(), 0);
    EXPECT_EQ(Label(S::Fx), "Fx=2900");
    EXPECT_EQ(frame->camera->fpix, 2900);
    EXPECT_TRUE(CurrentPoses() == stored);
    EXPECT_EQ(Residuals(), wrong);

    // The command again closes the dialog; the camera keeps its values.
    Keys(fx, Qt::Key_Left, 5);
    frame->Action(kImproveCommand)->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(frame->IsDialogOpen(CMainFrame::Dialog::ImproveCalib));
    EXPECT_EQ(frame->camera->fpix, 2905);
    EXPECT_TRUE(messages.Texts().empty());
}

// Each slider starts from the stored value itself: the value stays what
// was loaded until the slider moves, one step changes it by exactly one
// step, and the way back gives the loaded value again.
TEST_F(ImproveCalibTest, SlidersStartFromTheLoadedValuesWithoutTruncating) {
    UseCamera("002");
    ImproveCalibDlg* dlg = Open();
    ASSERT_NE(dlg, nullptr);
    struct Case {
        S slider;
        double loaded;
        int minimum, maximum, position;
        const char* label;
        double oneLeft;
        const char* labelLeft;
    };
    const Case cases[] = {
        // Pixels rise as the thumb goes left.
        {S::Fx, 3456.79, -691, 691, 0, "Fx=3457", 3457.79, "Fx=3458"},
        {S::Cx, 2003.47, -400, 400, 0, "Cx=2003", 2004.47, "Cx=2004"},
        {S::Cy, 1491.86, -298, 298, 0, "Cy=1492", 1492.86, "Cy=1493"},
        {S::K1, 0.0123, -100, 100, 1, "K1=0.012", 0.0023, "K1=0.002"},
        // Beyond the range: the thumb at its end, the value as stored.
        {S::K2, 1.5, -100, 100, 100, "K2=1.500", 1.49, "K2=1.490"},
        {S::K3, -0.0457, -100, 100, -4, "K3=-0.046", -0.0557, "K3=-0.056"},
        {S::P1, -0.0457, -100, 100, -45, "P1=-0.046", -0.0467, "P1=-0.047"},
        {S::P2, 0.00042, -100, 100, 0, "P2=0.000", -0.00058, "P2=-0.001"},
    };
    CameraModel& camera = *frame->camera;
    const double CameraModel::*fields[] = {&CameraModel::fpix, &CameraModel::cx, &CameraModel::cy,
                                           &CameraModel::k1,   &CameraModel::k2, &CameraModel::k3,
                                           &CameraModel::p1,   &CameraModel::p2};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QSlider* slider = Slider(c.slider);
        const double CameraModel::*field = fields[c.slider];
        EXPECT_EQ(slider->minimum(), c.minimum);
        EXPECT_EQ(slider->maximum(), c.maximum);
        EXPECT_EQ(slider->value(), c.position);
        EXPECT_EQ(Label(c.slider), c.label);
        EXPECT_EQ(camera.*field, c.loaded);
        Keys(slider, Qt::Key_Left, 1);
        EXPECT_NEAR(camera.*field, c.oneLeft, 1e-12);
        EXPECT_EQ(Label(c.slider), c.labelLeft);
        Keys(slider, Qt::Key_Right, 1);
        EXPECT_EQ(camera.*field, c.loaded) << "back where it started";
        EXPECT_EQ(Label(c.slider), c.label);
    }
}

// Save replaces the record whose values the sliders started from and no
// other line of the database; choosing another camera loads that camera's
// record, which the next Save replaces.
TEST_F(ImproveCalibTest, SaveChangesOnlyTheLoadedRecord) {
    ImproveCalibDlg* dlg = Open();
    ASSERT_NE(dlg, nullptr);
    Keys(Slider(S::Fx), Qt::Key_Left, 3);
    Keys(Slider(S::K1), Qt::Key_Right, 1);
    Press(dlg->saveButton);

    std::string expected = kDatabase;
    auto replace = [&expected](const std::string& from, const std::string& to) {
        const auto at = expected.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        expected.replace(at, from.size(), to);
    };
    replace("<fpix>2900</fpix>", "<fpix>2903</fpix>");
    replace("<k1>-0.06</k1>", "<k1>-0.05</k1>");
    std::string bytes, copy;
    ASSERT_TRUE(platform::ReadFileBytes(Path(), bytes));
    EXPECT_EQ(platform::Cp1251ToUtf8(bytes), expected);
    ASSERT_TRUE(platform::ReadFileBytes(folder + CameraBase::kUserCopyFile, copy));
    EXPECT_EQ(copy, bytes);
    EXPECT_TRUE(messages.Texts().empty());

    // Reset goes back to the values read at opening, not to the saved ones.
    Press(dlg->resetButton);
    EXPECT_EQ(frame->camera->fpix, 2900);
    EXPECT_EQ(frame->camera->k1, -0.06);

    // Another camera: its record first, then its slider, then its Save.
    Choose(dlg->serialCombo, "002");
    EXPECT_EQ(frame->camera->fpix, 3456.79);
    EXPECT_EQ(frame->camera->k2, 1.5);
    EXPECT_EQ(Label(S::Fx), "Fx=3457");
    Keys(Slider(S::P2), Qt::Key_Right, 1);
    Press(dlg->saveButton);
    replace("<p2>0.00042</p2>", "<p2>0.00142</p2>");
    ASSERT_TRUE(platform::ReadFileBytes(Path(), bytes));
    EXPECT_EQ(platform::Cp1251ToUtf8(bytes), expected);
    EXPECT_TRUE(messages.Texts().empty());
}

// Without a full calibration there is nothing to start from: the sliders,
// Reset and Save stay disabled and the camera is left alone, until a
// camera with one is chosen.
TEST_F(ImproveCalibTest, CameraWithoutCalibrationDisablesSlidersResetAndSave) {
    UseCamera("003");  // the camera model keeps the previous camera's values
    const double fpix = frame->camera->fpix;
    ImproveCalibDlg* dlg = Open();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->serialCombo->currentText(), "003");
    auto enabled = [&] {
        std::vector<bool> on;
        for (QSlider* s : dlg->sliders)
            on.push_back(s->isEnabled());
        on.push_back(dlg->resetButton->isEnabled());
        on.push_back(dlg->saveButton->isEnabled());
        return on;
    };
    EXPECT_EQ(enabled(), std::vector<bool>(10, false));
    EXPECT_EQ(Label(S::Fx), "");
    Press(dlg->saveButton);
    Press(dlg->resetButton);
    EXPECT_EQ(frame->camera->fpix, fpix);
    std::string bytes;
    ASSERT_TRUE(platform::ReadFileBytes(Path(), bytes));
    EXPECT_EQ(bytes, DatabaseBytes());

    Choose(dlg->modelCombo, "Т-1");
    EXPECT_EQ(dlg->serialCombo->currentText(), "001");
    EXPECT_EQ(enabled(), std::vector<bool>(10, true));
    EXPECT_EQ(Label(S::Fx), "Fx=2900");
    Choose(dlg->modelCombo, "Т-2");
    EXPECT_EQ(enabled(), std::vector<bool>(10, false));

    // Esc closes it; the document is not marked modified by that.
    FrameState().bModified = false;
    QTest::keyClick(dlg, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(frame->IsDialogOpen(CMainFrame::Dialog::ImproveCalib));
    EXPECT_FALSE(FrameState().bModified);
}
