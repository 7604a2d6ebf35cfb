/*
 * Tests the export of two photos' pixel coordinates as text. The fixture fills a left and a right
 * Manag with an Orientir and numbered stereo and mono nodes. The tests check the exact text that
 * BuildPixelCoordinates makes and the file that ExportPixelCoordinates writes over an older one.
 * They also check the single message and untouched bytes when saving fails, and the save dialog
 * that AskTextFileName requests. A MessageRecorder made inside each test catches what the export
 * reports.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "exports/PixelExport.h"
#include "model/Manag.h"
#include "model/MapNode.h"
#include "model/MapNodeMono.h"
#include "model/ShapeRegistry.h"
#include "orientation/Orientir.h"
#include "orientation/SceneShell.h"
#include "platform/Cp1251.h"
#include "platform/FileDialog.h"
#include "platform/FileIO.h"
#include "platform/MessageBox.h"
#include "tests/support/TestEnvironment.h"

namespace {

// Returns a new stereo node at (x, y) with an empty name and the given number, ready to be handed
// to a nodeList with Add.
MapNode* Stereo(int number, double x, double y) {
    auto* node = new MapNode(PointD{x, y}, "");
    node->number = number;
    return node;
}

// A mono node takes its position after default construction; in the output it prints under the
// same markers heading as the stereo ones.
MapNode* Mono(int number, double x, double y) {
    auto* node = new MapNodeMono();
    node->position = PointD{x, y};
    node->number = number;
    return node;
}

// A left photo with its measuring object and two points, a right photo
// with a stereo and a mono point but no measuring object.
class PixelExportTest : public ::testing::Test {
protected:
    // Shapes are registered while the member scope is alive, before any node or Orientir is built.
    void SetUp() override {
        RegisterNodeShapes();
        RegisterOrientirShapes();
        // Corners A to D of the measuring object; only A, B and C are written, and A's 1234.5678
        // comes out as 1234.57 at six significant digits.
        left.nodeList.Add(new Orientir(PointD{1234.5678, 100}, PointD{2000, 100},
                                       PointD{2000.5, 900.25}, PointD{1234, 900}));
        left.nodeList.Add(Stereo(1, 1234.5678, 100));
        // 1234567 needs seven digits, so six significant digits force the exponent form
        // 1.23457e+06.
        left.nodeList.Add(Stereo(12, 0.5, 1234567));
        // 0.000123456 stays in plain form, while the mono point's 1e-7 below becomes 1e-07. The
        // right photo has no measuring object, so its block has no reference heading.
        right.nodeList.Add(Stereo(1, 800.125, 0.000123456));
        right.nodeList.Add(Mono(3, -5, 1e-7));
    }

    ShapeRegistry::Scope scope;
    Manag left, right;
};

// The whole file, byte by byte: Windows-1251, CR LF, corner D left out,
// numbers with six significant digits in the shorter notation.
const char* const kExpected =
    "Первый снимок\r\n"
    "   Координаты опорных точек\r\n"
    "A :   1234.57   100\r\n"
    "B :   2000   100\r\n"
    "C :   2000.5   900.25\r\n"
    "\r\n"
    "   Координаты маркиров\r\n"
    "1 :   1234.57   100\r\n"
    "12 :   0.5   1.23457e+06\r\n"
    "\r\n"
    "\r\n"
    "Второй снимок\r\n"
    "   Координаты маркиров\r\n"
    "1 :   800.125   0.000123456\r\n"
    "3 :   -5   1e-07\r\n";

}  // namespace

TEST_F(PixelExportTest, FileIsByteExact) {
    const std::string path = testenv::NewTempDir("pixels") + "/точки.txt";
    // An older file of the name is replaced entirely.
    ASSERT_TRUE(platform::WriteFileAtomic(path, std::string(5000, 'x')));
    // Made before the export so any message raised during it lands here; a successful export must
    // raise none.
    platform::MessageRecorder messages;
    ASSERT_TRUE(ExportPixelCoordinates(&left, &right, path));
    EXPECT_TRUE(messages.Texts().empty());
    std::string bytes;
    ASSERT_TRUE(platform::ReadFileBytes(path, bytes));
    // The expected literal is converted to Windows-1251 before comparing, because the file is
    // written in that encoding.
    EXPECT_EQ(bytes, platform::Utf8ToCp1251(kExpected));
    // Checked on raw bytes as well, so an encoding step that did nothing would not pass by
    // converting both sides alike.
    EXPECT_EQ(bytes.substr(0, 4), "\xCF\xE5\xF0\xE2") << "Windows-1251, not UTF-8";
}

TEST_F(PixelExportTest, MissingPhotosGiveBlocksWithoutPoints) {
    const Manag empty;
    const std::string none =
        "Первый снимок\r\n   Координаты маркиров\r\n\r\n\r\nВторой снимок\r\n   Координаты "
        "маркиров\r\n";
    // A null photo and an empty one give the same text: each block keeps only its markers heading,
    // with no reference heading and no points.
    EXPECT_EQ(BuildPixelCoordinates(nullptr, nullptr), none);
    EXPECT_EQ(BuildPixelCoordinates(&empty, &empty), none);
}

TEST_F(PixelExportTest, UnwritableFileIsReportedAndNothingWritten) {
    const std::string dir = testenv::NewTempDir("pixels-fail");
    // The folder "нет" is never created, so the write fails; exactly one message is expected and
    // no file may appear.
    const std::string path = dir + "/нет/точки.txt";
    platform::MessageRecorder messages;
    EXPECT_FALSE(ExportPixelCoordinates(&left, &right, path));
    EXPECT_EQ(messages.Texts().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(path));
    // An empty path also fails; the message count is not checked for it.
    EXPECT_FALSE(ExportPixelCoordinates(&left, &right, ""));
}

// An existing file that cannot be replaced is named as the program always
// named it, with the reason after; it keeps its bytes.
TEST_F(PixelExportTest, AFileThatCannotBeReplacedIsToldWithTheReason) {
    const std::string path = testenv::NewTempDir("pixels-full") + "/точки.txt";
    ASSERT_TRUE(platform::WriteFileAtomic(path, "old"));
    platform::MessageRecorder messages;
    // The Write step is made to fail with ENOSPC; the expected message is the file's name plus the
    // reason naming that errno.
    platform::SimulateSaveFailure(platform::SaveStep::Write, ENOSPC);
    EXPECT_FALSE(ExportPixelCoordinates(&left, &right, path));
    // Turned off with 0 before the checks, so the read below and later tests save normally.
    platform::SimulateSaveFailure(platform::SaveStep::Write, 0);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{
                                    "точки.txt не может быть удален.\nНе удалось записать файл " +
                                    path + ": диск заполнен (ENOSPC)."});
    std::string bytes;
    ASSERT_TRUE(platform::ReadFileBytes(path, bytes));
    EXPECT_EQ(bytes, "old");
}

TEST_F(PixelExportTest, AsksForATextFile) {
    platform::OpenFileRequest asked;
    // The handler records the request and returns no name, as a cancelled dialog would, so
    // AskTextFileName gives nothing.
    const auto previous = platform::SetOpenFileHandler([&](const platform::OpenFileRequest& r) {
        asked = r;
        return std::optional<std::string>();
    });
    EXPECT_FALSE(AskTextFileName("/tmp/").has_value());
    // Restored before the checks, so the ASSERT below cannot leave the test handler in place.
    platform::SetOpenFileHandler(previous);
    EXPECT_EQ(asked.title, "Сохранить файл");
    EXPECT_TRUE(asked.save);
    EXPECT_EQ(asked.defaultSuffix, "txt");
    ASSERT_EQ(asked.filters.size(), 1u);
    EXPECT_EQ(asked.filters[0].name, "*.txt");
    EXPECT_EQ(asked.filters[0].patterns, "*.txt");
}
