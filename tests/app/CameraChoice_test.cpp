#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTest>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/BmpPathDlg.h"
#include "calibration/CameraBase.h"
#include "model/MapNode.h"
#include "shapes/DimLine.h"
#include "shapes/MyText.h"
#include "shapes/Sline.h"
#include "tests/support/ScriptedTextDialog.h"
#include "platform/Cp1251.h"
#include "platform/FileIO.h"
#include "platform/MessageBox.h"
#include "platform/ui/QtPrintDialog.h"
#include "tests/app/SceneDocument.h"
#include "tests/app/UserMenu.h"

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
        ASSERT_NO_FATAL_FAILURE(MeasureThreePoints());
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

namespace {

// The report of the camera that takes the scene's photos, as the
// calibration program writes it; the names are its own.
const char* const kSceneCameraReport =
    "Camera Make: Scene\r\nCamera Model: SK-2\r\nImage Resolution: 2000 x 1500\r\n"
    "Mean Reprojection Error: 0.213 px\r\nFx: 1650 Fy: 1650\r\nCx: 1003.2 Cy: 744.9\r\n"
    "K1: 0 K2: 0 K3: 0\r\nP1: 0 P2: 0\r\n";

const char* const kNotComputed =
    "Положение камер по снимкам не вычислено: фотокамеры документа Сцена СК-2 № 017 нет в "
    "базе данных по фотокамерам (добавить её: «Калибровка» → «Новая камера»).\nПоэтому на "
    "плане нет ни точек, отмеченных на снимках, ни мест съёмки: ";

// As on a machine without a printer: the printer set-up chooses a PDF
// file, while it lives.
struct PdfPrinter {
    explicit PdfPrinter(const std::string& file) {
        hidden = platform::SetSystemPrintersHidden(true);
        previous = platform::SetPrinterHandler([file](QPrinter& printer, QWidget*) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QString::fromStdString(file));
            return true;
        });
    }
    ~PdfPrinter() {
        platform::SetPrinterHandler(previous);
        platform::SetSystemPrintersHidden(hidden);
    }
    platform::PrinterHandler previous;
    bool hidden = false;
};

// The measured document of the camera tests: the scene's stereo points,
// two mono points and an XY dimension on the Plan between stereo points 1
// and 2, saved; what it shows.
class CameraAddedTest : public CameraChoiceTest {
protected:
    void MeasureAndSave() {
        ASSERT_NO_FATAL_FAILURE(Measure());
        const std::vector<cv::Point3d> monos{{0.5, -2.5, 0}, {-2.5, 0.5, 0}};
        for (const cv::Point3d& p : monos)
            ASSERT_TRUE(scene::InPicture(*frame->camera, Shot(ViewId::LeftPhoto), p));
        ASSERT_NO_FATAL_FAILURE(MarkMono(ViewId::LeftPhoto, monos));
        FitPlan();
        Manag* left = Page(ViewId::LeftPhoto);
        Manag* right = Page(ViewId::RightPhoto);
        MapNode* from = Plan().FindPlanNode(left->FindMapNode(&right->nodeList, 1));
        MapNode* to = Plan().FindPlanNode(left->FindMapNode(&right->nodeList, 2));
        ASSERT_TRUE(from && to);
        ASSERT_NO_FATAL_FAILURE(usermenu::Choose(*frame, "Рисование", 32800));
        ClickPlan(from->position);
        ClickPlan(to->position);
        ClickPlan({0.5, 2.5});
        PlanKey(Qt::Key_Escape);
        ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        measuredDimension = Dimension();
        ASSERT_NE(measuredDimension.find(" on points 1 and 2"), std::string::npos)
            << measuredDimension;
        standpoints = Standpoints();
        measured = ExportDxf("measured.dxf");
        measuredPlaces = savedfiles::DxfLabels(folder + "/measured.dxf");
        document = Save("measured.mrv");
    }
    // The document opened by the program started anew with a user folder of
    // its own, whose database is the one the program comes with.
    void OpenWithoutTheCamera() {
        setenv("XDG_DATA_HOME", testenv::NewTempDir("without-the-camera").c_str(), 1);
        messages.Clear();
        ASSERT_NO_FATAL_FAILURE(Start({"mrv", QString::fromStdString(document)}));
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{CameraBase::kNotFoundText});
        EXPECT_EQ(frame->camera->fpix, 0);
    }
    // "Калибровка → Новая камера": the camera's report read, the names
    // typed as the document has them, "Добавить камеру".
    void AddTheCamera() {
        ASSERT_NO_FATAL_FAILURE(usermenu::Choose(*frame, "Калибровка", 32825));
        ASSERT_TRUE(frame->IsDialogOpen(D::CalibMrv));
        const std::string report = folder + "/report.txt";
        ASSERT_TRUE(platform::WriteFileAtomic(report, kSceneCameraReport));
        {
            testenv::ScriptedFileDialogs dialogs;
            dialogs.answers = {report};
            Press(Control<QPushButton>(D::CalibMrv, "10457"));
            EXPECT_EQ(dialogs.opens, 1);
        }
        Type(Control<QLineEdit>(D::CalibMrv, "10440"), scenedoc::kMake);
        Type(Control<QLineEdit>(D::CalibMrv, "10442"), scenedoc::kModel);
        Type(Control<QLineEdit>(D::CalibMrv, "10444"), scenedoc::kSerial);
        messages.Clear();
        Press(Control<QPushButton>(D::CalibMrv, "10429"));
    }
    // The XY dimension as shown: its label, and whether both ends hang on
    // the Plan points of stereo points 1 and 2.
    std::string Dimension() {
        Manag* l = Page(ViewId::LeftPhoto);
        Manag* r = Page(ViewId::RightPhoto);
        DimLine* dim = nullptr;
        for (Shape* s : Plan().drawList)
            if (auto* d = dynamic_cast<DimLine*>(s))
                dim = d;
        if (!dim)
            return "none";
        const bool onPoints = dim->nodeA == Plan().FindPlanNode(l->FindMapNode(&r->nodeList, 1)) &&
                              dim->nodeB == Plan().FindPlanNode(l->FindMapNode(&r->nodeList, 2));
        return dim->label + (onPoints ? " on points 1 and 2" : " off the points");
    }

    // Every label of the DXF export of partial plans 1 and 2 (its points
    // and its cameras), each under its plan's number, where it stands.
    using Points = std::map<std::string, savedfiles::Place>;
    Points PlanPoints(const std::string& name) {
        Points out;
        for (int plan : {1, 2}) {
            frame->plans.Show(plan);
            const std::string file = folder + "/" + name + "-" + std::to_string(plan) + ".dxf";
            ExportDxf(name + "-" + std::to_string(plan) + ".dxf");
            for (const auto& [label, places] : savedfiles::DxfLabels(file))
                for (std::size_t i = 0; i < places.size(); ++i)
                    if (label != "Колодец")
                        out[std::to_string(plan) + ": " + label + " #" + std::to_string(i)] =
                            places[i];
        }
        return out;
    }
    // The same places, within 0.1 mm.
    static void ExpectSamePoints(const Points& got, const Points& expected) {
        scenedoc::ExpectSameNamedPlaces(expected, got, [](const std::string&) { return 1e-4; });
    }
    // What was drawn on the partial plans by hand: lines and texts.
    std::string Change() {
        std::string out;
        for (int plan : {1, 2})
            for (Shape* s : frame->plans.Plan(plan).drawList) {
                if (dynamic_cast<Sline*>(s))
                    out += "line; ";
                else if (auto* t = dynamic_cast<MyText*>(s))
                    out += "text " + t->str + "; ";
            }
        return out;
    }

    std::string document;
    std::string measuredDimension;
    std::map<std::string, cv::Point3d> standpoints;
    scenedoc::DxfContent measured;
    std::map<std::string, std::vector<savedfiles::Place>> measuredPlaces;
};

}  // namespace

// A document opened where the database lacks its camera: the Plan has none
// of its points, and an export or a print of it says why and asks first.
// The camera added through "Новая камера" from its report, the document
// unchanged since it was opened, reads it again at once, without a word:
// the window, the DXF and the print are those of the document opened again
// and of the measured one, the dimension on its points included.
TEST_F(CameraAddedTest, TheUnchangedDocumentIsReadAgainWithItsCameraAtOnce) {
    const std::string pdf = folder + "/printed.pdf";
    const PdfPrinter printer(pdf);
    ASSERT_NO_FATAL_FAILURE(MeasureAndSave());
    ASSERT_NO_FATAL_FAILURE(OpenWithoutTheCamera());
    ASSERT_NO_FATAL_FAILURE(usermenu::Choose(*frame, "Файл", 57606));  // the printer set up

    // "Экспорт в DXF": the question, and "Нет" writes nothing; "Да" writes
    // the Plan as it is.
    const std::string exportQuestion =
        std::string(kNotComputed) +
        "в файл DXF попадут только мерный объект и то, что нарисовано на плане.\nЭкспортировать "
        "план всё равно?";
    messages.Clear();
    messages.Answer(platform::MsgResult::No);
    {
        testenv::ScriptedFileDialogs dialogs;
        dialogs.answers = {folder + "/declined.dxf"};
        ASSERT_NO_FATAL_FAILURE(usermenu::Choose(*frame, "Обработка снимков", 32788));
        EXPECT_EQ(dialogs.saves, 0);
    }
    EXPECT_FALSE(std::filesystem::exists(folder + "/declined.dxf"));
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{exportQuestion});
    messages.Clear();
    messages.Answer(platform::MsgResult::Yes);
    const scenedoc::DxfContent uncomputed = ExportDxf("uncomputed.dxf");
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{exportQuestion});
    EXPECT_LT(uncomputed.texts.size(), measured.texts.size()) << scenedoc::Describe(uncomputed);
    // "Печать": the same question before anything goes to the printer.
    const std::string printQuestion =
        std::string(kNotComputed) + "план будет напечатан без них.\nПечатать всё равно?";
    for (const platform::MsgResult answer : {platform::MsgResult::No, platform::MsgResult::Yes}) {
        SCOPED_TRACE(answer == platform::MsgResult::No ? "no" : "yes");
        std::filesystem::remove(pdf);
        messages.Clear();
        messages.Answer(answer);
        ASSERT_NO_FATAL_FAILURE(usermenu::Choose(*frame, "Файл", 57607));
        Press(Control<QPushButton>(D::MyPrint, "ok"));
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{printQuestion});
        EXPECT_EQ(std::filesystem::exists(pdf), answer == platform::MsgResult::Yes);
    }

    ASSERT_NO_FATAL_FAILURE(AddTheCamera());
    // Read again as "Открыть" reads it: the dialogs close.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !frame->IsDialogOpen(D::CalibMrv); }));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    ExpectDocumentCamera(scenedoc::kSerial, 1650);
    EXPECT_LT(Farthest(Standpoints(), standpoints), 1e-9);
    const scenedoc::DxfContent added = ExportDxf("added.dxf");
    const auto addedPlaces = savedfiles::DxfLabels(folder + "/added.dxf");
    EXPECT_EQ(added, measured) << scenedoc::Describe(added) << "\n" << scenedoc::Describe(measured);
    savedfiles::ExpectSamePlaces(addedPlaces, measuredPlaces);
    EXPECT_EQ(Dimension(), measuredDimension);
    std::filesystem::remove(pdf);
    ASSERT_NO_FATAL_FAILURE(usermenu::Choose(*frame, "Файл", 57607));
    Press(Control<QPushButton>(D::MyPrint, "ok"));
    EXPECT_TRUE(std::filesystem::exists(pdf));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();

    // Opened again by the program started anew, the database holding the
    // camera now: the same camera, the same Plan.
    messages.Clear();
    ASSERT_NO_FATAL_FAILURE(Start({"mrv", QString::fromStdString(document)}));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    ExpectDocumentCamera(scenedoc::kSerial, 1650);
    EXPECT_LT(Farthest(Standpoints(), standpoints), 1e-9);
    EXPECT_EQ(ExportDxf("reopened.dxf"), added);
    savedfiles::ExpectSamePlaces(savedfiles::DxfLabels(folder + "/reopened.dxf"), addedPlaces);
    EXPECT_EQ(Dimension(), measuredDimension);
}

// The document changed after it was opened without its camera (a mono
// point marked): the camera added reads it again as it stands, at once and
// without a word, the new point too, and it stays changed; saved and opened
// again it shows the same, and the dimension on its points is kept.
TEST_F(CameraAddedTest, AChangedDocumentIsReadAgainAsItStands) {
    ASSERT_NO_FATAL_FAILURE(MeasureAndSave());
    // Where the left photo shows the new point, told while the program has
    // the camera.
    const cv::Point3d third{1.5, -2.0, 0};
    ASSERT_TRUE(scene::InPicture(*frame->camera, Shot(ViewId::LeftPhoto), third));
    const PointD pixel = scene::Pixel(*frame->camera, Shot(ViewId::LeftPhoto), third);
    const std::string photo = Page(ViewId::LeftPhoto)->pagePicture->GetFilePath();
    ASSERT_NO_FATAL_FAILURE(OpenWithoutTheCamera());
    ASSERT_EQ(Page(ViewId::LeftPhoto)->pagePicture->GetFilePath(), photo);
    messages.Clear();
    frame->Action(32816)->trigger();
    ASSERT_TRUE(frame->IsDialogOpen(D::MapNodeMono));
    twophotos::Click(*frame, ViewId::LeftPhoto,
                     twophotos::Device(*frame, ViewId::LeftPhoto, pixel));
    CloseWithEsc(D::MapNodeMono);
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    ASSERT_EQ(Page(ViewId::LeftPhoto)->CountMonoNodes(), 3);

    ASSERT_NO_FATAL_FAILURE(AddTheCamera());
    // Read again as "Открыть" reads it: the dialogs close.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !frame->IsDialogOpen(D::CalibMrv); }));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    EXPECT_TRUE(FrameState().bModified);
    EXPECT_EQ(frame->windowTitle().toStdString(), document);
    EXPECT_EQ(Page(ViewId::LeftPhoto)->CountMonoNodes(), 3);
    ExpectDocumentCamera(scenedoc::kSerial, 1650);
    EXPECT_LT(Farthest(Standpoints(), standpoints), 1e-9);
    const scenedoc::DxfContent computed = ExportDxf("computed.dxf");
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    const auto computedPlaces = savedfiles::DxfLabels(folder + "/computed.dxf");
    // The measured Plan, and the new point where the ground is.
    auto expected = measuredPlaces;
    const std::string label = "3(" + std::to_string(Page(ViewId::LeftPhoto)->pageNumber) + ")";
    ASSERT_EQ(computedPlaces.count(label), 1u);
    EXPECT_NEAR(computedPlaces.at(label)[0].x, third.x, 0.3);
    EXPECT_NEAR(computedPlaces.at(label)[0].y, third.y, 0.3);
    expected[label] = computedPlaces.at(label);
    savedfiles::ExpectSamePlaces(computedPlaces, expected);

    const std::string changed = SaveAs("changed.mrv");
    messages.Clear();
    ASSERT_NO_FATAL_FAILURE(Start({"mrv", QString::fromStdString(changed)}));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    EXPECT_EQ(ExportDxf("reopened.dxf"), computed);
    savedfiles::ExpectSamePlaces(savedfiles::DxfLabels(folder + "/reopened.dxf"), computedPlaces);
    EXPECT_EQ(Dimension(), measuredDimension);
}

// The issue's document: two series placed by their stitch, opened where the
// database lacks their camera, then changed on the Plan (a line, a text).
// The camera added reads it again as it stands: the window's Plan, its DXF
// and the document saved and opened again by the program started anew hold
// every point and camera where the measured document has them, and the
// line and the text are kept.
TEST_F(CameraAddedTest, AChangedDocumentOfTwoStitchedSeriesIsTheOneAReopenGives) {
    ASSERT_NO_FATAL_FAILURE(TakeTwoMorePhotos());
    messages.Clear();
    ASSERT_NO_FATAL_FAILURE(MarkTwoSeries());
    ASSERT_NO_FATAL_FAILURE(DrawStitch());
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    standpoints = Standpoints();
    const Points measuredPoints = PlanPoints("measured");
    ASSERT_GE(measuredPoints.size(), 8u);
    document = Save("measured.mrv");

    ASSERT_NO_FATAL_FAILURE(OpenWithoutTheCamera());
    EXPECT_LT(PlanPoints("uncomputed").size(), measuredPoints.size())
        << "no point without the camera";
    messages.Clear();
    FitPlan();
    ASSERT_NO_FATAL_FAILURE(DrawLine({-3, 3}, {3, 3.5}));
    {
        testenv::ScriptedTextDialog dialog;
        dialog.steps = {testenv::ScriptedTextDialog::Fill("Колодец", "8", 4, false)};
        ASSERT_NO_FATAL_FAILURE(usermenu::Choose(*frame, "Рисование", 32799));
        ClickPlan({-2.5, -3});
    }
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    const std::string change = Change();
    ASSERT_EQ(change, "line; text Колодец; ");

    ASSERT_NO_FATAL_FAILURE(AddTheCamera());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !frame->IsDialogOpen(D::CalibMrv); }));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    ExpectDocumentCamera(scenedoc::kSerial, 1650);
    EXPECT_EQ(Change(), change);
    EXPECT_TRUE(FrameState().bModified) << "the change is not saved yet";
    EXPECT_EQ(frame->windowTitle().toStdString(), document);
    EXPECT_LT(Farthest(Standpoints(), standpoints), 1e-4);
    const Points added = PlanPoints("added");
    ExpectSamePoints(added, measuredPoints);
    EXPECT_TRUE(messages.Texts().empty()) << "exported without a question: "
                                          << messages.Texts().front();

    // The file still holds the document as it was opened: the change is
    // asked about on the way out.
    messages.Clear();
    messages.Answer(platform::MsgResult::Cancel);
    EXPECT_FALSE(frame->close());
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Сохранить изменения в документе?"});
    const std::string changed = SaveAs("changed.mrv");
    messages.Clear();
    ASSERT_NO_FATAL_FAILURE(Start({"mrv", QString::fromStdString(changed)}));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    EXPECT_EQ(Change(), change);
    EXPECT_LT(Farthest(Standpoints(), standpoints), 1e-4);
    ExpectSamePoints(PlanPoints("reopened"), added);
}
