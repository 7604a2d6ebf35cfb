/*
 * Exercises RunGridSearch, which steps the camera's diag, focus and distor over a grid chosen by
 * GridSearchKind and calls the recompute hook at each point. At each point it reads the
 * dimension-line lengths and reports progress and clock readings through hooks. It returns the
 * text of the result file, the accepted candidates and a summary message. Search() wires counting
 * hooks and fixed lengths, so whether a point is accepted depends only on those lengths. Further
 * tests cover the sample camera base XML, the fixed output paths, rounding, and finding a
 * dimension line by its node numbers.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>

#include "calibration/GridSearch.h"
#include "model/Manag.h"
#include "model/MapNode.h"
#include "orientation/CameraModel.h"
#include "platform/Folders.h"
#include "shapes/DimLine.h"

namespace {

// Lines of a result file, each checked to end with CR LF.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        EXPECT_NE(end, std::string::npos) << "every line ends with CR LF";
        // A trailing piece with no CR LF fails the expectation above and is dropped; empty text
        // gives no lines.
        if (end == std::string::npos)
            break;
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// evaluations keeps the last count passed to progress, and recomputes counts recompute calls; both
// equal the grid size when nothing stops the search.
struct SearchRun {
    GridSearchResult result;
    int evaluations = 0;
    int recomputes = 0;
};

// A search whose lines measure what `lengths` gives; the clock moves 7 ms
// per reading.
SearchRun Search(GridSearchKind kind, CameraModel& camera, std::vector<double> fixed,
                 std::function<bool(int, int)> progress = {}) {
    SearchRun run;
    long long now = 0;
    GridSearchHooks hooks;
    hooks.recompute = [&] { ++run.recomputes; };
    // Each reading adds 7 first, so the readings go 7, 14, 21, and two consecutive ones always
    // differ by 7 ms, printed as time=0.007 seconds.
    hooks.clockMs = [&] { return now += 7; };
    hooks.progress = [&](int done, int total) {
        run.evaluations = done;
        // Without a test callback the search always continues; a false answer stops it.
        return progress ? progress(done, total) : true;
    };
    std::vector<std::function<double()>> lengths;
    for (std::size_t k = 0; k < GridSearchLines(kind).size(); ++k)
        lengths.push_back([&fixed, k] { return fixed[k]; });
    run.result = RunGridSearch(kind, camera, lengths, hooks);
    return run;
}

}  // namespace

// Every search over lines at their targets accepts every grid point; the
// grid sizes come from accumulating the steps, and each looped value ends
// one step past the last one tried.
TEST(GridSearch, GridsAcceptEveryPointWhenTheLengthsFit) {
    struct Case {
        GridSearchKind kind;
        std::vector<double> lengths;
        int points;
        int progressLines;
        std::size_t candidates;
        double diag, focus, distor;
    } cases[] = {
        {GridSearchKind::Search1, {1.5, 1.5, 1.2, 1.2, 2.0, 2.0}, 861, 0, 861, 0.0291, 0.0191, 540},
        {GridSearchKind::Search2, {1.5, 1.5, 1.2, 1.2, 2.0, 2.0}, 100, 0, 0, 0.008, 0.007, 1700},
        {GridSearchKind::Nex6,
         {1.996, 3.998, 5.995, 7.758, 1.601, 1.6},
         1392,
         1,
         1392,
         0.0275,
         0.0211,
         401},
        {GridSearchKind::P500, {2.261, 2.263, 1.434, 1.434}, 23520, 23, 23520, 0.0460, 0.0241, -29},
    };
    // progressLines is points / 1000 rounded down: 1392 gives 1 and 23520 gives 23, while 861
    // gives none.
    for (const Case& c : cases) {
        CameraModel camera;
        camera.xf = camera.yf = camera.xm = camera.ym = 0.5;
        const SearchRun run = Search(c.kind, camera, c.lengths);
        const int k = static_cast<int>(c.kind);
        EXPECT_FALSE(run.result.cancelled);
        EXPECT_EQ(run.evaluations, c.points) << k;
        EXPECT_EQ(run.recomputes, c.points) << k;
        EXPECT_EQ(run.result.candidates.size(), c.candidates) << k;
        // The search leaves xf, yf, xm and ym at zero whatever they held before, here 0.5 each.
        EXPECT_EQ(camera.xf + camera.yf + camera.xm + camera.ym, 0.0) << k;
        EXPECT_NEAR(camera.diag, c.diag, 1e-9) << k;
        EXPECT_NEAR(camera.focus, c.focus, 1e-9) << k;
        // The end values lie one step past the last point. Search2 writes distor 1500 to 1698 over
        // 100 points and ends at 1700. Nex6's last candidate has diag 0.0274, foc 0.021 and distor
        // 400, and its camera ends at 0.0275, 0.0211 and 401.
        EXPECT_EQ(camera.distor, c.distor) << k;
        const std::vector<std::string> lines = Lines(run.result.fileText);
        // Search2 reports no candidates but writes all 100 accepted points straight into the file;
        // the other kinds write one line per candidate.
        const std::size_t written = c.kind == GridSearchKind::Search2 ? 100 : c.candidates;
        ASSERT_EQ(lines.size(), written + c.progressLines) << k;
        // Progress lines first, every 1000 points, timed since the last one.
        for (int p = 0; p < c.progressLines; ++p)
            EXPECT_EQ(lines[p], "count=" + std::to_string((p + 1) * 1000) + " time=0.007") << k;
        EXPECT_EQ(run.result.message.substr(0, run.result.message.find('\n')),
                  "count=" + std::to_string(c.points));
    }
}

TEST(GridSearch, LinesAreWrittenInTheirFixedFormats) {
    // Search2 writes each accepted point at once, lengths to 4 decimals.
    CameraModel camera;
    // 1.49961 prints as 1.4996, and values such as 1.5 print without trailing zeros.
    SearchRun run = Search(GridSearchKind::Search2, camera, {1.49961, 1.5, 1.2, 1.2, 1.7, 1.8});
    std::vector<std::string> lines = Lines(run.result.fileText);
    ASSERT_EQ(lines.size(), 100u);
    EXPECT_EQ(lines[0],
              "1.4996  1.5  1.2  1.2 1.7 1.8     count=1  diag=0.008 foc=0.007 distor=1500");
    EXPECT_EQ(lines[99],
              "1.4996  1.5  1.2  1.2 1.7 1.8     count=100  diag=0.008 foc=0.007 distor=1698");
    // One clock reading at the start, one at the end.
    EXPECT_EQ(run.result.message, "count=100\ntime=0.007");

    // The sorted searches: lengths to 3 decimals, count and error unrounded.
    run = Search(GridSearchKind::Nex6, camera, {2.0, 3.998, 5.995, 7.758, 1.60449, 1.6});
    lines = Lines(run.result.fileText);
    // One progress line at count 1000, plus one line per candidate: 1393 in all.
    ASSERT_EQ(lines.size(), 1393u);
    EXPECT_EQ(lines[0], "count=1000 time=0.007");
    const std::regex line(
        R"(2  3\.998  5\.995  7\.758 1\.604 1\.6     count=(\d+)  diag=0\.0274 foc=([0-9.]+) distor=(\d+) pogr=0\.00749)");
    // Collecting the counts shows that each of 1 to 1392 appears exactly once, whatever order the
    // candidates are written in.
    std::set<int> counts;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i], m, line)) << lines[i];
        counts.insert(std::stoi(m[1]));
        if (m[1] == "1") {
            EXPECT_EQ(lines[i].substr(lines[i].find("foc")), "foc=0.0195 distor=314 pogr=0.00749");
        }
        if (m[1] == "1392") {
            EXPECT_EQ(lines[i].substr(lines[i].find("foc")), "foc=0.021 distor=400 pogr=0.00749");
        }
    }
    EXPECT_EQ(counts.size(), 1392u);
    EXPECT_EQ(*counts.rbegin(), 1392);

    // "Подбор1" also wants an error below 0.015: 0.009 + 0.009 is too much.
    run = Search(GridSearchKind::Search1, camera, {1.509, 1.509, 1.2, 1.2, 0, 0});
    // All 861 points are still evaluated, but none is accepted, so nothing is written.
    EXPECT_TRUE(run.result.fileText.empty());
    EXPECT_EQ(run.result.message.substr(0, 10), "count=861\n");
}

TEST(GridSearch, CandidatesAreSortedByError) {
    CameraModel camera;
    GridSearchHooks hooks;
    // No progress hook is set, so the search must run without one; the clock stays at 0.
    hooks.recompute = [] {};
    hooks.clockMs = [] { return 0LL; };
    // The error grows with distor: the best point comes first.
    std::vector<std::function<double()>> lengths = {
        [&] { return 2.261 + (camera.distor + 40) * 0.001; }, [] { return 2.263; },
        [] { return 1.434; }, [] { return 1.434; }};
    const GridSearchResult result = RunGridSearch(GridSearchKind::P500, camera, lengths, hooks);
    ASSERT_FALSE(result.candidates.empty());
    for (std::size_t i = 1; i < result.candidates.size(); ++i)
        EXPECT_LE(result.candidates[i - 1].error, result.candidates[i].error);
    EXPECT_EQ(result.candidates.front().distor, -40.0);
    // 0.01 matches (−30 + 40) × 0.001, the distor one below the −29 at which a P500 search leaves
    // the camera.
    EXPECT_NEAR(result.candidates.back().error, 0.01, 1e-12);
}

TEST(GridSearch, StopsWhenTheProgressSaysSo) {
    CameraModel camera;
    const SearchRun run = Search(GridSearchKind::Search1, camera, {1.5, 1.5, 1.2, 1.2, 0, 0},
                                 [](int done, int total) {
                                     EXPECT_EQ(total, 861);
                                     // Progress answers false when done reaches 10; the ten
                                     // recomputes show that point was computed and no later one.
                                     return done < 10;
                                 });
    EXPECT_TRUE(run.result.cancelled);
    EXPECT_EQ(run.recomputes, 10);
}

TEST(GridSearch, SampleCameraBaseHoldsAtMostThirtyRecords) {
    const std::string head =
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<baza>\r\n"
        "<Camera marka=\"Nikon\">\r\n<model>P500</model>\r\n<nomer>1</nomer>\r\n"
        "<diag>1</diag>\r\n<f>2</f>\r\n<distor>3</distor>\r\n<xf>0</xf>\r\n<yf>0</yf>\r\n"
        "<xm>0</xm>\r\n<ym>0</ym>\r\n</Camera>\r\n<Camera marka=\"Nikon\">\r\n"
        "<model>P500</model>\r\n<nomer>2</nomer>\r\n";
    const std::string fixed = SampleCameraBaseText(FixedSampleRecords(), "Nikon", "P500");
    // Records are numbered from 1, and every line ends with CR LF.
    EXPECT_EQ(fixed.substr(0, head.size()), head);
    EXPECT_NE(
        fixed.find("<nomer>6</nomer>\r\n<diag>164</diag>\r\n<f>25</f>\r\n<distor>36</distor>"),
        std::string::npos);
    // The last 20 characters are exactly the closing Camera and baza tags, each followed by CR LF.
    EXPECT_EQ(fixed.substr(fixed.size() - 20), "</Camera>\r\n</baza>\r\n");

    std::vector<SearchCandidate> many(31);
    for (std::size_t i = 0; i < many.size(); ++i)
        many[i].diag = 0.039 + 0.0001 * static_cast<double>(i);
    const std::string text = SampleCameraBaseText(many, "Nikon", "P500");
    EXPECT_NE(text.find("<nomer>30</nomer>\r\n<diag>0.0419</diag>"), std::string::npos);
    EXPECT_EQ(text.find("<nomer>31</nomer>"), std::string::npos);
}

TEST(GridSearch, FixedPathsLieInTheUsersFolder) {
    const std::string folder = platform::UserDataFolder();
    // The folder already ends with a separator, since the paths are joined without adding one.
    EXPECT_EQ(GridSearchOutputPath(GridSearchKind::Search1), folder + "TEST/value.txt");
    EXPECT_EQ(GridSearchOutputPath(GridSearchKind::Search2), folder + "valuePribl2.txt");
    EXPECT_EQ(SampleCameraBasePath(), folder + "TEST/fotoBase1.xml");
    EXPECT_EQ(RoundTo4Decimals(1.49961), 1.4996);
}

TEST(GridSearch, FindsADimensionLineEitherWayRound) {
    Manag plan;
    auto* a = new MapNode;
    auto* b = new MapNode;
    a->number = 4;
    b->number = 3;
    plan.nodeList.Add(a);
    plan.nodeList.Add(b);
    auto* line = new DimLine;
    line->nodeA = a;
    line->nodeB = b;
    plan.drawList.Add(line);
    // The node numbers match in either order; a pair with no line gives nullptr.
    EXPECT_EQ(FindDimLine(plan, 4, 3), line);
    EXPECT_EQ(FindDimLine(plan, 3, 4), line);
    EXPECT_EQ(FindDimLine(plan, 1, 3), nullptr);
}
