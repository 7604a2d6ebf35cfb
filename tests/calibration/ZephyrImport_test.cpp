/*
 * Tests reading camera calibration values into CalibMrvValues from a line-based text report and
 * from an XML export, and tests the SplitString helper. Every import works all or nothing. On
 * success it overwrites only the fields the file names. On failure it returns false, leaves every
 * field untouched and fills the error with the field's label, the offending text and the allowed
 * range. Before() supplies the values to compare against, and each Change lambda applies the
 * expected difference to a fresh copy of them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <tuple>
#include <utility>

#include "calibration/ZephyrImport.h"
#include "platform/Cp1251.h"
#include "tests/support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

// Values already in the dialog: what a report does not name must keep them.
CalibMrvValues Before() {
    // The odd frame of 6011 × 4012 makes every range derived from it differ from the fixed ones,
    // and each field gets its own value, so a stray write shows.
    CalibMrvValues v;
    v.make = "old make";
    v.model = "old model";
    v.serial = "old serial";
    v.width = 6011;
    v.height = 4012;
    v.focus = 13;
    v.cx = 14;
    v.cy = 15;
    v.k1 = 16;
    v.k2 = 17;
    v.k3 = 18;
    v.p1 = 19;
    v.p2 = 20;
    return v;
}

using Change = std::function<void(CalibMrvValues&)>;

// Expects no field to change, for lines and files that are ignored or refused.
const Change kNothing = [](CalibMrvValues&) {};

std::string WriteFile(const std::string& name, const std::string& bytes) {
    // Each file gets a new temporary directory, so two tests writing the same name never collide.
    const std::string path = testenv::NewTempDir("zephyr") + "/" + name;
    // Binary mode keeps CR LF and every byte as given. The temporary stream closes at the end of
    // the statement, so the file is complete when the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// A report as the calibration program writes it: one "label: value" per
// line, CR LF line ends.
const char* kReport =
    "3DF Zephyr camera calibration report\r\n"
    "\r\n"
    "Camera Make: Vistar Imaging\r\n"
    "Camera Model: VX-600 II\r\n"
    "Image Resolution: 6000 x 4000\r\n"
    "Mean Reprojection Error: 0.412 px\r\n"
    "Fx: 4631.852 Fy: 4630.114\r\n"
    "Cx: 3011.62 Cy: 1994.37\r\n"
    "K1: -0.0987432 K2: 0.0812276 K3: -0.0193318\r\n"
    "P1: 0.000318527 P2: -0.000142871\r\n";

}  // namespace

TEST(SplitString, KeepsOnlyNonEmptyPiecesAndTellsWhetherTheDelimiterOccurs) {
    struct Case {
        const char* text;
        std::vector<std::string> pieces;
        bool found;
    };
    // Empty pieces are dropped, so ":" gives no pieces yet still reports the delimiter; spaces
    // stay, as in " 1 Fy".
    const Case cases[] = {
        {"a:b", {"a", "b"}, true}, {"::a::b:", {"a", "b"}, true},
        {"abc", {"abc"}, false},   {"", {}, false},
        {":", {}, true},           {"Fx: 1 Fy: 2", {"Fx", " 1 Fy", " 2"}, true},
    };
    for (const Case& c : cases) {
        // Starting with a stale piece shows that the output is replaced, not appended to.
        std::vector<std::string> pieces = {"left over"};
        EXPECT_EQ(SplitString(c.text, ':', pieces), c.found) << c.text;
        EXPECT_EQ(pieces, c.pieces) << c.text;
    }
}

namespace {

// A refusal names the field as the dialog shows it and the file's text.
std::string Refused(const char* field, const std::string& text, const char* need) {
    return std::string("Неверное значение поля «") + field + "»: «" + text + "» (нужно " + need +
           ").";
}

// The ranges with the frame of Before(): the focal length up to 100 times its
// longer side, the principal point inside it.
constexpr const char* kSize = "целое число от 1 до 100000";
// 0.1 × 6011 = 601.1 and 100 × 6011 = 601100, the width being the longer side of Before()'s frame.
constexpr const char* kFocus = "число от 601.1 до 601100";
// Both ends are excluded, so 0 and 6011 themselves are refused, as the case with cy on the edge
// shows for cy.
constexpr const char* kCx = "число больше 0 и меньше 6011";
constexpr const char* kCy = "число больше 0 и меньше 4012";
constexpr const char* kRadial = "число от -100 до 100";
constexpr const char* kTangential = "число от -1 до 1";

}  // namespace

TEST(ZephyrTxt, EachLineSetsOnlyWhatItNames) {
    struct Case {
        const char* line;
        Change change;
    };
    // The text after the colon loses one leading space, so two spaces leave one in the make. A
    // resolution without spaces around x, or with no height, sets only the width. The error value
    // becomes the serial only when px follows it, and of Fx and Fy only Fx sets the focus.
    const Case cases[] = {
        {"Camera Make: Vistar", [](auto& v) { v.make = "Vistar"; }},
        {"Camera Make:  Vistar", [](auto& v) { v.make = " Vistar"; }},
        {"Camera Model: VX-600 II", [](auto& v) { v.model = "VX-600 II"; }},
        {"Camera Model: VX:600", kNothing},  // a colon in the value: three pieces
        {"Image Resolution: 5184 x 3456",
         [](auto& v) {
             v.width = 5184;
             v.height = 3456;
         }},
        {"Image Resolution: 5184x3456", [](auto& v) { v.width = 5184; }},
        {"Image Resolution: 5184 x", [](auto& v) { v.width = 5184; }},
        {"Image Resolution:  ", kNothing},
        {"Mean Reprojection Error: 0.412 px", [](auto& v) { v.serial = "0.412"; }},
        {"Mean Reprojection Error: 0.412", kNothing},
        {"Fx: 3000.5 Fy: 3001.2", [](auto& v) { v.focus = 3000.5; }},
        {"Fx: 3000.5 Fy 3001.2 px: 1", kNothing},  // three words before the second colon
        {"Cx: 2736.1 Cy: 1824.2",
         [](auto& v) {
             v.cx = 2736.1;
             v.cy = 1824.2;
         }},
        {"P1: 0.0003 P2: -0.0001",
         [](auto& v) {
             v.p1 = 0.0003;
             v.p2 = -0.0001;
         }},
        {"K1: -0.1 K2: 0.05 K3: -0.01",
         [](auto& v) {
             v.k1 = -0.1;
             v.k2 = 0.05;
             v.k3 = -0.01;
         }},
        {"K1: -0.1 K2: 0.05 K3: -0.01 K4: 0", kNothing},  // five pieces
        {"K1: x y K2: z w K3: -0.01", [](auto& v) { v.k3 = -0.01; }},
        {"Camera Make", kNothing},
        {"Some: thing", kNothing},
    };
    for (const Case& c : cases) {
        CalibMrvValues got = Before();
        std::string error;
        // Every line here parses true: unknown labels, wrong piece counts and pieces with extra
        // words, such as " x y K2", change nothing, while K3 on that same line is still taken.
        EXPECT_TRUE(ParseZephyrTxtLine(c.line, got, error)) << c.line << ": " << error;
        CalibMrvValues want = Before();
        c.change(want);
        EXPECT_EQ(got, want) << c.line;
    }
}

// A value the line names that no camera has refuses the line whole, naming
// the field and the value.
TEST(ZephyrTxt, ALineWithAnImpossibleValueIsRefusedWhole) {
    // Some values are refused before any range check: those that are not a number, those that
    // overflow a double (1e400, 1e999), and nan and inf. The later cases are numbers outside the
    // ranges above.
    const std::pair<const char*, std::string> cases[] = {
        {"Image Resolution: 99999999999 x 3456", Refused("Ширина", "99999999999", kSize)},
        {"Image Resolution: 5184 x 99999999999", Refused("Высота", "99999999999", kSize)},
        {"Image Resolution: 5184 x -7", Refused("Высота", "-7", kSize)},
        {"Image Resolution: 0 x 3456", Refused("Ширина", "0", kSize)},
        {"Image Resolution: unknown", Refused("Ширина", "unknown", kSize)},
        {"Fx: abc Fy: 3001.2", Refused("Фокус", "abc", kFocus)},
        {"Fx: 1e400 Fy: 3001.2", Refused("Фокус", "1e400", kFocus)},
        {"Fx: nan Fy: 3001.2", Refused("Фокус", "nan", kFocus)},
        {"Fx: -3000 Fy: 3001.2", Refused("Фокус", "-3000", kFocus)},
        {"Cx: 2736.1 Cy: none", Refused("Cy", "none", kCy)},
        {"Cx: 2736.1 Cy: -1e999", Refused("Cy", "-1e999", kCy)},
        {"Cx: inf Cy: 1824.2", Refused("Cx", "inf", kCx)},
        {"P1: 0.0003 P2: 1e999", Refused("P2", "1e999", kTangential)},
        {"K1: x K2: 0.05 K3: -0.01", Refused("K1", "x", kRadial)},
        // Numbers, but none a lens has.
        {"Image Resolution: 100001 x 3456", Refused("Ширина", "100001", kSize)},
        {"Fx: 1e300 Fy: 3001.2", Refused("Фокус", "1e300", kFocus)},
        {"Fx: 601100.5 Fy: 3001.2", Refused("Фокус", "601100.5", kFocus)},
        {"Cx: 99999 Cy: 1824.2", Refused("Cx", "99999", kCx)},
        {"Cx: 2736.1 Cy: 4012", Refused("Cy", "4012", kCy)},
        {"K1: 1e300 K2: 0.05 K3: -0.01", Refused("K1", "1e300", kRadial)},
        {"K1: -0.1 K2: 1e308 K3: -0.01", Refused("K2", "1e308", kRadial)},
        {"K1: -0.1 K2: 0.05 K3: -100.5", Refused("K3", "-100.5", kRadial)},
        {"P1: 1.5 P2: 0", Refused("P1", "1.5", kTangential)},
        {"P1: 0.0003 P2: -2", Refused("P2", "-2", kTangential)},
    };
    for (const auto& [line, reason] : cases) {
        CalibMrvValues got = Before();
        std::string error;
        EXPECT_FALSE(ParseZephyrTxtLine(line, got, error)) << line;
        EXPECT_EQ(error, reason) << line;
        // Even the valid half of a line stays unset: with 5184 x -7 the width keeps 6011.
        EXPECT_EQ(got, Before()) << line;
    }
}

// One value the camera cannot have refuses the whole report: the lines
// before it are not taken either.
TEST(ZephyrTxt, AnImpossibleValueRefusesTheWholeReport) {
    const std::string report =
        "Camera Make: Vistar\r\nImage Resolution: 6000 x -7\r\nFx: 4631.852 Fy: 4630.114\r\n";
    CalibMrvValues v = Before();
    std::string error;
    // The valid make line comes before the bad height, yet the make is not kept either.
    EXPECT_FALSE(ParseZephyrTxt(report, v, error));
    EXPECT_EQ(error, Refused("Высота", "-7", kSize));
    EXPECT_EQ(v, Before());
    // A long value is cut in the message.
    const std::string tail(200, '9');
    EXPECT_FALSE(ParseZephyrTxt("Fx: x" + tail + " Fy: 1\n", v, error));
    // The message shows the value's first 40 characters, x and 39 nines, then an ellipsis.
    EXPECT_EQ(error, Refused("Фокус", "x" + tail.substr(0, 39) + "…", kFocus));
    // The principal point is measured against the frame the report ends
    // with, whichever line comes first.
    const std::string smaller = "Cx: 3011.62 Cy: 1994.37\r\nImage Resolution: 3000 x 2000\r\n";
    // Cx 3011.62 fits Before()'s frame, 6011 wide, but not the 3000 the report gives on its next
    // line, so the range checks wait for the end of the report.
    EXPECT_FALSE(ParseZephyrTxt(smaller, v, error));
    EXPECT_EQ(error, Refused("Cx", "3011.62", "число больше 0 и меньше 3000"));
    EXPECT_EQ(v, Before());
}

TEST(ZephyrTxt, AWholeReportFillsEveryValue) {
    CalibMrvValues v = Before();
    std::string error;
    // want starts from defaults, not Before(), so every field must come from the report; Fy
    // 4630.114 is not used.
    ASSERT_TRUE(ImportZephyrTxt(WriteFile("report.txt", kReport), v, error)) << error;
    CalibMrvValues want;
    want.make = "Vistar Imaging";
    want.model = "VX-600 II";
    want.serial = "0.412";
    want.width = 6000;
    want.height = 4000;
    want.focus = 4631.852;
    want.cx = 3011.62;
    want.cy = 1994.37;
    want.k1 = -0.0987432;
    want.k2 = 0.0812276;
    want.k3 = -0.0193318;
    want.p1 = 0.000318527;
    want.p2 = -0.000142871;
    EXPECT_EQ(v, want);
}

TEST(ZephyrTxt, TextInEitherCodePageIsRead) {
    const std::string utf8 = "Camera Make: Зенит\nCamera Model: ЕТ-1\n";
    for (const std::string& bytes :
         {utf8, platform::Utf8ToCp1251(utf8), std::string("\xEF\xBB\xBF") + utf8}) {
        CalibMrvValues v = Before();
        std::string error;
        ASSERT_TRUE(ParseZephyrTxt(bytes, v, error)) << error;
        EXPECT_EQ(v.make, "Зенит");
        EXPECT_EQ(v.model, "ЕТ-1");
    }
}

// Files that are not a report change nothing and say why.
TEST(ZephyrTxt, FilesThatAreNoReportChangeNothing) {
    std::string utf16 = "\xFF\xFE";
    // UTF-16 little endian: a byte order mark, then each ASCII character followed by a zero byte.
    for (char c : std::string("Camera Make: Vistar\r\n")) {
        utf16 += c;
        utf16 += '\0';
    }
    const std::string huge = WriteFile("huge.txt", "Camera Make: Vistar\n");
    fs::resize_file(huge, 100u * 1024 * 1024);  // sparse: nothing is really written
    // A UTF-16 file, a 100 MB file, a path that does not exist, and a directory.
    const std::string paths[] = {WriteFile("utf16.txt", utf16), huge,
                                 testenv::TempHome() + "/no such report.txt", testenv::TempHome()};
    for (const std::string& path : paths) {
        CalibMrvValues v = Before();
        std::string error;
        EXPECT_FALSE(ImportZephyrTxt(path, v, error)) << path;
        EXPECT_FALSE(error.empty()) << path;
        EXPECT_EQ(v, Before()) << path;
    }
}

TEST(ZephyrXml, ExportsAreReadAttributeByAttribute) {
    // Only the first camera is read, so the second maker never appears. Here the maker, given with
    // two leading spaces and two words, ends up as its first word alone. w 5184.9 becomes 5184,
    // fx, cx and cy are rounded to two decimals (4321.99, 2592, 1728.5), and lense is ignored.
    const std::string full =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<calibrations>\n"
        "  <camera cameraMaker=\"  Vistar Imaging\" cameraModel=\"VX-600 II\" lense=\"18mm\"\n"
        "          w=\"5184.9\" h=\"3456\" fx=\"4321.987\" cx=\"2592.004\" cy=\"1728.499\"\n"
        "          k1=\"-0.1\" k2=\"0.05\" k3=\"-0.01\" p1=\"0.0003\" p2=\"-0.0001\"/>\n"
        "  <camera cameraMaker=\"Second\"/>\n</calibrations>\n";
    struct Case {
        const char* name;
        std::string bytes;
        bool ok;
        Change change;
    };
    // A camera without some attributes keeps the earlier values for them. Failures cover a cut-off
    // document, a root with no camera child, a camera as the root, text with zero bytes, and an
    // empty string.
    const Case cases[] = {
        {"full", full, true,
         [](auto& v) {
             v.make = "Vistar";
             v.model = "VX-600 II";
             v.width = 5184;
             v.height = 3456;
             v.focus = 4321.99;
             v.cx = 2592;
             v.cy = 1728.5;
             v.k1 = -0.1;
             v.k2 = 0.05;
             v.k3 = -0.01;
             v.p1 = 0.0003;
             v.p2 = -0.0001;
         }},
        {"windows-1251",
         "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<calibrations><camera "
         "cameraMaker=\"" +
             platform::Utf8ToCp1251("Зенит") + "\" cameraModel=\"" +
             platform::Utf8ToCp1251("ЕТ-1") + "\"/></calibrations>",
         true,
         [](auto& v) {
             v.make = "Зенит";
             v.model = "ЕТ-1";
         }},
        {"missing attributes", "<calibrations><camera fx=\"1000\"/></calibrations>", true,
         [](auto& v) { v.focus = 1000; }},
        {"not well-formed", "<calibrations><camera fx=\"100\"", false, kNothing},
        {"no camera", "<calibrations><lens fx=\"100\"/></calibrations>", false, kNothing},
        {"other root", "<camera fx=\"100\"/>", false, kNothing},
        {"not a text", std::string("<\0c\0a\0l\0", 8), false, kNothing},
        {"empty", "", false, kNothing},
    };
    for (const Case& c : cases) {
        CalibMrvValues got = Before();
        std::string error;
        EXPECT_EQ(ParseZephyrXml(c.bytes, got, error), c.ok) << c.name;
        // The error is filled exactly when parsing fails.
        EXPECT_EQ(error.empty(), c.ok) << c.name << ": " << error;
        CalibMrvValues want = Before();
        c.change(want);
        EXPECT_EQ(got, want) << c.name;
    }
}

// One value no camera has refuses the whole export, the first such value
// named with its field: nothing of the file is taken.
TEST(ZephyrXml, AnImpossibleValueRefusesTheWholeExport) {
    auto camera = [](const std::string& attributes) {
        return "<calibrations><camera cameraMaker=\"Vistar\" " + attributes + "/></calibrations>";
    };
    // The checks stop at the first bad value: the first case has five and names only the width. A
    // width of 0.9 is refused although 5184.9 is taken as 5184. The message trims the spaces
    // around cy's text and shows an empty cy as empty. A cx of 3000 is refused against the w given
    // in the same element.
    const std::tuple<const char*, std::string, std::string> cases[] = {
        {"the values of the report", camera("w=\"1e300\" h=\"-7\" fx=\"nan\" cx=\"inf\" cy=\"2\""),
         Refused("Ширина", "1e300", kSize)},
        {"negative height", camera("w=\"5184\" h=\"-7\""), Refused("Высота", "-7", kSize)},
        {"width under one pixel", camera("w=\"0.9\""), Refused("Ширина", "0.9", kSize)},
        {"width beyond int", camera("w=\"3e9\""), Refused("Ширина", "3e9", kSize)},
        {"no focus", camera("fx=\"nan\""), Refused("Фокус", "nan", kFocus)},
        {"focus that rounds to zero", camera("fx=\"0.004\""), Refused("Фокус", "0.004", kFocus)},
        {"infinite cx", camera("cx=\"inf\""), Refused("Cx", "inf", kCx)},
        {"huge cx", camera("cx=\"1e999\""), Refused("Cx", "1e999", kCx)},
        {"negative cy", camera("cy=\" -1728.5 \""), Refused("Cy", "-1728.5", kCy)},
        {"empty cy", camera("cy=\"\""), Refused("Cy", "", kCy)},
        {"huge k1", camera("k1=\"1e400\""), Refused("K1", "1e400", kRadial)},
        {"p1 no number", camera("p1=\"x\""), Refused("P1", "x", kTangential)},
        {"huge focus", camera("fx=\"1e300\""), Refused("Фокус", "1e300", kFocus)},
        {"cx outside the frame", camera("cx=\"99999\""), Refused("Cx", "99999", kCx)},
        {"cx outside its own frame", camera("w=\"3000\" h=\"2000\" cx=\"3000\""),
         Refused("Cx", "3000", "число больше 0 и меньше 3000")},
        {"cy on the edge", camera("cy=\"0\""), Refused("Cy", "0", kCy)},
        {"huge k2", camera("k2=\"1e308\""), Refused("K2", "1e308", kRadial)},
        {"k3 beyond a lens", camera("k3=\"101\""), Refused("K3", "101", kRadial)},
        {"p2 beyond a lens", camera("p2=\"-1.01\""), Refused("P2", "-1.01", kTangential)},
        {"height beyond a sensor", camera("h=\"100001\" w=\"6000\""),
         Refused("Высота", "100001", kSize)},
    };
    for (const auto& [name, bytes, reason] : cases) {
        CalibMrvValues got = Before();
        std::string error;
        EXPECT_FALSE(ParseZephyrXml(bytes, got, error)) << name;
        EXPECT_EQ(error, reason) << name;
        EXPECT_EQ(got, Before()) << name;
    }
}

TEST(ZephyrXml, AHugeFileIsRefusedUnread) {
    const std::string path =
        WriteFile("huge.xml", "<calibrations><camera fx=\"100\"/></calibrations>");
    // resize_file pads the file to 100 MB; the message says it exceeds 1 MB, and none of its small
    // valid content is taken.
    fs::resize_file(path, 100u * 1024 * 1024);
    CalibMrvValues v = Before();
    std::string error;
    EXPECT_FALSE(ImportZephyrXml(path, v, error));
    EXPECT_EQ(error, "Не удалось прочитать файл «" + path + "»: файл больше 1 МБ.");
    EXPECT_EQ(v, Before());
}
