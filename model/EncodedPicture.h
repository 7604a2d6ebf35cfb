#pragma once

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QSize>

#include <opencv2/core/mat.hpp>

#include <cstdint>
#include <memory>
#include <string>

// A picture kept as the bytes of its file (JPEG, BMP, GIF, TIFF or PNG).
// Pixels are decoded only when asked for, at 1/1, 1/2, 1/4 or 1/8 of the
// size (JPEG decodes the smaller sizes far faster), and the decoded images
// live in the shared PictureCache. Quarter turns apply to every decoded
// image; the bytes stay as the file had them. The EXIF orientation is never
// applied: the Windows program ignored it, and its users turned pictures by
// hand.
//
// The bytes are shared, never copied: with the document stream they came
// from, and with every copy of the picture. A document of a hundred photos
// holds each file's bytes once.
class EncodedPicture {
public:
    static constexpr int kDivisors[] = {1, 2, 4, 8};
    // A larger picture is refused: its full-size pixels would not fit in
    // memory beside the rest of a document.
    static constexpr std::int64_t kMaxPixels = 200'000'000;

    // What the file's headers say, read without decoding any pixel; the
    // problem (Russian, for the user) is empty when the picture looks whole.
    struct Header {
        QByteArray format;
        QSize size;
        std::string problem;
        bool tooLarge = false;  // the problem is the size bound
        bool damaged = false;   // a picture of the five formats, but cut short or sizeless
    };
    static Header Inspect(const std::string& bytes);

    // A picture over the bytes when their headers show a complete picture of
    // one of the five formats within the size bound; null otherwise, with the
    // reason in `problem`. Decodes nothing.
    static std::unique_ptr<EncodedPicture> FromBytes(std::shared_ptr<const std::string> bytes,
                                                     Header* header = nullptr);
    // A picture over the bytes whatever they hold, so that they can be saved
    // back unchanged; one that failed the header checks has its Problem() and
    // never decodes.
    static std::unique_ptr<EncodedPicture> Keep(std::shared_ptr<const std::string> bytes);

    // The coarsest divisor whose image still has at least `devicePixels`
    // device pixels per picture pixel; 1 (full size) when more are needed.
    static int DivisorFor(double devicePixels);

    // Decodes run so far by every picture of the program (statistics and tests).
    static std::uint64_t DecodeCount();
    // Returns once no background decode runs or waits; what they decoded is
    // in the cache then.
    static void WaitForBackgroundDecodes();

    EncodedPicture(const EncodedPicture&) = delete;
    EncodedPicture& operator=(const EncodedPicture&) = delete;
    // A background decode still running for it ends without a trace.
    ~EncodedPicture();

    // A picture of its own over the same bytes, with the same turns. Pictures
    // over the same bytes turned alike share their decoded images (a file of
    // a thousand fragments of one picture decodes it once); the images go
    // with the last of them, and one turned on its own decodes anew.
    std::unique_ptr<EncodedPicture> Copy() const;

    const std::string& Bytes() const { return *bytes_; }
    const std::shared_ptr<const std::string>& SharedBytes() const { return bytes_; }
    // Size in pixels as turned; 0 when the headers gave none.
    int Width() const;
    int Height() const;

    // Why the picture cannot be shown: found by the header checks, or by a
    // decode that failed. Empty while it is believed readable.
    std::string Problem() const;
    bool Failed() const { return !Problem().empty(); }
    // The user is told of a failure once; true the first time it is asked
    // after a failure.
    bool TakeFailureToReport();

    // Turns by quarter turns, clockwise for positive counts.
    void Turn(int quarterTurns);

    // The turned pixels at 1/divisor of the size: from the cache, or decoded
    // and cached. Null when decoding fails.
    QImage Pixels(int divisor);
    // The same without waiting: the cached image when held; otherwise a
    // decode starts in the background (once) and whatever other size of the
    // picture is held comes back meanwhile (maybe none). When the decode ends,
    // successful or not, `repaint` gets an update() in its own thread.
    // `wanted`, when given, tells whether the image is of that size.
    QImage PixelsSoon(int divisor, QPointer<QObject> repaint, bool* wanted = nullptr);
    // Decodes that size in the background unless held, so that showing the
    // picture later costs nothing; not when the image would take more than
    // a quarter of the cache.
    void Prefetch(int divisor);
    // The turned pixels at full size, for one-off use: taken from the cache
    // when there, otherwise decoded without filling the cache with them.
    QImage FullPixels();
    // The same as an 8-bit matrix, BGR or grey (grey as cv::cvtColor makes it
    // from the BGR one). A JPEG is decoded by OpenCV straight from the held
    // bytes, which needs a fraction of the memory and time of going through
    // a QImage; its pixels are the same, since both use the same libjpeg.
    // Empty when decoding fails.
    cv::Mat FullMat(bool grey);

private:
    struct Shared;
    struct Images;
    struct Registry;
    // The images of the pictures over those bytes with those turns; new ones
    // (knowing the problem found) when none are alive.
    static std::shared_ptr<Images> ImagesOf(const std::string* bytes, int turns,
                                            const std::string& problem);
    // Images turned in place move to the key of their new turns.
    static void Rekey(const std::shared_ptr<Images>& images, int turns);
    EncodedPicture(std::shared_ptr<const std::string> bytes, QByteArray format, QSize size,
                   std::string problem, int turns = 0);
    // Starts a background decode unless one of that size runs; false when
    // one runs already or the picture is known to fail.
    bool StartDecode(int divisor, QPointer<QObject> repaint);
    int Turns() const;

    std::shared_ptr<const std::string> bytes_;  // never changed, so copies share them
    QByteArray format_;
    QSize fileSize_;  // as stored in the file, before any turn
    bool failureReported_ = false;
    // The decoded images, shared with the pictures of the same bytes and turns
    // (their key holds this picture's clockwise quarter turns, 0..3).
    std::shared_ptr<Images> images_;
};
