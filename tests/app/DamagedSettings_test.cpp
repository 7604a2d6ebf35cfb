// A document whose settings say what its streams contradict, as a stray
// edit or another program leaves it: sides of the measuring object no pose
// can be computed with, a page count that leaves out photos the file holds,
// a photo whose picture is gone. Opened through "Открыть" in a program just
// started, one message says what is wrong; nothing the file holds is lost by
// saving it with "Сохранить как", and the program started anew with the
// saved file shows, exports and stores what was shown before saving.

#include <gtest/gtest.h>

#include <QLineEdit>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/SizesFile.h"
#include "model/MapNode.h"
#include "model/MapNodeMono.h"
#include "model/MapNodeOrient.h"
#include "model/TsNode.h"
#include "platform/Cp1251.h"
#include "platform/Numbers.h"
#include "tests/app/SceneDocument.h"
#include "tests/app/UserMenu.h"
#include "tests/support/EnglishWords.h"

namespace {

namespace fs = std::filesystem;
using Streams = std::map<std::string, std::string>;
using savedfiles::WriteStreams;
using testenv::EnglishOutside;

// What the window shows of the scene: the Plan's points and the labels of
// the photos' stereo points, each named by the photo it is on.
struct Shown {
    std::vector<std::string> plan;    // kind, number, position
    std::vector<std::string> labels;  // photo: "number (partner photo number)"
    std::vector<std::string> photos;  // the photos with a picture, in page order
    bool operator==(const Shown&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Shown& s) {
    return os << ::testing::PrintToString(s.plan) << ::testing::PrintToString(s.labels)
              << ::testing::PrintToString(s.photos);
}

// The partner numbers ("zavodNumber") a page stream stores, in order.
std::vector<std::string> Partners(const std::string& page) {
    const std::string text = platform::Cp1251ToUtf8(page);
    std::vector<std::string> numbers;
    for (std::size_t at = text.find("<zavodNumber>"); at != std::string::npos;
         at = text.find("<zavodNumber>", at + 1))
        numbers.push_back(savedfiles::ElementText(text, "zavodNumber", at));
    return numbers;
}

// A settings element kept under another name.
void RenameSetting(Streams& streams, const std::string& name, const std::string& to) {
    std::string common = platform::Cp1251ToUtf8(streams.at("commonData"));
    for (const std::string& tag : {"<" + name + ">", "</" + name + ">"}) {
        const std::size_t at = common.find(tag);
        ASSERT_NE(at, std::string::npos) << tag;
        common.replace(at + tag.size() - 1 - name.size(), name.size(), to);
    }
    streams["commonData"] = platform::Utf8ToCp1251(common);
}

// A settings element's text replaced, or the element dropped with its line
// (`value` null).
void SetSetting(Streams& streams, const std::string& name, const char* value) {
    std::string common = platform::Cp1251ToUtf8(streams.at("commonData"));
    const std::string open = "<" + name + ">", close = "</" + name + ">";
    const std::size_t at = common.find(open);
    ASSERT_NE(at, std::string::npos) << name;
    std::size_t end = common.find(close, at) + close.size();
    if (!value && common.compare(end, 1, "\n") == 0)
        ++end;
    common.replace(at, end - at, value ? open + value + close : std::string());
    streams["commonData"] = platform::Utf8ToCp1251(common);
}

// A saved file keeps every pair of the stored pages and the Plan, with the
// line on the points it hangs on.
void ExpectPairsAndPlanKept(const Streams& written, const Streams& stored) {
    for (const char* page : {"xml1", "xml2"})
        EXPECT_EQ(Partners(written.at(page)), Partners(stored.at(page))) << page;
    EXPECT_EQ(platform::Cp1251ToUtf8(written.at("Plan")),
              platform::Cp1251ToUtf8(stored.at("Plan")));
}

class DamagedSettingsTest : public SceneDocumentTest {
protected:
    // The marker is measured with the program's own sides, not with those
    // another test left for the next piece of work.
    void SetUp() override {
        fs::remove(sizesfile::Path());
        SceneDocumentTest::SetUp();
    }
    std::string PhotoOf(const Manag* page) {
        return page ? fs::path(page->pagePicture->GetFilePath()).stem().string() : "?";
    }
    std::string PhotoOf(const ShapeList* list) {
        return PhotoOf(frame->photoSet.FindByOwnerList(list));
    }
    Shown Now() {
        Shown s;
        auto at = [](PointD p) {
            return platform::FormatGeneral(p.x, 9) + " " + platform::FormatGeneral(p.y, 9);
        };
        for (Shape* shape : Plan().nodeList) {
            auto* n = dynamic_cast<MapNode*>(shape);
            if (!n || dynamic_cast<MapNodeOrient*>(n))
                continue;
            if (auto* t = dynamic_cast<TsNode*>(n))
                s.plan.push_back("standpoint " + PhotoOf(t->photoList) + " " + at(t->position));
            else if (dynamic_cast<MapNodeMono*>(n))
                s.plan.push_back("mono " + std::to_string(n->number) + " " + at(n->position));
            else
                s.plan.push_back("stereo " + std::to_string(n->number) + " " + at(n->position));
        }
        std::sort(s.plan.begin(), s.plan.end());
        for (Manag* page : frame->photoSet.pages) {
            if (page->pagePicture->HasPicture())
                s.photos.push_back(PhotoOf(page));
            for (Shape* shape : page->nodeList) {
                auto* n = dynamic_cast<MapNode*>(shape);
                if (n && !dynamic_cast<MapNodeMono*>(n) && !dynamic_cast<MapNodeOrient*>(n))
                    s.labels.push_back(PhotoOf(page) + ": " + n->label);
            }
        }
        return s;
    }
    // The one message of the open, or none.
    std::string Said() {
        const std::vector<std::string> said = messages.Texts();
        EXPECT_LE(said.size(), 1u) << ::testing::PrintToString(said);
        messages.Clear();
        return said.empty() ? std::string() : said.front();
    }
    // A measured scene of two photos, saved: the document.
    std::string MeasuredScene() {
        LoadPhotosAndRecognise();
        EXPECT_FALSE(HasFatalFailure());
        MarkStereo({{1.5, 1.0, 0}, {-2.0, -1.5, 0}, {2.0, -2.0, 0.3}, {-0.6, 1.4, 0}});
        // A line on the Plan between two of the points.
        FitPlan();
        std::vector<PointD> points;
        for (Shape* shape : Plan().nodeList)
            if (auto* n = dynamic_cast<MapNode*>(shape); n && n->nodeA && n->nodeB)
                points.push_back(n->position);
        EXPECT_EQ(points.size(), 4u);
        if (points.size() >= 2)
            DrawLine(points[0], points[1]);
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        return Save("site.mrv");
    }
    // The measured scene saved, then opened by the program started anew
    // without a word: the document and what the window shows of it.
    void OpenMeasuredScene(std::string& document, Shown& sound) {
        document = MeasuredScene();
        ASSERT_FALSE(HasFatalFailure());
        Start({"mrv", QString::fromStdString(document)});
        ASSERT_EQ(Said(), "");
        FitPlan();
        sound = Now();
    }
    // `streams` written as the document `name` in the test folder and opened
    // through "Открыть" in a program just started.
    void OpenWritten(const std::string& name, const Streams& streams) {
        const std::string path = folder + "/" + name;
        WriteStreams(path, streams);
        Start({});
        messages.Clear();
        usermenu::Open(*frame, path);
    }
    // The window shows `shown` and exports `dxf` (to `exported`), after the
    // question `asked` (none: no question).
    void ExpectShown(const Shown& shown, const scenedoc::DxfContent& dxf,
                     const std::string& exported, const std::string& asked = "") {
        FitPlan();
        EXPECT_EQ(Now(), shown);
        const scenedoc::DxfContent again = ExportDxf(exported);
        EXPECT_EQ(Said(), asked);
        EXPECT_TRUE(again == dxf) << scenedoc::Describe(again) << "\n" << scenedoc::Describe(dxf);
    }
    // "Сохранить как" to `name` in the test folder, without a word: the file.
    std::string SaveAsQuietly(const std::string& name) {
        const std::string path = folder + "/" + name;
        usermenu::SaveAs(*frame, path);
        EXPECT_EQ(Said(), "");
        return path;
    }
    // The program started anew with the document: what it shows and exports.
    void Reopen(const std::string& document, const std::string& says, const Shown& shown,
                const scenedoc::DxfContent& dxf, const std::string& asked = "") {
        Start({"mrv", QString::fromStdString(document)});
        EXPECT_EQ(Said(), says);
        ExpectShown(shown, dxf, "again.dxf", asked);
    }
    // Saved once more with "Сохранить как": the same streams as `written`.
    void ExpectSavedAgainAlike(const Streams& written) {
        const std::string again = folder + "/again.mrv";
        usermenu::SaveAs(*frame, again);
        savedfiles::ExpectSameStreams(written, scenedoc::Streams(again));
    }
};

}  // namespace

// Sides of the measuring object that are 0, negative, not a number, too
// large or missing leave the photos without poses, as a camera missing from
// the database does: every pair keeps its partner, on the photos and through
// a save; the Plan shows the points once the sides are entered again in
// "Установка ориентира". A side stored under its older name is taken.
TEST_F(DamagedSettingsTest, WrongSidesKeepEveryPairUntilTheyAreEnteredAgain) {
    std::string document;
    Shown sound;
    ASSERT_NO_FATAL_FAILURE(OpenMeasuredScene(document, sound));
    ASSERT_EQ(std::count_if(sound.plan.begin(), sound.plan.end(),
                            [](const std::string& p) { return p.rfind("stereo", 0) == 0; }),
              4)
        << sound;
    ASSERT_EQ(sound.labels.size(), 8u) << sound;
    for (const std::string& label : sound.labels)
        ASSERT_EQ(label.find("(-1)"), std::string::npos) << sound;
    const scenedoc::DxfContent soundDxf = ExportDxf("sound.dxf");
    const Streams stored = scenedoc::Streams(document);
    ASSERT_EQ(Partners(stored.at("xml1")).size(), 4u);

    const struct Case {
        const char* name;
        const char* side;
        const char* value;                // null: the element left out
        const char* named;                // how the message names the side; null: no message
        const char* olderName = nullptr;  // the element kept under this name instead
    } cases[] = {
        {"A-B zero", "dABi", "0", "A --> B = 0"},
        {"B-C negative", "dBCi", "-1.7", "B --> C = -1.7"},
        {"A-B not a number", "dABi", "nan", "A --> B = nan"},
        {"B-C infinite", "dBCi", "inf", "B --> C = inf"},
        {"A-B beyond any length", "dABi", "1e300", "A --> B = 1e300"},
        // Stored by a program that took any length: too small for a
        // measuring object, or too large.
        {"A-B below a centimetre", "dABi", "1e-06", "A --> B = 1e-06"},
        {"B-C beyond a kilometre", "dBCi", "1001", "B --> C = 1001"},
        // A side the file lacks is not the program's 1.7 m: it is named too.
        {"A-B missing", "dABi", nullptr, "A --> B не указана"},
        {"B-C missing", "dBCi", nullptr, "B --> C не указана"},
        // An older document names it without the "i".
        {"A-B under its older name", "dABi", nullptr, nullptr, "dAB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Streams streams = stored;
        if (c.olderName)
            ASSERT_NO_FATAL_FAILURE(RenameSetting(streams, c.side, c.olderName));
        else
            ASSERT_NO_FATAL_FAILURE(SetSetting(streams, c.side, c.value));
        ASSERT_NO_FATAL_FAILURE(OpenWritten("damaged.mrv", streams));
        const std::string said = Said();
        FitPlan();
        if (!c.named) {
            EXPECT_EQ(said, "");
            EXPECT_EQ(Now(), sound);
            continue;
        }
        auto wrongSides = [](const std::string& named) {
            const bool missing = named.find("не указана") != std::string::npos;
            return "Неверные размеры мерного объекта в документе (" + named +
                   "): стороны должны быть " + (missing ? "указаны, " : "") +
                   "от 0.01 до 1000 м. Пары точек на снимках сохранены и будут "
                   "построены, когда в окне «Установка ориентира» будут введены верные размеры.";
        };
        EXPECT_EQ(said, wrongSides(c.named));
        EXPECT_EQ(EnglishOutside(said), std::vector<std::string>{}) << said;
        // Every point on its photo with its partner, none on the Plan.
        const Shown opened = Now();
        EXPECT_EQ(opened.labels, sound.labels);
        EXPECT_EQ(opened.photos, sound.photos);
        EXPECT_EQ(opened.plan, std::vector<std::string>{});
        // The export says why the Plan is empty, and goes on when told to.
        const std::string asked =
            "Положение камер по снимкам не вычислено: размеры мерного объекта неверны: стороны "
            "должны быть больше нуля.\nПоэтому на плане нет ни точек, отмеченных на снимках, ни "
            "мест съёмки: в файл DXF попадут только мерный объект и то, что нарисовано на "
            "плане.\nЭкспортировать план всё равно?";
        const scenedoc::DxfContent dxf = ExportDxf("opened.dxf");
        EXPECT_EQ(Said(), asked);

        // Saved as it is, the pairs go into the file as they were stored.
        const std::string resaved = SaveAsQuietly("resaved.mrv");
        const Streams written = scenedoc::Streams(resaved);
        ExpectPairsAndPlanKept(written, stored);
        EXPECT_EQ(written.count("xml3"), 0u);
        // The side as the program held it, named so when the file is opened.
        const std::string side =
            savedfiles::ElementText(platform::Cp1251ToUtf8(written.at("commonData")), c.side);
        // A side left out was held unknown: it is saved so.
        const std::string label = std::string(c.named).substr(0, std::strlen("A --> B "));
        ASSERT_NO_FATAL_FAILURE(
            Reopen(resaved, wrongSides(label + "= " + side), opened, dxf, asked));
        ExpectSavedAgainAlike(written);

        // The side typed in "Установка ориентира": the Plan shows what the
        // sound document shows.
        frame->Action(32775)->trigger();
        ASSERT_TRUE(frame->IsDialogOpen(D::Orient));
        // A square's one side, or both of a rectangle.
        Type(Control<QLineEdit>(D::Orient, "1036"), "1.7");
        if (QLineEdit* bc = Control<QLineEdit>(D::Orient, "1037"); bc && !bc->isHidden())
            Type(bc, "1.7");
        CloseWithEsc(D::Orient);
        EXPECT_EQ(Said(), "");
        ExpectShown(sound, soundDxf, "mended.dxf");
        const std::string mended = SaveAsQuietly("mended.mrv");
        ExpectPairsAndPlanKept(scenedoc::Streams(mended), stored);
        ASSERT_NO_FATAL_FAILURE(Reopen(mended, "", sound, soundDxf));
    }
}

// The photos a file holds are its page streams: a page count lower than
// them, negative, not a number or missing gives way to them, and one higher
// names the pages it lacks; a page whose picture is gone is named with that.
// One message says it. Saved with "Сохранить как", the document announces
// and holds the photos shown, and the program started anew with it shows
// them without a word.
TEST_F(DamagedSettingsTest, ThePageStreamsPresentGiveThePhotosWhateverTheCountSays) {
    std::string document;
    Shown sound;
    ASSERT_NO_FATAL_FAILURE(OpenMeasuredScene(document, sound));
    ASSERT_EQ(sound.photos.size(), 2u);
    const Streams stored = scenedoc::Streams(document);
    ASSERT_EQ(
        savedfiles::ElementText(platform::Cp1251ToUtf8(stored.at("commonData")), "ManagCount"),
        "2");
    const std::string second = platform::Cp1251ToUtf8(stored.at("xml2"));
    const std::string picture = savedfiles::ElementText(second, "name", second.find("<BmpRect>"));
    ASSERT_EQ(stored.count(picture), 1u) << picture;
    const std::string counted = "снимки взяты по потокам документа";
    const std::string pictureGone =
        "снимок 2 (поток xml2): нет рисунка (нет потока \"" + picture + "\")";
    const std::string pointsGone =
        "снимок 1 (left.jpg): стереоточки, второй снимок пары которых "
        "не прочитан, — не восстановлены (4)";
    const std::string secondGone = "снимок 2 (нет потока xml2)";
    const std::string lower =
        "число снимков (ManagCount = 1) меньше, чем снимков в потоках документа (последний "
        "xml2): " +
        counted;

    const struct Case {
        const char* name;
        const char* count;  // null: the element left out
        std::string gone;   // a stream left out
        std::size_t photos;
        std::vector<std::string> said;  // parts of the message; none: no message
    } cases[] = {
        {"equal", "2", "", 2, {}},
        {"lower", "1", "", 2, {lower}},
        {"zero", "0", "", 2, {"(ManagCount = 0) меньше"}},
        {"higher", "3", "", 2, {"снимок 3 (нет потока xml3)"}},
        {"far higher", "40", "", 2, {"снимки 3..40 (нет потоков xml3..xml40)"}},
        {"negative", "-2", "", 2, {"число снимков (ManagCount = -2) неверно: " + counted}},
        {"not a number", "два", "", 2, {"число снимков (ManagCount = два) неверно: " + counted}},
        {"missing", nullptr, "", 2, {"число снимков (ManagCount) не указано: " + counted}},
        // One photo left: its points lose their partners.
        {"equal to the one page left", "1", "xml2", 1, {pointsGone}},
        {"higher than the one page left", "2", "xml2", 1, {secondGone, pointsGone}},
        {"equal, a picture gone", "2", picture, 1, {pictureGone, pointsGone}},
        {"lower, a picture gone", "1", picture, 1, {"(ManagCount = 1) меньше", pictureGone}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Streams streams = stored;
        ASSERT_NO_FATAL_FAILURE(SetSetting(streams, "ManagCount", c.count));
        if (!c.gone.empty()) {
            ASSERT_EQ(streams.erase(c.gone), 1u);
        }
        ASSERT_NO_FATAL_FAILURE(OpenWritten("damaged.mrv", streams));
        const std::string said = Said();
        if (c.said.empty()) {
            EXPECT_EQ(said, "");
        } else {
            EXPECT_EQ(said.rfind("Не удалось прочитать из документа:\n", 0), 0u) << said;
            for (const std::string& part : c.said)
                EXPECT_NE(said.find(part), std::string::npos) << part << "\nin: " << said;
            // Each thing once.
            EXPECT_EQ(scenedoc::Occurrences(said, "ManagCount"),
                      c.said.front().find("ManagCount") != std::string::npos ? 1 : 0)
                << said;
            EXPECT_EQ(EnglishOutside(said), std::vector<std::string>{}) << said;
        }
        FitPlan();
        const Shown opened = Now();
        if (c.photos == 2) {
            EXPECT_EQ(opened, sound);
        } else {
            EXPECT_EQ(opened.photos, std::vector<std::string>{sound.photos.front()});
            EXPECT_EQ(opened.labels, std::vector<std::string>{});
        }
        const scenedoc::DxfContent dxf = ExportDxf("opened.dxf");

        const std::string resaved = SaveAsQuietly("resaved.mrv");
        const Streams written = scenedoc::Streams(resaved);
        EXPECT_EQ(
            savedfiles::ElementText(platform::Cp1251ToUtf8(written.at("commonData")), "ManagCount"),
            std::to_string(c.photos));
        for (std::size_t k = 1; k <= 3; ++k)
            EXPECT_EQ(written.count("xml" + std::to_string(k)), k <= c.photos ? 1u : 0u) << k;
        ASSERT_NO_FATAL_FAILURE(Reopen(resaved, "", opened, dxf));
        ExpectSavedAgainAlike(written);
    }
}

// A camera the database lacks leaves the photos without poses too: the
// pairs keep their partners, and once the user chooses the camera in
// "Загрузка снимков" the Plan shows what the document showed.
TEST_F(DamagedSettingsTest, PairsOpenedWithoutACameraComeOntoThePlanOnceItIsChosen) {
    std::string document;
    Shown sound;
    ASSERT_NO_FATAL_FAILURE(OpenMeasuredScene(document, sound));
    const scenedoc::DxfContent soundDxf = ExportDxf("sound.dxf");
    Streams streams = scenedoc::Streams(document);
    ASSERT_NO_FATAL_FAILURE(SetSetting(streams, "nomer", "018"));
    ASSERT_NO_FATAL_FAILURE(OpenWritten("othercamera.mrv", streams));
    EXPECT_NE(Said().find("Фотоаппарат с данными параметрами в базе не обнаружен."),
              std::string::npos);
    FitPlan();
    const Shown opened = Now();
    EXPECT_EQ(opened.labels, sound.labels);
    EXPECT_EQ(opened.plan, std::vector<std::string>{});

    frame->Action(32776)->trigger();
    ASSERT_TRUE(frame->IsDialogOpen(D::BmpPath));
    ChooseCamera(scenedoc::kMake, scenedoc::kModel, scenedoc::kSerial);
    CloseWithEsc(D::BmpPath);
    EXPECT_EQ(Said(), "");
    ExpectShown(sound, soundDxf, "chosen.dxf");
    const std::string saved = SaveAsQuietly("chosen.mrv");
    ASSERT_NO_FATAL_FAILURE(Reopen(saved, "", sound, soundDxf));
}
