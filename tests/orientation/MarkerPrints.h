#pragma once

// The marker pictures installed for printing, and what a printer makes of
// them: the print in grey at a known scale, and the markers OpenCV alone
// finds on it, as a ruler would measure them.

#include <QImage>
#include <QString>

#include <cstddef>
#include <string>
#include <vector>

#include <opencv2/aruco.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "platform/Folders.h"
#include "tests/support/PdfFiles.h"
#include "tests/support/TestEnvironment.h"

namespace markerprints {

struct Picture {
    const char* file;
    const char* paper;
    double paperWidthMm, paperHeightMm;
    double sideMm;  // what the picture says its black square measures
};

inline const Picture kPictures[] = {
    {"Маркер_A4_140мм.pdf", "A4", 210, 297, 140},
    {"Маркер_A4_140мм.png", "A4", 210, 297, 140},
    {"Маркер_A3_200мм.pdf", "A3", 297, 420, 200},
    {"Маркер_A3_200мм.png", "A3", 297, 420, 200},
};

inline std::string PathOf(const Picture& p) {
    return platform::DataFolder() + "Aruco/" + p.file;
}

inline bool IsPdf(const Picture& p) {
    return std::string(p.file).ends_with(".pdf");
}

// What the printer puts on paper: the picture in grey, and its scale.
struct Printed {
    cv::Mat grey;
    double mmPerPixel = 0;
};

// A PDF file's first page printed at 100 dots per inch; a PNG file at its
// own resolution. Empty when the file is neither.
inline Printed PrintFile(const std::string& path) {
    Printed out;
    if (path.ends_with(".pdf")) {
        const std::string prefix = testenv::NewTempDir("printed") + "/page";
        testenv::CommandOutput("pdftoppm -r 100 -gray -png -singlefile '" + path + "' '" + prefix +
                               "' 2>&1");
        out.grey = cv::imread(prefix + ".png", cv::IMREAD_GRAYSCALE);
        out.mmPerPixel = 25.4 / 100;
    } else {
        const QImage image(QString::fromStdString(path));
        if (image.isNull() || image.dotsPerMeterX() <= 0 ||
            image.dotsPerMeterX() != image.dotsPerMeterY())
            return out;
        const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
        out.grey = cv::Mat(grey.height(), grey.width(), CV_8U, const_cast<uchar*>(grey.bits()),
                           static_cast<std::size_t>(grey.bytesPerLine()))
                       .clone();
        out.mmPerPixel = 1000.0 / image.dotsPerMeterX();
    }
    return out;
}

inline Printed Print(const Picture& p) {
    return PrintFile(PathOf(p));
}

// Every marker of the 4 x 4 dictionary on the flat print, found by OpenCV
// alone.
struct FlatFind {
    std::vector<int> ids;
    std::vector<std::vector<cv::Point2f>> corners;
};

inline FlatFind FindOnPrint(const cv::Mat& grey) {
    FlatFind found;
    const cv::Ptr<cv::aruco::DetectorParameters> parameters =
        cv::aruco::DetectorParameters::create();
    parameters->cornerRefinementMethod = cv::aruco::CORNER_REFINE_SUBPIX;
    cv::aruco::detectMarkers(grey, cv::aruco::getPredefinedDictionary(cv::aruco::DICT_4X4_1000),
                             found.corners, found.ids, parameters);
    return found;
}

inline double MeanSide(const std::vector<cv::Point2f>& c) {
    double sum = 0;
    for (int i = 0; i < 4; ++i)
        sum += cv::norm(c[(i + 1) % 4] - c[i]);
    return sum / 4;
}

inline cv::Point2d Centre(const std::vector<cv::Point2f>& c) {
    return (cv::Point2d(c[0]) + cv::Point2d(c[1]) + cv::Point2d(c[2]) + cv::Point2d(c[3])) / 4;
}

}  // namespace markerprints
