#include "model/EncodedPicture.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QMetaObject>
#include <QThreadPool>
#include <QTransform>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>
#include <vector>

#include "model/PictureCache.h"
#include "model/PngDecode.h"

namespace {

constexpr const char* kNotAPicture = "это не рисунок JPEG, BMP, GIF, TIFF или PNG";
constexpr const char* kNoSize = "размер рисунка не прочитан";
constexpr const char* kCut = "файл рисунка обрезан";
constexpr const char* kDamaged = "данные рисунка повреждены";

std::atomic<std::uint64_t> g_decodes{0};

bool IsReadFormat(const QByteArray& f) {
    return f == "jpeg" || f == "jpg" || f == "png" || f == "bmp" || f == "dib" || f == "gif" ||
           f == "tiff" || f == "tif";
}

// The decoder fills a cut-off JPEG with grey and calls it a success; the file
// is complete when its scans are followed by the end-of-image marker. Walks
// the marker segments and skips the entropy-coded data, so it costs one pass
// of memchr over the bytes.
bool JpegIsComplete(const std::string& s) {
    const auto* b = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    if (n < 4 || b[0] != 0xFF || b[1] != 0xD8)
        return false;
    std::size_t pos = 2;
    while (true) {
        // The decoder skips stray bytes before a marker; so do we.
        const void* ff = pos < n ? std::memchr(b + pos, 0xFF, n - pos) : nullptr;
        if (!ff)
            return false;
        pos = std::size_t(static_cast<const unsigned char*>(ff) - b);
        while (pos < n && b[pos] == 0xFF)
            ++pos;
        if (pos >= n)
            return false;
        const unsigned char marker = b[pos++];
        if (marker == 0xD9)
            return true;
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        if (pos + 2 > n)
            return false;
        const std::size_t length = std::size_t(b[pos]) << 8 | b[pos + 1];
        if (length < 2)
            return false;
        pos += length;
        if (pos > n)
            return false;
        if (marker != 0xDA)
            continue;
        // Inside entropy-coded data a 0xFF is always followed by a zero or a
        // restart, so a file that ends in FF D9 after its first scan header
        // ends with its end-of-image marker. That spares photos a pass over
        // all their bytes; only a file with bytes after the marker is walked.
        if (n >= pos + 2 && b[n - 2] == 0xFF && b[n - 1] == 0xD9)
            return true;
        // Entropy-coded data: runs until a marker that is neither a stuffed
        // zero nor a restart.
        while (true) {
            const void* p = pos < n ? std::memchr(b + pos, 0xFF, n - pos) : nullptr;
            if (!p)
                return false;
            std::size_t q = std::size_t(static_cast<const unsigned char*>(p) - b) + 1;
            while (q < n && b[q] == 0xFF)
                ++q;
            if (q >= n)
                return false;
            if (b[q] == 0x00 || (b[q] >= 0xD0 && b[q] <= 0xD7)) {
                pos = q + 1;
                continue;
            }
            pos = q - 1;
            break;
        }
    }
}

// A PNG ends with its IEND chunk; anything after it is ignored, as the
// decoder does.
bool PngIsComplete(const std::string& s) {
    return std::string_view(s).rfind("IEND") != std::string_view::npos;
}

// An uncompressed BMP is complete when its rows fit in the file; compressed
// rows have no length to check before decoding.
bool BmpIsComplete(const std::string& s) {
    const auto* b = reinterpret_cast<const unsigned char*>(s.data());
    auto u16 = [&](std::size_t i) { return std::uint32_t(b[i]) | std::uint32_t(b[i + 1]) << 8; };
    auto u32 = [&](std::size_t i) { return u16(i) | u16(i + 2) << 16; };
    if (s.size() < 26)
        return false;
    const std::uint32_t offset = u32(10), header = u32(14);
    std::int64_t w = 0, h = 0, bits = 0;
    if (header == 12) {
        w = u16(18);
        h = u16(20);
        bits = u16(24);
    } else if (header >= 40 && s.size() >= 34) {
        w = std::int32_t(u32(18));
        h = std::int32_t(u32(22));
        bits = u16(28);
        const std::uint32_t compression = u32(30);
        if (compression != 0 && compression != 3 && compression != 6)
            return true;
    } else {
        return true;
    }
    const std::int64_t stride = (std::abs(w) * bits + 31) / 32 * 4;
    return std::int64_t(offset) + stride * std::abs(h) <= std::int64_t(s.size());
}

QSize ScaledSize(QSize full, int divisor) {
    return QSize((full.width() + divisor - 1) / divisor, (full.height() + divisor - 1) / divisor);
}

QImage Turned(const QImage& image, int quarterTurns) {
    const int q = ((quarterTurns % 4) + 4) % 4;
    if (q == 0 || image.isNull())
        return image;
    return image.transformed(QTransform().rotate(90.0 * q));
}

// Qt refuses images over 128 MB by default, less than a 48-megapixel photo
// needs at full size.
void RaiseAllocationLimit() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (QImageReader::allocationLimit() < 1024)
            QImageReader::setAllocationLimit(1024);
    });
}

QThreadPool& DecodePool();

// Qt's own thread pool, which the scaling inside a decode may use, ends with
// the application object; the display decodes end before it does.
std::atomic<bool> g_waitAtApplicationEnd{false};

void WaitForDecodesAtApplicationEnd() {
    g_waitAtApplicationEnd = false;
    DecodePool().waitForDone();
}

void WaitAtApplicationEnd() {
    if (QCoreApplication::instance() && !g_waitAtApplicationEnd.exchange(true))
        qAddPostRoutine(WaitForDecodesAtApplicationEnd);
}

QThreadPool& DecodePool() {
    // The cache is made first, so it outlives the pool, which waits for its
    // decodes when the program ends.
    PictureCache::Instance();
    static QThreadPool* pool = [] {
        static QThreadPool p;
        // Two views show a photo each; more threads would only compete.
        p.setMaxThreadCount(2);
        return &p;
    }();
    return *pool;
}

// The picture's pixels at 1/divisor, unturned; null when the decoder fails.
QImage DecodeFile(const std::string& bytes, const QByteArray& format, QSize fileSize, int divisor) {
    RaiseAllocationLimit();
    g_decodes.fetch_add(1);
    QByteArray data = QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()));
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    // Qt scales a PNG only after decoding it whole: a small file claiming a
    // huge picture would take its full size in memory.
    if (divisor > 1 && format == "png") {
        bool handled = false;
        QImage reduced = DecodePngReduced(bytes, divisor, handled);
        if (handled)
            return reduced;
    }
    QImageReader reader(&buffer, format);
    reader.setAutoTransform(false);
    if (divisor > 1)
        reader.setScaledSize(ScaledSize(fileSize, divisor));
    QImage image;
    if (!reader.read(&image))
        return {};
    return image;
}

// Components of a JPEG's frame from its SOF segment; 0 when none is found.
int JpegComponents(const std::string& s) {
    const auto* b = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t pos = 2;
    while (pos + 4 <= n) {
        if (b[pos] != 0xFF)
            return 0;
        const unsigned char marker = b[pos + 1];
        if (marker == 0xFF) {
            ++pos;
            continue;
        }
        const std::size_t length = std::size_t(b[pos + 2]) << 8 | b[pos + 3];
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame)
            return pos + 9 < n ? b[pos + 9] : 0;
        if (marker == 0xDA || marker == 0xD9 || length < 2)
            return 0;
        pos += 2 + length;
    }
    return 0;
}

// A JPEG that OpenCV decodes to the same pixels as Qt: grey or colour
// (Qt and OpenCV convert CMYK differently).
bool DecodesAlikeInOpenCv(const std::string& bytes, const QByteArray& format) {
    if (format != "jpeg" && format != "jpg")
        return false;
    if (bytes.size() > std::size_t(INT_MAX))
        return false;
    const int components = JpegComponents(bytes);
    return components == 1 || components == 3;
}

// The JPEG's pixels, unturned, as BGR; the EXIF orientation is ignored as
// by DecodeFile. Empty when the decoder fails.
cv::Mat DecodeJpegMat(const std::string& bytes) {
    g_decodes.fetch_add(1);
    // A header over the held bytes: OpenCV reads them in place.
    const cv::Mat encoded(1, int(bytes.size()), CV_8UC1, const_cast<char*>(bytes.data()));
    try {
        return cv::imdecode(encoded, cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION);
    } catch (const cv::Exception&) {
        return {};
    }
}

void TurnMat(cv::Mat& m, int quarterTurns) {
    const int q = ((quarterTurns % 4) + 4) % 4;
    if (q == 0 || m.empty())
        return;
    cv::Mat turned;
    cv::rotate(m, turned,
               q == 1   ? cv::ROTATE_90_CLOCKWISE
               : q == 2 ? cv::ROTATE_180
                        : cv::ROTATE_90_COUNTERCLOCKWISE);
    m = turned;
}

}  // namespace

// The part of a picture its background decodes share with it: they may end
// after the picture is gone.
struct EncodedPicture::Shared {
    struct Decoding {
        int divisor;
        std::vector<QPointer<QObject>> repaint;  // each updated once when it lands
    };
    std::mutex mutex;
    bool alive = true;
    int turns = 0;
    std::string problem;
    std::vector<Decoding> pending;
};

// The decoded images of the pictures over the same bytes with the same turns,
// kept in the cache under one key. Only pictures hold it, never a decode: the
// last picture gone takes the images out of the cache.
struct EncodedPicture::Images {
    std::uint64_t id = PictureCache::NewPictureId();
    const std::string* bytes = nullptr;  // with turns, what the registry knows it by
    int turns = 0;
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    ~Images();
};

// The images of every picture alive, by bytes and turns. Bytes held by a
// picture stay at their address for as long as its images live.
struct EncodedPicture::Registry {
    std::mutex mutex;
    std::map<std::pair<const std::string*, int>, std::weak_ptr<Images>> byKey;

    static Registry& Instance() {
        // Never destroyed: pictures held by other statics may end after it.
        static Registry* registry = new Registry;
        return *registry;
    }
};

EncodedPicture::Images::~Images() {
    {
        Registry& r = Registry::Instance();
        std::lock_guard lock(r.mutex);
        // A picture made meanwhile may have put images of its own there.
        const auto it = r.byKey.find({bytes, turns});
        if (it != r.byKey.end() && it->second.expired())
            r.byKey.erase(it);
    }
    {
        // A decode that ends later must neither cache nor repaint anything.
        std::lock_guard lock(shared->mutex);
        shared->alive = false;
    }
    PictureCache::Instance().Remove(id);
}

std::shared_ptr<EncodedPicture::Images> EncodedPicture::ImagesOf(const std::string* bytes,
                                                                 int turns,
                                                                 const std::string& problem) {
    Registry& r = Registry::Instance();
    std::lock_guard lock(r.mutex);
    std::weak_ptr<Images>& entry = r.byKey[{bytes, turns}];
    if (auto held = entry.lock())
        return held;
    auto images = std::make_shared<Images>();
    images->bytes = bytes;
    images->turns = turns;
    images->shared->turns = turns;
    images->shared->problem = problem;
    entry = images;
    return images;
}

void EncodedPicture::Rekey(const std::shared_ptr<Images>& images, int turns) {
    Registry& r = Registry::Instance();
    std::lock_guard lock(r.mutex);
    const auto old = r.byKey.find({images->bytes, images->turns});
    if (old != r.byKey.end() && old->second.lock() == images)
        r.byKey.erase(old);
    images->turns = turns;
    // When images of that turn live already, these stay unregistered: they
    // only go unshared.
    std::weak_ptr<Images>& entry = r.byKey[{images->bytes, turns}];
    if (entry.expired())
        entry = images;
}

EncodedPicture::Header EncodedPicture::Inspect(const std::string& bytes) {
    Header h;
    {
        QByteArray data = QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()));
        QBuffer buffer(&data);
        if (bytes.empty() || !buffer.open(QIODevice::ReadOnly)) {
            h.problem = kNotAPicture;
            return h;
        }
        QImageReader reader(&buffer);
        h.format = reader.format();
        if (!IsReadFormat(h.format)) {
            h.problem = kNotAPicture;
            return h;
        }
        h.size = reader.size();
    }
    const std::int64_t w = h.size.width(), height = h.size.height();
    if (w <= 0 || height <= 0) {
        h.damaged = true;
        h.problem = kNoSize;
        return h;
    }
    if (w * height > kMaxPixels) {
        h.tooLarge = true;
        h.problem = "размер " + std::to_string(w) + "x" + std::to_string(height) +
                    " больше допустимого (" + std::to_string(kMaxPixels / 1'000'000) +
                    " мегапикселей)";
        return h;
    }
    const QByteArray& f = h.format;
    const bool complete = f == "jpeg" || f == "jpg"  ? JpegIsComplete(bytes)
                          : f == "png"               ? PngIsComplete(bytes)
                          : f == "bmp" || f == "dib" ? BmpIsComplete(bytes)
                                                     : true;
    if (!complete) {
        h.damaged = true;
        h.problem = kCut;
    }
    return h;
}

std::unique_ptr<EncodedPicture> EncodedPicture::FromBytes(std::shared_ptr<const std::string> bytes,
                                                          Header* header) {
    Header h = Inspect(bytes ? *bytes : std::string());
    if (header)
        *header = h;
    if (!h.problem.empty())
        return nullptr;
    return std::unique_ptr<EncodedPicture>(
        new EncodedPicture(std::move(bytes), std::move(h.format), h.size, {}));
}

std::unique_ptr<EncodedPicture> EncodedPicture::Keep(std::shared_ptr<const std::string> bytes) {
    if (!bytes)
        bytes = std::make_shared<const std::string>();
    Header h = Inspect(*bytes);
    // The size the headers give, even of a picture that cannot be shown,
    // keeps the page's points where they were on it.
    const QSize size = h.size.width() > 0 && h.size.height() > 0 ? h.size : QSize(0, 0);
    return std::unique_ptr<EncodedPicture>(
        new EncodedPicture(std::move(bytes), std::move(h.format), size, std::move(h.problem)));
}

int EncodedPicture::DivisorFor(double devicePixels) {
    int divisor = 1;
    for (int d : kDivisors) {
        if (1.0 / d >= devicePixels)
            divisor = d;
    }
    return divisor;
}

std::uint64_t EncodedPicture::DecodeCount() {
    return g_decodes.load();
}

void EncodedPicture::WaitForBackgroundDecodes() {
    DecodePool().waitForDone();
}

EncodedPicture::EncodedPicture(std::shared_ptr<const std::string> bytes, QByteArray format,
                               QSize size, std::string problem, int turns)
    : bytes_(std::move(bytes)),
      format_(std::move(format)),
      fileSize_(size),
      images_(ImagesOf(bytes_.get(), turns, problem)) {}

EncodedPicture::~EncodedPicture() = default;

int EncodedPicture::Turns() const {
    return images_->turns;
}

std::unique_ptr<EncodedPicture> EncodedPicture::Copy() const {
    std::unique_ptr<EncodedPicture> copy(
        new EncodedPicture(bytes_, format_, fileSize_, Problem(), Turns()));
    copy->failureReported_ = failureReported_;
    return copy;
}

int EncodedPicture::Width() const {
    return Turns() % 2 ? fileSize_.height() : fileSize_.width();
}

int EncodedPicture::Height() const {
    return Turns() % 2 ? fileSize_.width() : fileSize_.height();
}

std::string EncodedPicture::Problem() const {
    std::lock_guard lock(images_->shared->mutex);
    return images_->shared->problem;
}

bool EncodedPicture::TakeFailureToReport() {
    if (failureReported_ || !Failed())
        return false;
    failureReported_ = true;
    return true;
}

void EncodedPicture::Turn(int quarterTurns) {
    const int q = ((quarterTurns % 4) + 4) % 4;
    if (q == 0)
        return;
    const int turns = (Turns() + q) % 4;
    if (images_.use_count() > 1) {
        // The other pictures keep their turn and their images.
        images_ = ImagesOf(bytes_.get(), turns, Problem());
        return;
    }
    Rekey(images_, turns);
    // Under the lock a decode landing now turns its image the new way.
    Shared& shared = *images_->shared;
    std::lock_guard lock(shared.mutex);
    shared.turns = turns;
    // Turning what is held costs far less than decoding again.
    PictureCache::Instance().Transform(images_->id,
                                       [q](const QImage& image) { return Turned(image, q); });
}

QImage EncodedPicture::Pixels(int divisor) {
    if (Failed())
        return {};
    PictureCache& cache = PictureCache::Instance();
    QImage image = cache.Find(images_->id, divisor);
    if (!image.isNull())
        return image;
    image = DecodeFile(*bytes_, format_, fileSize_, divisor);
    if (image.isNull()) {
        std::lock_guard lock(images_->shared->mutex);
        images_->shared->problem = kDamaged;
        return {};
    }
    image = Turned(image, Turns());
    cache.Insert(images_->id, divisor, image);
    return image;
}

QImage EncodedPicture::PixelsSoon(int divisor, QPointer<QObject> repaint, bool* wanted) {
    PictureCache& cache = PictureCache::Instance();
    const QImage image = cache.Peek(images_->id, divisor);
    if (wanted)
        *wanted = !image.isNull();
    if (!image.isNull())
        return image;
    StartDecode(divisor, std::move(repaint));
    return cache.Closest(images_->id, divisor);
}

void EncodedPicture::Prefetch(int divisor) {
    // A guess must not push the images on screen out of the cache.
    const std::int64_t bytes = std::int64_t(ScaledSize(fileSize_, divisor).width()) *
                               ScaledSize(fileSize_, divisor).height() * 4;
    if (bytes > std::int64_t(PictureCache::kDefaultBudget / 4))
        return;
    if (PictureCache::Instance().Peek(images_->id, divisor).isNull())
        StartDecode(divisor, nullptr);
}

bool EncodedPicture::StartDecode(int divisor, QPointer<QObject> repaint) {
    const std::shared_ptr<Shared>& shared = images_->shared;
    {
        std::lock_guard lock(shared->mutex);
        if (!shared->problem.empty())
            return false;
        auto& pending = shared->pending;
        const auto running =
            std::find_if(pending.begin(), pending.end(),
                         [divisor](const Shared::Decoding& d) { return d.divisor == divisor; });
        if (running != pending.end()) {
            // Another picture of the same images asked first: this one's view
            // is repainted by the same landing, once.
            auto& views = running->repaint;
            if (repaint && std::find(views.begin(), views.end(), repaint) == views.end())
                views.push_back(std::move(repaint));
            return false;
        }
        Shared::Decoding decoding{divisor, {}};
        if (repaint)
            decoding.repaint.push_back(std::move(repaint));
        pending.push_back(std::move(decoding));
    }
    WaitAtApplicationEnd();
    DecodePool().start(
        [shared, bytes = bytes_, format = format_, size = fileSize_, id = images_->id, divisor] {
            bool wanted = false;
            {
                std::lock_guard lock(shared->mutex);
                wanted = shared->alive;
            }
            // A decode still waiting when its picture went is dropped: it
            // would only take a worker from the pictures shown.
            const QImage image = wanted ? DecodeFile(*bytes, format, size, divisor) : QImage();
            std::lock_guard lock(shared->mutex);
            auto& pending = shared->pending;
            std::vector<QPointer<QObject>> repaint;
            for (auto it = pending.begin(); it != pending.end(); ++it) {
                if (it->divisor == divisor) {
                    repaint = std::move(it->repaint);
                    pending.erase(it);
                    break;
                }
            }
            if (!shared->alive)
                return;
            if (image.isNull()) {
                shared->problem = kDamaged;
            } else {
                PictureCache::Instance().Insert(id, divisor, Turned(image, shared->turns));
            }
            // Posted under the lock: the picture, and the program with it, cannot
            // end before the post is made.
            if (repaint.empty())
                return;
            if (QCoreApplication* app = QCoreApplication::instance())
                QMetaObject::invokeMethod(
                    app,
                    [repaint = std::move(repaint)] {
                        for (const QPointer<QObject>& view : repaint)
                            if (view)
                                QMetaObject::invokeMethod(view.data(), "update");
                    },
                    Qt::QueuedConnection);
        });
    return true;
}

QImage EncodedPicture::FullPixels() {
    if (Failed())
        return {};
    QImage image = PictureCache::Instance().Find(images_->id, 1);
    if (!image.isNull())
        return image;
    image = DecodeFile(*bytes_, format_, fileSize_, 1);
    if (image.isNull()) {
        std::lock_guard lock(images_->shared->mutex);
        images_->shared->problem = kDamaged;
        return {};
    }
    return Turned(image, Turns());
}

cv::Mat EncodedPicture::FullMat(bool grey) {
    if (Failed())
        return {};
    cv::Mat m;
    // Pixels already held cost less than a decode; a miss counts the decode.
    if (DecodesAlikeInOpenCv(*bytes_, format_) &&
        PictureCache::Instance().Find(images_->id, 1).isNull()) {
        m = DecodeJpegMat(*bytes_);
        if (!m.empty() && grey) {
            cv::Mat g;
            cv::cvtColor(m, g, cv::COLOR_BGR2GRAY);
            m = g;  // the colour pixels go before the turn
        }
        if (!m.empty()) {
            TurnMat(m, Turns());
            return m;
        }
        // What OpenCV refuses, Qt may still read; it decides as before.
    }
    const QImage pixels = FullPixels();
    if (pixels.isNull())
        return {};
    const QImage bgr = pixels.convertToFormat(QImage::Format_BGR888);
    const cv::Mat view(bgr.height(), bgr.width(), CV_8UC3, const_cast<uchar*>(bgr.constBits()),
                       std::size_t(bgr.bytesPerLine()));
    if (grey)
        cv::cvtColor(view, m, cv::COLOR_BGR2GRAY);
    else
        view.copyTo(m);
    return m;
}
