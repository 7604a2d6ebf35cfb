#pragma once

#include <functional>
#include <string>
#include <vector>

class CameraModel;
class Manag;
class DistanceDimension;

// The fixed batch jobs of the tuning dialog: the simple model is set to each
// point of a fixed grid, the orientation recomputed, and the lengths of fixed
// dimension lines of the shown Plan compared with fixed distances. The
// results go to fixed text files.

// One grid point of a search.
struct SearchCandidate {
    double L[6] = {0, 0, 0, 0, 0, 0};  // the lengths of the search's lines
    double count = 0;                  // the evaluation counter (1 for the first point)
    double diag = 0;
    double focus = 0;
    double distor = 0;
    double error = 0;  // sum of |target - length| over the tested lines
};

enum class GridSearchKind { Search1, Search2, Nex6, P500 };

// The dimension lines a search reads, as pairs of Plan node numbers, in the
// order of the candidate's lengths.
std::vector<std::pair<int, int>> GridSearchLines(GridSearchKind kind);

// The dimension line between the Plan nodes of these numbers, either way round.
DistanceDimension* FindDimLine(const Manag& plan, int a, int b);

struct GridSearchHooks {
    // Recomputes the orientation with new poses.
    std::function<void()> recompute;
    // Milliseconds of a steady clock.
    std::function<long long()> clockMs;
    // Called after every grid point with the points done and in all; false
    // stops the search.
    std::function<bool(int done, int total)> progress;
};

struct GridSearchResult {
    bool cancelled = false;
    std::string fileText;                     // the output file, CR LF lines
    std::string message;                      // "count=... \ntime=..."
    int accepted = 0;                         // grid points that met the condition
    std::vector<SearchCandidate> candidates;  // sorted by error
};

// Runs a search over the camera's simple model; `lengths` reads the current
// length of each line of GridSearchLines, in that order.
GridSearchResult RunGridSearch(GridSearchKind kind, CameraModel& camera,
                               const std::vector<std::function<double()>>& lengths,
                               const GridSearchHooks& hooks);

// Where a search writes its lines: "C:\TEST\value.txt" ("C:\valuePribl2.txt"
// for Search2) under the user's data folder.
std::string GridSearchOutputPath(GridSearchKind kind);
std::string SampleCameraBasePath();

// The sample camera database of simple-model records: at most the first 30
// candidates, numbered from 1.
std::string SampleCameraBaseText(const std::vector<SearchCandidate>& records,
                                 const std::string& make, const std::string& model);
// The six fixed records that "Образец базы" writes.
std::vector<SearchCandidate> FixedSampleRecords();

// The double nearest to the value as printf rounds it to 4 decimals.
double RoundTo4Decimals(double value);
