#include <gtest/gtest.h>

#include <png.h>

#include <QBuffer>
#include <QImage>

#include <string>
#include <vector>

#include "model/EncodedPicture.h"
#include "model/PngDecode.h"

namespace {

std::string Png(const QImage& image) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "PNG"));
    return data.toStdString();
}

// The picture of every pixel a colour of its own, some of them translucent.
QImage Pattern(int w, int h, QImage::Format format) {
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y,
                           qRgba((x * 37 + y * 11) % 256, (x * 5 + y * 23) % 256, (x * y) % 256,
                                 (x + y) % 3 == 0 ? 128 : 255));
    return image.convertToFormat(format);
}

// The expected reduction: blocks of divisor x divisor averaged, premultiplied.
QRgb BlockAverage(const QImage& full, int bx, int by, int d) {
    const QImage p = full.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    long s[4] = {0, 0, 0, 0};
    int n = 0;
    for (int y = by * d; y < std::min(p.height(), (by + 1) * d); ++y)
        for (int x = bx * d; x < std::min(p.width(), (bx + 1) * d); ++x) {
            const QRgb c = p.pixel(x, y);
            s[0] += qRed(c), s[1] += qGreen(c), s[2] += qBlue(c), s[3] += qAlpha(c);
            ++n;
        }
    return qRgba(int((s[0] + n / 2) / n), int((s[1] + n / 2) / n), int((s[2] + n / 2) / n),
                 int((s[3] + n / 2) / n));
}

std::string InterlacedPng(int w, int h) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<char*>(data), n);
        },
        nullptr);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_ADAM7,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_byte> pixels(std::size_t(w) * h, 90);
    std::vector<png_bytep> rows(h);
    for (int y = 0; y < h; ++y)
        rows[y] = pixels.data() + std::size_t(y) * w;
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace

// Every kind of PNG (colour, with alpha, grey, palette, 16 bits) reduced row
// by row gives the block averages of its full-size pixels, edges included.
TEST(PngDecode, ReducesEveryKindToTheBlockAverages) {
    const struct {
        const char* name;
        QImage::Format format;
    } kinds[] = {{"rgb", QImage::Format_RGB32},
                 {"rgba", QImage::Format_ARGB32},
                 {"grey", QImage::Format_Grayscale8},
                 {"palette", QImage::Format_Indexed8},
                 {"16 bits", QImage::Format_RGBA64}};
    for (const auto& kind : kinds) {
        for (int d : {2, 4, 8}) {
            SCOPED_TRACE(std::string(kind.name) + " 1/" + std::to_string(d));
            const std::string bytes = Png(Pattern(45, 29, kind.format));
            QImage full;
            ASSERT_TRUE(full.loadFromData(QByteArray::fromStdString(bytes), "PNG"));
            bool handled = false;
            const QImage reduced = DecodePngReduced(bytes, d, handled);
            ASSERT_TRUE(handled);
            ASSERT_EQ(reduced.size(), QSize((45 + d - 1) / d, (29 + d - 1) / d));
            const QImage got = reduced.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            int off = 0;
            for (int y = 0; y < got.height(); ++y)
                for (int x = 0; x < got.width(); ++x) {
                    const QRgb a = got.pixel(x, y), b = BlockAverage(full, x, y, d);
                    off += std::abs(qRed(a) - qRed(b)) > 2 || std::abs(qGreen(a) - qGreen(b)) > 2 ||
                           std::abs(qBlue(a) - qBlue(b)) > 2 || std::abs(qAlpha(a) - qAlpha(b)) > 2;
                }
            EXPECT_EQ(off, 0);
        }
    }
}

// A cut or damaged file gives no image; an interlaced one is left to the
// general decoder, through which the picture still decodes.
TEST(PngDecode, DamagedFilesFailAndInterlacedOnesAreLeftToQt) {
    const std::string bytes = Png(Pattern(64, 64, QImage::Format_RGB32));
    bool handled = false;
    EXPECT_TRUE(DecodePngReduced(bytes.substr(0, bytes.size() / 2), 4, handled).isNull());
    EXPECT_TRUE(handled);
    std::string flipped = bytes;
    flipped[bytes.size() / 2] ^= 0x55;
    EXPECT_TRUE(DecodePngReduced(flipped, 4, handled).isNull());
    EXPECT_TRUE(handled);

    const std::string interlaced = InterlacedPng(40, 30);
    EXPECT_TRUE(DecodePngReduced(interlaced, 4, handled).isNull());
    EXPECT_FALSE(handled);
    auto picture = EncodedPicture::FromBytes(std::make_shared<const std::string>(interlaced));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->Pixels(4).size(), QSize(10, 8));
}
