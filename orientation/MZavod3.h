#pragma once

#include <functional>
#include <list>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

class Manag;

// Recognition of the square ArUco marker (id 0 of the 4 x 4 dictionary) that
// can stand in for a measuring object: on every photo that has a picture but
// no measuring object yet the marker is found, its pose estimated with the
// photo set's side A-B as the marker's side, and a measuring object with that
// pose is added to the photo.
//
// The marker's corners in the image frame (x right, y down) come as OpenCV
// gives them: 0 to 3 clockwise from the marker's top-left corner. In the
// Plan frame they are D, C, B, A: corner 3 is A, corner 2 B, corner 1 C and
// corner 0 D, so A, B, C, D run counter-clockwise on the y-up photo.

// Shown after the photo's name when its marker is not found.
inline constexpr const char* kMarkerNotFoundSuffix = " - не могу распознать квадрат.";
// Shown, before anything is detected, when the side is not a positive length.
inline constexpr const char* kBadMarkerSideMessage =
    "Неверный размер квадратного маркера: сторона должна быть больше нуля.";

// Corner refinement of one detection.
enum class MarkerRefinement { AprilTag, Subpix };

// One detection of the 4 x 4 dictionary's markers on a BGR or grey 8-bit
// image, the one place where the OpenCV detector is called. On success the
// outputs are replaced; when OpenCV raises an error its text is returned and
// the outputs hold whatever the detector had written (usually what they held
// before). An empty string means success.
//
// AprilTag corners are moved by half a pixel: that detector's quads take a
// pixel's centre at +0.5, OpenCV at 0, which would shift the whole pose.
std::string DetectMarkers(const cv::Mat& image, MarkerRefinement refinement,
                          std::vector<std::vector<cv::Point2f>>& corners, std::vector<int>& ids);

// When ids holds two or more entries and one of them is 0, both lists keep only
// the first entry with id 0; otherwise both stay as they are.
void KeepMarkerZero(std::vector<int>& ids, std::vector<std::vector<cv::Point2f>>& corners);

// What the search for marker 0 on one image found. Safe to run on any thread:
// it touches nothing but the image.
struct MarkerSearch {
    bool found = false;                // exactly one marker, id 0
    std::vector<cv::Point2f> corners;  // its corners 0..3 in the image frame, when found
    std::vector<std::string> errors;   // OpenCV error texts, in the order raised
};

// Where the detector looks for the marker.
enum class MarkerSearchScale {
    // A half-size copy first; a marker 0 found there is detected again, with
    // the same detector, on a full-resolution crop around it, which gives the
    // corners of a full-resolution detection. When the copy shows no marker
    // 0 (or the crop loses it), the whole picture is searched. Several times
    // faster on large photos, and a fraction of the memory.
    ReducedThenCrop,
    // The whole picture at full resolution.
    Full,
};

// AprilTag detection first; unless it leaves exactly marker 0, a second
// detection with subpixel refinement whose results replace the first's.
// Errors are those of full-resolution detections: a failure on the reduced
// copy or the crop only leads to the full search.
// `reducedSearched`, when given, is called (on the searching thread) each
// time the reduced copy has been searched: the longest step of a large photo.
MarkerSearch FindMarkerZero(const cv::Mat& image,
                            MarkerSearchScale scale = MarkerSearchScale::ReducedThenCrop,
                            const std::function<void()>& reducedSearched = {});

// The marker's corners 0..3 for side markerLength as a 4 x 1 CV_32FC3 matrix:
// (-L/2, L/2, 0), (L/2, L/2, 0), (L/2, -L/2, 0), (-L/2, -L/2, 0). Raises
// cv::Exception ("markerLength > 0") for a side that is not greater than 0.
void GetSingleMarkerObjectPoints1(float markerLength, cv::OutputArray objPoints);

// One pose per corner set by cv::solvePnP (iterative, no extrinsic guess)
// against the marker's object points; rvecs and tvecs become n x 1 CV_64FC3.
// Raises cv::Exception ("markerLength > 0") for a side that is not greater
// than 0.
void EstimatePoseSingleMarkers1(cv::InputArrayOfArrays corners, float markerLength,
                                cv::InputArray cameraMatrix, cv::InputArray distCoeffs,
                                cv::OutputArray rvecs, cv::OutputArray tvecs,
                                cv::OutputArray objPoints = cv::noArray());

// The pass over the photos with the photo set's side A-B (nothing without a
// photo set or a camera model).
void RecognizeArucoMarkers(const std::list<Manag*>& photos);

// The pass with the given side. The markers of up to `workers` photos are
// searched at the same time (0: three for every four processor cores; fewer
// when the free memory would not hold that many searches of large photos);
// messages and the new measuring objects still come photo after photo, in
// list order, on the calling thread, exactly as one photo after the other
// would give them. The progress counts four steps a photo with a picture
// (decoded, reduced copy searched, searched, taken) and moves as the workers
// go: while the calling thread waits for a search it shows the steps done
// and pumps the shell's messages (PumpWhileWaiting) a few times a second.
void RecognizeArucoMarkers(const std::list<Manag*>& photos, double side, int workers,
                           MarkerSearchScale scale = MarkerSearchScale::ReducedThenCrop);
