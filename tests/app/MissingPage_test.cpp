// A document of four photos with one page stream missing or damaged, as a
// copy cut short, a bad block or a stray edit leaves it: opened, it shows
// every point whose photos are there, and "Сохранить как" writes a document
// that the program started anew opens without a word, showing the same.

#include <gtest/gtest.h>

#include <QTest>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "model/MapNode.h"
#include "model/MapNodeMono.h"
#include "model/TsNode.h"
#include "platform/Cp1251.h"
#include "platform/Numbers.h"
#include "shapes/DimPlan.h"
#include "shapes/Sline.h"
#include "tests/app/SceneDocument.h"
#include "tests/app/UserMenu.h"

namespace {

namespace fs = std::filesystem;
using Streams = std::map<std::string, std::string>;
using savedfiles::WriteStreams;

std::string PageStream(int n) {
    return "xml" + std::to_string(n);
}

// The "currVert" values of a settings text, in order.
std::vector<std::string> CurrVert(const std::string& common) {
    std::vector<std::string> values;
    for (std::size_t at = common.find("<currVert>"); at != std::string::npos;
         at = common.find("<currVert>", at + 1))
        values.push_back(savedfiles::ElementText(common, "value", at));
    return values;
}

// What the window shows of the scene, each thing named by the photos it
// was made from: page numbers change when a photo is left out, the photos
// do not.
struct Shown {
    std::vector<std::string> points;      // the Plan's points
    std::vector<std::string> dimensions;  // the Plan's XY dimensions
    std::vector<std::string> lineEnds;    // where the Plan's lines end, and on what
    std::set<std::string> photos;         // the files of the photos shown
    bool operator==(const Shown&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Shown& s) {
    return os << ::testing::PrintToString(s.points) << ::testing::PrintToString(s.dimensions)
              << ::testing::PrintToString(s.lineEnds) << ::testing::PrintToString(s.photos);
}

class MissingPageTest : public SceneDocumentTest {
protected:
    void SetUp() override {
        SceneDocumentTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(TakeTwoMorePhotos());
    }

    // The name of the photo a node list belongs to.
    std::string PhotoOf(const ShapeList* list) {
        Manag* page = frame->photoSet.FindByOwnerList(list);
        return page ? fs::path(page->pagePicture->GetFilePath()).stem().string() : "?";
    }
    static std::string At(double x, double y, double z) {
        return platform::FormatGeneral(x, 9) + " " + platform::FormatGeneral(y, 9) + " " +
               platform::FormatGeneral(z, 9);
    }
    Shown Now() {
        Shown s;
        for (Shape* shape : Plan().nodeList) {
            auto* n = dynamic_cast<MapNode*>(shape);
            if (!n)
                continue;
            if (auto* t = dynamic_cast<TsNode*>(n)) {
                s.points.push_back("standpoint " + PhotoOf(t->photoList) + " " +
                                   At(t->position.x, t->position.y, 0));
            } else if (auto* m = dynamic_cast<MapNodeMono*>(n)) {
                s.points.push_back("mono " + std::to_string(m->number) + " " +
                                   PhotoOf(m->sourceNode ? m->sourceNode->owner : nullptr) + " " +
                                   At(m->X, m->Y, m->Z));
            } else if (n->nodeA && n->nodeB) {
                std::vector<std::string> pair{PhotoOf(n->nodeA->owner), PhotoOf(n->nodeB->owner)};
                std::sort(pair.begin(), pair.end());
                s.points.push_back("stereo " + std::to_string(n->number) + " " + pair[0] + "+" +
                                   pair[1] + " " + At(n->X, n->Y, n->Z));
            }
        }
        std::sort(s.points.begin(), s.points.end());
        for (Shape* shape : Plan().drawList)
            if (auto* d = dynamic_cast<DimPlan*>(shape))
                s.dimensions.push_back(std::to_string(d->nodeA ? d->nodeA->number : 0) + "-" +
                                       std::to_string(d->nodeB ? d->nodeB->number : 0) + " " +
                                       d->label);
        for (Shape* shape : Plan().drawList)
            if (auto* l = dynamic_cast<Sline*>(shape); l && l->points.size() == 2)
                for (int i = 0; i < 2; ++i) {
                    const MapNode* n = i == 0 ? l->nodeA : l->nodeB;
                    const PointD at = n ? n->position : PointD{l->points[i].x, l->points[i].y};
                    s.lineEnds.push_back(platform::FormatFixedPoint(at.x, 4, false) + " " +
                                         platform::FormatFixedPoint(at.y, 4, false) + " " +
                                         (n ? "on " + PhotoOf(n->nodeA ? n->nodeA->owner : nullptr) +
                                                  "+" + PhotoOf(n->nodeB ? n->nodeB->owner : nullptr)
                                            : std::string("free")));
                }
        for (Manag* page : frame->photoSet.pages)
            if (page->pagePicture->HasPicture())
                s.photos.insert(fs::path(page->pagePicture->GetFilePath()).stem().string());
        return s;
    }

    // Stereo points clicked on the two photos, shown in the views by their
    // buttons.
    void MarkPair(Manag* left, Manag* right, const std::vector<cv::Point3d>& points) {
        ShowPhotoPair(left, right);
        ASSERT_FALSE(HasFatalFailure());
        MarkStereo(points);
    }
    // "Сохранить как" under a name in the test folder.
    std::string SaveAs(const std::string& name) {
        const std::string path = folder + "/" + name;
        usermenu::SaveAs(*frame, path);
        return path;
    }
};

}  // namespace

// Four photos with stereo points on four pairs of them, a mono point and an
// XY dimension between two points of the third and fourth photos. Each page
// stream is left out, then damaged, in turn: the three other photos come
// back with every point whose photos are all there, named by the photos
// they were marked on, and the dimension when its points are there; one
// message names the page. Saved with "Сохранить как", the document announces
// and holds three pages and opens in the program started anew without a
// message, showing and exporting what was shown; saved again, it is the same.
TEST_F(MissingPageTest, EachPageLeftOutKeepsThePairsOfTheOthersAndSavesASoundDocument) {
    LoadPhotosAndRecognise();
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<Manag*> pages(frame->photoSet.pages.begin(), frame->photoSet.pages.end());
    ASSERT_EQ(pages.size(), 4u);
    ASSERT_NO_FATAL_FAILURE(MarkPair(pages[0], pages[1], {{1.5, 1.0, 0}, {-2.0, -1.5, 0}}));
    ASSERT_NO_FATAL_FAILURE(
        MarkPair(pages[2], pages[3], {{0.5, -1.0, 0}, {-1.0, 1.5, 0.4}, {1.8, 0.6, 0}}));
    ASSERT_NO_FATAL_FAILURE(MarkPair(pages[1], pages[2], {{-0.5, 0.8, 0}}));
    ASSERT_NO_FATAL_FAILURE(MarkPair(pages[0], pages[3], {{1.2, -1.8, 0.2}}));
    // The mono point on the fourth photo, shown on the right.
    frame->Action(32816)->trigger();
    ASSERT_TRUE(frame->IsDialogOpen(D::MapNodeMono));
    Click(ViewId::RightPhoto, {-1.6, -0.4, 0});
    CloseWithEsc(D::MapNodeMono);
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();

    // The XY dimension between the first and the third point of the third
    // and fourth photos.
    FitPlan();
    MapNode* from = Plan().FindNodeByNumber(1, pages[2]->pageNumber, pages[3]->pageNumber);
    MapNode* to = Plan().FindNodeByNumber(3, pages[2]->pageNumber, pages[3]->pageNumber);
    ASSERT_TRUE(from && to);
    usermenu::Choose(*frame, "Рисование", 32800);
    ClickPlan(from->position);
    ClickPlan(to->position);
    ClickPlan({0.5, 2.5});
    PlanKey(Qt::Key_Escape);
    // A line from the first point of the first and second photos to the
    // first of the third and fourth: with the first photo left out, the
    // pages after it move down and the number its end was stored with
    // comes to name the second and third photos' first point.
    MapNode* start = Plan().FindNodeByNumber(1, pages[0]->pageNumber, pages[1]->pageNumber);
    ASSERT_TRUE(start);
    ASSERT_NO_FATAL_FAILURE(DrawLine(start->position, from->position));
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    const std::string document = Save("four.mrv");
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();

    // The document as the program started anew shows it.
    Start({"mrv", QString::fromStdString(document)});
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    FitPlan();
    const Shown whole = Now();
    ASSERT_EQ(whole.photos.size(), 4u);
    ASSERT_EQ(whole.dimensions.size(), 1u) << whole;
    ASSERT_EQ(whole.lineEnds.size(), 2u) << whole;
    for (const std::string& end : whole.lineEnds)
        ASSERT_NE(end.find(" on "), std::string::npos) << whole;
    ASSERT_EQ(std::count_if(whole.points.begin(), whole.points.end(),
                            [](const std::string& p) { return p.rfind("stereo", 0) == 0; }),
              7);
    // The photo of each page stream, in stream order.
    std::vector<std::string> photoOf;
    for (Manag* page : frame->photoSet.pages)
        photoOf.push_back(fs::path(page->pagePicture->GetFilePath()).stem().string());
    Streams stored = scenedoc::Streams(document);
    for (int k = 1; k <= 4; ++k)
        ASSERT_EQ(stored.count(PageStream(k)), 1u);
    // A value of its own for each photo, which it keeps with the document.
    std::string& settings = stored["commonData"];
    ASSERT_EQ(CurrVert(settings).size(), 4u);
    int value = 0;
    for (std::size_t at = settings.find("<currVert>"); at != std::string::npos;
         at = settings.find("<currVert>", at + 1)) {
        const std::size_t from = settings.find("<value>", at);
        settings.replace(from, settings.find("</value>", from) - from,
                         "<value>" + std::to_string(++value));
    }
    ASSERT_EQ(CurrVert(settings), (std::vector<std::string>{"1", "2", "3", "4"}));

    enum class Damage { Missing, Garbage, NoPicture, NotAPage };
    const struct Case {
        int page;
        Damage damage;
        const char* what;
    } cases[] = {
        {1, Damage::Missing, "xml1 missing"},     {2, Damage::Missing, "xml2 missing"},
        {3, Damage::Missing, "xml3 missing"},     {4, Damage::Missing, "xml4 missing"},
        {1, Damage::Garbage, "xml1 of garbage"},  {2, Damage::NoPicture, "picture of xml2 gone"},
        {3, Damage::NotAPage, "xml3 not a page"}, {4, Damage::NoPicture, "picture of xml4 gone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Streams streams = stored;
        const std::string stream = PageStream(c.page);
        switch (c.damage) {
            case Damage::Missing:
                streams.erase(stream);
                break;
            case Damage::Garbage:
                streams[stream] = "garbage";
                break;
            case Damage::NotAPage:
                streams[stream] = "<?xml version=\"1.0\"?>\n<name>\n</name>\n";
                break;
            case Damage::NoPicture: {
                const std::string text = platform::Cp1251ToUtf8(streams[stream]);
                const std::string picture =
                    savedfiles::ElementText(text, "name", text.find("<BmpRect>"));
                ASSERT_EQ(streams.erase(picture), 1u) << picture;
                break;
            }
        }
        const std::string damaged = folder + "/damaged" + std::to_string(c.page) + ".mrv";
        WriteStreams(damaged, streams);

        // Opened in a program that has just started: one message, naming
        // the page.
        Start({});
        messages.Clear();
        usermenu::Open(*frame, damaged);
        ASSERT_FALSE(HasFatalFailure());
        const std::vector<std::string> said = messages.Texts();
        ASSERT_EQ(said.size(), 1u) << ::testing::PrintToString(said);
        EXPECT_EQ(said[0].rfind("Не удалось прочитать из документа:\n", 0), 0u) << said[0];
        // "(поток xml3)", "(поток xml3): why", or "(нет потока xml4)" for the last.
        const std::size_t named = said[0].find("\nснимок " + std::to_string(c.page) + " (");
        ASSERT_NE(named, std::string::npos) << said[0];
        const std::string line = said[0].substr(named + 1, said[0].find('\n', named + 1) - named);
        EXPECT_NE(line.find(stream + ")"), std::string::npos) << said[0];
        for (int other = 1; other <= 4; ++other) {
            if (other != c.page) {
                EXPECT_EQ(said[0].find("(поток " + PageStream(other) + ")"), std::string::npos)
                    << said[0];
            }
        }
        messages.Clear();

        // Every point whose photos are all there, and nothing else.
        FitPlan();
        const std::string lost = photoOf[c.page - 1];
        Shown expected = whole;
        std::erase_if(expected.points,
                      [&](const std::string& p) { return p.find(lost) != std::string::npos; });
        // The dimension of the third and fourth photos' points stays where
        // it was drawn, on no point, and measures its ends.
        if (c.page >= 3)
            expected.dimensions = {"0-0 2.08*"};
        // An end on a point of the photo left out stays where it was drawn,
        // on no point.
        for (std::string& end : expected.lineEnds)
            if (end.find(lost) != std::string::npos)
                end = end.substr(0, end.find(" on ")) + " free";
        expected.photos.erase(lost);
        const Shown opened = Now();
        EXPECT_EQ(opened, expected);
        const scenedoc::DxfContent dxf = ExportDxf("opened.dxf");

        const std::string resaved = SaveAs("resaved" + std::to_string(c.page) + ".mrv");
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        const Streams written = scenedoc::Streams(resaved);
        const std::string common = platform::Cp1251ToUtf8(written.at("commonData"));
        EXPECT_EQ(savedfiles::ElementText(common, "ManagCount"), "3");
        std::vector<std::string> kept{"1", "2", "3", "4"};
        kept.erase(kept.begin() + (c.page - 1));
        EXPECT_EQ(CurrVert(common), kept);
        for (int k = 1; k <= 4; ++k)
            EXPECT_EQ(written.count(PageStream(k)), k <= 3 ? 1u : 0u) << k;

        // The program started anew with it: no message, the same Plan, the
        // same drawing exported; saved again, the same streams.
        Start({"mrv", QString::fromStdString(resaved)});
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        FitPlan();
        EXPECT_EQ(Now(), opened);
        const scenedoc::DxfContent again = ExportDxf("reopened.dxf");
        EXPECT_TRUE(again == dxf) << scenedoc::Describe(again) << "\n" << scenedoc::Describe(dxf);
        savedfiles::ExpectSameStreams(written, scenedoc::Streams(SaveAs("again.mrv")));
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    }
}
