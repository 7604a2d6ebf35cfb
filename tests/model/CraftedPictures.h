#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <string>

// Small picture files whose headers lie or whose data is damaged: a few
// hundred bytes that claim 65000 x 65000 pixels, a PNG whose pixel data
// fails its checksum while its headers are whole.
namespace crafted {

inline std::string Encoded(const QImage& image, const char* format, int quality = -1) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return data.toStdString();
}

// Pixels that compress badly, so that the file is mostly pixel data.
inline QImage Noise(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    std::uint32_t state = 4711;
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            state = state * 1664525u + 1013904223u;
            image.setPixel(c, r, state >> 8);
        }
    return image;
}

inline void PutBigEndian16(std::string& s, std::size_t at, int v) {
    s[at] = char((v >> 8) & 0xFF);
    s[at + 1] = char(v & 0xFF);
}

inline void PutBigEndian32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        s[at + i] = char((v >> (24 - 8 * i)) & 0xFF);
}

inline std::uint32_t Crc32(const std::string& s, std::size_t from, std::size_t count) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = from; i < from + count; ++i) {
        crc ^= static_cast<unsigned char>(s[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A complete 16 x 16 JPEG whose frame header claims w x h (at most 65535).
inline std::string JpegClaiming(int w, int h) {
    std::string s = Encoded(Noise(16, 16), "JPEG", 80);
    const std::size_t sof = s.find("\xFF\xC0");
    if (sof == std::string::npos)
        return {};
    PutBigEndian16(s, sof + 5, h);
    PutBigEndian16(s, sof + 7, w);
    return s;
}

// A complete 16 x 16 PNG whose IHDR claims w x h, its checksum mended.
inline std::string PngClaiming(int w, int h) {
    std::string s = Encoded(Noise(16, 16), "PNG");
    // Signature (8), length (4), "IHDR" (4), width, height, ...; the CRC
    // covers the type and the 13 data bytes.
    PutBigEndian32(s, 16, std::uint32_t(w));
    PutBigEndian32(s, 20, std::uint32_t(h));
    PutBigEndian32(s, 29, Crc32(s, 12, 17));
    return s;
}

// A PNG whose headers and end are whole but whose pixel data is damaged:
// only decoding finds it out.
inline std::string PngWithDamagedPixels() {
    std::string s = Encoded(Noise(64, 48), "PNG");
    const std::size_t idat = s.find("IDAT");
    if (idat == std::string::npos)
        return {};
    s[idat + 40] = char(s[idat + 40] ^ 0x5A);
    return s;
}

}  // namespace crafted
