#include "orientation/MZavod3.h"

#include "orientation/Calculate.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <functional>
#include <fstream>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>

#include <opencv2/aruco.hpp>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include "model/BmpRect.h"
#include "model/Manag.h"
#include "model/Orientir.h"
#include "model/PointD.h"
#include "model/Shell.h"
#include "orientation/CameraModel.h"
#include "orientation/PhotoSet.h"
#include "platform/MessageBox.h"

std::string DetectMarkers(const cv::Mat& image, MarkerRefinement refinement,
                          std::vector<std::vector<cv::Point2f>>& corners, std::vector<int>& ids) {
    // OpenCV 4.6: six arguments, no camera matrix (only the contour refinement,
    // which is not used, would read it); parameters from create(). Later
    // versions replace both by cv::aruco::ArucoDetector, and may no longer
    // need the AprilTag correction below.
    const cv::Ptr<cv::aruco::Dictionary> dictionary =
        cv::aruco::getPredefinedDictionary(cv::aruco::DICT_4X4_1000);
    const cv::Ptr<cv::aruco::DetectorParameters> parameters =
        cv::aruco::DetectorParameters::create();
    parameters->cornerRefinementMethod = refinement == MarkerRefinement::AprilTag
                                             ? cv::aruco::CORNER_REFINE_APRILTAG
                                             : cv::aruco::CORNER_REFINE_SUBPIX;
    std::vector<std::vector<cv::Point2f>> rejected;
    try {
        cv::aruco::detectMarkers(image, dictionary, corners, ids, parameters, rejected);
    } catch (const cv::Exception& e) {
        return e.what();
    }
    if (refinement == MarkerRefinement::AprilTag)
        for (auto& marker : corners)
            for (cv::Point2f& p : marker)
                p -= cv::Point2f(0.5f, 0.5f);
    return {};
}

void KeepMarkerZero(std::vector<int>& ids, std::vector<std::vector<cv::Point2f>>& corners) {
    if (ids.size() < 2)
        return;
    const auto zero = std::find(ids.begin(), ids.end(), 0);
    if (zero == ids.end())
        return;
    const auto i = static_cast<std::size_t>(zero - ids.begin());
    std::vector<cv::Point2f> kept = i < corners.size() ? corners[i] : std::vector<cv::Point2f>{};
    ids.assign(1, 0);
    corners.assign(1, std::move(kept));
}

namespace {

bool IsMarkerZeroAlone(const std::vector<int>& ids) {
    return ids.size() == 1 && ids[0] == 0;
}

// Marker 0 by one detection on the whole picture, as KeepMarkerZero leaves
// it; the detector's error, if any, is appended to errors.
bool DetectOnWholePicture(const cv::Mat& image, MarkerRefinement refinement,
                          std::vector<cv::Point2f>& marker, std::vector<std::string>& errors) {
    std::vector<std::vector<cv::Point2f>> corners;
    std::vector<int> ids;
    std::string error = DetectMarkers(image, refinement, corners, ids);
    if (!error.empty())
        errors.push_back(std::move(error));
    KeepMarkerZero(ids, corners);
    if (!IsMarkerZeroAlone(ids) || corners.empty() || corners[0].size() != 4)
        return false;
    marker = corners[0];
    return true;
}

// The picture in grey at half its size, as the detector would see it there.
struct ReducedCopy {
    cv::Mat grey;         // empty when there is none
    double scaleX = 1.0;  // full-resolution pixels per reduced pixel
    double scaleY = 1.0;
};

// Below this size the whole picture is cheap to search, and a marker small
// enough to vanish at half size would be common.
constexpr int kMinSideToReduce = 256;

ReducedCopy MakeReducedCopy(const cv::Mat& image) {
    ReducedCopy copy;
    if ((image.type() != CV_8UC3 && image.type() != CV_8UC1) || image.cols < kMinSideToReduce ||
        image.rows < kMinSideToReduce)
        return copy;
    try {
        cv::Mat grey = image;
        if (image.channels() == 3)
            cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
        cv::resize(grey, copy.grey, cv::Size(image.cols / 2, image.rows / 2), 0, 0, cv::INTER_AREA);
    } catch (const cv::Exception&) {
        copy.grey.release();  // the whole picture is searched instead
        return copy;
    }
    copy.scaleX = double(image.cols) / copy.grey.cols;
    copy.scaleY = double(image.rows) / copy.grey.rows;
    return copy;
}

// The AprilTag detector thresholds in tiles of 4 pixels counted from the
// image's corner: a crop starting on the same grid sees the same tiles.
constexpr int kCropGrid = 8;
// Margin around the marker's extent on each side, as a part of the extent,
// and at least this many pixels, so that the detector sees the marker's
// surroundings as on the whole picture.
constexpr double kCropMargin = 0.5;
constexpr double kMinCropMarginPixels = 24;

// Marker 0 found on the reduced copy, detected again on a full-resolution
// crop around it. False when the crop does not show marker 0 or the
// detector fails there.
bool DetectOnCrop(const cv::Mat& image, const ReducedCopy& reduced,
                  const std::vector<cv::Point2f>& reducedMarker, MarkerRefinement refinement,
                  std::vector<cv::Point2f>& marker) {
    double x0 = std::numeric_limits<double>::max(), y0 = x0;
    double x1 = std::numeric_limits<double>::lowest(), y1 = x1;
    for (const cv::Point2f& p : reducedMarker) {
        // Pixel centres at integers in both pictures.
        const double x = (p.x + 0.5) * reduced.scaleX - 0.5;
        const double y = (p.y + 0.5) * reduced.scaleY - 0.5;
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
    }
    const double margin = std::max(kMinCropMarginPixels, kCropMargin * std::max(x1 - x0, y1 - y0));
    const int left = std::max(0, int(std::floor((x0 - margin) / kCropGrid)) * kCropGrid);
    const int top = std::max(0, int(std::floor((y0 - margin) / kCropGrid)) * kCropGrid);
    const int right = std::min(image.cols, int(std::ceil(x1 + margin)) + 1);
    const int bottom = std::min(image.rows, int(std::ceil(y1 + margin)) + 1);
    if (right <= left || bottom <= top)
        return false;
    const cv::Rect crop(left, top, right - left, bottom - top);

    std::vector<std::vector<cv::Point2f>> corners;
    std::vector<int> ids;
    if (!DetectMarkers(image(crop), refinement, corners, ids).empty())
        return false;
    // The crop may show other markers 0 at its edges: the one nearest to
    // where the reduced copy shows it.
    const cv::Point2f expected(float((x0 + x1) / 2 - left), float((y0 + y1) / 2 - top));
    const std::vector<cv::Point2f>* best = nullptr;
    double bestDistance = std::numeric_limits<double>::max();
    for (std::size_t i = 0; i < ids.size() && i < corners.size(); ++i) {
        if (ids[i] != 0 || corners[i].size() != 4)
            continue;
        const cv::Point2f centre =
            (corners[i][0] + corners[i][1] + corners[i][2] + corners[i][3]) * 0.25f;
        const double distance = cv::norm(centre - expected);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = &corners[i];
        }
    }
    if (!best)
        return false;
    marker = *best;
    for (cv::Point2f& p : marker)
        p += cv::Point2f(float(left), float(top));
    return true;
}

// Marker 0 on the reduced copy, then on a crop of the picture around it.
bool DetectReducedThenCrop(const cv::Mat& image, const ReducedCopy& reduced,
                           MarkerRefinement refinement, std::vector<cv::Point2f>& marker,
                           const std::function<void()>& reducedSearched) {
    if (reduced.grey.empty())
        return false;
    std::vector<std::vector<cv::Point2f>> corners;
    std::vector<int> ids;
    const bool failed = !DetectMarkers(reduced.grey, refinement, corners, ids).empty();
    if (reducedSearched)
        reducedSearched();
    if (failed)
        return false;
    KeepMarkerZero(ids, corners);
    if (ids.empty() || ids[0] != 0 || corners.empty() || corners[0].size() != 4)
        return false;
    return DetectOnCrop(image, reduced, corners[0], refinement, marker);
}

}  // namespace

MarkerSearch FindMarkerZero(const cv::Mat& image, MarkerSearchScale scale,
                            const std::function<void()>& reducedSearched) {
    MarkerSearch search;
    const ReducedCopy reduced =
        scale == MarkerSearchScale::ReducedThenCrop ? MakeReducedCopy(image) : ReducedCopy{};
    for (MarkerRefinement refinement : {MarkerRefinement::AprilTag, MarkerRefinement::Subpix}) {
        std::vector<cv::Point2f> marker;
        if (DetectReducedThenCrop(image, reduced, refinement, marker, reducedSearched) ||
            DetectOnWholePicture(image, refinement, marker, search.errors)) {
            search.found = true;
            search.corners = std::move(marker);
            break;
        }
    }
    return search;
}

void GetSingleMarkerObjectPoints1(float markerLength, cv::OutputArray objPoints) {
    if (!(markerLength > 0))
        cv::error(cv::Error::StsAssert, "markerLength > 0", "GetSingleMarkerObjectPoints1",
                  "MZavod3", __LINE__);
    // The marker is the measuring object with two equal sides.
    GetSingleMarkerObjectPoints2(markerLength, markerLength, objPoints);
}

void EstimatePoseSingleMarkers1(cv::InputArrayOfArrays corners, float markerLength,
                                cv::InputArray cameraMatrix, cv::InputArray distCoeffs,
                                cv::OutputArray rvecs, cv::OutputArray tvecs,
                                cv::OutputArray objPoints) {
    if (!(markerLength > 0))
        cv::error(cv::Error::StsAssert, "markerLength > 0", "EstimatePoseSingleMarkers1", "MZavod3",
                  __LINE__);
    cv::Mat markerObjPoints;
    GetSingleMarkerObjectPoints1(markerLength, markerObjPoints);
    SolvePosesOfCornerSets(markerObjPoints, corners, cameraMatrix, distCoeffs, rvecs, tvecs,
                           objPoints);
}

namespace {

bool HasPicture(const Manag& page) {
    return page.pagePicture && page.pagePicture->HasPicture();
}

// The progress steps of one photo: its picture decoded, the reduced copy
// searched, its marker found or not (these on a worker), its result taken
// (on the calling thread). A photo that needs no search, or one too small
// for a reduced copy, takes the steps it skips with the next one.
constexpr int kStepsPerPhoto = 4;

// One photo of the pass.
struct PhotoJob {
    enum class Kind { NoPicture, Oriented, Search };
    Manag* page = nullptr;
    Kind kind = Kind::NoPicture;
    // The steps a worker has done so far: read for the progress while it
    // works.
    std::atomic<int> searchSteps{0};
    bool taken = false;  // the calling thread is through with it
    // Written by a worker, read by the calling thread once `done` is set.
    MarkerSearch search;
    std::exception_ptr failure;  // anything but an OpenCV error: raised again in photo order
    bool done = false;

    int Steps() const {
        if (kind == Kind::NoPicture)
            return 0;
        if (taken)
            return kStepsPerPhoto;
        return kind == Kind::Search ? searchSteps.load() : 0;
    }
};

// Searches the markers of the given photos on worker threads, photo after
// photo in list order, so that the calling thread, which takes the results
// in the same order, waits as little as possible. Only the worker that takes
// a photo touches its picture. The detector sees only grey, so each photo is
// decoded to grey and nothing of it is kept once its search ends.
class SearchPool {
public:
    SearchPool(std::vector<PhotoJob*> jobs, int workers, MarkerSearchScale scale)
        : jobs_(std::move(jobs)), scale_(scale) {
        threads_.reserve(workers);
        for (int i = 0; i < workers; ++i)
            threads_.emplace_back([this] { Run(); });
    }
    ~SearchPool() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        for (std::thread& t : threads_)
            t.join();
    }
    SearchPool(const SearchPool&) = delete;
    SearchPool& operator=(const SearchPool&) = delete;

    // True once the job's search is over; false when `timeout` passed first.
    bool WaitFor(const PhotoJob& job, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return doneChanged_.wait_for(lock, timeout, [&] { return job.done; });
    }

private:
    void Run() {
        for (;;) {
            PhotoJob* job = nullptr;
            {
                std::lock_guard lock(mutex_);
                if (stop_ || next_ == jobs_.size())
                    return;
                job = jobs_[next_++];
            }
            try {
                const cv::Mat grey = job->page->pagePicture->GetGreyMat();
                job->searchSteps = 1;
                job->search = FindMarkerZero(grey, scale_, [job] { job->searchSteps = 2; });
                job->searchSteps = 3;
            } catch (...) {
                job->failure = std::current_exception();
            }
            {
                std::lock_guard lock(mutex_);
                job->done = true;
            }
            doneChanged_.notify_all();
        }
    }

    std::vector<PhotoJob*> jobs_;
    const MarkerSearchScale scale_;
    std::size_t next_ = 0;
    bool stop_ = false;
    std::mutex mutex_;
    std::condition_variable doneChanged_;
    std::vector<std::thread> threads_;
};

// What one AprilTag search of a whole picture needs besides the picture, bytes
// per pixel, measured on textured 24-megapixel photos (about 0.9 GB each). A
// search of the reduced copy needs a fifth of it, but a photo without a
// marker is searched whole.
constexpr double kSearchBytesPerPixel = 48;

// Memory the system can still give without swapping; 0 when unknown.
double AvailableMemory() {
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    double kb = 0;
    while (meminfo >> key >> kb) {
        if (key == "MemAvailable:")
            return kb * 1024;
        meminfo.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return 0;
}

// Searches at the same time: as asked (0: three for every four cores), no
// more than there are photos to search, and no more than the free memory
// holds, since swapping would cost far more than the parallel searches gain.
// The detector spreads each search over the cores itself: on 24-megapixel
// photos, more searches at once than three quarters of the cores gained no
// time and held some 200 MB more each.
int SearchWorkers(int requested, const std::vector<PhotoJob*>& searches) {
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    int n = requested > 0 ? requested : std::max(1, cores * 3 / 4);
    n = std::min(n, static_cast<int>(searches.size()));
    double largest = 0;
    for (const PhotoJob* job : searches) {
        const BmpRect::Info info = job->page->pagePicture->GetInfo();
        largest = std::max(largest, double(info.width) * double(info.height));
    }
    const double available = AvailableMemory();
    if (available > 0 && largest > 0)
        n = std::min(n,
                     std::max(1, static_cast<int>(available / (largest * kSearchBytesPerPixel))));
    return n;
}

void ShowPlain(const std::string& text) {
    platform::ShowMessage(text, platform::MsgButtons::Ok, platform::MsgIcon::None);
}

// The steps done by every photo of the pass.
int StepsDone(const std::vector<PhotoJob>& jobs) {
    int steps = 0;
    for (const PhotoJob& job : jobs)
        steps += job.Steps();
    return steps;
}

// A photo is through: the progress shows it, between two pumps.
void MoveProgress(Shell& shell, PhotoJob& job, const std::vector<PhotoJob>& jobs, int& shown) {
    job.taken = true;
    shell.PumpOneMessage();
    shown = StepsDone(jobs);
    shell.SetRecognitionProgressPosition(shown);
    shell.PumpOneMessage();
}

// How often the calling thread, waiting for a search, shows the steps done
// and lets the window paint.
constexpr std::chrono::milliseconds kWaitStep{25};

// Pose of the marker and the measuring object made from it, appended to the
// photo's node list. False (nothing added) when OpenCV fails on the pose.
// The camera's matrices must be those of the photo.
bool AddMeasuringObject(Manag& page, const std::vector<cv::Point2f>& corners, float side,
                        const CameraModel& camera) {
    cv::Mat n;
    try {
        cv::Mat rvecs, tvecs;
        // As detected, not undistorted: solvePnP takes the distortion itself.
        EstimatePoseSingleMarkers1(std::vector<std::vector<cv::Point2f>>{corners}, side,
                                   camera.cameraMatrix, camera.distortionMatrix, rvecs, tvecs);
        cv::Mat m;
        MakePoseMatrix(cv::Mat(rvecs.at<cv::Vec3d>(0)), cv::Mat(tvecs.at<cv::Vec3d>(0)), m);
        n = m.inv(cv::DECOMP_LU);
    } catch (const cv::Exception& e) {
        ShowPlain(e.what());
        return false;
    }
    const double h = page.pagePicture->GetInfo().height;
    auto yUp = [h](const cv::Point2f& p) { return PointD{double(p.x), h - double(p.y)}; };
    // An object short of a corner takes the marker's corners in its place:
    // what hangs on its corners stays on them.
    if (Orientir* unfinished = page.FindUnfinishedOrientir()) {
        unfinished->SetCorners(yUp(corners[3]), yUp(corners[2]), yUp(corners[1]), yUp(corners[0]));
        StorePose(n, *unfinished, page);
        return true;
    }
    auto* orientir =
        new Orientir(yUp(corners[3]), yUp(corners[2]), yUp(corners[1]), yUp(corners[0]));
    // The object of the page's series, as one marked by hand is.
    orientir->orientNumber = page.orientNumber;
    StorePose(n, *orientir, page);
    page.nodeList.Add(orientir);
    return true;
}

}  // namespace

void RecognizeArucoMarkers(const std::list<Manag*>& photos) {
    const PhotoSet* photoSet = PhotoSetInstance();
    if (!photoSet)
        return;
    RecognizeArucoMarkers(photos, photoSet->dABi, 0);
}

void RecognizeArucoMarkers(const std::list<Manag*>& photos, double side, int workers,
                           MarkerSearchScale scale) {
    // The side becomes the marker's side as a float; refused here rather than
    // after the first marker has been found, where OpenCV would raise it.
    const float markerLength = static_cast<float>(side);
    if (!(markerLength > 0) || !std::isfinite(markerLength)) {
        ShowPlain(kBadMarkerSideMessage);
        return;
    }
    CameraModel* camera = CameraModelInstance();
    if (!camera)
        return;  // the main window makes it before any photo can be loaded
    // A zero or missing focal length still lets OpenCV "solve" a pose: a
    // measuring object from it would be meaningless.
    if (!HasCalibration(*camera)) {
        ShowPlain(kNoCameraMessage);
        return;
    }
    Shell& shell = ShellInstance();

    std::vector<PhotoJob> jobs(photos.size());
    int count = 0;
    auto next = jobs.begin();
    for (Manag* page : photos) {
        PhotoJob& job = *next++;
        job.page = page;
        if (page && HasPicture(*page)) {
            ++count;
            // An object short of a corner is searched for as none.
            job.kind =
                page->HasCompleteOrientir() ? PhotoJob::Kind::Oriented : PhotoJob::Kind::Search;
        }
    }
    int shown = 0;
    if (count > 0) {
        shell.SetRecognitionProgressRange(count * kStepsPerPhoto);
        shell.SetRecognitionProgressPosition(0);
    }
    camera->UpdateDistortionMatrix();

    std::vector<PhotoJob*> searches;
    for (PhotoJob& job : jobs)
        if (job.kind == PhotoJob::Kind::Search)
            searches.push_back(&job);
    SearchPool pool(searches, SearchWorkers(workers, searches), scale);

    for (PhotoJob& job : jobs) {
        switch (job.kind) {
            case PhotoJob::Kind::NoPicture:
                break;
            case PhotoJob::Kind::Oriented:
                MoveProgress(shell, job, jobs, shown);
                break;
            case PhotoJob::Kind::Search:
                // The bar moves as the workers go, and the window paints
                // meanwhile; clicks and keys wait.
                while (!pool.WaitFor(job, kWaitStep)) {
                    if (const int steps = StepsDone(jobs); steps != shown) {
                        shown = steps;
                        shell.SetRecognitionProgressPosition(shown);
                    }
                    shell.PumpWhileWaiting();
                }
                if (job.failure)
                    std::rethrow_exception(job.failure);
                {
                    const BmpRect::Info info = job.page->pagePicture->GetInfo();
                    camera->UpdateCameraMatrix(info.width, info.height);
                }
                for (const std::string& error : job.search.errors)
                    ShowPlain(error);
                if (job.search.found &&
                    AddMeasuringObject(*job.page, job.search.corners, markerLength, *camera)) {
                    shell.RedrawAllViews();
                } else {
                    ShowPlain(job.page->PhotoName() + kMarkerNotFoundSuffix);
                }
                MoveProgress(shell, job, jobs, shown);
                break;
        }
    }
}
