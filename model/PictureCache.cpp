#include "model/PictureCache.h"

#include <algorithm>
#include <atomic>

namespace {

std::size_t ImageBytes(const QImage& image) {
    return std::size_t(image.sizeInBytes());
}

}  // namespace

PictureCache& PictureCache::Instance() {
    static PictureCache cache;
    return cache;
}

std::uint64_t PictureCache::NewPictureId() {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1);
}

QImage PictureCache::FindLocked(std::uint64_t picture, int divisor) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->picture == picture && it->divisor == divisor) {
            entries_.splice(entries_.begin(), entries_, it);
            return entries_.front().image;
        }
    }
    return {};
}

QImage PictureCache::Find(std::uint64_t picture, int divisor) {
    std::lock_guard lock(mutex_);
    QImage image = FindLocked(picture, divisor);
    if (image.isNull())
        ++misses_;
    return image;
}

QImage PictureCache::Peek(std::uint64_t picture, int divisor) {
    std::lock_guard lock(mutex_);
    return FindLocked(picture, divisor);
}

QImage PictureCache::Closest(std::uint64_t picture, int divisor) {
    std::lock_guard lock(mutex_);
    const Entry* best = nullptr;
    // Halvings between the two sizes, ties to the finer image.
    auto distance = [divisor](int d) {
        int steps = 0;
        for (int a = std::min(d, divisor), b = std::max(d, divisor); a > 0 && a < b; a *= 2)
            ++steps;
        return 2 * steps + (d > divisor ? 1 : 0);
    };
    for (const Entry& e : entries_)
        if (e.picture == picture && (!best || distance(e.divisor) < distance(best->divisor)))
            best = &e;
    return best ? best->image : QImage();
}

void PictureCache::Insert(std::uint64_t picture, int divisor, const QImage& image) {
    std::lock_guard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->picture == picture && it->divisor == divisor) {
            used_ -= ImageBytes(it->image);
            entries_.erase(it);
            break;
        }
    }
    entries_.push_front(Entry{picture, divisor, image});
    used_ += ImageBytes(image);
    TrimLocked();
}

void PictureCache::Transform(std::uint64_t picture,
                             const std::function<QImage(const QImage&)>& fn) {
    std::lock_guard lock(mutex_);
    for (auto& e : entries_) {
        if (e.picture != picture)
            continue;
        used_ -= ImageBytes(e.image);
        e.image = fn(e.image);
        used_ += ImageBytes(e.image);
    }
}

void PictureCache::Remove(std::uint64_t picture) {
    std::lock_guard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->picture == picture) {
            used_ -= ImageBytes(it->image);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

std::size_t PictureCache::UsedBytes() const {
    std::lock_guard lock(mutex_);
    return used_;
}

std::size_t PictureCache::Count() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

std::uint64_t PictureCache::Misses() const {
    std::lock_guard lock(mutex_);
    return misses_;
}

void PictureCache::TrimLocked() {
    while (used_ > budget_ && entries_.size() > 1) {
        used_ -= ImageBytes(entries_.back().image);
        entries_.pop_back();
    }
}
