/*
 * Tests CameraBase, the camera calibration database kept as a Windows-1251 XML-like text file,
 * against files that each test writes into a fresh temporary folder. Values, Record and Database
 * build the text from UTF-8 pieces with LF line ends, and WithCrLf and Utf8ToCp1251 turn it into
 * the bytes the program itself writes. A test writes the file, builds a CameraBase over the folder
 * (which reads it at construction), and then checks lookups, sorted lists, the exact bytes after
 * Append or Replace, the folder's entries and the messages caught by MessageRecorder. Messages are
 * matched by their Russian text or fragments of it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <tuple>

#include "calibration/CameraBase.h"
#include "platform/Cp1251.h"
#include "platform/FileIO.h"
#include "platform/Folders.h"
#include "platform/MessageBox.h"
#include "platform/Numbers.h"
#include "tests/support/TestEnvironment.h"

namespace fs = std::filesystem;
using platform::MessageRecorder;

namespace {

// The declared encoding must match the Windows-1251 bytes that WriteDatabase produces from the
// UTF-8 fixtures.
const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>";

// Ten value lines, 6 significant digits as the program writes them.
std::string Values(const std::string& fpix = "4631.85") {
    // Only fpix can be varied; every value has six significant digits, so a value read back
    // compares equal to the literal in the test.
    return "<width>6000</width>\n<height>4000</height>\n<cx>3011.62</cx>\n<cy>1994.37</cy>\n"
           "<fpix>" +
           fpix +
           "</fpix>\n<k1>-0.0987432</k1>\n<k2>0.0812276</k2>\n<k3>-0.0193318</k3>\n"
           "<p1>0.000318527</p1>\n<p2>-0.000142871</p2>\n";
}

std::string Record(const std::string& make, const std::string& model, const std::string& serial,
                   const std::string& body = Values()) {
    // The body defaults to the ten value lines; tests pass other bodies to drop, add or reorder
    // lines.
    return "<Camera marka=\"" + make + "\">\n<model>" + model + "</model>\n<nomer>" + serial +
           "</nomer>\n" + body + "</Camera>\n";
}

std::string Database(const std::string& records) {
    return std::string(kDeclaration) + "\n<baza>\n" + records + "</baza>\n";
}

// A CR goes before every LF, e.g. "a\nb\n" becomes "a\r\nb\r\n"; existing CRs are not looked at,
// so the input must use LF only.
std::string WithCrLf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

CalibrationRecord SampleRecord() {
    CalibrationRecord r;
    r.width = 4000;
    r.height = 3000;
    r.cx = 0.00001;
    r.cy = 2345.678;
    r.fpix = 3456.789;
    r.k1 = 0.0001;
    r.k2 = -0.0456789;
    r.k3 = 0;
    r.p1 = 0.5;
    r.p2 = -2e-7;
    return r;
}

// SampleRecord as written: the start and end lines around these.
const char* kSampleLines =
    "<width>4000</width>\r\n<height>3000</height>\r\n<cx>1e-05</cx>\r\n"
    "<cy>2345.68</cy>\r\n<fpix>3456.79</fpix>\r\n<k1>0.0001</k1>\r\n"
    "<k2>-0.0456789</k2>\r\n<k3>0</k3>\r\n<p1>0.5</p1>\r\n<p2>-2e-07</p2>\r\n";

class CameraBaseTest : public ::testing::Test {
protected:
    // The trailing slash is needed because every path is built by plain concatenation.
    void SetUp() override { folder_ = testenv::NewTempDir("camera-base") + "/"; }

    // The fixture texts are UTF-8; the file holds their Windows-1251 bytes.
    void WriteDatabase(const std::string& utf8) { WriteRaw(platform::Utf8ToCp1251(utf8)); }
    // Binary mode writes the bytes as given, with no newline translation.
    void WriteRaw(const std::string& bytes) {
        std::ofstream(folder_ + CameraBase::kDatabaseFile, std::ios::binary) << bytes;
    }
    // A missing file yields "<missing>", so it can never equal an expected content, not even an
    // empty one.
    std::string Bytes(const std::string& name = CameraBase::kDatabaseFile) const {
        std::string bytes;
        if (!platform::ReadFileBytes(folder_ + name, bytes))
            return "<missing>";
        return bytes;
    }
    // The names are sorted so the comparison does not depend on directory order; a leftover
    // temporary file shows up as an extra name.
    std::vector<std::string> FolderEntries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder_))
            names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string folder_;
    // The recorder catches the message boxes instead of showing them; tests count them and clear
    // it between steps.
    MessageRecorder messages_;
};

}  // namespace

TEST_F(CameraBaseTest, ListsSortByTheCodePageBytesAndSkipIncompleteRecords) {
    WriteDatabase(Database(Record("зенит", "Е-1", "1") + Record("Vistar", "VX-600", "123") +
                           Record("Зенит", "Е-1", "1") + Record("vistar", "VX-600", "1") +
                           Record("ёлка", "Е-1", "1") + Record("Vistar", "VX-600", "12") +
                           Record("Vistar", "VX-600", "123") + Record("Vistar", "VX-100", "9") +
                           // no serial: nothing can find it, so no list shows it
                           "<Camera marka=\"Orphan\">\n<model>O-1</model>\n" + Values() +
                           "</Camera>\n"));
    // The constructor reads the file; no other call is needed before the lookups.
    CameraBase base(folder_);
    EXPECT_EQ(base.LoadStatus(), CameraBase::LoadResult::Loaded);
    EXPECT_TRUE(messages_.Messages().empty());
    // Windows-1251 order: capitals before small letters, Latin before
    // Cyrillic, "ё" (0xB8) before "З" (0xC7), unlike UTF-8 order.
    EXPECT_EQ(base.GetMakes(),
              (std::vector<std::string>{"Vistar", "vistar", "ёлка", "Зенит", "зенит"}));
    // Makes compare case-sensitively: "VISTAR" finds nothing even though "Vistar" and "vistar"
    // both exist.
    EXPECT_EQ(base.GetModels("Vistar"), (std::vector<std::string>{"VX-100", "VX-600"}));
    EXPECT_EQ(base.GetModels("VISTAR"), std::vector<std::string>{});
    // "12" sorts before "123" because it is a prefix; the two records with serial "123" give one
    // entry.
    EXPECT_EQ(base.GetSerials("Vistar", "VX-600"), (std::vector<std::string>{"12", "123"}));
    // A record without <nomer> is listed nowhere, not even under its own make.
    EXPECT_EQ(base.GetModels("Orphan"), std::vector<std::string>{});
}

TEST_F(CameraBaseTest, LookupsCompareExactlyAndTheFirstRecordDecides) {
    // The record lacks k3 but carries <main>, so a lookup can report both incompleteness and
    // hasMain.
    const std::string incomplete =  // k3 missing
        "<width>6000</width>\n<height>4000</height>\n<cx>3000</cx>\n<cy>2000</cy>\n"
        "<fpix>1000</fpix>\n<k1>0.1</k1>\n<k2>0.2</k2>\n<p1>0.01</p1>\n<p2>0.02</p2>\n"
        "<main>1</main>\n";
    WriteDatabase(Database(Record("Vistar", "VX-600", "123") +
                           Record("Орлан", "ОЦ-43", "7", incomplete) +
                           Record("Орлан", "ОЦ-43", "7", Values("2000"))));
    CameraBase base(folder_);

    CalibrationRecord r;
    bool hasMain = true;
    // hasMain starts true so the test sees the lookup clear it for a record without <main>.
    ASSERT_TRUE(base.GetCalibration("Vistar", "VX-600", "123", r, hasMain));
    EXPECT_FALSE(hasMain);
    EXPECT_EQ(r.width, 6000);
    EXPECT_EQ(r.height, 4000);
    EXPECT_EQ(r.cx, 3011.62);
    EXPECT_EQ(r.cy, 1994.37);
    EXPECT_EQ(r.fpix, 4631.85);
    EXPECT_EQ(r.k1, -0.0987432);
    EXPECT_EQ(r.k2, 0.0812276);
    EXPECT_EQ(r.k3, -0.0193318);
    EXPECT_EQ(r.p1, 0.000318527);
    EXPECT_EQ(r.p2, -0.000142871);

    // The incomplete first record hides the complete second one; the values
    // it has are handed out all the same.
    CalibrationRecord partial;
    // The first record with this key decides, even though it is incomplete and a complete one
    // follows. The call returns false but still fills the fields present: fpix reads 1000, and the
    // absent k3 reads 0.
    EXPECT_FALSE(base.GetCalibration("Орлан", "ОЦ-43", "7", partial, hasMain));
    EXPECT_TRUE(hasMain);
    EXPECT_EQ(partial.fpix, 1000);
    EXPECT_EQ(partial.k3, 0);
    // The two records share one key and are listed once.
    EXPECT_EQ(base.GetSerials("Орлан", "ОЦ-43"), std::vector<std::string>{"7"});

    // No part, case variant or padding of a text matches.
    for (const auto& [make, model, serial] :
         std::vector<std::tuple<std::string, std::string, std::string>>{
             {"Vistar", "VX-600", "12"},
             {"Vistar", "VX-600", "1234"},
             {"vistar", "VX-600", "123"},
             {"Vistar", "VX-60", "123"},
             {"Vistar ", "VX-600", "123"},
             {"Vistar", "VX-600", ""}}) {
        // Each case is a near miss of "Vistar/VX-600/123": prefix, extension, case, trailing space
        // or an empty serial. None may match.
        EXPECT_FALSE(base.GetCalibration(make, model, serial, r, hasMain))
            << make << "/" << model << "/" << serial;
    }
}

TEST_F(CameraBaseTest, SimpleModelAndMainCamera) {
    // The seven simple-model lines; record 2 below has only these and no calibration values.
    const std::string simple =
        "<diag>0.0282</diag>\n<f>0.018</f>\n<distor>120</distor>\n<xf>4e-05</xf>\n"
        "<yf>-3e-05</yf>\n<xm>0.0001</xm>\n<ym>-0.0002</ym>\n";
    // A "main" without a serial is passed over; the next one decides even
    // though its simple model lacks "ym".
    WriteDatabase(Database(
        "<Camera marka=\"NoSerial\">\n<model>N</model>\n<main>1</main>\n</Camera>\n" +
        Record("Орлан", "ОЦ-43", "инв. 0417",
               "<diag>0.03</diag>\n<f>0.02</f>\n<distor>1</distor>\n<xf>0</xf>\n<yf>0</yf>\n"
               "<xm>0</xm>\n<main>что угодно</main>\n") +
        Record("Vistar", "VX-600", "1", Values() + simple + "<main>1</main>\n") +
        Record("Vistar", "VX-600", "2", simple)));
    CameraBase base(folder_);

    std::string make, model, serial;
    SimpleModelRecord s;
    // The record without a serial is skipped, so the Орлан record is the main camera: any <main>
    // content counts. Its simple model lacks ym, so the call returns false while still filling the
    // names and the values present.
    EXPECT_FALSE(base.GetMainCamera(make, model, serial, s));
    EXPECT_EQ(make, "Орлан");
    EXPECT_EQ(model, "ОЦ-43");
    EXPECT_EQ(serial, "инв. 0417");
    EXPECT_EQ(s.diag, 0.03);
    EXPECT_EQ(s.xm, 0);

    bool hasMain = false;
    // Record 1 carries both the calibration values and the simple model, so both lookups can
    // succeed on it.
    ASSERT_TRUE(base.GetSimpleModel("Vistar", "VX-600", "1", s, hasMain));
    EXPECT_TRUE(hasMain);
    EXPECT_EQ(s.diag, 0.0282);
    EXPECT_EQ(s.f, 0.018);
    EXPECT_EQ(s.distor, 120);
    EXPECT_EQ(s.xf, 4e-05);
    EXPECT_EQ(s.yf, -3e-05);
    EXPECT_EQ(s.xm, 0.0001);
    EXPECT_EQ(s.ym, -0.0002);
    ASSERT_TRUE(base.GetSimpleModel("Vistar", "VX-600", "2", s, hasMain));
    EXPECT_FALSE(hasMain);
    CalibrationRecord r;
    // Record 2 has no calibration values, so GetCalibration fails where GetSimpleModel succeeded.
    EXPECT_FALSE(base.GetCalibration("Vistar", "VX-600", "2", r, hasMain));
}

TEST_F(CameraBaseTest, AppendRewritesInTheProgramLayout) {
    // LF line ends and blank lines, as a hand-edited file may have.
    const std::string before =
        Database(std::string("\n").append(Record("Vistar", "VX-600", "123")).append("\n\n"));
    // The file has LF ends and blank lines, which the program never writes itself.
    WriteDatabase(before);
    CameraBase base(folder_);
    ASSERT_TRUE(base.AppendCamera("Зенит", "ЕС-12", "инв. 7", SampleRecord()));
    EXPECT_TRUE(messages_.Messages().empty());

    // The whole file comes back in the program's layout: CR LF throughout, blank lines gone, and
    // the new record just before </baza> with its values in fixed order.
    const std::string expected = platform::Utf8ToCp1251(
        WithCrLf(std::string(kDeclaration) + "\n<baza>\n" + Record("Vistar", "VX-600", "123")) +
        "<Camera marka=\"Зенит\">\r\n<model>ЕС-12</model>\r\n<nomer>инв. 7</nomer>\r\n" +
        kSampleLines + "</Camera>\r\n</baza>\r\n");
    EXPECT_EQ(Bytes(), expected);
    // The user copy holds the same bytes as the database.
    EXPECT_EQ(Bytes(CameraBase::kUserCopyFile), expected);
    // Only the database and its copy: the temporary file became the database.
    EXPECT_EQ(FolderEntries(),
              (std::vector<std::string>{"calibration.xml", "calibration_user.xml"}));

    // The tag list was read again: the new camera is found at once.
    CalibrationRecord r;
    bool hasMain = true;
    // The new camera is found without building a new CameraBase, so the append refreshed the
    // instance's lists.
    ASSERT_TRUE(base.GetCalibration("Зенит", "ЕС-12", "инв. 7", r, hasMain));
    EXPECT_FALSE(hasMain);
    // 3456.789 was written as "3456.79", so that is the value read back.
    EXPECT_EQ(r.fpix, 3456.79);  // six significant digits survive
    EXPECT_EQ(r.cy, 2345.68);
    EXPECT_EQ(r.p2, -2e-07);
    EXPECT_EQ(base.GetMakes(), (std::vector<std::string>{"Vistar", "Зенит"}));
}

TEST_F(CameraBaseTest, CyrillicDatabaseReadsBackIdenticallyAfterAppendAndReplace) {
    const std::string records = Record("Орлан", "ОЦ-43", "инв. 0417") +
                                Record("Зенит", "ЕС-12", "№ 5", Values() + "<main>1</main>\n") +
                                Record("Ёлка", "Ё-1", "1");
    // The file already has the program's layout, so an append must keep every earlier byte.
    const std::string original = platform::Utf8ToCp1251(WithCrLf(Database(records)));
    WriteRaw(original);
    CameraBase base(folder_);
    const auto makes = base.GetMakes();
    CalibrationRecord old;
    bool hasMain = false;
    ASSERT_TRUE(base.GetCalibration("Зенит", "ЕС-12", "№ 5", old, hasMain));

    // Append: the old text stays byte for byte, the new record follows.
    ASSERT_TRUE(base.AppendCamera("Сокол", "С-2", "служебный", SampleRecord()));
    const std::string closing = "</baza>\r\n";
    // The expected file is the original minus its closing line, then the new record, then the
    // closing line again.
    const std::string body = original.substr(0, original.size() - closing.size());
    const std::string appended = platform::Utf8ToCp1251(
                                     "<Camera marka=\"Сокол\">\r\n<model>С-2</model>\r\n"
                                     "<nomer>служебный</nomer>\r\n") +
                                 kSampleLines + "</Camera>\r\n";
    EXPECT_EQ(Bytes(), body + appended + closing);

    // Replace the middle record: only its ten value lines change; its "main"
    // line is kept.
    ASSERT_TRUE(base.ReplaceCalibration("Зенит", "ЕС-12", "№ 5", SampleRecord()));
    // The first and last records are untouched; in the middle record the value lines change and
    // its <main> line stays after them.
    const std::string replaced =
        platform::Utf8ToCp1251(WithCrLf(
            std::string(kDeclaration) + "\n<baza>\n" + Record("Орлан", "ОЦ-43", "инв. 0417") +
            "<Camera marka=\"Зенит\">\n<model>ЕС-12</model>\n<nomer>№ 5</nomer>\n")) +
        kSampleLines +
        platform::Utf8ToCp1251(
            WithCrLf("<main>1</main>\n</Camera>\n" + Record("Ёлка", "Ё-1", "1"))) +
        appended + closing;
    EXPECT_EQ(Bytes(), replaced);
    EXPECT_EQ(Bytes(CameraBase::kUserCopyFile), replaced);
    EXPECT_EQ(FolderEntries(),
              (std::vector<std::string>{"calibration.xml", "calibration_user.xml"}));
    EXPECT_TRUE(messages_.Messages().empty());

    // Read back: the same cameras, the untouched ones with their old values.
    EXPECT_EQ(makes, (std::vector<std::string>{"Ёлка", "Зенит", "Орлан"}));
    EXPECT_EQ(base.GetMakes(), (std::vector<std::string>{"Ёлка", "Зенит", "Орлан", "Сокол"}));
    CalibrationRecord r;
    ASSERT_TRUE(base.GetCalibration("Зенит", "ЕС-12", "№ 5", r, hasMain));
    EXPECT_TRUE(hasMain);
    EXPECT_EQ(r.fpix, 3456.79);
    ASSERT_TRUE(base.GetCalibration("Орлан", "ОЦ-43", "инв. 0417", r, hasMain));
    EXPECT_EQ(r.fpix, old.fpix);
    // A fresh instance reads the rewritten file from disk, proving it loads cleanly.
    CameraBase reread(folder_);
    EXPECT_EQ(reread.LoadStatus(), CameraBase::LoadResult::Loaded);
    EXPECT_EQ(reread.GetSerials("Сокол", "С-2"), std::vector<std::string>{"служебный"});
}

TEST_F(CameraBaseTest, ReplacementTouchesOnlyTheExactCamera) {
    // Serial "12" is part of "123", which comes first; the chosen record has
    // lines the program does not write, in another order.
    const std::string chosen =
        "<diag>0.03</diag>\n<main>1</main>\n" + Values("999") + "<f>0.02</f>\n";
    WriteDatabase(Database(Record("Vistar", "VX-600", "123") +
                           Record("Vistar", "VX-600", "12", chosen) +
                           Record("Vistar", "VX-6000", "12")));
    CameraBase base(folder_);
    // Serial "12" must not hit "123", which comes first, nor model "VX-6000" with the same serial,
    // which comes after.
    ASSERT_TRUE(base.ReplaceCalibration("Vistar", "VX-600", "12", SampleRecord()));

    // After the replacement the ten value lines follow <nomer>, the other lines keep their order
    // behind them, and the whole file uses CR LF.
    const std::string expected =
        WithCrLf(std::string(kDeclaration) + "\n<baza>\n" + Record("Vistar", "VX-600", "123") +
                 "<Camera marka=\"Vistar\">\n<model>VX-600</model>\n<nomer>12</nomer>\n") +
        kSampleLines + "<diag>0.03</diag>\r\n<main>1</main>\r\n<f>0.02</f>\r\n</Camera>\r\n" +
        WithCrLf(Record("Vistar", "VX-6000", "12") + "</baza>\n");
    EXPECT_EQ(Bytes(), expected);

    CalibrationRecord r;
    bool hasMain = false;
    ASSERT_TRUE(base.GetCalibration("Vistar", "VX-600", "123", r, hasMain));
    EXPECT_EQ(r.fpix, 4631.85);
    ASSERT_TRUE(base.GetCalibration("Vistar", "VX-600", "12", r, hasMain));
    EXPECT_EQ(r.fpix, 3456.79);
    EXPECT_TRUE(hasMain);

    // A camera that is not there: nothing is written, the user is told.
    EXPECT_FALSE(base.ReplaceCalibration("Vistar", "VX-600", "1", SampleRecord()));
    ASSERT_EQ(messages_.Messages().size(), 1u);
    EXPECT_NE(messages_.Messages()[0].text.find("не найдена"), std::string::npos);
    EXPECT_EQ(Bytes(), expected);
}

TEST_F(CameraBaseTest, RefusesEmptyTextsAndCharactersThatBreakTheFile) {
    const std::string original = Database(Record("Vistar", "VX-600", "123"));
    WriteDatabase(original);
    CameraBase base(folder_);

    struct Case {
        std::string make, model, serial;
    };
    // Refused names: empty texts, the markup characters " < > &, control characters (tab, LF, DEL,
    // C1 U+0098), bytes that are not UTF-8, and texts of only spaces, including no-break and em
    // spaces.
    const Case refused[] = {
        {"", "VX-600", "123"},
        {"Vistar", "", "123"},
        {"Vistar", "VX-600", ""},
        {"Vis\"tar", "VX-600", "1"},
        {"Vistar", "VX<600", "1"},
        {"Vistar", "VX-600", "1>2"},
        {"A&B", "VX-600", "1"},
        {"Vistar", "VX\t600", "1"},
        {"Vistar", "VX-600", "1\n"},
        {"Vistar", "VX\x7f", "1"},
        {"Vistar", "VX\u0098", "1"},
        {"Vistar", "VX-600", "\xff"},  // not UTF-8
        // Nothing visible: a blank line in every list.
        {"   ", "VX-600", "1"},
        {"Vistar", " \u00a0 ", "1"},
        {"Vistar", "VX-600", "\u2003"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.make + "/" + c.model + "/" + c.serial);
        // A non-empty result from CheckCameraNames is the refusal text.
        EXPECT_FALSE(CameraBase::CheckCameraNames(c.make, c.model, c.serial).empty());
        messages_.Clear();
        EXPECT_FALSE(base.AppendCamera(c.make, c.model, c.serial, SampleRecord()));
        EXPECT_FALSE(base.ReplaceCalibration(c.make, c.model, c.serial, SampleRecord()));
        // Two messages, one for each of the two refused writes.
        EXPECT_EQ(messages_.Messages().size(), 2u);
    }
    EXPECT_EQ(Bytes(), platform::Utf8ToCp1251(original));
    // No temporary file or user copy appears when every write is refused.
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"calibration.xml"});

    // Values no lens has are refused on every write, the field and its range
    // named, and the file stays as it was.
    struct Value {
        double CalibrationRecord::*field;
        double value;
        const char* says;
    };
    // The limits follow from SampleRecord's size: cx must be under its width 4000, cy under its
    // height 3000, and fpix between 400 and 400000. Width and height must be whole numbers up to
    // 100000.
    const Value values[] = {
        {&CalibrationRecord::fpix, 1e300, "«Фокус»: 1e+300. Введите число от 400 до 400000"},
        {&CalibrationRecord::fpix, 0, "«Фокус»: 0. Введите число от 400 до 400000"},
        {&CalibrationRecord::fpix, 1e-300, "«Фокус»: 1e-300. Введите число от 400 до 400000"},
        {&CalibrationRecord::fpix, 399.9, "«Фокус»: 399.9. Введите число от 400 до 400000"},
        {&CalibrationRecord::cx, 99999, "«Cx»: 99999. Введите число больше 0 и меньше 4000"},
        {&CalibrationRecord::cy, 3000, "«Cy»: 3000. Введите число больше 0 и меньше 3000"},
        {&CalibrationRecord::width, 100001, "«Ширина»: 100001. Введите целое число от 1 до 100000"},
        {&CalibrationRecord::height, 2999.5,
         "«Высота»: 2999.5. Введите целое число от 1 до 100000"},
        {&CalibrationRecord::k1, 1e300, "«K1»: 1e+300. Введите число от -100 до 100"},
        {&CalibrationRecord::k2, -1e308, "«K2»: -1e+308. Введите число от -100 до 100"},
        {&CalibrationRecord::k3, 100.5, "«K3»: 100.5. Введите число от -100 до 100"},
        {&CalibrationRecord::p1, -1.5, "«P1»: -1.5. Введите число от -1 до 1"},
        {&CalibrationRecord::p2, std::numeric_limits<double>::infinity(), "«P2»: inf. Введите"},
    };
    for (const Value& v : values) {
        SCOPED_TRACE(v.says);
        CalibrationRecord record = SampleRecord();
        // A pointer to member sets one field of the otherwise valid record.
        record.*v.field = v.value;
        messages_.Clear();
        EXPECT_FALSE(base.AppendCamera("Сокол", "С-2", "1", record));
        EXPECT_FALSE(base.ReplaceCalibration("Vistar", "VX-600", "123", record));
        ASSERT_EQ(messages_.Messages().size(), 2u);
        for (const auto& m : messages_.Messages())
            EXPECT_TRUE(m.text.starts_with(std::string("Неверное значение поля ") + v.says))
                << m.text;
    }
    EXPECT_EQ(Bytes(), platform::Utf8ToCp1251(original));
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"calibration.xml"});

    // Cyrillic, "№" and "€" are in the code page; others are stored as references.
    EXPECT_EQ(CameraBase::CheckCameraNames("Зенит", "ЕС-12 «Ё»", "№ 5 €"), "");
    // Characters outside the code page are accepted, because they are written as references.
    EXPECT_EQ(CameraBase::CheckCameraNames("Müller", "中 ₽", "ß-1"), "");
}

// Names with characters Windows-1251 lacks are written as character
// references, read back as typed, found again for a replacement, and kept
// apart from names that differ only in such a character.
TEST_F(CameraBaseTest, NamesOutsideTheCodePageAreStoredAsReferences) {
    WriteDatabase(Database(Record("Vistar", "VX-600", "123")));
    CameraBase base(folder_);
    ASSERT_TRUE(base.AppendCamera("Müller", "中 ₽", "ü-1", SampleRecord()));
    ASSERT_TRUE(base.AppendCamera("Müller", "中 ₽", "ß-1", SampleRecord()));
    EXPECT_TRUE(messages_.Messages().empty());
    const std::string bytes = Bytes();
    // Each character missing from the code page is written as a decimal reference to its Unicode
    // code point: ü is 252, 中 is 20013 and ₽ is 8381.
    EXPECT_NE(bytes.find("<Camera marka=\"M&#252;ller\">\r\n<model>&#20013; &#8381;</model>\r\n"
                         "<nomer>&#252;-1</nomer>\r\n"),
              std::string::npos)
        << bytes;
    // No '?' after <baza> shows that no character was replaced by a question mark during
    // conversion.
    EXPECT_EQ(bytes.find('?', bytes.find("<baza>")), std::string::npos) << bytes;

    CameraBase reread(folder_);
    EXPECT_EQ(reread.LoadStatus(), CameraBase::LoadResult::Loaded);
    EXPECT_EQ(reread.GetMakes(), (std::vector<std::string>{"Müller", "Vistar"}));
    // The references are decoded on reading, so the model reads back exactly as typed.
    EXPECT_EQ(reread.GetModels("Müller"), std::vector<std::string>{"中 ₽"});
    EXPECT_EQ(reread.GetSerials("Müller", "中 ₽"), (std::vector<std::string>{"ß-1", "ü-1"}));
    CalibrationRecord changed = SampleRecord();
    changed.fpix = 2222;
    // The replacement finds "ß-1" and leaves "ü-1", which differs only in one referenced
    // character.
    ASSERT_TRUE(reread.ReplaceCalibration("Müller", "中 ₽", "ß-1", changed));
    CalibrationRecord r;
    bool hasMain = true;
    ASSERT_TRUE(reread.GetCalibration("Müller", "中 ₽", "ß-1", r, hasMain));
    EXPECT_EQ(r.fpix, 2222);
    ASSERT_TRUE(reread.GetCalibration("Müller", "中 ₽", "ü-1", r, hasMain));
    EXPECT_EQ(r.fpix, 3456.79);
    EXPECT_TRUE(messages_.Messages().empty());
}

TEST_F(CameraBaseTest, DamagedDatabaseIsReportedAndNeverOverwritten) {
    const std::string complete =
        Database(Record("Vistar", "VX-600", "123") + Record("Орлан", "ОЦ-43", "7"));
    // The cut falls six bytes into "<cx>3011" of the second record, so the file ends in "<cx>30",
    // inside an unclosed value line.
    const std::string cutInRecord =
        complete.substr(0, complete.find("<cx>3011", complete.find("ОЦ-43")) + 6);
    struct Case {
        const char* what;
        std::string text;
    };
    // Each case breaks the strict line layout in a different way, from truncation to indentation,
    // <main/>, trailing text and binary bytes.
    const Case cases[] = {
        {"cut inside a record", cutInRecord},
        {"cut after a record", complete.substr(0, complete.find("</baza>"))},
        {"empty", ""},
        {"no root", Record("Vistar", "VX-600", "123")},
        {"record not closed",
         Database("<Camera marka=\"A\">\n<model>M</model>\n" + Record("B", "M", "1"))},
        {"empty-element tag", Database(Record("Vistar", "VX-600", "1", Values() + "<main/>\n"))},
        {"indented line", Database(Record("Vistar", "VX-600", "1", "  <width>6000</width>\n"))},
        {"blank line in a record",
         Database(Record("Vistar", "VX-600", "1", std::string("\n").append(Values())))},
        {"text after the root", complete + "<Camera marka=\"X\">\n"},
        {"make with '>'", Database(Record("A>B", "M", "1"))},
        {"binary", std::string("\x00\x01\x02<baza>\xff\xfe", 11)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteDatabase(c.text);
        const std::string bytes = Bytes();
        messages_.Clear();
        CameraBase base(folder_);
        // Damaged is separate from Missing; the lists may still be asked without an exception.
        EXPECT_EQ(base.LoadStatus(), CameraBase::LoadResult::Damaged);
        EXPECT_NO_THROW(base.GetMakes());
        ASSERT_EQ(messages_.Messages().size(), 1u);
        EXPECT_NE(messages_.Messages()[0].text.find("повреждена"), std::string::npos);
        // The single message says the database is damaged and names the file's path.
        EXPECT_NE(messages_.Messages()[0].text.find(base.DatabasePath()), std::string::npos);

        messages_.Clear();
        EXPECT_FALSE(base.AppendCamera("Сокол", "С-2", "1", SampleRecord()));
        EXPECT_FALSE(base.ReplaceCalibration("Vistar", "VX-600", "123", SampleRecord()));
        EXPECT_EQ(messages_.Messages().size(), 2u);
        // Neither write may touch a damaged file, and no temporary file may remain.
        EXPECT_EQ(Bytes(), bytes);
        EXPECT_EQ(FolderEntries(), std::vector<std::string>{"calibration.xml"});
    }

    // What could be read still answers: the camera before the cut is found.
    WriteDatabase(cutInRecord);
    CameraBase base(folder_);
    CalibrationRecord r;
    bool hasMain = false;
    // The records read before the damage stay usable: the first camera of the cut file is still
    // found.
    EXPECT_TRUE(base.GetCalibration("Vistar", "VX-600", "123", r, hasMain));
    EXPECT_EQ(r.fpix, 4631.85);
}

// A record whose sizes or focal length no camera can have would give a
// meaningless pose: it is reported with its line and never offered, while the
// rest of the database stays usable and changeable.
TEST_F(CameraBaseTest, ImpossibleCalibrationIsReportedAndNotOffered) {
    // The lambda replaces the text between a field's tags. For "fpix" the start is the position of
    // "<fpix>" plus 6, so with("fpix", "0") yields "<fpix>0</fpix>".
    auto with = [](const std::string& name, const std::string& value) {
        std::string v = Values();
        const auto from = v.find("<" + name + ">") + name.size() + 2;
        v.replace(from, v.find("</" + name + ">") - from, value);
        return v;
    };
    struct Case {
        const char* field;
        const char* value;
    };
    // Each case is unreadable, non-positive, out of range or empty. For width 6000 the expected
    // ranges are fpix 600 to 600000, cx under 6000 and cy under 4000.
    const Case cases[] = {
        {"fpix", "0"},     {"fpix", "-4631.85"}, {"fpix", "abc"},    {"fpix", "1e400"},
        {"width", "0"},    {"height", "-4000"},  {"width", "nan"},   {"height", ""},
        {"fpix", "1e300"}, {"fpix", "600001"},   {"cx", "99999"},    {"cy", "4000"},
        {"cx", "-3011"},   {"k1", "1e300"},      {"k2", "1e308"},    {"k3", "-101"},
        {"p1", "2"},       {"p2", "-1.5"},       {"width", "100001"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " = " + c.value);
        WriteDatabase(Database(Record("Vistar", "VX-600", "123") +
                               Record("Vistar", "VX-600", "9", with(c.field, c.value))));
        messages_.Clear();
        CameraBase base(folder_);
        // An impossible value gives Loaded, not Damaged: the file's structure is sound.
        EXPECT_EQ(base.LoadStatus(), CameraBase::LoadResult::Loaded);
        ASSERT_EQ(messages_.Messages().size(), 1u);
        const std::string& text = messages_.Messages()[0].text;
        EXPECT_NE(text.find("повреждена"), std::string::npos) << text;
        EXPECT_NE(text.find(base.DatabasePath()), std::string::npos) << text;
        // The second record's values stand on lines 20 to 29, in the order
        // the program writes them; the camera is named with the line.
        const std::vector<std::string> order = {"width", "height", "cx", "cy", "fpix",
                                                "k1",    "k2",     "k3", "p1", "p2"};
        const int line =
            20 + static_cast<int>(std::find(order.begin(), order.end(), c.field) - order.begin());
        EXPECT_NE(text.find("строка " + std::to_string(line) + ": " + c.field + " = \"" + c.value +
                            "\" (фотокамера Vistar VX-600 № 9; нужно "),
                  std::string::npos)
            << text;

        // The impossible camera is left out of the lists; its neighbour stays offered.
        EXPECT_EQ(base.GetSerials("Vistar", "VX-600"), std::vector<std::string>{"123"});
        CalibrationRecord r;
        bool hasMain = false;
        EXPECT_FALSE(base.GetCalibration("Vistar", "VX-600", "9", r, hasMain));
        EXPECT_TRUE(base.GetCalibration("Vistar", "VX-600", "123", r, hasMain));
        // Mending the record is a change like any other.
        messages_.Clear();
        // The replacement writes valid values over the bad ones, and a fresh read then reports
        // nothing.
        EXPECT_TRUE(base.ReplaceCalibration("Vistar", "VX-600", "9", SampleRecord()));
        EXPECT_TRUE(messages_.Messages().empty());
        CameraBase mended(folder_);
        EXPECT_TRUE(messages_.Messages().empty());
        EXPECT_TRUE(mended.GetCalibration("Vistar", "VX-600", "9", r, hasMain));
    }
}

// Records whose name shows nothing, and a database with several impossible
// records: one message names them all, with their lines; only the others are
// offered.
TEST_F(CameraBaseTest, BlankNamesAndSeveralImpossibleRecordsAreNamedInOneMessage) {
    auto with = [](const std::string& name, const std::string& value) {
        std::string v = Values();
        const auto from = v.find("<" + name + ">") + name.size() + 2;
        v.replace(from, v.find("</" + name + ">") - from, value);
        return v;
    };
    WriteDatabase(Database(Record("   ", "VX-600", "1") + Record("Vistar", "VX-600", "123") +
                           Record("Vistar", " ", "2") +
                           Record("Тест", "Т1", "001", with("fpix", "1e+300")) +
                           Record("Тест", "Т1", "002", with("cx", "99999"))));
    CameraBase base(folder_);
    EXPECT_EQ(base.LoadStatus(), CameraBase::LoadResult::Loaded);
    ASSERT_EQ(messages_.Messages().size(), 1u);
    const std::string& text = messages_.Messages()[0].text;
    for (const char* part : {"строка 3: марка \"   \" без видимых знаков",
                             "строка 32: модель \" \" без видимых знаков",
                             "строка 52: fpix = \"1e+300\" (фотокамера Тест Т1 № 001; нужно число "
                             "от 600 до 600000)",
                             "строка 64: cx = \"99999\" (фотокамера Тест Т1 № 002; нужно число "
                             "больше 0 и меньше 6000)",
                             "не предлагаются для выбора"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    // Only the one sound camera is listed; every record with a blank name or an impossible value
    // drops out.
    EXPECT_EQ(base.GetMakes(), std::vector<std::string>{"Vistar"});
    EXPECT_EQ(base.GetSerials("Vistar", "VX-600"), std::vector<std::string>{"123"});
    EXPECT_EQ(base.GetModels("Тест"), std::vector<std::string>{});
    // Why each camera cannot be taken, for the user.
    EXPECT_EQ(base.CalibrationProblem("Тест", "Т1", "001"),
              "Калибровка фотокамеры Тест Т1 № 001 в базе данных недопустима: Фокус = 1e+300 "
              "(нужно число от 600 до 600000).");
    // An unknown key yields kNotFoundText, and a sound camera yields an empty string.
    EXPECT_EQ(base.CalibrationProblem("Тест", "Т1", "003"), CameraBase::kNotFoundText);
    EXPECT_EQ(base.CalibrationProblem("Vistar", "VX-600", "123"), "");
}

TEST_F(CameraBaseTest, FailedWriteLeavesTheDatabaseAndTellsTheUser) {
    const std::string original = platform::Utf8ToCp1251(Database(Record("Зенит", "ЕС-12", "7")));
    struct Case {
        const char* what;
        bool append;
    };
    // Permissions do not stop root, so the temporary file's name is taken by
    // a folder, where no file can be written.
    for (const Case& c : {Case{"append", true}, Case{"replace", false}}) {
        SCOPED_TRACE(c.what);
        // The folder is rebuilt for each case, so a directory made for one case cannot affect the
        // next.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        WriteRaw(original);
        const std::string blocked =
            c.append ? CameraBase::kAppendTempFile : CameraBase::kReplaceTempFile;
        // A directory takes the temporary file's name, so writing it fails even for root.
        fs::create_directory(folder_ + blocked);
        CameraBase base(folder_);
        messages_.Clear();

        const bool written = c.append
                                 ? base.AppendCamera("Сокол", "С-2", "1", SampleRecord())
                                 : base.ReplaceCalibration("Зенит", "ЕС-12", "7", SampleRecord());
        EXPECT_FALSE(written);
        ASSERT_EQ(messages_.Messages().size(), 1u);
        EXPECT_NE(messages_.Messages()[0].text.find("Не удалось записать"), std::string::npos);
        EXPECT_NE(messages_.Messages()[0].text.find("Прежняя база"), std::string::npos);
        // The database is unchanged, and no user copy was made because the write stopped first.
        EXPECT_EQ(Bytes(), original);
        EXPECT_FALSE(fs::exists(folder_ + CameraBase::kUserCopyFile));

        // The lookups still answer from the old text.
        CalibrationRecord r;
        bool hasMain = false;
        EXPECT_TRUE(base.GetCalibration("Зенит", "ЕС-12", "7", r, hasMain));
        EXPECT_EQ(r.fpix, 4631.85);
        EXPECT_FALSE(base.GetCalibration("Сокол", "С-2", "1", r, hasMain));
    }

    // The database's folder is gone: nothing to rewrite, the user is told.
    CameraBase base(folder_);
    fs::remove_all(folder_);
    messages_.Clear();
    EXPECT_FALSE(base.AppendCamera("Сокол", "С-2", "1", SampleRecord()));
    EXPECT_EQ(messages_.Messages().size(), 1u);
    EXPECT_FALSE(fs::exists(folder_));
    // The failed append leaves the lists as they were loaded.
    EXPECT_EQ(base.GetMakes(), std::vector<std::string>{"Зенит"});
}

TEST_F(CameraBaseTest, UnwritableUserCopyDoesNotStopTheChange) {
    WriteDatabase(Database(Record("Vistar", "VX-600", "123")));
    // A directory takes the user copy's name, so that copy cannot be written.
    fs::create_directory(folder_ + CameraBase::kUserCopyFile);
    CameraBase base(folder_);
    EXPECT_TRUE(base.AppendCamera("Сокол", "С-2", "1", SampleRecord()));
    // A failing user copy produces no message, and the change itself still succeeds.
    EXPECT_TRUE(messages_.Messages().empty());
    EXPECT_EQ(base.GetMakes(), (std::vector<std::string>{"Vistar", "Сокол"}));
}

TEST_F(CameraBaseTest, MissingDatabaseIsReportedForTheCallerToEnd) {
    CameraBase base(folder_);
    EXPECT_EQ(base.LoadStatus(), CameraBase::LoadResult::Missing);
    // Missing gives exactly this message; the calls that follow must then answer empty or false.
    EXPECT_EQ(messages_.Texts(),
              std::vector<std::string>{
                  "Не найдена база данных по фотокамерам, переустановите программу."});
    EXPECT_TRUE(base.GetMakes().empty());
    CalibrationRecord r;
    bool hasMain = false;
    EXPECT_FALSE(base.GetCalibration("Vistar", "VX-600", "123", r, hasMain));
    std::string make, model, serial;
    SimpleModelRecord s;
    EXPECT_FALSE(base.GetMainCamera(make, model, serial, s));
}

TEST_F(CameraBaseTest, ReloadThatCannotOpenKeepsTheTagList) {
    WriteDatabase(Database(Record("Vistar", "VX-600", "123")));
    CameraBase base(folder_);
    // A reload from a path that cannot be opened returns false and keeps the lists already loaded.
    EXPECT_FALSE(base.Reload(folder_ + "nothing.xml"));
    EXPECT_EQ(base.GetMakes(), std::vector<std::string>{"Vistar"});
    // Hand edits are seen only after a reread.
    WriteDatabase(Database(Record("Орлан", "ОЦ-43", "7")));
    // The file changed on disk, but the lists do not change until Reload reads it.
    EXPECT_EQ(base.GetMakes(), std::vector<std::string>{"Vistar"});
    EXPECT_TRUE(base.Reload(base.DatabasePath()));
    EXPECT_EQ(base.GetMakes(), std::vector<std::string>{"Орлан"});
}

TEST_F(CameraBaseTest, InstalledDatabaseSeedsTheUserFolderOnce) {
    const std::string installed = platform::DataFolder() + CameraBase::kDatabaseFile;
    std::string seed;
    ASSERT_TRUE(platform::ReadFileBytes(installed, seed));

    const std::string user = folder_ + "Morvant/source/";
    // Seeding creates the nested user folder and copies the installed file byte for byte.
    ASSERT_TRUE(CameraBase::SeedUserDatabase(platform::DataFolder(), user));
    EXPECT_EQ(Bytes("Morvant/source/calibration.xml"), seed);
    // The user's own database is never replaced.
    std::ofstream(user + CameraBase::kDatabaseFile, std::ios::binary) << "own";
    // Seeding over an existing user database still returns true, but leaves that database as it
    // is.
    EXPECT_TRUE(CameraBase::SeedUserDatabase(platform::DataFolder(), user));
    EXPECT_EQ(Bytes("Morvant/source/calibration.xml"), "own");
    // Nothing installed, nothing made.
    EXPECT_FALSE(CameraBase::SeedUserDatabase(folder_ + "none/", folder_ + "other/"));
    EXPECT_FALSE(fs::exists(folder_ + "other/calibration.xml"));

    // The default place is the one the program reads at start.
    EXPECT_EQ(CameraBase::DefaultFolder(), platform::UserDataFolder() + "source/");
    // The user's real default database is removed, so the seeding below has to copy it again.
    fs::remove(CameraBase::DefaultFolder() + CameraBase::kDatabaseFile);
    ASSERT_TRUE(CameraBase::SeedUserDatabase());
    // The default constructor reads from DefaultFolder.
    CameraBase base;
    EXPECT_EQ(base.LoadStatus(), CameraBase::LoadResult::Loaded);
    EXPECT_TRUE(messages_.Messages().empty());
}

TEST_F(CameraBaseTest, InstalledDatabaseIsWrittenAsTheProgramWritesIt) {
    CameraBase base(platform::DataFolder());
    ASSERT_EQ(base.LoadStatus(), CameraBase::LoadResult::Loaded);
    std::string bytes;
    ASSERT_TRUE(platform::ReadFileBytes(base.DatabasePath(), bytes));

    // CR LF everywhere; every number as six significant digits print it.
    for (std::size_t at = bytes.find('\n'); at != std::string::npos; at = bytes.find('\n', at + 1))
        EXPECT_EQ(bytes[at - 1], '\r');
    EXPECT_EQ(bytes.back(), '\n');
    EXPECT_TRUE(bytes.starts_with(std::string(kDeclaration) + "\r\n<baza>\r\n"));
    EXPECT_TRUE(bytes.ends_with("</Camera>\r\n</baza>\r\n"));

    bool sawCyrillic = false, saw6000 = false, saw4000 = false;
    for (const std::string& make : base.GetMakes()) {
        for (const std::string& model : base.GetModels(make)) {
            for (const std::string& serial : base.GetSerials(make, model)) {
                // UTF-8 needs more than one byte for any non-ASCII character, so a code-point
                // count below the byte count reveals one.
                sawCyrillic |= platform::Utf8ToCodePoints(make + model + serial).size() !=
                               (make + model + serial).size();
                CalibrationRecord r;
                bool hasMain = false;
                ASSERT_TRUE(base.GetCalibration(make, model, serial, r, hasMain)) << make << model;
                saw6000 |= r.width == 6000 && r.height == 4000;
                saw4000 |= r.width == 4000 && r.height == 3000;
                for (double v :
                     {r.width, r.height, r.cx, r.cy, r.fpix, r.k1, r.k2, r.k3, r.p1, r.p2}) {
                    // Each value, formatted with six significant digits, must appear between tags
                    // somewhere in the file.
                    const std::string text = platform::FormatGeneral(v, 6);
                    EXPECT_NE(bytes.find(">" + text + "</"), std::string::npos) << text;
                }
            }
        }
    }
    EXPECT_TRUE(sawCyrillic);
    EXPECT_TRUE(saw6000);
    EXPECT_TRUE(saw4000);

    std::string make, model, serial;
    SimpleModelRecord s;
    EXPECT_TRUE(base.GetMainCamera(make, model, serial, s));
    EXPECT_TRUE(messages_.Messages().empty());
}
