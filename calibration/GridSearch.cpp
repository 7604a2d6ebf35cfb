/*
 * Searches a grid of camera parameters for one of four fixed setups and keeps the points whose
 * measured line lengths match target lengths. RunGridSearch steps diag, focus and distor through
 * nested ranges. At each point it calls hooks.recompute, reads the caller's length functions and
 * tests the first lengths against the setup's targets. The length functions must follow the order
 * GridSearchLines gives, which callers can match to dimension lines through FindDimLine. The
 * report text holds timing lines, then the accepted points either as found or sorted by error.
 * Separate helpers give output paths and build a sample camera database from points.
 */
#include "calibration/GridSearch.h"

#include <algorithm>
#include <cmath>

#include "model/DistanceDimension.h"
#include "model/Manag.h"
#include "model/MapNode.h"
#include "model/NumberFormat.h"
#include "orientation/CameraModel.h"
#include "platform/Folders.h"
#include "platform/Numbers.h"

namespace {

// A looped value: start, step, and the last value allowed (or the first one
// refused when `excludeLast`). A fixed value is written once, never stepped.
struct Range {
    double start;
    double step;
    double last;
    bool excludeLast = false;
    bool fixed = false;
};

// One search setup; targets[k] is compared with the k-th length read, so the length functions must
// follow the order of lines.
struct SearchData {
    std::vector<std::pair<int, int>> lines;  // every line read, in L order
    std::vector<double> targets;             // of the first lines, which are tested
    double tolerance;
    Range diag, focus, distor;
    double maxError;  // a tested point also needs an error below this
    bool writeAtOnce;
};

constexpr double kNoLimit = 1e300;

// The static setups are built on first use and shared by every later call; any kind other than the
// first three gets the p500 setup.
const SearchData& Data(GridSearchKind kind) {
    static const SearchData search1{{{1, 2}, {3, 4}, {1, 4}, {2, 3}, {1, 3}, {2, 4}},
                                    {1.5, 1.5, 1.2, 1.2},
                                    0.01,
                                    {0.025, 0.0001, 0.029},
                                    {0.017, 0.0001, 0.019},
                                    {535, 5, 535},
                                    0.015,
                                    false};
    static const SearchData search2{{{1, 6}, {25, 30}, {1, 25}, {6, 30}, {1, 30}, {6, 25}},
                                    {1.5, 1.5, 1.2, 1.2},
                                    0.0025,
                                    {0.008, 0, 0.008, false, true},
                                    {0.007, 0, 0.007, false, true},
                                    {1500, 2, 1700, true},
                                    kNoLimit,
                                    true};
    static const SearchData nex6{{{1, 2}, {1, 3}, {1, 4}, {1, 5}, {2, 7}, {3, 6}},
                                 {1.996, 3.998, 5.995, 7.758, 1.601, 1.6},
                                 0.01,
                                 {0.0274, 0.0001, 0.0274},
                                 {0.0195, 0.0001, 0.021},
                                 {314, 1, 400},
                                 kNoLimit,
                                 false};
    static const SearchData p500{{{1, 2}, {4, 3}, {1, 4}, {2, 3}},
                                 {2.261, 2.263, 1.434, 1.434},
                                 0.02,
                                 {0.039, 0.0001, 0.046},
                                 {0.022, 0.0001, 0.024},
                                 {-45, 1, -30},
                                 kNoLimit,
                                 false};
    switch (kind) {
        case GridSearchKind::Search1:
            return search1;
        case GridSearchKind::Search2:
            return search2;
        case GridSearchKind::Nex6:
            return nex6;
        default:
            return p500;
    }
}

// How many values the loop of a range takes, accumulating as the loop does.
int CountOf(const Range& r) {
    if (r.fixed)
        return 1;
    int n = 0;
    for (double v = r.start; r.excludeLast ? v < r.last : v <= r.last; v += r.step)
        ++n;
    return n;
}

bool Continues(const Range& r, double v) {
    return r.excludeLast ? v < r.last : v <= r.last;
}

std::string G(double v) {
    return platform::FormatGeneral(v, 6);
}

std::string R3(double v) {
    return G(RoundTo3Decimals(v));
}
std::string R4(double v) {
    return G(RoundTo4Decimals(v));
}
std::string R6(double v) {
    return G(RoundTo6Decimals(v));
}

std::string Seconds(long long ms) {
    return G(static_cast<double>(ms) / 1000.0);
}

}  // namespace

// Rounds through four-decimal fixed-point text and parses it back. NaN and infinities are returned
// as they are, and `rounded` starts as the input value.
double RoundTo4Decimals(double value) {
    if (!std::isfinite(value))
        return value;
    double rounded = value;
    platform::ParseDoublePrefix(platform::FormatFixedPoint(value, 4, false), rounded);
    return rounded;
}

std::vector<std::pair<int, int>> GridSearchLines(GridSearchKind kind) {
    return Data(kind).lines;
}

// Returns the first distance dimension whose end nodes carry numbers a and b, in either order.
// Shapes lacking either node are skipped, and nullptr comes back when nothing matches.
DistanceDimension* FindDimLine(const Manag& plan, int a, int b) {
    for (Shape* s : plan.drawList) {
        auto* line = dynamic_cast<DistanceDimension*>(s);
        if (!line || !s->nodeA || !s->nodeB)
            continue;
        const int x = s->nodeA->number, y = s->nodeB->number;
        if ((x == a && y == b) || (x == b && y == a))
            return line;
    }
    return nullptr;
}

GridSearchResult RunGridSearch(GridSearchKind kind, CameraModel& camera,
                               const std::vector<std::function<double()>>& lengths,
                               const GridSearchHooks& hooks) {
    const SearchData& d = Data(kind);
    GridSearchResult result;
    // Only diag, focus and distor vary during the search; the four offsets are held at zero for
    // every point.
    camera.xf = camera.yf = camera.xm = camera.ym = 0.0;
    const int total = CountOf(d.diag) * CountOf(d.focus) * CountOf(d.distor);
    long long t0 = hooks.clockMs();
    const long long tStart = t0;
    // j counts every point for the report and for progress. i counts up to 1000 and starts a
    // timing line.
    int j = 0, i = 0;

    const std::size_t read = std::min(lengths.size(), static_cast<std::size_t>(6));
    const std::size_t tested = d.targets.size();
    auto evaluate = [&]() {
        hooks.recompute();
        SearchCandidate c;
        for (std::size_t k = 0; k < read; ++k)
            c.L[k] = lengths[k]();
        ++j;
        ++i;
        bool accepted = true;
        double error = 0.0;
        for (std::size_t k = 0; k < tested; ++k) {
            const double target = d.targets[k];
            // A point passes only if every tested length lies within tolerance of its target. With
            // search1 (target 1.5, tolerance 0.01), 1.505 passes and 1.511 fails.
            if (!(c.L[k] + d.tolerance >= target && c.L[k] - d.tolerance <= target))
                accepted = false;
            // The error is the sum of absolute differences over the tested lengths. For search1,
            // differences of 0.005, 0.004, 0.003 and 0.002 sum to 0.014, which is under 0.015, so
            // the point is kept.
            error += std::fabs(target - c.L[k]);
        }
        if (accepted && error < d.maxError) {
            ++result.accepted;
            // Search2 writes each point at once with four decimals and keeps nothing for sorting.
            if (d.writeAtOnce) {
                result.fileText += R4(c.L[0]) + "  " + R4(c.L[1]) + "  " + R4(c.L[2]) + "  " +
                                   R4(c.L[3]) + " " + R4(c.L[4]) + " " + R4(c.L[5]) +
                                   "     count=" + FormatInt(j) + "  diag=" + R6(camera.diag) +
                                   " foc=" + R6(camera.focus) + " distor=" + R6(camera.distor) +
                                   "\r\n";
            } else {
                c.count = j;
                c.diag = camera.diag;
                c.focus = camera.focus;
                c.distor = camera.distor;
                c.error = error;
                result.candidates.push_back(c);
            }
        }
        // Every 1000 points a line gives the seconds since the previous such line, not since the
        // start.
        if (i == 1000) {
            const long long now = hooks.clockMs();
            result.fileText += "count=" + FormatInt(j) + " time=" + Seconds(now - t0) + "\r\n";
            t0 = now;
            i = 0;
        }
        // Without a progress hook the search never stops early; a false answer from the hook
        // cancels it.
        return !hooks.progress || hooks.progress(j, total);
    };

    // diag outermost, then focus, then distor; each loop restarts its value.
    bool going = true;
    for (camera.diag = d.diag.start; going && Continues(d.diag, camera.diag);) {
        for (camera.focus = d.focus.start; going && Continues(d.focus, camera.focus);) {
            for (camera.distor = d.distor.start; going && Continues(d.distor, camera.distor);) {
                going = evaluate();
                // A fixed range gives exactly one pass of its loop and is never stepped.
                if (d.distor.fixed)
                    break;
                camera.distor += d.distor.step;
            }
            if (d.focus.fixed)
                break;
            // Stepping only while going leaves focus and diag at the values of the last point
            // evaluated when the search is cancelled.
            if (going)
                camera.focus += d.focus.step;
        }
        if (d.diag.fixed)
            break;
        if (going)
            camera.diag += d.diag.step;
    }
    // A cancelled search returns the accepted count and any timing or Search2 lines written so
    // far, but no message and no sorted list.
    if (!going) {
        result.cancelled = true;
        return result;
    }
    result.message = "count=" + FormatInt(j) + "\ntime=" + Seconds(hooks.clockMs() - tStart);
    // Sorting by ascending summed error puts the best match first, and SampleCameraBaseText takes
    // its records from the front of this list.
    std::sort(result.candidates.begin(), result.candidates.end(),
              [](const SearchCandidate& a, const SearchCandidate& b) { return a.error < b.error; });
    for (const SearchCandidate& c : result.candidates)
        result.fileText += R3(c.L[0]) + "  " + R3(c.L[1]) + "  " + R3(c.L[2]) + "  " + R3(c.L[3]) +
                           " " + R3(c.L[4]) + " " + R3(c.L[5]) + "     count=" + G(c.count) +
                           "  diag=" + R6(c.diag) + " foc=" + R6(c.focus) +
                           " distor=" + R6(c.distor) + " pogr=" + G(c.error) + "\r\n";
    return result;
}

std::string GridSearchOutputPath(GridSearchKind kind) {
    // Search2 writes to a separate file so its report does not overwrite the other searches'
    // report.
    return platform::MapWindowsPath(kind == GridSearchKind::Search2 ? "C:\\valuePribl2.txt"
                                                                    : "C:\\TEST\\value.txt");
}

std::string SampleCameraBasePath() {
    return platform::MapWindowsPath("C:\\TEST\\fotoBase1.xml");
}

std::string SampleCameraBaseText(const std::vector<SearchCandidate>& records,
                                 const std::string& make, const std::string& model) {
    std::string text = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<baza>\r\n";
    // At most the first 30 records are written, and each is numbered from 1 in the order given.
    const std::size_t n = std::min(records.size(), static_cast<std::size_t>(30));
    for (std::size_t k = 0; k < n; ++k) {
        const SearchCandidate& r = records[k];
        // Make and model go into the text unchanged. The header declares windows-1251, so the
        // caller must pass text in that encoding.
        text += "<Camera marka=\"" + make + "\">\r\n";
        text += "<model>" + model + "</model>\r\n";
        text += "<nomer>" + FormatInt(static_cast<int>(k + 1)) + "</nomer>\r\n";
        text += "<diag>" + G(r.diag) + "</diag>\r\n";
        text += "<f>" + G(r.focus) + "</f>\r\n";
        text += "<distor>" + G(r.distor) + "</distor>\r\n";
        // The offsets are written as zero, as the search held them.
        text += "<xf>0</xf>\r\n<yf>0</yf>\r\n<xm>0</xm>\r\n<ym>0</ym>\r\n</Camera>\r\n";
    }
    text += "</baza>\r\n";
    return text;
}

std::vector<SearchCandidate> FixedSampleRecords() {
    const double values[][3] = {{1, 2, 3},    {4, 5, 6},    {7, 8, 9},
                                {10, 12, 13}, {14, 25, 36}, {164, 25, 36}};
    std::vector<SearchCandidate> records;
    for (const auto& v : values) {
        SearchCandidate c;
        c.diag = v[0];
        c.focus = v[1];
        c.distor = v[2];
        records.push_back(c);
    }
    return records;
}
