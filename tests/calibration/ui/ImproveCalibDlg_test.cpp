#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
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
#include "model/NumberFormat.h"
#include "orientation/Orientir.h"
#include "platform/Cp1251.h"
#include "platform/FileIO.h"
#include "tests/app/TwoPhotos.h"
#include "tests/support/ChooseByKeys.h"

namespace {

constexpr int kImproveCommand = 32826;

// Four cameras of one make: the photos' camera stored with a focal length
// 300 pixels short of the truth (scene::Calibrate), a second camera with
// values that do not fall on the sliders' steps, a third with only the
// simple model and a fourth with values of many digits. Two more makes: a
// camera of another frame, and one whose frame is the photos' turned.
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
    "<Camera marka=\"Тест\">\r\n<model>Т-3</model>\r\n<nomer>004</nomer>\r\n"
    "<width>4000</width>\r\n<height>3000</height>\r\n<cx>3999.4</cx>\r\n"
    "<cy>1500</cy>\r\n<fpix>2900</fpix>\r\n<k1>-0.06</k1>\r\n<k2>0.02</k2>\r\n"
    "<k3>99.985</k3>\r\n<p1>-0.98765</p1>\r\n<p2>0</p2>\r\n</Camera>\r\n"
    "<Camera marka=\"Большая\">\r\n<model>Б-1</model>\r\n<nomer>100</nomer>\r\n"
    "<width>5472</width>\r\n<height>3648</height>\r\n<cx>2736</cx>\r\n<cy>1824</cy>\r\n"
    "<fpix>4100</fpix>\r\n<k1>0.1</k1>\r\n<k2>-0.2</k2>\r\n<k3>0.3</k3>\r\n"
    "<p1>0.001</p1>\r\n<p2>0.002</p2>\r\n</Camera>\r\n"
    "<Camera marka=\"Портрет\">\r\n<model>П-1</model>\r\n<nomer>200</nomer>\r\n"
    "<width>3000</width>\r\n<height>4000</height>\r\n<cx>1510</cx>\r\n<cy>1990</cy>\r\n"
    "<fpix>3150</fpix>\r\n<k1>0.01</k1>\r\n<k2>0</k2>\r\n<k3>0</k3>\r\n"
    "<p1>0</p1>\r\n<p2>0.0004</p2>\r\n</Camera>\r\n"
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
        doc.model = serial == "003" ? "Т-2" : serial == "004" ? "Т-3" : "Т-1";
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
        ASSERT_NO_FATAL_FAILURE(testenv::ChooseByKeys(box, text));
        QApplication::processEvents();
    }

    // Chooses a list entry from the opened list, as a click on it does: the
    // entries passed on the way are not chosen.
    void Pick(QComboBox* box, const QString& text) {
        const int target = box->findText(text);
        ASSERT_GE(target, 0) << text.toStdString();
        box->showPopup();
        QApplication::processEvents();
        QAbstractItemView* list = box->view();
        list->setCurrentIndex(box->model()->index(target, 0));
        QTest::keyClick(list, Qt::Key_Return);
        QApplication::processEvents();
    }
    std::vector<std::string> Labels() {
        std::vector<std::string> texts;
        for (int i = 0; i < ImproveCalibDlg::SliderCount; ++i)
            texts.push_back(Label(static_cast<ImproveCalibDlg::Slider>(i)));
        return texts;
    }
    std::vector<std::string> Lists(ImproveCalibDlg* dlg) {
        return {dlg->makeCombo->currentText().toStdString(),
                dlg->modelCombo->currentText().toStdString(),
                dlg->serialCombo->currentText().toStdString()};
    }
    std::vector<std::string> Named() {
        const ProjectData& doc = frame->projectData;
        return {doc.marka, doc.model, doc.nomer};
    }
    // The eight values as a record or the camera model holds them.
    template <typename T>
    static std::vector<double> Values(const T& source) {
        return {source.fpix, source.cx, source.cy, source.k1,
                source.k2,   source.k3, source.p1, source.p2};
    }
    // The labels those values make, as the dialog formats them.
    static std::vector<std::string> LabelsOf(const std::vector<double>& v) {
        const char* names[] = {"Fx=", "Cx=", "Cy=", "K1=", "K2=", "K3=", "P1=", "P2="};
        std::vector<std::string> texts;
        for (int i = 0; i < 8; ++i)
            texts.push_back(names[i] + FormatFixed(v[i], i < 3 ? 0 : 3));
        return texts;
    }
    void Escape(ImproveCalibDlg* dlg) {
        QTest::keyClick(dlg, Qt::Key_Escape);
        QApplication::processEvents();
        ASSERT_FALSE(frame->IsDialogOpen(CMainFrame::Dialog::ImproveCalib));
    }
    std::string DatabaseText() {
        std::string bytes;
        EXPECT_TRUE(platform::ReadFileBytes(Path(), bytes));
        return platform::Cp1251ToUtf8(bytes);
    }
    static void Replace(std::string& text, const std::string& from, const std::string& to) {
        const auto at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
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

// A make whose camera has another frame is refused: the size message, the
// lists back on the document's camera, the camera model, the poses and the
// refined values untouched. Leaving and opening again shows the refined
// values, and Save writes exactly those into the document camera's record,
// every other byte of the database as it was.
TEST_F(ImproveCalibTest, CameraOfAnotherFrameIsRefusedAndSaveWritesTheShownValues) {
    ImproveCalibDlg* dlg = Open();
    ASSERT_NE(dlg, nullptr);
    Keys(Slider(S::Fx), Qt::Key_Left, 3);
    Keys(Slider(S::K1), Qt::Key_Right, 1);
    const std::vector<std::string> refined = Labels();
    const std::vector<double> values = Values(*frame->camera);
    ASSERT_EQ(LabelsOf(values), refined);
    const Poses poses = CurrentPoses();
    FrameState().bModified = false;

    Pick(dlg->makeCombo, "Большая");
    ASSERT_EQ(messages.Texts().size(), 1u);
    EXPECT_EQ(messages.Texts()[0].rfind("Размер ", 0), 0u) << messages.Texts()[0];
    EXPECT_NE(
        messages.Texts()[0].find(" 4000x3000 не соответствует калибровочным параметрам 5472x3648"),
        std::string::npos)
        << messages.Texts()[0];
    messages.Clear();
    const std::vector<std::string> documentCamera{"Тест", "Т-1", "001"};
    EXPECT_EQ(Lists(dlg), documentCamera);
    EXPECT_EQ(Named(), documentCamera);
    EXPECT_EQ(Labels(), refined);
    EXPECT_EQ(Values(*frame->camera), values);
    EXPECT_EQ(frame->camera->width, 4000);
    EXPECT_TRUE(CurrentPoses() == poses);
    EXPECT_FALSE(FrameState().bModified);

    Escape(dlg);
    EXPECT_EQ(Values(*frame->camera), values);
    dlg = Open();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(Lists(dlg), documentCamera);
    EXPECT_EQ(Labels(), refined) << "the dialog shows what the camera holds";
    EXPECT_EQ(Slider(S::Fx)->value(), -3);
    Press(dlg->saveButton);

    std::string expected = kDatabase;
    Replace(expected, "<fpix>2900</fpix>", "<fpix>2903</fpix>");
    Replace(expected, "<k1>-0.06</k1>", "<k1>-0.05</k1>");
    EXPECT_EQ(DatabaseText(), expected);
    CalibrationRecord saved;
    bool hasMain = false;
    ASSERT_TRUE(start->cameras->GetCalibration("Тест", "Т-1", "001", saved, hasMain));
    for (int i = 0; i < 8; ++i)  // as the file's digits hold them
        EXPECT_NEAR(Values(saved)[i], values[i], 1e-12 * std::abs(values[i])) << i;
    EXPECT_EQ(LabelsOf(Values(saved)), Labels());
    EXPECT_EQ(frame->statusBar()->currentMessage(),
              QStringLiteral("Калибровка камеры Тест Т-1 № 001 сохранена"));
    EXPECT_TRUE(messages.Texts().empty());
}

// A camera whose frame is the photos' turned becomes the document's camera:
// the camera model takes its record, the poses follow, and it stays so after
// Esc. Opening again shows it with its refinement, and Save writes into its
// record only.
TEST_F(ImproveCalibTest, CameraOfTheTurnedFrameBecomesTheDocumentsCamera) {
    ImproveCalibDlg* dlg = Open();
    ASSERT_NE(dlg, nullptr);
    const Poses poses = CurrentPoses();
    FrameState().bModified = false;

    Pick(dlg->makeCombo, "Портрет");
    EXPECT_TRUE(messages.Texts().empty());
    const std::vector<std::string> chosen{"Портрет", "П-1", "200"};
    EXPECT_EQ(Lists(dlg), chosen);
    EXPECT_EQ(Named(), chosen);
    CalibrationRecord record;
    bool hasMain = false;
    ASSERT_TRUE(start->cameras->GetCalibration("Портрет", "П-1", "200", record, hasMain));
    EXPECT_EQ(Values(*frame->camera), Values(record));
    EXPECT_EQ(frame->camera->width, 3000);
    EXPECT_EQ(frame->camera->height, 4000);
    EXPECT_EQ(Labels(), LabelsOf(Values(record)));
    EXPECT_FALSE(CurrentPoses() == poses) << "the poses are computed with the new camera";
    EXPECT_TRUE(FrameState().bModified) << "the document names another camera";

    Keys(Slider(S::P2), Qt::Key_Right, 1);
    const std::vector<double> values = Values(*frame->camera);
    EXPECT_NEAR(values[7], 0.0014, 1e-12);
    Escape(dlg);
    EXPECT_EQ(Named(), chosen);
    EXPECT_EQ(Values(*frame->camera), values);

    dlg = Open();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(Lists(dlg), chosen);
    EXPECT_EQ(Labels(), LabelsOf(values));
    Press(dlg->saveButton);
    std::string expected = kDatabase;
    Replace(expected, "<p2>0.0004</p2>", "<p2>0.0014</p2>");
    EXPECT_EQ(DatabaseText(), expected);
    EXPECT_EQ(frame->statusBar()->currentMessage(),
              QStringLiteral("Калибровка камеры Портрет П-1 № 200 сохранена"));
    EXPECT_TRUE(messages.Texts().empty());
}

// Values of many digits: every label shows its whole text, inside the
// dialog, when another camera's values replace shorter ones, after a slider
// moves, and when the dialog opens on them.
TEST_F(ImproveCalibTest, LongValuesAreShownInFull) {
    ImproveCalibDlg* dlg = Open();
    ASSERT_NE(dlg, nullptr);
    auto expectInFull = [&] {
        QApplication::processEvents();
        for (QLabel* label : dlg->labels) {
            SCOPED_TRACE(label->text().toStdString());
            EXPECT_GE(label->contentsRect().width(),
                      label->fontMetrics().horizontalAdvance(label->text()));
            EXPECT_TRUE(dlg->rect().contains(label->geometry()));
        }
    };
    expectInFull();
    Pick(dlg->modelCombo, "Т-3");
    ASSERT_EQ(Lists(dlg), (std::vector<std::string>{"Тест", "Т-3", "004"}));
    EXPECT_EQ(Label(S::Cx), "Cx=3999");
    EXPECT_EQ(Label(S::K3), "K3=99.985");
    EXPECT_EQ(Label(S::P1), "P1=-0.988");
    expectInFull();
    Keys(Slider(S::K3), Qt::Key_Left, 1);
    EXPECT_EQ(Label(S::K3), "K3=99.975");
    Keys(Slider(S::P1), Qt::Key_Right, 1);
    EXPECT_EQ(Label(S::P1), "P1=-0.987");
    expectInFull();

    Escape(dlg);
    dlg = Open();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(Label(S::K3), "K3=99.975");
    expectInFull();
}
