/*
 * Tests how ProjectData writes its settings block ("commonData") as windows-1251 XML text and how
 * ApplyCommonData and ReadCommonData read such text back into its own fields, the photo set, the
 * camera model and the shell. The fixture points MRV_DATA_DIR at a fresh temporary folder and
 * loads a camera database from a temporary file. It installs a shell that hands that database to
 * documents, and gives each test a new PhotoSet and CameraModel. ProjectData is never passed these
 * objects, yet its output and reads follow them, so they must exist before any document is used.
 * Expected texts are built by CommonData and Wrap and compared byte for byte, so element order and
 * formatting matter.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "calibration/CameraBase.h"
#include "document/DocStorage.h"
#include "document/ProjectData.h"
#include "model/BmpRect.h"
#include "model/Err.h"
#include "model/Manag.h"
#include "model/Shell.h"
#include "model/StoredValues.h"
#include "orientation/CameraModel.h"
#include "orientation/Orientir.h"
#include "orientation/PhotoSet.h"
#include "platform/Cp1251.h"
#include "platform/FileIO.h"
#include "platform/MessageBox.h"
#include "tests/support/TestEnvironment.h"

using platform::MessageRecorder;

namespace {

// Every expected text starts with this declaration; the comparisons are exact, so its spacing and
// line end must match what WriteCommonData produces.
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n";
// The exact message text the camera tests expect in the recorder when the document's camera cannot
// be found.
const std::string kUnknownCamera = "Фотоаппарат с данными параметрами в базе не обнаружен.";

// "commonData" of a new document, element by element, as the Windows
// program writes it: with two empty photo pages one page is announced.
const std::vector<std::pair<std::string, std::string>> kDefaultElements = {
    {"ManagCount", "1"},   {"dABi", "1.7"},         {"dBCi", "1.7"},       {"dCAi", "1.7"},
    {"b2dPlan", "1"},      {"iZnak", "2"},          {"marka", ""},         {"model", ""},
    {"nomer", ""},         {"path1", ""},           {"path2", ""},         {"bShowOrient", "1"},
    {"bShowNode", "1"},    {"bShowTsNode", "1"},    {"bShowDimLine", "1"}, {"bShowText", "1"},
    {"bShowLine", "1"},    {"iPageTab1", "0"},      {"iBaseLine", "2"},    {"dxfText", "0.3"},
    {"b3dcoord", "0"},     {"iRadio3d", "1"},       {"rDimLine", "252"},   {"gDimLine", "75"},
    {"bDimLine", "217"},   {"rDimLineP", "252"},    {"gDimLineP", "75"},   {"bDimLineP", "217"},
    {"bCalib", "0"},       {"bLine1Pic", "1"},      {"bVert", "0"},        {"nodeSize", "1"},
    {"nodeSizeP", "0.01"}, {"dimFontPlan", "0.01"}, {"dimFontView", "1"},  {"dimWid", "0.0166"},
    {"progVersion", "2"},  {"iMultiOrient", "1"},   {"bDeltaNode", "0"},   {"xAngRot", "0"},
    {"yAngRot", "0"},      {"zAngRot", "0"},        {"zMoLeg", "0"},       {"iMoType", "0"},
    {"ivtoch", "0"},
};

// The default text with some values replaced.
std::string CommonData(const std::map<std::string, std::string>& changed = {},
                       const std::string& tail = "") {
    // Builds the expected text in kDefaultElements order. A key in `changed` that is not a default
    // element is ignored, and `tail` lands after the last element, inside the block. For example,
    // CommonData({{"iZnak", "3"}}) is the default text with <iZnak>3</iZnak>.
    std::string text = kDeclaration + "<name>\n<Xml3Data>\n";
    for (const auto& [name, value] : kDefaultElements) {
        const auto c = changed.find(name);
        // The value is inserted as given, with no escaping, so callers pass only text without
        // markup characters through it.
        text += "<" + name + ">" + (c == changed.end() ? value : c->second) + "</" + name + ">\n";
    }
    return text + tail + "</Xml3Data>\n</name>\n";
}

// The same envelope as CommonData but holding only the given elements, for documents that store
// just a few settings and leave the rest to the reader.
std::string Wrap(const std::string& elements) {
    return kDeclaration + "<name>\n<Xml3Data>\n" + elements + "</Xml3Data>\n</name>\n";
}

// Encodes an 8 by 6 gray image to JPEG bytes in memory, so a page can be given a real picture
// without any file on disk.
std::string TinyJpeg() {
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::gray);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes.toStdString();
}

// The camera database the document's camera is looked up in.
const std::string kDatabase =
    "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<baza>\r\n"
    "<Camera marka=\"Орлан\">\r\n<model>ОЦ-43</model>\r\n<nomer>инв. 0417</nomer>\r\n"
    "<width>4000</width>\r\n<height>3000</height>\r\n<cx>2003.47</cx>\r\n<cy>1491.86</cy>\r\n"
    "<fpix>3284.52</fpix>\r\n<k1>0.0521874</k1>\r\n<k2>-0.141923</k2>\r\n<k3>0.112608</k3>\r\n"
    "<p1>0.000472915</p1>\r\n<p2>-3.18264e-05</p2>\r\n</Camera>\r\n</baza>\r\n";

// Records the last on/off each view was given. Views that are never called stay absent from the
// map, which lets a test tell "hidden" from "not touched".
struct HeightsShell : Shell {
    std::map<ViewId, bool> shown;
    void ShowPointHeights(ViewId view, bool on) override { shown[view] = on; }
};

class ProjectDataTest : public ::testing::Test {
protected:
    // The old MRV_DATA_DIR value, and whether it existed, are saved before it is overwritten, so
    // TearDown can restore it or unset it exactly.
    void SetUp() override {
        const char* data = std::getenv("MRV_DATA_DIR");
        savedDataDir_ = data ? data : "";
        hadDataDir_ = data != nullptr;
        // A new folder per test keeps a PhotoCamera.xml written by one test from being seen by
        // another.
        dataDir = testenv::NewTempDir("data");
        setenv("MRV_DATA_DIR", dataDir.c_str(), 1);

        const std::string dbDir = testenv::NewTempDir("db");
        // The database text declares windows-1251, so it is converted from the UTF-8 source before
        // writing. If it does not load, every camera lookup below would fail.
        EXPECT_TRUE(platform::WriteFileAtomic(dbDir + "/calibration.xml",
                                              platform::Utf8ToCp1251(kDatabase)));
        database = std::make_unique<CameraBase>(dbDir);
        EXPECT_EQ(database->LoadStatus(), CameraBase::LoadResult::Loaded);
        // The previous shell is kept so TearDown can put it back. The database pointer is given to
        // the shell only after the database has loaded.
        previousShell_ = SetShellInstance(&shell);
        shell.cameras = database.get();
        // Every test starts from a new photo set and camera, with the default pages and no
        // calibration values of its own.
        photos = std::make_unique<PhotoSet>();
        camera = std::make_unique<CameraModel>();
    }
    // The global shell is restored first, so it no longer points at this fixture's shell when the
    // fixture's members are destroyed.
    void TearDown() override {
        SetShellInstance(previousShell_);
        camera.reset();
        photos.reset();
        if (hadDataDir_)
            setenv("MRV_DATA_DIR", savedDataDir_.c_str(), 1);
        else
            unsetenv("MRV_DATA_DIR");
    }

    // Steps i places along the page list. The index must be below the page count, because nothing
    // checks it.
    Manag* Page(int i) { return *std::next(photos->pages.begin(), i); }
    // Puts a 10 by 10 square Orientir on the page and sets its currVert. The round trip expects
    // these currVert values back as one entry per page.
    void Orient(int page, int currVert) {
        Page(page)->nodeList.Add(
            new Orientir(PointD{0, 0}, PointD{10, 0}, PointD{10, 10}, PointD{0, 10}));
        Page(page)->currVert = currVert;
    }
    // A picture on a page is what lets a later page count in ManagCount, as the first test's cases
    // show.
    void GivePicture(int page) {
        Page(page)->pagePicture->LoadFromStream(TinyJpeg(), "p.jpg*1", "p.jpg", "p.jpg");
    }
    // Returns both the working and the entered sides to 1.7, the default text's value, so that a
    // later read can be seen to change them.
    void ResetSides() {
        photos->dAB = photos->dBC = photos->dCA = 1.7;
        photos->dABi = photos->dBCi = photos->dCAi = 1.7;
    }

    // The program's start-up hands its camera database to the documents
    // through the main window.
    struct DatabaseShell : Shell {
        // A null database is how the "no database" camera case is staged; documents get the
        // database only through this call.
        CameraBase* CameraDatabase() const override { return cameras; }
        CameraBase* cameras = nullptr;
    };

    std::string dataDir;
    DatabaseShell shell;
    Shell* previousShell_ = nullptr;
    std::unique_ptr<CameraBase> database;
    std::unique_ptr<PhotoSet> photos;
    std::unique_ptr<CameraModel> camera;
    // Collects the message box texts the code under test shows; most tests require it to stay
    // empty.
    MessageRecorder messages;

private:
    std::string savedDataDir_;
    bool hadDataDir_ = false;
};

// Sets a Russian number locale for the scope when the system has one.
class RussianNumbers {
public:
    // Saves the current numeric locale's name, then tries ru_RU.UTF-8, where the decimal separator
    // is a comma. If the system lacks that locale, setlocale leaves the locale unchanged and the
    // test still runs.
    RussianNumbers() : saved_(std::setlocale(LC_NUMERIC, nullptr)) {
        std::setlocale(LC_NUMERIC, "ru_RU.UTF-8");
    }
    // Restores the saved locale name, so later tests format numbers as before.
    ~RussianNumbers() { std::setlocale(LC_NUMERIC, saved_.c_str()); }

private:
    std::string saved_;
};

}  // namespace

// A fresh document with the fixture's default pages must write exactly the default text.
TEST_F(ProjectDataTest, NewDocumentWritesTheDefaultsExactly) {
    ProjectData pd;
    EXPECT_EQ(pd.WriteCommonData(), CommonData());

    // Pages announced: of two pages the second counts only with a picture.
    struct Case {
        int pages;
        std::vector<int> withPicture;
        const char* count;
    };
    // Two pages with a picture only on the first announce "1". With a picture on the second they
    // announce "2". Three pages without pictures announce "3".
    for (const Case& c : std::vector<Case>{{2, {0}, "1"}, {2, {1}, "2"}, {3, {}, "3"}}) {
        // Replacing the fixture's photo set mid-test: the same document then writes counts from
        // the new set.
        photos = std::make_unique<PhotoSet>();
        // Pages are added until the case's count is reached; a new set already holds some pages.
        while (static_cast<int>(photos->pages.size()) < c.pages)
            photos->pages.push_back(new Manag);
        for (int page : c.withPicture)
            GivePicture(page);
        // Only ManagCount may differ from the default text; the stream output names the page count
        // of a failing case.
        EXPECT_EQ(pd.WriteCommonData(), CommonData({{"ManagCount", c.count}})) << c.pages;
    }
}

TEST_F(ProjectDataTest, EverySavedFieldSurvivesARoundTrip) {
    // Written under a comma-decimal locale, numbers must still come out with a dot, as the dxfText
    // check below requires.
    RussianNumbers russian;
    ProjectData pd;
    // These side lengths are exact in binary, so they survive text and back and can be compared
    // with EXPECT_EQ.
    photos->dABi = 2.5;
    photos->dBCi = 1.25;
    photos->dCAi = 3.0625;
    // Pages 0 and 1 get currVert 2 and 3, and the picture on page 1 makes the announced page count
    // 2.
    Orient(0, 2);
    Orient(1, 3);
    GivePicture(1);
    pd.b2dPlan = false;
    pd.iZnak = 3;
    pd.marka = "Орлан";
    pd.model = "ОЦ-43";
    pd.nomer = "инв. 0417";
    // The path holds every character that XML text must escape, so the write has to escape them
    // and the read has to undo them.
    pd.path1 = "C:\\Фото\\a<b>&\"c\".jpg";
    pd.path2 = "D:\\снимки\\2.jpg";
    pd.bShowOrient = pd.bShowNode = pd.bShowTsNode = false;
    pd.bShowDimLine = pd.bShowText = pd.bShowLine = false;
    pd.iPageTab1 = 2;
    pd.iBaseLine = 1;
    pd.dxfText = 0.45;
    pd.b3dcoord = true;
    pd.iRadio3d = 3;
    // Each pair of statements is joined by the comma operator; all three assignments happen.
    pd.rDimLine = 1, pd.gDimLine = 2, pd.bDimLine = 3;
    pd.rDimLineP = 4, pd.gDimLineP = 5, pd.bDimLineP = 6;
    pd.bCalib = true;
    pd.bLine1Pic = false;
    pd.bVert = true;
    pd.nodeSize = 2.5;
    pd.nodeSizeP = 0.025;
    pd.dimFontPlan = 0.03;
    pd.dimFontView = 1.5;
    pd.dimWid = 0.05f;
    pd.iMultiOrient = 3;
    pd.bDeltaNode = true;
    pd.xAngRot = 0.125;
    pd.yAngRot = -0.25;
    pd.zAngRot = 271.5;
    pd.zMoLeg = 0.35;
    pd.bfmod = true;
    pd.fmod = 0.0185;
    pd.iMoType = 1;
    // The value is above 2^53, so passing it through a double would change it; the read must
    // return it exactly.
    pd.ivtoch = 18446744073709551557ull;  // beyond a double's exact integers
    // Includes markup characters and an empty string, which must come back as an empty entry
    // rather than be dropped.
    pd.vecInfo = {"Столб №1", "x<y & z>w", ""};
    // Joined out of order: the plan numbers must not follow the positions.
    pd.multiObjects = {{3, {1.5, -2}, {0.25, 0.5}, {7, 8}, 0.75, {}},
                       {2, {-1, 1}, {2, 3}, {4, 5}, -1.5, {}}};
    const std::string written = pd.WriteCommonData();
    // Windows-1251 bytes, texts escaped.
    EXPECT_NE(written.find(platform::Utf8ToCp1251(
                  "<path1>C:\\Фото\\a&lt;b&gt;&amp;&quot;c&quot;.jpg</path1>\n")),
              std::string::npos);
    EXPECT_NE(written.find(platform::Utf8ToCp1251("<marka>Орлан</marka>\n")), std::string::npos);
    // A dot separator despite the Russian locale set above.
    EXPECT_NE(written.find("<dxfText>0.45</dxfText>"), std::string::npos);

    // Through a real document stream.
    const std::string path = testenv::NewTempDir("roundtrip") + "/doc.mrv";
    {
        // The storage is created, written and committed inside its own scope, so it is finished
        // before the document opens the same path.
        DocStorage s;
        s.CreateStorage(path);
        s.WriteStringStream(written, "commonData");
        s.Commit();
    }
    // The sides and focal length are reset so that only the read can bring back 2.5 and the
    // database's 3284.52.
    ResetSides();
    camera->fpix = 0;
    ProjectData read;
    // Open, read and release must come in this order, because ReadCommonData reads from the
    // already opened storage.
    read.docStorage.OpenStorage(path);
    read.ReadCommonData();
    read.docStorage.Release();

    EXPECT_TRUE(messages.Texts().empty());
    EXPECT_EQ(read.ManagCount, 2);
    EXPECT_EQ(read.progVersion, 2);
    // One currVert per page, in page order, from the two Orientir pages.
    EXPECT_EQ(read.currVert, (std::vector<int>{2, 3}));
    EXPECT_EQ(read.path1, pd.path1);
    EXPECT_EQ(read.vecInfo, pd.vecInfo);
    EXPECT_EQ(read.ivtoch, pd.ivtoch);
    ASSERT_EQ(read.multiObjects.size(), 2u);
    // Named by their plans, they come back in the plans' order.
    EXPECT_EQ(read.multiObjects[0].planNumber, 2);
    EXPECT_EQ(read.multiObjects[1].planNumber, 3);
    EXPECT_EQ(read.multiObjects[0].endPoint, (PointD{4, 5}));
    // Plan 2's record is written before plan 3's, although it was joined second, and its plan
    // number is carried only by the element name.
    EXPECT_LT(written.find("<multiMo2>\n<initPointx>-1</initPointx>"), written.find("<multiMo3>"));
    EXPECT_EQ(written.find("planNumber"), std::string::npos);
    EXPECT_EQ(photos->dAB, 2.5);  // the working side follows the entered one
    // The camera named by marka, model and nomer is found in the database, which fills the focal
    // length and a 3-row camera matrix.
    EXPECT_EQ(camera->fpix, 3284.52);
    EXPECT_EQ(camera->cameraMatrix.rows, 3);
    // Every other field: what was read writes the same text again.
    EXPECT_EQ(read.WriteCommonData(), written);
}

TEST_F(ProjectDataTest, AbsentAndUnknownElementsLeaveTheFields) {
    ProjectData pd;
    // Set before the read: the text stores no nodeSize inside Xml3Data, so 5 must remain. The
    // nodeSize of 9 outside the block is not read.
    pd.nodeSize = 5;  // a value of the moment, not a default
    // "dAB" is read into dABi, "unknownSetting" is skipped, and "bfmodx" is not "bfmod", so the
    // following "fmod" is not taken.
    pd.ApplyCommonData(platform::Utf8ToCp1251(
        Wrap("<iZnak>3</iZnak>\n<unknownSetting>7</unknownSetting>\n<dAB>2</dAB>\n"
             "<bfmodx>1</bfmodx>\n<fmod>0.5</fmod>\n") +
        "<Other>\n<nodeSize>9</nodeSize>\n</Other>\n"));
    EXPECT_EQ(pd.WriteCommonData(), CommonData({{"iZnak", "3"}, {"dABi", "2"}, {"nodeSize", "5"}}));
    EXPECT_EQ(pd.fmod, -1.0);  // "fmod" counts only with "bfmod"
    // Neither element is stored, so both stay -1 rather than taking a default.
    EXPECT_EQ(pd.ManagCount, -1);
    EXPECT_EQ(pd.progVersion, -1);  // an older document

    // A page count is a number or unknown (-1), never "no photos" by accident.
    for (const auto& [text, count] : std::vector<std::pair<std::string, int>>{
             {"abc", -1}, {"", -1}, {"3x", 3}, {"0", 0}, {"-5", -5}}) {
        ProjectData counted;
        EXPECT_TRUE(counted.ApplyCommonData(Wrap("<ManagCount>" + text + "</ManagCount>\n")));
        EXPECT_EQ(counted.ManagCount, count) << text;
    }
    EXPECT_TRUE(messages.Texts().empty());

    // Without "Xml3Data" nothing is read; without any element the text is refused.
    EXPECT_FALSE(pd.ApplyCommonData(kDeclaration + "<name>\n<iZnak>1</iZnak>\n</name>\n"));
    EXPECT_EQ(pd.iZnak, 3);
    // Nor from a block cut before its end.
    EXPECT_FALSE(pd.ApplyCommonData(Wrap("<iZnak>1</iZnak>\n").substr(0, 60)));
    EXPECT_EQ(pd.iZnak, 3);
    // Empty text throws an Err instead of returning false. The same `error` is reused below, so if
    // the second call did not throw, the older message would remain and fail that check.
    std::string error;
    try {
        pd.ApplyCommonData("");
    } catch (const Err& e) {
        error = e.Message();
    }
    EXPECT_EQ(error, "Empty loadList");
    // A storage holding only a "Plan" stream has no commonData stream, which makes ReadCommonData
    // throw.
    DocStorage empty;
    const std::string path = testenv::NewTempDir("nocommon") + "/doc.mrv";
    empty.CreateStorage(path);
    empty.WriteStringStream("", "Plan");
    empty.Commit();
    empty.Release();
    pd.docStorage.OpenStorage(path);
    try {
        pd.ReadCommonData();
    } catch (const Err& e) {
        error = e.Message();
    }
    EXPECT_EQ(error, "Failed OpenWXmlStream");
}

TEST_F(ProjectDataTest, TheNewerSideNamesWin) {
    struct Case {
        const char* elements;
        double dABi, dAB;
    };
    const std::vector<Case> cases = {
        {"<dAB>2</dAB>\n<dABi>3</dABi>\n", 3, 3},  // the newer name wins
        {"<dAB>2</dAB>\n", 2, 2},                  // an older document
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elements);
        // Each case starts from 1.7 sides, so the expected values come only from its own text.
        ResetSides();
        ProjectData pd;
        pd.ApplyCommonData(Wrap(c.elements));
        EXPECT_EQ(photos->dABi, c.dABi);
        EXPECT_EQ(photos->dAB, c.dAB);
        EXPECT_TRUE(pd.readLosses.empty());
    }
}

// Every value of the settings block that is no number in its range (or no
// whole number where it counts) is named in the user's words and takes what
// a new document has, never 0 or a value cut to fit in silence; the values
// beside it are taken as stored, and a save writes the taken value.
TEST_F(ProjectDataTest, EachDamagedSettingIsNamedAndTakesANewDocumentsValue) {
    // `whole` marks settings that must be integers, for which "1.5" is damage too.
    struct Setting {
        const char* name;
        const char* own;  // a sound value a user may have chosen
        const char* words;
        bool whole;
    };
    const Setting settings[] = {
        {"b2dPlan", "0", "плоский план", true},
        {"iZnak", "3", "число знаков после запятой", true},
        {"bShowOrient", "0", "мерные объекты показаны", true},
        {"bShowNode", "0", "точки показаны", true},
        {"bShowTsNode", "0", "точки стояния камер показаны", true},
        {"bShowDimLine", "0", "размеры показаны", true},
        {"bShowText", "0", "тексты показаны", true},
        {"bShowLine", "0", "линии показаны", true},
        {"iPageTab1", "2", "открытая вкладка настроек", true},
        {"iBaseLine", "1", "базовая линия", true},
        {"dxfText", "0.45", "высота текста для DXF", false},
        {"b3dcoord", "1", "высоты точек показаны", true},
        {"iRadio3d", "3", "вид, в котором показаны высоты точек", true},
        {"rDimLine", "1", "цвет размеров на снимках: красная составляющая", true},
        {"gDimLine", "2", "цвет размеров на снимках: зеленая составляющая", true},
        {"bDimLine", "3", "цвет размеров на снимках: синяя составляющая", true},
        {"rDimLineP", "4", "цвет размеров на плане: красная составляющая", true},
        {"gDimLineP", "5", "цвет размеров на плане: зеленая составляющая", true},
        {"bDimLineP", "6", "цвет размеров на плане: синяя составляющая", true},
        {"bCalib", "1", "режим калибровки", true},
        {"bLine1Pic", "0", "тонкие линии", true},
        {"bVert", "1", "базовая сторона мерного объекта выделена", true},
        {"nodeSize", "2.5", "размер точек на снимках", false},
        {"nodeSizeP", "0.025", "размер точек на плане", false},
        {"dimFontPlan", "0.03", "размер надписей размеров на плане", false},
        {"dimFontView", "1.5", "размер надписей размеров на снимках", false},
        {"dimWid", "0.05", "толщина размерных линий", false},
        {"progVersion", "2", "версия формата документа", true},
        {"iMultiOrient", "3", "число мерных объектов", true},
        {"bDeltaNode", "1", "невязки точек показаны", true},
        {"xAngRot", "0.125", "наклон плана по X", false},
        {"yAngRot", "-0.25", "наклон плана по Y", false},
        {"zAngRot", "271.5", "поворот плана", false},
        {"zMoLeg", "0.35", "высота ножки мерного объекта", false},
        {"iMoType", "1", "вид мерного объекта", true},
        {"ivtoch", "12345678901234567890", "признак точности", true},
    };
    // First, all sound values are applied together: there must be no loss, and the same text must
    // be written back.
    std::map<std::string, std::string> own;
    for (const Setting& s : settings)
        own[s.name] = s.own;
    {
        ProjectData sound;
        sound.ApplyCommonData(CommonData(own));
        EXPECT_TRUE(sound.readLosses.empty());
        EXPECT_EQ(sound.WriteCommonData(), CommonData(own));
    }
    // Five thousand digits: far too long for any number in range.
    const std::string digits(5000, '7');
    for (const Setting& s : settings) {
        // Not a number, non-finite, empty, an unfinished exponent, and out of range in either
        // sign.
        std::vector<std::string> damaged = {"abc", "nan",   "inf",    "",
                                            "1e",  "1e300", "-1e300", digits};
        if (s.whole)
            damaged.push_back("1.5");
        for (const std::string& value : damaged) {
            // The trace is cut to ten characters so the 5000-digit case stays readable.
            SCOPED_TRACE(std::string(s.name) + " = " + value.substr(0, 10));
            std::map<std::string, std::string> stored = own;
            stored[s.name] = value;
            ProjectData pd;
            pd.ApplyCommonData(CommonData(stored));
            // Exactly one loss per damaged value, which shows the other settings were taken as
            // stored.
            ASSERT_EQ(pd.readLosses.size(), 1u);
            const std::string& said = pd.readLosses.front();
            // The loss must begin with the block's prefix, the setting's words, the quoted value
            // and a space, and must contain " — взят" somewhere after.
            const std::string named = std::string("настройки документа: ") + s.words + " " +
                                      QuotedStoredValue(value) + " ";
            EXPECT_EQ(said.rfind(named, 0), 0u) << said;
            EXPECT_NE(said.find(" — взят"), std::string::npos) << said;
            // A new document's value, but the format's version: only a
            // document of it stores one.
            std::map<std::string, std::string> taken = own;
            // The damaged setting takes its kDefaultElements text and the others keep their own.
            // progVersion keeps its own "2", which the next check requires of the field as well.
            for (const auto& [name, text] : kDefaultElements)
                if (name == s.name && name != "progVersion")
                    taken[name] = text;
            EXPECT_EQ(pd.WriteCommonData(), CommonData(taken));
            EXPECT_EQ(pd.progVersion, 2);
        }
    }
    EXPECT_TRUE(messages.Texts().empty());
}

TEST_F(ProjectDataTest, PlacingsOfPartialPlans) {
    // The six coordinates; with rotAngle they make a placing's seven values.
    const std::string seven =
        "<initPointx>1</initPointx>\n<initPointy>2</initPointy>\n<rotPointx>3</rotPointx>\n"
        "<rotPointy>4</rotPointy>\n<endPointx>5</endPointx>\n<endPointy>6</endPointy>\n";
    auto element = [&](int k, const std::string& extra) {
        const std::string name = "multiMo" + std::to_string(k);
        return "<" + name + ">\n" + seven + extra + "</" + name + ">\n";
    };
    ProjectData pd;
    // Element 4's planNumber 6 is taken, while element 5 keeps plan 5 although it names 9. The
    // records keep element order rather than being sorted.
    pd.ApplyCommonData(Wrap(element(1, "<rotAngle>0.5</rotAngle>\n") +
                            element(2, "") +  // no angle: no record
                            element(3, "<rotAngle>1</rotAngle>\n") +
                            element(4, "<rotAngle>1</rotAngle>\n<planNumber>6</planNumber>\n") +
                            element(5, "<rotAngle>1</rotAngle>\n<planNumber>9</planNumber>\n") +
                            element(7, "<rotAngle>1</rotAngle>\n")));  // never read
    std::vector<int> plans;
    for (const auto& r : pd.multiObjects)
        plans.push_back(r.planNumber);
    EXPECT_EQ(plans, (std::vector<int>{1, 3, 6, 5}));
    // rotPoint is built from rotPointx and rotPointy, 3 and 4.
    EXPECT_EQ(pd.multiObjects[0].rotPoint, (PointD{3, 4}));
    EXPECT_EQ(pd.multiObjects[0].rotAngle, 0.5);

    // One measuring object: nothing to place, whatever the list holds.
    pd.iMultiOrient = 1;
    EXPECT_EQ(pd.WriteCommonData().find("multiMo"), std::string::npos);
    // With two objects, all four records are written, which the four positions found below show.
    pd.iMultiOrient = 2;
    const std::string text = pd.WriteCommonData();
    // Each is written under its plan's number, in the plans' order.
    std::vector<std::size_t> at;
    // Sorted positions mean plan order, so the record of plan 6 (element 4 when read) comes after
    // plan 5, and no multiMo4 element appears.
    for (int k : {1, 3, 5, 6})
        at.push_back(text.find("<multiMo" + std::to_string(k) + ">\n<initPointx>1</initPointx>"));
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end()));
    EXPECT_EQ(std::count(at.begin(), at.end(), std::string::npos), 0);
    EXPECT_EQ(text.find("<multiMo4>"), std::string::npos);
    EXPECT_EQ(text.find("planNumber"), std::string::npos);
}

// Each partial plan keeps its turn: plan 1's is the document's, a later
// plan turned otherwise names its own, and a part of the general plan shown
// at another turn than its plan's keeps that turn with its placing. A
// document that names no turn of a later plan (one of the Windows program)
// turns every plan by the document's. A part that shows its plan's drawings
// at another turn about Z than its nodes keeps that turn too.
TEST_F(ProjectDataTest, EveryPartialPlanKeepsItsTurn) {
    // The seven values with angle 0, reused for every record so the expected texts can be matched
    // whole.
    const std::string placing =
        "<initPointx>0</initPointx>\n<initPointy>0</initPointy>\n<rotPointx>1</rotPointx>\n"
        "<rotPointy>2</rotPointy>\n<endPointx>3</endPointx>\n<endPointy>2</endPointy>\n"
        "<rotAngle>0</rotAngle>\n";
    // The document names no angRot element, so every plan takes the document's turn. The missing
    // yAngRot reads as 0.
    ProjectData older;
    ASSERT_TRUE(
        older.ApplyCommonData(Wrap("<iMultiOrient>2</iMultiOrient>\n<xAngRot>0.1</xAngRot>\n"
                                   "<zAngRot>30</zAngRot>\n<multiMo2>\n" +
                                   placing + "</multiMo2>\n")));
    for (int series = 1; series <= 6; ++series)
        EXPECT_EQ(older.PlanTurnOf(series), (PlanTurn{0.1, 0, 30})) << series;
    ASSERT_EQ(older.multiObjects.size(), 1u);
    // The record's turn is the document's turn, and it has no separate turn for its drawings.
    EXPECT_EQ(older.multiObjects[0].turn, (PlanTurn{0.1, 0, 30}));
    EXPECT_FALSE(older.multiObjects[0].drawingsZ) << "those of its turn";
    // Written back, there are no angRot elements and no per-record turn, so the text keeps the
    // older document's form.
    const std::string olderText = older.WriteCommonData();
    EXPECT_EQ(olderText.find("<angRot"), std::string::npos);
    EXPECT_NE(olderText.find("<multiMo2>\n" + placing + "</multiMo2>\n"), std::string::npos);

    ProjectData pd;
    pd.iMultiOrient = 3;
    // Plans 2 and 3 are turned unlike the document, whose own turn stays at zero.
    pd.SetPlanTurn(2, PlanTurn{0.05, -0.02, 355});
    pd.SetPlanTurn(3, PlanTurn{0, 0, 7});
    // Plan 2's record is shown unturned, so explicit zero angles are written. Plan 3's record
    // matches its plan's turn, and its drawings at 7 equal that turn, so nothing extra is written.
    // Plan 4 has no turn of its own, but its drawings at -30.5 give a zAngDraw.
    pd.multiObjects = {{2, {0, 0}, {1, 2}, {3, 2}, 0, PlanTurn{}},
                       {3, {0, 0}, {1, 2}, {3, 2}, 0, PlanTurn{0, 0, 7}, 7.0},
                       {4, {0, 0}, {1, 2}, {3, 2}, 0, PlanTurn{}, -30.5}};
    const std::string text = pd.WriteCommonData();
    // The per-plan turns follow the document's zAngRot and come before zMoLeg.
    EXPECT_NE(text.find("<zAngRot>0</zAngRot>\n<angRot2>\n<xAngRot>0.05</xAngRot>\n"
                        "<yAngRot>-0.02</yAngRot>\n<zAngRot>355</zAngRot>\n</angRot2>\n"
                        "<angRot3>\n<xAngRot>0</xAngRot>\n<yAngRot>0</yAngRot>\n"
                        "<zAngRot>7</zAngRot>\n</angRot3>\n<zMoLeg>"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("<multiMo2>\n" + placing +
                        "<xAngRot>0</xAngRot>\n<yAngRot>0</yAngRot>\n<zAngRot>0</zAngRot>\n"
                        "</multiMo2>\n"),
              std::string::npos)
        << "shown unturned";
    EXPECT_NE(text.find("<multiMo3>\n" + placing + "</multiMo3>\n"), std::string::npos)
        << "shown at its plan's turn";
    EXPECT_NE(text.find("<multiMo4>\n" + placing + "<zAngDraw>-30.5</zAngDraw>\n</multiMo4>\n"),
              std::string::npos)
        << "its drawings shown at another turn than its nodes";

    ProjectData read;
    ASSERT_TRUE(read.ApplyCommonData(text));
    // Series 0 through 7 include plans with no turn of their own, which must read back as the
    // document's turn too.
    for (int series = 0; series <= 7; ++series)
        EXPECT_EQ(read.PlanTurnOf(series), pd.PlanTurnOf(series)) << series;
    ASSERT_EQ(read.multiObjects.size(), 3u);
    // The explicit zero angles come back as an unturned record, not as its plan's turn.
    EXPECT_EQ(read.multiObjects[0].turn, PlanTurn{});
    EXPECT_EQ(read.multiObjects[1].turn, (PlanTurn{0, 0, 7}));
    EXPECT_EQ(read.multiObjects[2].turn, PlanTurn{});
    // Drawings at the same turn as the record were never written, so they read back as absent.
    EXPECT_FALSE(read.multiObjects[1].drawingsZ);
    EXPECT_EQ(read.multiObjects[2].drawingsZ, -30.5);
    EXPECT_EQ(read.WriteCommonData(), text);
    EXPECT_TRUE(messages.Texts().empty());
}

// A part of the general plan shown higher than its plan (a stitch changed
// after the join) keeps that height with its placing, as the anchor's
// height after the seven values; a placing at its plan's heights is written
// as the Windows program writes it, and one read without the height (an
// older document) has its plan's. A height that is no number or beyond any
// scene leaves the placing out, and says so.
TEST_F(ProjectDataTest, APlacingKeepsTheHeightItShowsItsPlanAt) {
    const std::string placing =
        "<initPointx>0</initPointx>\n<initPointy>0</initPointy>\n<rotPointx>1</rotPointx>\n"
        "<rotPointy>2</rotPointy>\n<endPointx>3</endPointx>\n<endPointy>2</endPointy>\n"
        "<rotAngle>0</rotAngle>\n";
    ProjectData pd;
    pd.iMultiOrient = 3;
    // Plan 2's lift of 0 is written without rotPointz. Plan 3's -0.0078125 is exact in binary, so
    // its text compares exactly.
    pd.multiObjects = {{2, {0, 0}, {1, 2}, {3, 2}, 0, PlanTurn{}, std::nullopt, 0.0},
                       {3, {0, 0}, {1, 2}, {3, 2}, 0, PlanTurn{}, std::nullopt, -0.0078125}};
    const std::string text = pd.WriteCommonData();
    EXPECT_NE(text.find("<multiMo2>\n" + placing + "</multiMo2>\n"), std::string::npos) << text;
    EXPECT_NE(text.find("<multiMo3>\n" + placing +
                        "<rotPointz>-0.0078125</rotPointz>\n"
                        "</multiMo3>\n"),
              std::string::npos)
        << text;
    ProjectData read;
    ASSERT_TRUE(read.ApplyCommonData(text));
    ASSERT_EQ(read.multiObjects.size(), 2u);
    // A record without rotPointz reads with lift 0.
    EXPECT_EQ(read.multiObjects[0].lift, 0.0);
    EXPECT_EQ(read.multiObjects[1].lift, -0.0078125);
    EXPECT_TRUE(read.readLosses.empty());
    EXPECT_EQ(read.WriteCommonData(), text);

    const std::string digits(5000, '7');
    // A long value is quoted in the loss by its first 30 characters followed by "...".
    const std::string quotedShort =
        "высота места привязки на общем плане = " + digits.substr(0, 30) + "...";
    // The first four heights are damage; 0.5 is read and kept.
    const struct {
        std::string height;
        const char* loss;  // nullptr: read
    } damaged[] = {
        {"abc", "высота места привязки на общем плане = abc"},
        {"nan", "высота места привязки на общем плане = nan"},
        {"-1e300", "высота места привязки на общем плане = -1e300"},
        {digits, quotedShort.c_str()},
        {"0.5", nullptr},
    };
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.height);
        ProjectData one;
        one.ApplyCommonData(Wrap("<iMultiOrient>2</iMultiOrient>\n<multiMo2>\n" + placing +
                                 "<rotPointz>" + d.height + "</rotPointz>\n</multiMo2>\n"));
        if (!d.loss) {
            ASSERT_EQ(one.multiObjects.size(), 1u);
            EXPECT_EQ(one.multiObjects[0].lift, 0.5);
            EXPECT_TRUE(one.readLosses.empty());
            continue;
        }
        // A damaged height drops the whole record and gives one loss that names the object by its
        // number and holds the quoted height in parentheses.
        EXPECT_TRUE(one.multiObjects.empty());
        ASSERT_EQ(one.readLosses.size(), 1u);
        EXPECT_NE(one.readLosses[0].find(std::string("размещение мерного объекта №2 повреждено (") +
                                         d.loss + ")"),
                  std::string::npos)
            << one.readLosses[0];
    }
    EXPECT_TRUE(messages.Texts().empty());
}

TEST_F(ProjectDataTest, TheDocumentsCameraIsLookedUp) {
    // The per-user camera file names the camera in a Calib block and carries its own values, which
    // the lookup copies into the camera model.
    const std::string photoCamera = platform::Utf8ToCp1251(
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<PhotoCamera>\r\n<Calib>\r\n"
        "<marka>Орлан</marka>\r\n<model>ОЦ-43</model>\r\n<nomer>инв. 0417</nomer>\r\n"
        "<diag>0.0071</diag>\r\n<focus>0.0052</focus>\r\n<xf>0.0001</xf>\r\n<yf>-0.0002</yf>\r\n"
        "<distor>250</distor>\r\n<xm>0.01</xm>\r\n<ym>0.02</ym>\r\n</Calib>\r\n</PhotoCamera>\r\n");
    const std::string named =
        "<marka>Орлан</marka>\n<model>ОЦ-43</model>\n<nomer>инв. 0417</nomer>\n";
    struct Case {
        const char* what;
        std::string elements;
        bool photoCameraFile;
        bool withDatabase;
        double fpix;  // 0: the camera kept its values
        const char* marka;
        std::vector<std::string> messages;
    };
    // A known camera fills fpix from the database. A wrong serial number or a missing database
    // shows the message but still keeps the name. With no names in the text, the file supplies
    // them. With neither, nothing happens and no message is shown.
    const std::vector<Case> cases = {
        {"known camera", named, false, true, 3284.52, "Орлан", {}},
        {"unknown serial",
         "<marka>Орлан</marka>\n<model>ОЦ-43</model>\n<nomer>1</nomer>\n",
         false,
         true,
         0,
         "Орлан",
         {kUnknownCamera}},
        {"no database", named, false, false, 0, "Орлан", {kUnknownCamera}},
        {"named by the older file", "", true, true, 3284.52, "Орлан", {}},
        {"not named at all", "", false, true, 0, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The file is removed before each case, so only the case that writes it finds one.
        std::remove((dataDir + "/PhotoCamera.xml").c_str());
        if (c.photoCameraFile) {
            ASSERT_TRUE(platform::WriteFileAtomic(dataDir + "/PhotoCamera.xml", photoCamera));
        }
        // A fresh camera and an empty recorder per case keep fpix and the messages to what this
        // case's read did.
        camera = std::make_unique<CameraModel>();
        messages.Clear();
        ProjectData pd;
        // The installed shell stays the same; only the database it hands out changes.
        shell.cameras = c.withDatabase ? database.get() : nullptr;
        // The names are Cyrillic, so the text is converted to windows-1251 as a stored document
        // would hold it.
        pd.ApplyCommonData(platform::Utf8ToCp1251(Wrap(c.elements)));
        EXPECT_EQ(camera->fpix, c.fpix);
        EXPECT_EQ(pd.marka, c.marka);
        EXPECT_EQ(messages.Texts(), c.messages);
        // The older file's own values are copied into the camera as well as its names.
        if (c.photoCameraFile) {
            EXPECT_EQ(camera->diag, 0.0071);
            EXPECT_EQ(camera->focus, 0.0052);
            EXPECT_EQ(camera->distor, 250);
            EXPECT_EQ(camera->ym, 0.02);
        }
    }
    // Without the file in the data folder, reading it reports failure.
    std::remove((dataDir + "/PhotoCamera.xml").c_str());
    ProjectData pd;
    EXPECT_FALSE(pd.ReadPhotoCameraFile());
}

TEST_F(ProjectDataTest, NodeSizeIsDerivedOncePerDocument) {
    struct Case {
        double side;
        double nodeSizeP;
    };
    // A small square's size is not rounded to nothing, which the reader
    // would refuse, but to the least a Plan node may have.
    for (const Case& c : std::vector<Case>{
             {1.7, 0.03}, {2.5, 0.044}, {0.85, 0.015}, {0.05, 0.001}, {0.01, 0.001}}) {
        ProjectData pd;
        photos->dABi = c.side;
        // The first call sets bNodeSizeSet; a second call, even after the side changes to 10,
        // keeps the first size.
        pd.SetDefaultNodeSize();
        EXPECT_EQ(pd.nodeSizeP, c.nodeSizeP) << c.side;
        photos->dABi = 10;
        pd.SetDefaultNodeSize();
        EXPECT_EQ(pd.nodeSizeP, c.nodeSizeP) << "a second call changes nothing";
        // Clear resets the flag, so the side of 10 now gives 0.176.
        pd.Clear();
        pd.SetDefaultNodeSize();
        EXPECT_EQ(pd.nodeSizeP, 0.176) << "a new document derives it again";
    }
}

TEST_F(ProjectDataTest, ClearStartsANewDocument) {
    ProjectData pd;
    photos->dABi = 2;
    // The working side differs from the entered one; after Clear it equals the entered 2.
    photos->dAB = 2.01;
    pd.marka = pd.model = pd.nomer = pd.path1 = pd.path2 = "x";
    pd.notes = "заметки";
    // The last folder and the car sizes outlive Clear, while the document path is emptied.
    pd.lastFolder = "/home/user/docs";
    pd.docPath = "/home/user/docs/a.mrv";
    pd.vecInfo = {"a"};
    pd.currVert = {1};
    pd.multiObjects.resize(2);
    pd.carSizes[0] = 4.5;
    pd.iZnak = 1;
    pd.iMultiOrient = 4;
    pd.b2dPlan = false;
    pd.ManagCount = 3;
    pd.bNodeSizeSet = true;
    pd.Clear();
    EXPECT_EQ(photos->dAB, 2);
    EXPECT_TRUE(pd.marka.empty() && pd.model.empty() && pd.nomer.empty());
    EXPECT_TRUE(pd.path1.empty() && pd.path2.empty() && pd.notes.empty());
    EXPECT_TRUE(pd.vecInfo.empty() && pd.currVert.empty() && pd.multiObjects.empty());
    EXPECT_EQ(pd.GetPath(), "");
    EXPECT_EQ(pd.lastFolder, "/home/user/docs");
    EXPECT_EQ(pd.carSizes[0], 4.5);
    EXPECT_EQ(pd.ManagCount, -1);
    EXPECT_FALSE(pd.bNodeSizeSet);
    // Once the sides are back at 1.7, the whole default text must return. Its page count of 1
    // comes from the pages, although the field itself is -1.
    photos->dABi = photos->dAB = 1.7;
    EXPECT_EQ(pd.WriteCommonData(), CommonData());
}

TEST_F(ProjectDataTest, PointHeightsShowInTheChosenViewOnly) {
    // This local shell hides the fixture's shell for the test; the fixture's shell is reinstalled
    // at the end, before TearDown restores the one before it.
    HeightsShell shell;
    Shell* previous = SetShellInstance(&shell);
    struct Case {
        bool on;
        int radio;
        std::map<ViewId, bool> shown;
    };
    // Choices 1 to 3 switch on exactly one view and off the other two. Choice 4, or heights turned
    // off, touches no view at all, so the map stays empty.
    const std::vector<Case> cases = {
        {true, 1, {{ViewId::LeftPhoto, true}, {ViewId::RightPhoto, false}, {ViewId::Plan, false}}},
        {true, 2, {{ViewId::LeftPhoto, false}, {ViewId::RightPhoto, true}, {ViewId::Plan, false}}},
        {true, 3, {{ViewId::LeftPhoto, false}, {ViewId::RightPhoto, false}, {ViewId::Plan, true}}},
        {true, 4, {}},
        {false, 1, {}},
    };
    for (const Case& c : cases) {
        shell.shown.clear();
        ProjectData pd;
        pd.b3dcoord = c.on;
        pd.iRadio3d = c.radio;
        pd.ApplyRadio3d();
        EXPECT_EQ(shell.shown, c.shown) << c.on << " " << c.radio;
    }
    SetShellInstance(previous);
}
