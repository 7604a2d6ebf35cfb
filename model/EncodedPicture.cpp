#include "model/EncodedPicture.h"

#include <QBuffer>
#include <QImageReader>
#include <QTransform>

#include <cstring>
#include <mutex>

#include "model/PictureCache.h"

namespace {

// The decode that checks a new picture: the cheapest one JPEG offers.
constexpr int kCheckDivisor = 8;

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

}  // namespace

std::unique_ptr<EncodedPicture> EncodedPicture::FromBytes(std::string bytes) {
    QByteArray format;
    QSize size;
    {
        QByteArray data = QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()));
        QBuffer buffer(&data);
        if (!buffer.open(QIODevice::ReadOnly))
            return nullptr;
        QImageReader reader(&buffer);
        format = reader.format();
        if (!IsReadFormat(format))
            return nullptr;
        size = reader.size();
    }
    if (size.width() <= 0 || size.height() <= 0)
        return nullptr;
    if ((format == "jpeg" || format == "jpg") && !JpegIsComplete(bytes))
        return nullptr;
    std::unique_ptr<EncodedPicture> picture(
        new EncodedPicture(std::make_shared<const std::string>(std::move(bytes)), format, size));
    if (picture->Pixels(kCheckDivisor).isNull())
        return nullptr;
    return picture;
}

int EncodedPicture::DivisorFor(double devicePixels) {
    int divisor = 1;
    for (int d : kDivisors) {
        if (1.0 / d >= devicePixels)
            divisor = d;
    }
    return divisor;
}

EncodedPicture::EncodedPicture(std::shared_ptr<const std::string> bytes, QByteArray format,
                               QSize size)
    : bytes_(std::move(bytes)),
      format_(std::move(format)),
      fileSize_(size),
      id_(PictureCache::NewPictureId()) {}

EncodedPicture::~EncodedPicture() {
    PictureCache::Instance().Remove(id_);
}

std::unique_ptr<EncodedPicture> EncodedPicture::Copy() const {
    std::unique_ptr<EncodedPicture> copy(new EncodedPicture(bytes_, format_, fileSize_));
    copy->turns_ = turns_;
    return copy;
}

int EncodedPicture::Width() const {
    return turns_ % 2 ? fileSize_.height() : fileSize_.width();
}

int EncodedPicture::Height() const {
    return turns_ % 2 ? fileSize_.width() : fileSize_.height();
}

void EncodedPicture::Turn(int quarterTurns) {
    const int q = ((quarterTurns % 4) + 4) % 4;
    if (q == 0)
        return;
    turns_ = (turns_ + q) % 4;
    // Turning what is held costs far less than decoding again.
    PictureCache::Instance().Transform(id_, [q](const QImage& image) { return Turned(image, q); });
}

QImage EncodedPicture::Pixels(int divisor) {
    PictureCache& cache = PictureCache::Instance();
    QImage image = cache.Find(id_, divisor);
    if (!image.isNull())
        return image;
    image = Decode(divisor);
    if (!image.isNull())
        cache.Insert(id_, divisor, image);
    return image;
}

QImage EncodedPicture::FullPixels() {
    QImage image = PictureCache::Instance().Find(id_, 1);
    return image.isNull() ? Decode(1) : image;
}

QImage EncodedPicture::Decode(int divisor) const {
    RaiseAllocationLimit();
    QByteArray data = QByteArray::fromRawData(bytes_->data(), qsizetype(bytes_->size()));
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer, format_);
    reader.setAutoTransform(false);
    if (divisor > 1)
        reader.setScaledSize(ScaledSize(fileSize_, divisor));
    QImage image;
    if (!reader.read(&image))
        return {};
    return Turned(image, turns_);
}
