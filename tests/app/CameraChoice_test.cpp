#include <gtest/gtest.h>

#include <QComboBox>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "app/BmpPathDlg.h"
#include "platform/Cp1251.h"
#include "platform/FileIO.h"
#include "tests/app/SceneDocument.h"

// The document's camera as the user chooses it in "Загрузка снимков" and as
// the camera database hands it over: the window, the DXF export and the
// reopened document are computed with the one camera the document names, a
// camera the program cannot compute with is never taken in silence, and
// every message names the real reason.
namespace {

// Records a user's database may hold besides the program's own: a camera
// with a focal length no lens has, one with only the older simple model, a
// usable camera that is not the one that took the photos, and one that
// cannot pose them.
const char* const kHandedOver =
    "<Camera marka=\"Тест\">\r\n<model>Т1</model>\r\n<nomer>001</nomer>\r\n"
    "<width>2000</width>\r\n<height>1500</height>\r\n<cx>1003.2</cx>\r\n<cy>744.9</cy>\r\n"
    "<fpix>1e+300</fpix>\r\n<k1>0</k1>\r\n<k2>0</k2>\r\n<k3>0</k3>\r\n<p1>0</p1>\r\n"
    "<p2>0</p2>\r\n</Camera>\r\n"
    "<Camera marka=\"Тест\">\r\n<model>Т1</model>\r\n<nomer>002</nomer>\r\n"
    "<diag>0.0282</diag>\r\n<f>0.018</f>\r\n<distor>120</distor>\r\n<xf>0</xf>\r\n"
    "<yf>0</yf>\r\n<xm>0</xm>\r\n<ym>0</ym>\r\n</Camera>\r\n"
    "<Camera marka=\"Тест\">\r\n<model>Т1</model>\r\n<nomer>003</nomer>\r\n"
    "<width>2000</width>\r\n<height>1500</height>\r\n<cx>1010</cx>\r\n<cy>740</cy>\r\n"
    "<fpix>1800</fpix>\r\n<k1>0</k1>\r\n<k2>0</k2>\r\n<k3>0</k3>\r\n<p1>0</p1>\r\n"
    "<p2>0</p2>\r\n</Camera>\r\n"
    // Every value in its range, but the shortest focal length with the
    // strongest tangential distortion brings the marker's corners onto a
    // line: no photo can be posed with it.
    "<Camera marka=\"Тест\">\r\n<model>Т1</model>\r\n<nomer>004</nomer>\r\n"
    "<width>2000</width>\r\n<height>1500</height>\r\n<cx>1003.2</cx>\r\n<cy>744.9</cy>\r\n"
    "<fpix>500</fpix>\r\n<k1>0</k1>\r\n<k2>0</k2>\r\n<k3>0</k3>\r\n<p1>0</p1>\r\n"
    "<p2>1</p2>\r\n</Camera>\r\n";

class CameraChoiceTest : public SceneDocumentTest {
protected:
    void SetUp() override {
        // A database of this test's own: records are planted into it.
        const char* previous = std::getenv("XDG_DATA_HOME");
        hadDataHome = previous != nullptr;
        previousDataHome = previous ? previous : "";
        setenv("XDG_DATA_HOME", testenv::NewTempDir("camera-choice-data").c_str(), 1);
        SceneDocumentTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(Plant("</baza>\r\n", std::string(kHandedOver) + "</baza>\r\n"));
        messages.Clear();
        ASSERT_NO_FATAL_FAILURE(Start({}));
        ASSERT_NO_FATAL_FAILURE(
            ExpectOnlyTheDatabaseMessage("Тест Т1 № 001", "fpix", "1e+300", "от 200 до 200000"));
        messages.Clear();
    }
    void TearDown() override {
        SceneDocumentTest::TearDown();
        if (hadDataHome)
            setenv("XDG_DATA_HOME", previousDataHome.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }

    std::string DatabasePath() const { return start->cameras->DatabasePath(); }
    // The user's database with `what` replaced by `with` (UTF-8 texts).
    void Plant(const std::string& what, const std::string& with) {
        std::string bytes;
        ASSERT_TRUE(platform::ReadFileBytes(DatabasePath(), bytes));
        const std::string from = platform::Utf8ToCp1251(what);
        const std::size_t at = bytes.rfind(from);
        ASSERT_NE(at, std::string::npos) << what;
        bytes.replace(at, from.size(), platform::Utf8ToCp1251(with));
        ASSERT_TRUE(platform::WriteFileAtomic(DatabasePath(), bytes));
    }

    // The one message of reading the database: it names the camera, the
    // value's element and text, and the range.
    void ExpectOnlyTheDatabaseMessage(const std::string& camera, const std::string& element,
                                      const std::string& value, const std::string& range) {
        ASSERT_EQ(messages.Texts().size(), 1u);
        const std::string text = messages.Texts()[0];
        EXPECT_TRUE(text.starts_with("База данных по фотокамерам повреждена")) << text;
        EXPECT_NE(text.find(element + " = \"" + value + "\" (фотокамера " + camera +
                            "; нужно число " + range + ")"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("не предлагаются для выбора"), std::string::npos) << text;
    }

    // The photos loaded with the camera that took them, the marker
    // recognised and three stereo points marked.
    void Measure() {
        ASSERT_NO_FATAL_FAILURE(LoadPhotosAndRecognise());
        ASSERT_NO_FATAL_FAILURE(MarkStereo({{1.5, 1.0, 0}, {-2.0, -1.5, 0}, {2.0, -2.0, 0.3}}));
        ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    }

    // Where each photo was taken from, by its file: the poses every Plan
    // point is computed from.
    std::map<std::string, cv::Point3d> Standpoints() {
        std::map<std::string, cv::Point3d> out;
        for (Manag* page : frame->photoSet.pages)
            out[page->pagePicture->GetFilePath()] = {page->cameraPosition.x, page->cameraPosition.y,
                                                     page->cameraPosition.z};
        return out;
    }
    static double Farthest(const std::map<std::string, cv::Point3d>& a,
                           const std::map<std::string, cv::Point3d>& b) {
        EXPECT_EQ(a.size(), b.size());
        double most = 0;
        for (const auto& [file, p] : a) {
            const auto it = b.find(file);
            if (it == b.end())
                return INFINITY;
            most = std::max(most, cv::norm(p - it->second));
        }
        return most;
    }

    // The document's camera as named and as taken.
    void ExpectDocumentCamera(const char* serial, double fpix) {
        EXPECT_EQ(frame->projectData.nomer, serial);
        EXPECT_EQ(frame->camera->fpix, fpix);
    }

    // "Загрузка снимков" opened, a camera chosen, the dialog closed.
    void ChooseInPhotoLoading(const char* serial) {
        frame->Action(32776)->trigger();
        ASSERT_TRUE(frame->IsDialogOpen(D::BmpPath));
        ChooseCamera("Тест", "Т1", serial);
        // The camera no lens can be is not offered at all.
        QComboBox* serials = Control<QComboBox>(D::BmpPath, "1074");
        ASSERT_NE(serials, nullptr);
        QStringList items;
        for (int i = 0; i < serials->count(); ++i)
            items << serials->itemText(i);
        EXPECT_EQ(items, (QStringList{"002", "003", "004"}));
        CloseWithEsc(D::BmpPath);
    }

    // "Сохранить как" under a new name.
    std::string SaveAs(const std::string& name) {
        const std::string document = folder + "/" + name;
        testenv::ScriptedFileDialogs dialogs;
        dialogs.answers = {document};
        frame->OnFileSaveAs();
        EXPECT_TRUE(std::filesystem::exists(document)) << document;
        return document;
    }

    void DocumentWithImpossibleCamera(const std::string& fpix);

    bool hadDataHome = false;
    std::string previousDataHome;
};

}  // namespace

// A camera without a calibration is refused with the reason: the document
// keeps its camera, and the window, the export and the reopened document
// keep the Plan computed with it.
TEST_F(CameraChoiceTest, ACameraWithoutCalibrationIsRefusedAndTheDocumentKeepsItsCamera) {
    ASSERT_NO_FATAL_FAILURE(Measure());
    const auto standpoints = Standpoints();
    const scenedoc::DxfContent measured = ExportDxf("measured.dxf");

    ASSERT_NO_FATAL_FAILURE(ChooseInPhotoLoading("002"));
    EXPECT_EQ(messages.Texts(),
              std::vector<std::string>{
                  "В базе данных нет калибровки фотокамеры Тест Т1 № 002: не заданы width, "
                  "height, cx, cy, fpix, k1, k2, k3, p1, p2.\nФотокамера не выбрана: документ "
                  "остаётся с фотокамерой Сцена СК-2 № 017."});
    EXPECT_EQ(frame->projectData.marka, scenedoc::kMake);
    ExpectDocumentCamera(scenedoc::kSerial, 1650);
    EXPECT_EQ(Farthest(Standpoints(), standpoints), 0);
    EXPECT_EQ(ExportDxf("refused.dxf"), measured);

    // Opened again in a fresh program state: the same camera, the same Plan.
    const std::string document = Save("kept.mrv");
    messages.Clear();
    ASSERT_NO_FATAL_FAILURE(Start({"mrv", QString::fromStdString(document)}));
    ASSERT_NO_FATAL_FAILURE(
        ExpectOnlyTheDatabaseMessage("Тест Т1 № 001", "fpix", "1e+300", "от 200 до 200000"));
    ExpectDocumentCamera(scenedoc::kSerial, 1650);
    EXPECT_LT(Farthest(Standpoints(), standpoints), 1e-9);
    const scenedoc::DxfContent reopened = ExportDxf("reopened.dxf");
    EXPECT_EQ(reopened, measured) << scenedoc::Describe(reopened) << "\n"
                                  << scenedoc::Describe(measured);
}

// A camera whose every value is in its range but which cannot pose the
// photos the document's camera poses is refused with the reason: taken, it
// would leave the window and the export with the old poses and the reopened
// document with none.
TEST_F(CameraChoiceTest, ACameraThatCannotPoseThePhotosIsRefusedWithTheReason) {
    ASSERT_NO_FATAL_FAILURE(Measure());
    const auto standpoints = Standpoints();
    const scenedoc::DxfContent measured = ExportDxf("measured.dxf");

    ASSERT_NO_FATAL_FAILURE(ChooseInPhotoLoading("004"));
    const std::vector<std::string> texts = messages.Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(
        texts[0].starts_with("С калибровкой фотокамеры Тест Т1 № 004 положение камеры по "
                             "снимкам не вычисляется.\nПоложение камеры не вычислено "
                             "(фотография "))
        << texts[0];
    EXPECT_TRUE(texts[0].ends_with(
        "с фокусом и дисторсией фотокамеры углы мерного объекта сходятся в точку или на одну "
        "прямую: калибровка не подходит к снимку.\nФотокамера не выбрана: документ остаётся с "
        "фотокамерой Сцена СК-2 № 017."))
        << texts[0];
    ExpectDocumentCamera(scenedoc::kSerial, 1650);
    EXPECT_EQ(Farthest(Standpoints(), standpoints), 0);
    EXPECT_EQ(ExportDxf("refused.dxf"), measured);

    const std::string document = Save("kept.mrv");
    messages.Clear();
    ASSERT_NO_FATAL_FAILURE(Start({"mrv", QString::fromStdString(document)}));
    ASSERT_NO_FATAL_FAILURE(
        ExpectOnlyTheDatabaseMessage("Тест Т1 № 001", "fpix", "1e+300", "от 200 до 200000"));
    ExpectDocumentCamera(scenedoc::kSerial, 1650);
    EXPECT_LT(Farthest(Standpoints(), standpoints), 1e-9);
    EXPECT_EQ(ExportDxf("reopened.dxf"), measured);
}

// Another usable camera is taken whole: the poses and the Plan are computed
// again with it, and the reopened document shows and exports the same.
TEST_F(CameraChoiceTest, AnotherCameraRecomputesTheWindowTheExportAndTheReopenedDocument) {
    ASSERT_NO_FATAL_FAILURE(Measure());
    const auto measured = Standpoints();

    ASSERT_NO_FATAL_FAILURE(ChooseInPhotoLoading("003"));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    ExpectDocumentCamera("003", 1800);
    const auto changed = Standpoints();
    // A longer focal length puts every camera farther from the marker.
    EXPECT_GT(Farthest(changed, measured), 0.1);
    const scenedoc::DxfContent shown = ExportDxf("changed.dxf");
    const std::string plan = PlanStream(Save("changed.mrv"));

    messages.Clear();
    ASSERT_NO_FATAL_FAILURE(Start({"mrv", QString::fromStdString(folder + "/changed.mrv")}));
    ASSERT_NO_FATAL_FAILURE(
        ExpectOnlyTheDatabaseMessage("Тест Т1 № 001", "fpix", "1e+300", "от 200 до 200000"));
    ExpectDocumentCamera("003", 1800);
    EXPECT_LT(Farthest(Standpoints(), changed), 1e-9);
    EXPECT_EQ(ExportDxf("reopened.dxf"), shown);
    EXPECT_EQ(PlanStream(SaveAs("again.mrv")), plan);
}

// The database handed over with an impossible value for the document's own
// camera: reading it names the camera, opening the document says why no pose
// is computed (not that the corners coincide), and the window, the export
// and the document saved and opened again agree: no point on the Plan until
// a usable camera is chosen, which brings them back. A focal length too long
// for any lens and one too short alike.
void CameraChoiceTest::DocumentWithImpossibleCamera(const std::string& fpix) {
    ASSERT_NO_FATAL_FAILURE(Measure());
    const scenedoc::DxfContent measured = ExportDxf("measured.dxf");
    const std::string document = Save("measured.mrv");

    ASSERT_NO_FATAL_FAILURE(Plant("<fpix>1650</fpix>", "<fpix>" + fpix + "</fpix>"));
    const std::string why =
        "Калибровка фотокамеры Сцена СК-2 № 017 в базе данных недопустима: Фокус = " + fpix +
        " (нужно число от 200 до 200000).\nПоложение камер по снимкам не "
        "вычисляется, пока калибровка не исправлена или не выбрана другая фотокамера (окно "
        "«Загрузка снимков»).";
    auto expectMessages = [&] {
        const std::vector<std::string> texts = messages.Texts();
        ASSERT_EQ(texts.size(), 2u) << texts.front();
        for (const char* camera : {"Тест Т1 № 001", "Сцена СК-2 № 017"})
            EXPECT_NE(texts[0].find(std::string("(фотокамера ") + camera), std::string::npos)
                << texts[0];
        EXPECT_EQ(texts[1], why);
        for (const std::string& text : texts)
            EXPECT_EQ(text.find("углы мерного объекта"), std::string::npos) << text;
    };
    messages.Clear();
    ASSERT_NO_FATAL_FAILURE(Start({"mrv", QString::fromStdString(document)}));
    ASSERT_NO_FATAL_FAILURE(expectMessages());
    EXPECT_EQ(frame->projectData.nomer, scenedoc::kSerial);
    EXPECT_EQ(frame->camera->fpix, 0) << "no camera is taken";
    const scenedoc::DxfContent shown = ExportDxf("shown.dxf");
    EXPECT_LT(shown.texts.size(), measured.texts.size()) << scenedoc::Describe(shown);

    const std::string again = SaveAs("again.mrv");
    messages.Clear();
    ASSERT_NO_FATAL_FAILURE(Start({"mrv", QString::fromStdString(again)}));
    ASSERT_NO_FATAL_FAILURE(expectMessages());
    EXPECT_EQ(ExportDxf("again.dxf"), shown);

    // A usable camera chosen for it computes the points again.
    messages.Clear();
    ASSERT_NO_FATAL_FAILURE(ChooseInPhotoLoading("003"));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    ExpectDocumentCamera("003", 1800);
    EXPECT_EQ(ExportDxf("chosen.dxf").texts, measured.texts);
}

TEST_F(CameraChoiceTest, ADocumentWhoseCameraHasAnImpossibleValueSaysWhyAndShowsNoPoint) {
    DocumentWithImpossibleCamera("1e+300");
}

TEST_F(CameraChoiceTest, ADocumentWhoseCameraHasTooShortAFocalLengthSaysWhyAndShowsNoPoint) {
    DocumentWithImpossibleCamera("1e-05");
}

// Every value of a record that is not a finite number in its range, each
// calibration value in turn, and focal lengths shorter than any lens: one
// message at start-up names every such record with its line, and none of
// them is offered; a record at the shortest focal length is.
TEST_F(CameraChoiceTest, RecordsWithAValueNoCameraHasAreNamedAtStartAndNotOffered) {
    const char* const names[] = {"width", "height", "cx", "cy", "fpix",
                                 "k1",    "k2",     "k3", "p1", "p2"};
    auto record = [&](const std::string& make, const std::string& serial, const char* name,
                      const std::string& value) {
        std::map<std::string, std::string> v = {
            {"width", "2000"}, {"height", "1500"}, {"cx", "1000"}, {"cy", "750"}, {"fpix", "1650"},
            {"k1", "0"},       {"k2", "0"},        {"k3", "0"},    {"p1", "0"},   {"p2", "0"}};
        if (name)
            v[name] = value;
        std::string r = "<Camera marka=\"" + make + "\">\r\n<model>Н1</model>\r\n<nomer>" + serial +
                        "</nomer>\r\n";
        for (const char* n : names)
            r += std::string("<") + n + ">" + v[n] + "</" + n + ">\r\n";
        return r + "</Camera>\r\n";
    };
    struct Bad {
        const char* name;
        std::string value;
        std::string range;
    };
    std::vector<Bad> bad;
    for (const char* name : names)
        for (const char* value : {"nan", "inf", "-inf", "NaN", "1e", "0,5", ""})
            bad.push_back({name, value, ""});
    for (const char* value : {"1e-300", "1e-05", "0", "199.9"})
        bad.push_back({"fpix", value, "число от 200 до 200000"});
    std::string planted;
    for (std::size_t i = 0; i < bad.size(); ++i)
        planted += record("Негодная", std::to_string(i + 1), bad[i].name, bad[i].value);
    planted += record("Годная", "1", "fpix", "200");
    ASSERT_NO_FATAL_FAILURE(Plant("</baza>\r\n", planted + "</baza>\r\n"));
    messages.Clear();
    ASSERT_NO_FATAL_FAILURE(Start({}));

    ASSERT_EQ(messages.Texts().size(), 1u);
    const std::string text = messages.Texts()[0];
    EXPECT_NE(text.find("fpix = \"1e+300\" (фотокамера Тест Т1 № 001"), std::string::npos);
    for (std::size_t i = 0; i < bad.size(); ++i) {
        SCOPED_TRACE(std::string(bad[i].name) + " = \"" + bad[i].value + "\"");
        const std::string named = std::string(bad[i].name) + " = \"" + bad[i].value +
                                  "\" (фотокамера Негодная Н1 № " + std::to_string(i + 1) +
                                  "; нужно " + bad[i].range;
        EXPECT_NE(text.find(named), std::string::npos) << text;
    }
    EXPECT_EQ(text.find("Годная Н1 № 1;"), std::string::npos);

    frame->Action(32776)->trigger();
    ASSERT_TRUE(frame->IsDialogOpen(D::BmpPath));
    QComboBox* makes = Control<QComboBox>(D::BmpPath, "1072");
    ASSERT_NE(makes, nullptr);
    QStringList items;
    for (int i = 0; i < makes->count(); ++i)
        items << makes->itemText(i);
    EXPECT_TRUE(items.contains(QString::fromUtf8("Годная"))) << items.join(", ").toStdString();
    EXPECT_FALSE(items.contains(QString::fromUtf8("Негодная"))) << items.join(", ").toStdString();
    CloseWithEsc(D::BmpPath);
    EXPECT_EQ(start->cameras->GetSerials("Негодная", "Н1"), std::vector<std::string>{});
    CalibrationRecord r;
    bool hasMain = false;
    for (std::size_t i = 0; i < bad.size(); ++i)
        EXPECT_FALSE(
            start->cameras->GetCalibration("Негодная", "Н1", std::to_string(i + 1), r, hasMain))
            << i + 1;
}
