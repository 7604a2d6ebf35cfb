#include "orientation/MZavod3.h"

#include "orientation/Calculate.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <fstream>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>

#include <opencv2/aruco.hpp>
#include <opencv2/calib3d.hpp>

#include "model/BmpRect.h"
#include "model/Manag.h"
#include "model/PointD.h"
#include "model/Shell.h"
#include "orientation/CameraModel.h"
#include "orientation/Orientir.h"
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

}  // namespace

MarkerSearch FindMarkerZero(const cv::Mat& image) {
    MarkerSearch search;
    std::vector<std::vector<cv::Point2f>> corners;
    std::vector<int> ids;
    auto detect = [&](MarkerRefinement refinement) {
        std::string error = DetectMarkers(image, refinement, corners, ids);
        if (!error.empty())
            search.errors.push_back(std::move(error));
        KeepMarkerZero(ids, corners);
    };
    detect(MarkerRefinement::AprilTag);
    if (!IsMarkerZeroAlone(ids))
        detect(MarkerRefinement::Subpix);
    if (IsMarkerZeroAlone(ids) && !corners.empty() && corners[0].size() == 4) {
        search.found = true;
        search.corners = corners[0];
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

// One photo of the pass.
struct PhotoJob {
    enum class Kind { NoPicture, Oriented, Search };
    Manag* page = nullptr;
    int number = 0;  // 1-based position in the list: the progress position
    Kind kind = Kind::NoPicture;
    // Written by a worker, read by the calling thread once `done` is set.
    MarkerSearch search;
    std::exception_ptr failure;  // anything but an OpenCV error: raised again in photo order
    bool done = false;
};

// Searches the markers of the given photos on worker threads, photo after
// photo in list order, so that the calling thread, which takes the results
// in the same order, waits as little as possible. Only the worker that takes
// a photo touches its picture (BmpRect::GetMat keeps the pixels it decodes).
class SearchPool {
public:
    SearchPool(std::vector<PhotoJob*> jobs, int workers) : jobs_(std::move(jobs)) {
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

    void Wait(const PhotoJob& job) {
        std::unique_lock lock(mutex_);
        doneChanged_.wait(lock, [&] { return job.done; });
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
                job->search = FindMarkerZero(job->page->pagePicture->GetMat());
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
    std::size_t next_ = 0;
    bool stop_ = false;
    std::mutex mutex_;
    std::condition_variable doneChanged_;
    std::vector<std::thread> threads_;
};

// What one AprilTag search needs besides the picture, bytes per pixel,
// measured on textured 24-megapixel photos (about 0.9 GB each).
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

// Searches at the same time: as asked (0: one per core), no more than there
// are photos to search, and no more than the free memory holds, since
// swapping would cost far more than the parallel searches gain.
int SearchWorkers(int requested, const std::vector<PhotoJob*>& searches) {
    int n = requested > 0 ? requested
                          : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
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

void MoveProgress(Shell& shell, int position) {
    shell.PumpOneMessage();
    shell.SetRecognitionProgressPosition(position);
    shell.PumpOneMessage();
}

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
    auto* orientir =
        new Orientir(yUp(corners[3]), yUp(corners[2]), yUp(corners[1]), yUp(corners[0]));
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

void RecognizeArucoMarkers(const std::list<Manag*>& photos, double side, int workers) {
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
    Shell& shell = ShellInstance();

    std::vector<PhotoJob> jobs;
    jobs.reserve(photos.size());
    int count = 0;
    for (Manag* page : photos) {
        PhotoJob job;
        job.page = page;
        job.number = static_cast<int>(jobs.size()) + 1;
        if (page && HasPicture(*page)) {
            ++count;
            job.kind = page->FindOrientir() ? PhotoJob::Kind::Oriented : PhotoJob::Kind::Search;
        }
        jobs.push_back(std::move(job));
    }
    if (count > 0) {
        shell.SetRecognitionProgressRange(count);
        shell.SetRecognitionProgressPosition(0);
    }
    camera->UpdateDistortionMatrix();

    std::vector<PhotoJob*> searches;
    for (PhotoJob& job : jobs)
        if (job.kind == PhotoJob::Kind::Search)
            searches.push_back(&job);
    SearchPool pool(searches, SearchWorkers(workers, searches));

    for (PhotoJob& job : jobs) {
        switch (job.kind) {
            case PhotoJob::Kind::NoPicture:
                break;
            case PhotoJob::Kind::Oriented:
                MoveProgress(shell, job.number);
                break;
            case PhotoJob::Kind::Search:
                pool.Wait(job);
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
                    ShowPlain(job.page->name + kMarkerNotFoundSuffix);
                }
                MoveProgress(shell, job.number);
                break;
        }
    }
}
