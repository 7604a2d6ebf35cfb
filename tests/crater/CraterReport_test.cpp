/*
 * Tests the crater report as built from one worked example. Its HTML must come out byte for byte
 * in Windows-1251. The tests also check that numbers keep their point under a Russian locale, that
 * the layer count picks the picture and the table rows, and how values are rounded. Text is
 * escaped, and letters outside the code page become character references. MakeCraterReport must
 * refuse without accepted values, replace an older file, report a file it cannot write, and say
 * "no solution" instead of a weight.
 */
#include <gtest/gtest.h>

#include <QImage>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <string>

#include "crater/CraterReport.h"
#include "platform/Cp1251.h"
#include "platform/FileIO.h"
#include "platform/Folders.h"
#include "platform/MessageBox.h"
#include "tests/support/TestEnvironment.h"

namespace {

// Two layers, the top one frozen clay, crater number 3.
CraterReportInput WorkedExample() {
    // The shared starting input: each test below copies it and changes only the fields it is
    // about.
    CraterReportInput in;
    in.number = 3;
    in.photos = "Canon, EOS 600D, 0123;  IMG_0001.JPG, IMG_0002.JPG";
    // The computed values are expected in the report trimmed to three decimals with trailing zeros
    // dropped: 2.34567 gives "2.346", 1.20049 gives "1.2".
    in.computedRadius = 2.34567;
    in.computedDepth = 1.20049;
    in.acceptedRadius = 2.3;
    in.acceptedDepth = 1.25;
    in.layers = {{"Глина", 0.5, 1.225, true}, {"Сыпучий песок", 0.75, 1.6, false}};
    in.charge = 21.5 * 1.225;  // f(n) times the consumption: just above 26.3375
    in.chargeDepth = 1;
    // Volume and perimeter are expected in fixed three-decimal form, so 18.8495559 reads "18.850"
    // with its trailing zero, unlike the radius and depth.
    in.volume = 18.8495559;
    in.perimeter = 18.8495559;
    return in;
}

// The report of the worked example as the user's browser must get it
// (UTF-8 here; the file holds it in Windows-1251).
std::string WorkedExampleText(const std::string& folder) {
    // Each line is written as the report must show it; an '@' marks where the folder of the
    // pictures is put in.
    const char* lines[] = {
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">",
        "<html>",
        "<head>",
        "<title>Параметры воронки</title>",
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">",
        "</head>",
        "<body bgcolor=\"#FFFFFF\">",
        "<p align=\"center\"><font size=\"5\">Воронка №3 </font></p>",
        "<p align=\"center\"><font size=\"4\"><font size=\"4\">Снимки: Canon, EOS 600D, 0123;  "
        "IMG_0001.JPG, IMG_0002.JPG</font></font></p>",
        "<hr>",
        "<p align=\"center\"><img src=\"@voronka2.jpg\" width=\"512\" height=\"214\"></p>",
        "<p align=\"center\"><font size=\"4\"><strong>Радиус R</strong>: расчетный - 2.346м, "
        "принятый- 2.3м.</font></p>",
        "<div align=\"center\">",
        "<p><font size=\"4\"><strong>Глубина Z</strong>: расчетная - 1.2м, принятая - "
        "1.25м.</font></p>",
        "<p><font size=\"4\"><strong>Количество слоев</strong>: 2.</font></p>",
        "<table width=\"90%\" border=\"1\">",
        "<tr> ",
        "<td width=\"5%\"><div align=\"center\">№</div></td>",
        "<td width=\"10%\"><div align=\"center\"><font size=\"3\">Высота слоя, м</font></div></td>",
        "<td width=\"54%\"><div align=\"center\">Тип грунта</div></td>",
        "<td width=\"9%\"><div align=\"center\">Мерзлый</div></td>",
        "<td width=\"22%\"><div align=\"center\">Уд.расход ВВ, кг/м^3</div></td>",
        "</tr>",
        "<tr> ",
        "<td><div align=\"center\">1</div></td>",
        "<td><div align=\"center\">0.5</div></td>",
        "<td><div align=\"center\">Глина</div></td>",
        "<td><div align=\"center\">да</div></td>",
        "<td><div align=\"center\">1.8375</div></td>",
        "</tr>",
        "<tr> ",
        "<td><div align=\"center\">2</div></td>",
        "<td><div align=\"center\">0.75</div></td>",
        "<td><div align=\"center\">Сыпучий песок</div></td>",
        "<td><div align=\"center\">нет</div></td>",
        "<td><div align=\"center\">1.6</div></td>",
        "</tr>",
        "</table>",
        "<p><font size=\"4\">Вес сосредоточенного заряда C = 26.338 кг при глубине заложения h = "
        "1.000 м.</font></p>",
        "<p><font size=\"4\">Объем выброшенного грунта V = 18.850 м^3.</font></p>",
        "<p><font size=\"4\">Периметр воронки P = 18.850 м.</font></p>",
        "<hr>",
        "</div>",
        "</body>",
        "</html>",
    };
    std::string text;
    for (std::string line : lines) {
        // Only the first '@' of a line is replaced, and the inserted folder is not searched again.
        if (auto at = line.find('@'); at != std::string::npos)
            line.replace(at, 1, folder);
        // Every line, the last one included, ends in CRLF, so the expected text ends with "\r\n".
        text += line + "\r\n";
    }
    return text;
}

std::string ReadAll(const std::string& path) {
    std::string bytes;
    // A failed read is recorded as a test failure and yields whatever was read, so the comparison
    // that follows fails too.
    EXPECT_TRUE(platform::ReadFileBytes(path, bytes)) << path;
    return bytes;
}

void WriteText(const std::string& path, const std::string& text) {
    // Binary mode writes the text without newline translation; the temporary stream is flushed and
    // closed at the end of the statement.
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

TEST(CraterReport, WorkedExampleIsByteExact) {
    // The folder is only text placed in the img source; nothing is read from it.
    const std::string folder = "/opt/morvant/share/";
    const std::string bytes = CraterReportHtml(WorkedExample(), folder);
    // Both directions are compared: the output decoded to UTF-8, and the expected text encoded to
    // Windows-1251.
    EXPECT_EQ(platform::Cp1251ToUtf8(bytes), WorkedExampleText(folder));
    EXPECT_EQ(bytes, platform::Utf8ToCp1251(WorkedExampleText(folder)));
    // The heading in the code page's own bytes: "Воронка №3 ".
    EXPECT_NE(bytes.find("\xC2\xEE\xF0\xEE\xED\xEA\xE0 \xB9"
                         "3 </font>"),
              std::string::npos);
}

TEST(CraterReport, NumbersKeepTheirPointUnderARussianLocale) {
    const std::string cLocale = CraterReportHtml(WorkedExample(), "/d/");
    // The locale name is copied because the pointer setlocale returns may be overwritten by the
    // next call.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "ru_RU.UTF-8"))
        GTEST_SKIP() << "no ru_RU.UTF-8 locale";
    const std::string russian = CraterReportHtml(WorkedExample(), "/d/");
    // The locale is restored before the comparison, so a failure does not leave later tests under
    // the Russian locale.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(russian, cLocale);
}

// One layer expects voronka1 at 376x162; two or four layers expect voronka2 at 512x214.
TEST(CraterReport, LayerCountChoosesPictureAndRows) {
    struct Case {
        std::size_t layers;
        const char* img;
        int rows;
    } cases[] = {
        {1, "<img src=\"/d/voronka1.jpg\" width=\"376\" height=\"162\"></p>\r\n", 1},
        {2, "<img src=\"/d/voronka2.jpg\" width=\"512\" height=\"214\"></p>\r\n", 2},
        {4, "<img src=\"/d/voronka2.jpg\" width=\"512\" height=\"214\"></p>\r\n", 4},
    };
    for (const Case& c : cases) {
        CraterReportInput in = WorkedExample();
        // Every layer gets the same 0.25 m of sand, so the last row can be found by its number and
        // height.
        in.layers.assign(c.layers, {"Песок", 0.25, 1.0, false});
        const std::string text = platform::Cp1251ToUtf8(CraterReportHtml(in, "/d/"));
        EXPECT_NE(text.find(c.img), std::string::npos) << c.layers;
        EXPECT_NE(text.find("Количество слоев</strong>: " + std::to_string(c.layers) + ".<"),
                  std::string::npos);
        // The header row and one row per layer, numbered from 1.
        int rows = -1;
        // rows starts at -1 so the header row is not counted; at moves one past each match so it
        // is not found again. Two layers give three matches and rows = 2.
        for (std::size_t at = 0; (at = text.find("<tr> \r\n", at)) != std::string::npos; ++at)
            ++rows;
        EXPECT_EQ(rows, c.rows) << c.layers;
        // The last row opens with the layer count as its number, followed by the height 0.25: rows
        // are numbered 1 to n.
        const std::string last = "<td><div align=\"center\">" + std::to_string(c.layers) +
                                 "</div></td>\r\n<td><div align=\"center\">0.25<";
        EXPECT_NE(text.find(last), std::string::npos) << c.layers;
    }
}

// Each case pairs inputs with expected text. 10.0004 is trimmed to "10", 0.0006 rounds up to
// "0.001", and 123.4567 gives "123.457". The charge keeps three decimals even at -1 and 0.
TEST(CraterReport, ValuesAreRoundedAndFormattedAsShown) {
    struct Case {
        double computedRadius, acceptedRadius, charge;
        const char* radiusText;
        const char* chargeText;
    } cases[] = {
        {2.34567, 2.5, 21.5 * 1.225, "расчетный - 2.346м, принятый- 2.5м.", "C = 26.338 кг"},
        {10.0004, 10, -1, "расчетный - 10м, принятый- 10м.", "C = -1.000 кг"},
        {0.0006, 123.4567, 0, "расчетный - 0.001м, принятый- 123.457м.", "C = 0.000 кг"},
    };
    for (const Case& c : cases) {
        CraterReportInput in = WorkedExample();
        in.computedRadius = c.computedRadius;
        in.acceptedRadius = c.acceptedRadius;
        in.charge = c.charge;
        const std::string text = platform::Cp1251ToUtf8(CraterReportHtml(in, "/d/"));
        EXPECT_NE(text.find(c.radiusText), std::string::npos) << c.radiusText;
        EXPECT_NE(text.find(c.chargeText), std::string::npos) << c.chargeText;
    }
}

TEST(CraterReport, TextsAreNotMarkup) {
    CraterReportInput in = WorkedExample();
    // Every one of < > & and the double quote is expected as its entity.
    in.photos = "a<b>&\"c\".jpg";
    in.layers[0].soilName = "Грунт <i>";
    const std::string text = platform::Cp1251ToUtf8(CraterReportHtml(in, "/d/"));
    EXPECT_NE(text.find("Снимки: a&lt;b&gt;&amp;&quot;c&quot;.jpg</font>"), std::string::npos);
    EXPECT_NE(text.find(">Грунт &lt;i&gt;<"), std::string::npos);
}

// The page is Windows-1251: letters it lacks are character references, which
// the report window and a browser show as the letters.
TEST(CraterReport, LettersOutsideTheCodePageAreReferences) {
    CraterReportInput in = WorkedExample();
    in.photos = "café.jpg, 中 ₽.jpg";
    in.layers[0].soilName = "Lehm ü <ß>";
    const std::string bytes = CraterReportHtml(in, "/d/ü/");
    // No '?' in the bytes: no letter was replaced by a question mark in the conversion.
    EXPECT_EQ(bytes.find('?'), std::string::npos);
    const std::string text = platform::Cp1251ToUtf8(bytes);
    EXPECT_NE(text.find("Снимки: caf&#233;.jpg, &#20013; &#8381;.jpg</font>"), std::string::npos);
    EXPECT_NE(text.find(">Lehm &#252; &lt;&#223;&gt;<"), std::string::npos);
    // The folder of the pictures is escaped the same way inside the src attribute.
    EXPECT_NE(text.find("src=\"/d/&#252;/voronka2.jpg\""), std::string::npos);
}

TEST(CraterReport, MissingRadiusOrDepthTouchesNothing) {
    const std::string path = testenv::NewTempDir("nodata") + "/report.htm";
    // The old content lets the test check that a refused report leaves the file untouched.
    WriteText(path, "old report");
    struct Case {
        double radius, depth;
    } cases[] = {{0, 1.5}, {2.0, 0}, {0, 0}};
    for (const Case& c : cases) {
        platform::MessageRecorder messages;
        CraterReportInput in = WorkedExample();
        in.acceptedRadius = c.radius;
        in.acceptedDepth = c.depth;
        // Each refusal returns false and shows exactly one "Нет данных" message.
        EXPECT_FALSE(MakeCraterReport(in, path));
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Нет данных"});
        EXPECT_EQ(ReadAll(path), "old report");
    }
}

TEST(CraterReport, ReportReplacesTheOldFileAndPointsAtThePictures) {
    // The default report path is report.htm in the home folder.
    EXPECT_EQ(CraterReportPath(), platform::HomeFolder() + "report.htm");
    const std::string path = testenv::NewTempDir("written") + "/report.htm";
    // If the write did not truncate the old file, trailing 'x' bytes would remain and break the
    // equality below.
    WriteText(path, std::string(20000, 'x'));  // longer than the report
    platform::MessageRecorder messages;
    ASSERT_TRUE(MakeCraterReport(WorkedExample(), path));
    EXPECT_TRUE(messages.Texts().empty());
    // The expected text uses the real data folder, where the pictures are referenced from.
    EXPECT_EQ(ReadAll(path), platform::Utf8ToCp1251(WorkedExampleText(platform::DataFolder())));

    // Both pictures come with the program, in the proportions the report
    // shows them at.
    struct Picture {
        const char* name;
        int width, height;
    } pictures[] = {{"voronka1.jpg", 376, 162}, {"voronka2.jpg", 512, 214}};
    // Each picture must be at least as wide as the report shows it and in the same proportions.
    // The check cross-multiplies integers, so a 752x324 image passes for 376x162.
    for (const Picture& p : pictures) {
        const QImage image(QString::fromStdString(platform::DataFolder() + p.name));
        ASSERT_FALSE(image.isNull()) << p.name;
        EXPECT_GE(image.width(), p.width) << p.name;
        EXPECT_EQ(image.width() * p.height, image.height() * p.width) << p.name;
    }
}

TEST(CraterReport, UnwritableFileIsReported) {
    const std::string dir = testenv::NewTempDir("unwritable");
    WriteText(dir + "/file", "");
    // The parent of the path is a regular file, so the report cannot be created there.
    const std::string path = dir + "/file/report.htm";  // its folder is a file
    platform::MessageRecorder messages;
    EXPECT_FALSE(MakeCraterReport(WorkedExample(), path));
    // One message only, naming the path, with the error icon, and no file left behind.
    ASSERT_EQ(messages.Messages().size(), 1u);
    EXPECT_NE(messages.Texts()[0].find(path), std::string::npos) << messages.Texts()[0];
    EXPECT_EQ(messages.Messages()[0].icon, platform::MsgIcon::Error);
    EXPECT_FALSE(std::filesystem::exists(path));
}

// A computation without a solution says so; the value it stopped at is no
// weight and is not written.
TEST(CraterReport, NoSolutionIsSaidInsteadOfAWeight) {
    // With solved false, the charge of -1 must appear neither as "-1.000" nor after "C = "; the
    // depth is still given, as 0.100.
    CraterReportInput in = WorkedExample();
    in.charge = -1;
    in.chargeDepth = 0.1;
    in.solved = false;
    const std::string text = platform::Cp1251ToUtf8(CraterReportHtml(in, "/d/"));
    EXPECT_EQ(text.find("-1.000"), std::string::npos);
    EXPECT_EQ(text.find("C = "), std::string::npos);
    EXPECT_NE(text.find("<p><font size=\"4\">Вес сосредоточенного заряда C: решение отсутствует при "
                        "глубине заложения h = 0.100 м.</font></p>\r\n<p><font size=\"4\">Объем"),
              std::string::npos)
        << text;
}
