// Shared by the benchmarks: synthetic camera photos, their writing in child
// processes, and timing helpers.
#pragma once

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace bench {

// Smooth colour at a coarse scale, then `shapes` anti-aliased circles (every
// other one a line when `withLines`), then sensor noise: compresses like a
// real photo, several MB at the quality cameras use.
inline void WriteSyntheticPhoto(const std::string& path, int width, int height,
                                std::uint64_t seed, int shapes, bool withLines) {
    cv::RNG rng(seed);
    cv::Mat coarse(height / 10, width / 10, CV_8UC3);
    rng.fill(coarse, cv::RNG::UNIFORM, 0, 255);
    cv::Mat photo;
    cv::resize(coarse, photo, cv::Size(width, height), 0, 0, cv::INTER_CUBIC);
    for (int k = 0; k < shapes; ++k) {
        const cv::Point c(rng.uniform(0, width), rng.uniform(0, height));
        const cv::Scalar color(rng.uniform(0, 255), rng.uniform(0, 255), rng.uniform(0, 255));
        if (withLines && k % 2 == 0)
            cv::line(photo, c, {rng.uniform(0, width), rng.uniform(0, height)}, color,
                     rng.uniform(1, 15), cv::LINE_AA);
        else
            cv::circle(photo, c, rng.uniform(20, 400), color, rng.uniform(-1, 12), cv::LINE_AA);
    }
    cv::Mat noise(photo.size(), CV_8UC3);
    rng.fill(noise, cv::RNG::NORMAL, 0, 6);
    photo += noise;
    cv::imwrite(path, photo, {cv::IMWRITE_JPEG_QUALITY, 92});
}

// Runs write(i) for i in 0..count-1 in `writers` child processes, so that the
// writers' buffers neither count in this process's peak memory nor take long.
inline bool WriteInChildren(int count, int writers, const std::function<void(int)>& write) {
    std::vector<pid_t> children;
    for (int w = 0; w < writers; ++w) {
        const pid_t pid = fork();
        if (pid < 0)
            return false;
        if (pid == 0) {
            for (int i = w; i < count; i += writers)
                write(i);
            _exit(0);
        }
        children.push_back(pid);
    }
    bool ok = true;
    for (pid_t pid : children) {
        int status = 0;
        ok = waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 && ok;
    }
    return ok;
}

using Clock = std::chrono::steady_clock;

inline double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace bench
