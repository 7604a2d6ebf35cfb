#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The crater report "report.htm": the crater's parameters and the results of
// the charge computation as an HTML page in Windows-1251, opened on the
// desktop and shown in the report window.

// One soil layer as the wizard shows it.
struct CraterReportLayer {
    std::string soilName;    // UTF-8, the soil table's name
    double height = 0;       // metres
    double consumption = 0;  // accepted, kg/m^3, without the frozen-ground factor
    bool frozen = false;
};

// Everything the report shows; filled by the crater wizard.
struct CraterReportInput {
    int number = 1;      // the crater's 1-based number on its Plan
    std::string photos;  // UTF-8: the titles of the oriented photos
    double computedRadius = 0;
    double computedDepth = 0;
    double acceptedRadius = 0;
    double acceptedDepth = 0;
    std::vector<CraterReportLayer> layers;  // from the top down
    double charge = 0;                      // C, kg
    // C is a solution; otherwise the report says there is none instead of
    // giving the value the computation stopped at.
    bool solved = true;
    double chargeDepth = 0;  // W, metres
    double volume = 0;       // V, m^3
    double perimeter = 0;    // P, metres
};

// Frozen ground needs half as much explosive again.
inline constexpr double kFrozenGroundFactor = 1.5;

// The cross-section picture of the data folder: one layer or several.
std::string CraterPictureName(std::size_t layerCount);

// The report's bytes (Windows-1251, CR LF line ends). The picture is taken
// from `pictureFolder` (ending in '/'). Numbers always have a decimal point.
std::string CraterReportHtml(const CraterReportInput& input, const std::string& pictureFolder);

// "report.htm" in the user's home folder.
std::string CraterReportPath();

// The report command up to showing it: "Нет данных" when the crater has no
// accepted radius or depth (nothing is touched then); otherwise the file at
// `path` (or at the end of its links) is replaced by the new report, with
// the pictures of the program's data folder. A file that cannot be written,
// or a folder in its place, is reported and left as it is. True when the
// report is at `path`.
bool MakeCraterReport(const CraterReportInput& input, const std::string& path);
