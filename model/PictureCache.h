#pragma once

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>

// Decoded pixels of the pictures on screen, shared by every picture of the
// program. A photo page keeps only its compressed file; the pixels a view
// needs are decoded at a reduced size and kept here, least recently used
// first out, within a memory budget, so that a repaint never decodes again.
class PictureCache {
public:
    // Holds two full-size 24-megapixel photos (two views showing different
    // photos at 1:1) besides the small images of the rest.
    static constexpr std::size_t kDefaultBudget = std::size_t(256) << 20;

    explicit PictureCache(std::size_t budgetBytes = kDefaultBudget) : budget_(budgetBytes) {}
    PictureCache(const PictureCache&) = delete;
    PictureCache& operator=(const PictureCache&) = delete;

    // The one cache of the program.
    static PictureCache& Instance();
    // A key no other picture of this run has.
    static std::uint64_t NewPictureId();

    // The image of the picture decoded at 1/divisor of its size, or a null
    // image (counted as a miss) when it is not held.
    QImage Find(std::uint64_t picture, int divisor);
    // The same, not counted as a miss when absent: a decode in the
    // background was asked for instead.
    QImage Peek(std::uint64_t picture, int divisor);
    // Of the images held of the picture, the one nearest that divisor (the
    // finer one of two as near); null when none is held. Not counted.
    QImage Closest(std::uint64_t picture, int divisor);
    // Adds or replaces the entry, then drops the least recently used entries
    // until the budget holds; the newest entry stays even when alone it is
    // over the budget, or a view showing it would decode on every repaint.
    void Insert(std::uint64_t picture, int divisor, const QImage& image);
    // Replaces every held image of the picture by fn(image).
    void Transform(std::uint64_t picture, const std::function<QImage(const QImage&)>& fn);
    void Remove(std::uint64_t picture);

    std::size_t UsedBytes() const;
    std::size_t Count() const;
    // Lookups that found nothing: each one means a decode.
    std::uint64_t Misses() const;

private:
    struct Entry {
        std::uint64_t picture;
        int divisor;
        QImage image;
    };
    void TrimLocked();
    QImage FindLocked(std::uint64_t picture, int divisor);

    mutable std::mutex mutex_;
    std::list<Entry> entries_;  // most recently used first
    std::size_t budget_;
    std::size_t used_ = 0;
    std::uint64_t misses_ = 0;
};
