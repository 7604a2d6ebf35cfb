#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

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
class EncodedPicture {
public:
    static constexpr int kDivisors[] = {1, 2, 4, 8};

    // Reads the header and checks the data with a small decode (which also
    // seeds the cache); null when the bytes are not a complete picture of
    // one of the five formats.
    static std::unique_ptr<EncodedPicture> FromBytes(std::string bytes);

    // The coarsest divisor whose image still has at least `devicePixels`
    // device pixels per picture pixel; 1 (full size) when more are needed.
    static int DivisorFor(double devicePixels);

    EncodedPicture(const EncodedPicture&) = delete;
    EncodedPicture& operator=(const EncodedPicture&) = delete;
    ~EncodedPicture();

    // A picture of its own with the same bytes and turns; it decodes anew.
    std::unique_ptr<EncodedPicture> Copy() const;

    const std::string& Bytes() const { return *bytes_; }
    // Size in pixels as turned.
    int Width() const;
    int Height() const;

    // Turns by quarter turns, clockwise for positive counts.
    void Turn(int quarterTurns);

    // The turned pixels at 1/divisor of the size: from the cache, or decoded
    // and cached. Null when decoding fails.
    QImage Pixels(int divisor);
    // The turned pixels at full size, for one-off use: taken from the cache
    // when there, otherwise decoded without filling the cache with them.
    QImage FullPixels();

private:
    EncodedPicture(std::shared_ptr<const std::string> bytes, QByteArray format, QSize size);
    QImage Decode(int divisor) const;

    std::shared_ptr<const std::string> bytes_;  // never changed, so copies share them
    QByteArray format_;
    QSize fileSize_;  // as stored in the file, before any turn
    int turns_ = 0;   // clockwise quarter turns, 0..3
    std::uint64_t id_;
};
