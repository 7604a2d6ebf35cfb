/*
 * Checks the picture shapes BmpRect, BmpRectStream and BmpRectFile, together with EncodedPicture
 * and PictureCache. The checks cover loading from files, streams and documents, refusal of
 * unreadable or oversized pictures, stream names, EXIF captions, placing by two points, quarter
 * turns, drawing through a ViewPort, the OpenCV matrices, XML saving, release, copying and shared
 * decoding. Helpers build every input in memory (a pattern with a colour per pixel, a hand-written
 * GIF, EXIF-tagged JPEGs) and write it into a fresh temporary folder. PictureCache::Instance() and
 * EncodedPicture::DecodeCount() are process-wide, so the tests compare them before and after a
 * step rather than against absolute values.
 */
#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTransform>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <utime.h>

#include "document/ProjectData.h"
#include "model/BmpRect.h"
#include "model/BmpRectFile.h"
#include "model/BmpRectStream.h"
#include "model/EncodedPicture.h"
#include "model/Err.h"
#include "model/Geometry.h"
#include "model/PictureCache.h"
#include "model/ShapeRegistry.h"
#include "model/ViewPort.h"
#include "platform/FileDialog.h"
#include "platform/FileIO.h"
#include "platform/MessageBox.h"
#include "tests/model/CraftedPictures.h"
#include "tests/support/TestEnvironment.h"

namespace {

// A small picture whose every pixel has its own colour, so that a pixel in
// the wrong place, a turn the wrong way or a mirror shows.
constexpr int kW = 8, kH = 6;

// Red and blue change with the column and green with the row, so no two of the 8 x 6 pixels match;
// for kW and kH all channels stay within 0..255, e.g. (c=2, r=1) gives (70, 50, 200).
QRgb PatternColor(int c, int r) {
    return qRgb(10 + 30 * c, 10 + 40 * r, 250 - 25 * c);
}

// RGB32 carries no alpha, so a pixel read back compares equal to the qRgb that was set.
QImage Pattern() {
    QImage image(kW, kH, QImage::Format_RGB32);
    for (int r = 0; r < kH; ++r)
        for (int c = 0; c < kW; ++c)
            image.setPixel(c, r, PatternColor(c, r));
    return image;
}

// The pattern as the BGR matrix GetMat must give for the unturned file.
cv::Mat PatternMat() {
    // OpenCV takes rows first, so the matrix is 6 x 8 where the QImage is 8 wide and 6 high.
    cv::Mat m(kH, kW, CV_8UC3);
    for (int r = 0; r < kH; ++r)
        for (int c = 0; c < kW; ++c) {
            const QRgb p = PatternColor(c, r);
            // OpenCV's 8-bit colour order is BGR, so blue goes to channel 0 and red to channel 2;
            // the loaders' matrices are compared against this layout.
            m.at<cv::Vec3b>(r, c) = cv::Vec3b(qBlue(p), qGreen(p), qRed(p));
        }
    return m;
}

// Encodes through Qt into memory; a quality of -1 keeps Qt's default, and a failed save is
// reported with the format name but still returns whatever bytes were written.
std::string Bytes(const QImage& image, const char* format, int quality = -1) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format, quality)) << format;
    return data.toStdString();
}

std::string WriteFile(const std::string& path, const std::string& bytes) {
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before its path is handed back for use inline.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string NewDir() {
    return testenv::NewTempDir("bmprect");
}

// Qt writes no GIF, so the test does: LZW with a clear code before every two
// pixels keeps every code 3 bits wide and every pixel a literal.
std::string Gif(const std::vector<std::uint8_t>& indices, int w, int h,
                const std::array<QRgb, 4>& palette) {
    std::string out = "GIF89a";
    // GIF stores 16-bit values low byte first, e.g. a width of 32 is written as 0x20, 0x00.
    auto u16 = [&](int v) {
        out += char(v & 0xFF);
        out += char(v >> 8);
    };
    u16(w);
    u16(h);
    out += char(0x91);  // global table of 4 colours
    // Background colour index and pixel aspect ratio, both left at zero.
    out += '\0';
    out += '\0';
    for (QRgb c : palette) {
        out += char(qRed(c));
        out += char(qGreen(c));
        out += char(qBlue(c));
    }
    // Image separator, then the image at left 0 and top 0 with the full size, and a zero flags
    // byte: no local colour table and no interlacing.
    out += char(0x2C);
    u16(0);
    u16(0);
    u16(w);
    u16(h);
    out += '\0';
    // With a minimum code size of 2, codes 0 to 3 are the four palette entries, 4 is the clear
    // code and 5 the end code, and codes start 3 bits wide.
    out += char(2);  // minimum code size
    std::string data;
    std::uint32_t acc = 0;
    int bits = 0;
    // Packs each 3-bit code above the bits already held, lowest bits first as GIF requires, and
    // moves every full byte out; the accumulator never holds more than 10 bits.
    auto code = [&](int c) {
        acc |= std::uint32_t(c) << bits;
        bits += 3;
        while (bits >= 8) {
            data += char(acc & 0xFF);
            acc >>= 8;
            bits -= 8;
        }
    };
    // After a clear the decoder's next free entry is 6; two literals add only entry 6, so the
    // table never reaches 8 entries and the code width never grows to 4 bits.
    for (std::size_t i = 0; i < indices.size(); ++i) {
        if (i % 2 == 0)
            code(4);
        code(indices[i]);
    }
    code(5);
    // The last partial byte goes out with its unused high bits zero.
    if (bits > 0)
        data += char(acc & 0xFF);
    // GIF image data is split into sub-blocks of at most 255 bytes, each led by its length byte.
    for (std::size_t i = 0; i < data.size(); i += 255) {
        const std::string block = data.substr(i, 255);
        out += char(block.size());
        out += block;
    }
    // A zero-length sub-block ends the image data, and 0x3B closes the file.
    out += '\0';
    out += char(0x3B);
    return out;
}

// A canvas drawn through a view whose matrix only moves: one picture pixel is
// one device pixel.
struct Canvas {
    explicit Canvas(int w = 40, int h = 40, float dx = 10, float dy = 30)
        : image(w, h, QImage::Format_ARGB32_Premultiplied) {
        // The matrix is reset first and then set to a pure translation, so one world unit is one
        // device pixel unless a test sets its own scale.
        vp.InitMatrix();
        vp.SetMatrix({1, 0, 0, 1, dx, dy});
        image.fill(Qt::black);
    }
    void Draw(BmpRect& shape) {
        QPainter p(&image);
        shape.Draw(p, vp);
    }
    // The device pixel showing the world point.
    QRgb At(double x, double y) const {
        // World y grows upward and device y downward, so the point is flipped before the view's
        // matrix maps it; with the default offsets (10, 30), world (2, 5) lands on device (12,
        // 25).
        const QPointF d = vp.Transform().map(QPointF(x, -y));
        // Flooring picks the device pixel whose square holds the point, which is why callers pass
        // pixel centres such as c + 0.5.
        return image.pixel(int(std::floor(d.x())), int(std::floor(d.y())));
    }
    ViewPort vp;
    QImage image;
};

void ExpectCorners(const std::vector<PointD>& got, const std::vector<PointD>& want,
                   double tol = 1e-9) {
    // A size mismatch ends only this helper, so the corners are never indexed past the shorter
    // list.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, tol) << "corner " << i;
        EXPECT_NEAR(got[i].y, want[i].y, tol) << "corner " << i;
    }
}

}  // namespace

// ---------------------------------------------------------------- formats

TEST(BmpRectLoad, EveryFormatLoadsWithItsSizeAndPixels) {
    // Four flat quadrants; JPEG is compared away from their borders, which
    // its chroma smoothing blurs.
    constexpr int w = 32, h = 16;
    QImage quads(w, h, QImage::Format_RGB32);
    const std::array<QRgb, 4> colors = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255),
                                        qRgb(255, 255, 255)};
    std::vector<std::uint8_t> indices;
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            // Quadrant 0 is top-left, 1 top-right, 2 bottom-left and 3 bottom-right; the same
            // index goes into the GIF, so its palette shows the same colours as the other formats.
            const int q = (r >= h / 2) * 2 + (c >= w / 2);
            quads.setPixel(c, r, colors[q]);
            indices.push_back(std::uint8_t(q));
        }
    struct Case {
        const char* file;
        std::string bytes;
        bool lossy;
    };
    const Case cases[] = {
        {"a.jpg", Bytes(quads, "JPEG", 100), true},
        {"a.bmp", Bytes(quads, "BMP"), false},
        {"a.gif", Gif(indices, w, h, colors), false},
        {"a.tif", Bytes(quads, "TIFF"), false},
        {"a.png", Bytes(quads, "PNG"), false},
        // Bytes after the end of the image do not make a JPEG incomplete.
        {"tail.jpg", Bytes(quads, "JPEG", 100) + "trailing data", true},
    };
    const std::string dir = NewDir();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.file);
        BmpRect rect;
        ASSERT_TRUE(rect.LoadFromFile(WriteFile(dir + "/" + k.file, k.bytes)));
        EXPECT_TRUE(rect.IsFromFile());
        // A picture read from a file counts as from-file but not as loaded; pictures that come
        // from streams or documents report IsLoaded instead.
        EXPECT_FALSE(rect.IsLoaded());
        EXPECT_TRUE(rect.bComplete);
        EXPECT_EQ(rect.imageWidth, w);
        EXPECT_EQ(rect.imageHeight, h);
        // The kept bytes are the file's bytes exactly, including the trailing data of tail.jpg.
        EXPECT_EQ(rect.GetPictureBytes(), k.bytes);
        const cv::Mat m = rect.GetMat();
        ASSERT_EQ(m.type(), CV_8UC3);
        ASSERT_EQ(m.rows, h);
        ASSERT_EQ(m.cols, w);
        const int tolerance = k.lossy ? 12 : 0;
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) {
                // Skips rows and columns whose centres lie within 3 pixels of a quadrant border;
                // with h = 16, rows 5 to 10 are skipped, and with w = 32, columns 13 to 18.
                if (k.lossy && (std::abs(2 * r + 1 - h) < 6 || std::abs(2 * c + 1 - w) < 6))
                    continue;
                const QRgb want = quads.pixel(c, r);
                const cv::Vec3b got = m.at<cv::Vec3b>(r, c);
                // Channel 2 holds red, 1 green and 0 blue.
                ASSERT_LE(std::abs(got[2] - qRed(want)), tolerance) << c << "," << r;
                ASSERT_LE(std::abs(got[1] - qGreen(want)), tolerance) << c << "," << r;
                ASSERT_LE(std::abs(got[0] - qBlue(want)), tolerance) << c << "," << r;
            }
    }
}

TEST(BmpRectLoad, UnreadablePicturesAreRefusedWithoutCrashing) {
    const std::string dir = NewDir();
    // Mostly compressed pixel data, so that a cut falls inside it.
    QImage noisy(256, 192, QImage::Format_RGB32);
    // A fixed seed for a linear congruential generator makes the noise, and so the cut positions,
    // the same on every run.
    std::uint32_t state = 12345;
    for (int r = 0; r < noisy.height(); ++r)
        for (int c = 0; c < noisy.width(); ++c) {
            state = state * 1664525u + 1013904223u;
            // The top 24 bits of the state become the pixel, so the image compresses badly and
            // most of the file is pixel data.
            noisy.setPixel(c, r, state >> 8);
        }
    const std::string jpeg = Bytes(noisy, "JPEG", 90);
    const std::string png = Bytes(noisy, "PNG");
    struct Case {
        const char* name;
        std::optional<std::string> bytes;  // none: the file does not exist
    };
    // The cases are a file that does not exist, an empty file, text, pictures cut in half, a JPEG
    // without its last two bytes, and a JPEG cut to its first 300 bytes.
    const Case cases[] = {
        {"missing.jpg", std::nullopt},
        {"empty.jpg", std::string()},
        {"text.jpg", std::string("not a picture at all\n")},
        {"cut.jpg", jpeg.substr(0, jpeg.size() / 2)},
        {"end-marker-missing.jpg", jpeg.substr(0, jpeg.size() - 2)},
        {"cut.png", png.substr(0, png.size() / 2)},
        {"header-only.jpg", jpeg.substr(0, 300)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string path = dir + "/" + k.name;
        if (k.bytes)
            WriteFile(path, *k.bytes);
        BmpRect rect;
        // A refused file must leave no trace: no picture, no matrix, no outline and no bytes.
        EXPECT_FALSE(rect.LoadFromFile(path));
        EXPECT_FALSE(rect.HasPicture());
        EXPECT_TRUE(rect.GetMat().empty());
        EXPECT_TRUE(rect.GetOutlinePoints().empty());
        EXPECT_TRUE(rect.GetPictureBytes().empty());
        Canvas canvas;
        // Drawing a shape that holds no picture must neither crash nor paint anything.
        canvas.Draw(rect);  // draws nothing

        BmpRectStream stream;
        try {
            // The stream loader gets the same bytes (an empty string for the file that does not
            // exist) and must throw Err with its fixed message rather than return.
            stream.LoadFromStream(k.bytes.value_or(""), "s", "p", "t");
            ADD_FAILURE() << "no exception";
        } catch (const Err& e) {
            EXPECT_EQ(e.Message(), "Failed to load picture.");
        }
        EXPECT_FALSE(stream.HasPicture());
        EXPECT_FALSE(stream.IsLoaded());
    }
}

// A failed reload must not leave the earlier picture's stream name behind:
// the document writer takes a stream name as "this page has a picture".
TEST(BmpRectLoad, FailedReloadForgetsTheEarlierPicture) {
    const std::string dir = NewDir();
    const std::string good = WriteFile(dir + "/good.png", Bytes(Pattern(), "PNG"));
    const std::string bad = WriteFile(dir + "/bad.jpg", "not a picture");
    BmpRect rect;
    ASSERT_TRUE(rect.LoadFromFile(good));
    ASSERT_FALSE(rect.GetStreamName().empty());
    EXPECT_FALSE(rect.LoadFromFile(bad));
    // After the failed load the name, file flag and path from the good file are all gone, not only
    // the picture.
    EXPECT_TRUE(rect.GetStreamName().empty());
    EXPECT_FALSE(rect.IsFromFile());
    EXPECT_TRUE(rect.GetFilePath().empty());

    BmpRectStream stream;
    stream.LoadFromStream(Bytes(Pattern(), "PNG"), "a*1", "p", "t");
    // The stream loader likewise drops its earlier name and loaded state when it throws.
    EXPECT_THROW(stream.LoadFromStream("junk", "b*2", "p", "t"), Err);
    EXPECT_TRUE(stream.GetStreamName().empty());
    EXPECT_FALSE(stream.IsLoaded());
}

// Loading reads headers only: a picture over 200 megapixels is refused with
// its size named, whatever its few bytes; one at the bound is taken. Neither
// is decoded.
TEST(BmpRectLoad, TheSizeBoundIsCheckedFromTheHeaders) {
    // The bound is 200 megapixels: 20000 x 10000 is exactly 200,000,000 pixels and loads, while
    // 20000 x 10001 is 200,020,000 and is refused.
    const std::string dir = NewDir();
    const std::string tooLarge = "размер 65000x65000 больше допустимого (200 мегапикселей)";
    struct Case {
        const char* name;
        std::string bytes;
        bool loads;
        std::string problem;
    };
    const Case cases[] = {
        {"huge.jpg", crafted::JpegClaiming(65000, 65000), false, tooLarge},
        {"huge.png", crafted::PngClaiming(65000, 65000), false, tooLarge},
        {"over.png", crafted::PngClaiming(20000, 10001), false,
         "размер 20000x10001 больше допустимого (200 мегапикселей)"},
        {"at the bound.png", crafted::PngClaiming(20000, 10000), true, ""},
        {"at the bound.jpg", crafted::JpegClaiming(20000, 10000), true, ""},
        // No reason beyond the path for a file that is no picture.
        {"text.jpg", "no picture", false, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each crafted file is under 5000 bytes, so a refusal can only come from the size the
        // headers claim, not from the file's length.
        ASSERT_LT(k.bytes.size(), 5000u);
        const auto decodes = EncodedPicture::DecodeCount();
        BmpRect rect;
        EXPECT_EQ(rect.LoadFromFile(WriteFile(dir + "/" + k.name, k.bytes)), k.loads);
        EXPECT_EQ(rect.LoadProblem(), k.problem);
        EXPECT_EQ(rect.HasPicture(), k.loads);
        if (k.loads) {
            EXPECT_EQ(rect.imageWidth, 20000);
            EXPECT_EQ(rect.imageHeight, 10000);
        }
        // An unchanged decode count shows that neither refusing nor accepting decoded any pixels.
        EXPECT_EQ(EncodedPicture::DecodeCount(), decodes);
    }
}

// A document keeps every picture's bytes, readable or not, so that saving
// writes them back; what the headers show is told by the reader, what only a
// decode shows is told once, when the picture is first drawn.
TEST(BmpRectLoad, ADocumentKeepsPicturesItCannotShow) {
    const std::string jpeg = crafted::Encoded(crafted::Noise(64, 48), "JPEG", 90);
    struct Case {
        const char* name;
        std::string bytes;
        std::string problem;             // from the headers
        int width;                       // as the headers give it; 0: none
        std::vector<std::string> shown;  // messages when first drawn
    };
    const Case cases[] = {
        {"cut", jpeg.substr(0, jpeg.size() / 2), "файл рисунка обрезан", 64, {}},
        {"random bytes",
         std::string(3000, '\x5A'),
         "это не рисунок JPEG, BMP, GIF, TIFF или PNG",
         0,
         {}},
        {"huge",
         crafted::JpegClaiming(65000, 65000),
         "размер 65000x65000 больше допустимого (200 мегапикселей)",
         65000,
         {}},
        {"damaged pixels",
         crafted::PngWithDamagedPixels(),
         "",
         64,
         {"Не удалось показать снимок \"Фото 3\": данные рисунка повреждены."}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const auto bytes = std::make_shared<const std::string>(k.bytes);
        BmpRectStream rect;
        // Loading from a document returns the headers' problem as text instead of throwing, and
        // keeps the picture either way, so saving can write the bytes back.
        EXPECT_EQ(rect.LoadFromDocument(bytes, "IMG_3.JPG*1", "/p/IMG_3.JPG", "Фото 3"), k.problem);
        EXPECT_TRUE(rect.HasPicture());
        EXPECT_TRUE(rect.IsLoaded());
        EXPECT_EQ(rect.GetStreamName(), "IMG_3.JPG*1");
        // The pointers are compared, so the shape must hold the very string it was given.
        EXPECT_EQ(rect.GetSharedPictureBytes(), bytes) << "the bytes as they came";
        EXPECT_EQ(rect.GetPictureBytes(), k.bytes);
        // The width is whatever the headers gave; the random bytes have no readable header and
        // give 0.
        EXPECT_EQ(rect.imageWidth, k.width);

        platform::MessageRecorder messages;
        // Events are processed after each of two draws so that any message posted to the event
        // loop is recorded; the second draw must add nothing.
        for (int i = 0; i < 2; ++i) {
            Canvas canvas;
            canvas.Draw(rect);
            QCoreApplication::processEvents();
            EXPECT_EQ(canvas.image.pixel(20, 20), qRgb(0, 0, 0)) << "nothing drawn";
        }
        EXPECT_EQ(messages.Texts(), k.shown);
        // Even the damaged-pixels case, with no problem from the headers, has a picture problem
        // once a draw has tried to decode it.
        EXPECT_FALSE(rect.GetPictureProblem().empty());
        EXPECT_TRUE(rect.GetMat().empty());
        QCoreApplication::processEvents();
        EXPECT_EQ(messages.Texts(), k.shown) << "told once";
        EXPECT_EQ(rect.GetPictureBytes(), k.bytes);
    }
}

// The document stream's bytes are the picture's: loading shares them, and so
// does every copy of the picture.
TEST(BmpRectLoad, PictureBytesAreSharedNeverCopied) {
    const auto bytes = std::make_shared<const std::string>(Bytes(Pattern(), "PNG"));
    BmpRectStream strict;
    // The loader overload that takes the shared string keeps that same string rather than a copy.
    strict.LoadFromStream(bytes, "a*1", "p", "t");
    EXPECT_EQ(strict.GetSharedPictureBytes(), bytes);
    BmpRectStream rect;
    EXPECT_EQ(rect.LoadFromDocument(bytes, "a*1", "p", "t"), "");
    EXPECT_EQ(rect.GetSharedPictureBytes(), bytes);
    rect.TurnRight();
    // Copying into a plain BmpRect keeps only the base part, and the bytes still go with it by
    // pointer.
    const BmpRect copy(rect);
    EXPECT_EQ(copy.GetSharedPictureBytes(), bytes);
    EXPECT_EQ(&copy.GetPictureBytes(), bytes.get());
    // The copy decodes on its own and keeps the turn.
    cv::Mat right;
    cv::rotate(PatternMat(), right, cv::ROTATE_90_CLOCKWISE);
    // A further copy decodes on its own, and its matrix equals the pattern turned clockwise, so
    // the turn travels with each copy.
    EXPECT_EQ(cv::norm(BmpRect(copy).GetMat(), right, cv::NORM_INF), 0);
}

// A photo changed or deleted after loading must not change the document.
TEST(BmpRectLoad, KeepsTheFileBytesAsLoaded) {
    const std::string dir = NewDir();
    const std::string original = Bytes(Pattern(), "PNG");
    const std::string path = WriteFile(dir + "/photo.png", original);
    BmpRect rect;
    ASSERT_TRUE(rect.LoadFromFile(path));
    // The file is overwritten with a mirrored picture and then deleted, so matching bytes and
    // pixels show that loading read the whole file into memory.
    WriteFile(path, Bytes(Pattern().mirrored(true, false), "PNG"));
    EXPECT_EQ(rect.GetPictureBytes(), original);
    std::filesystem::remove(path);
    EXPECT_EQ(rect.GetPictureBytes(), original);
    const cv::Mat m = rect.GetMat();
    EXPECT_EQ(cv::norm(m, PatternMat(), cv::NORM_INF), 0);
}

// ---------------------------------------------------------------- names

TEST(BmpRectLoad, StreamNameIsTheFileNameAndTimeCutToThirtyOneUnits) {
    struct Case {
        std::string fileName;
        std::int64_t mtime;
        std::string want;
    };
    // The whole stream name, "*" and the time included, is cut to its last 31 UTF-16 units.
    // IMG_0001.JPG*1600000000 has 23 and stays whole; the Cyrillic name keeps its last 20
    // characters plus the 11 of "*1600000000".
    const Case cases[] = {
        {"IMG_0001.JPG", 1600000000, "IMG_0001.JPG*1600000000"},
        // 40 Cyrillic-heavy characters: cut by characters, not bytes.
        {"Снимок_места_дорожного_происшествия1.JPG", 1600000000, "го_происшествия1.JPG*1600000000"},
        // A character outside the BMP takes two of the 31 units.
        {"a\xF0\x9F\x98\x80"
         "bcdefghijklmnop.png",
         1600000000, "bcdefghijklmnop.png*1600000000"},
        {"old.png", -86400, "old.png*-86400"},
    };
    const std::string dir = NewDir();
    const std::string png = Bytes(Pattern(), "PNG");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.fileName);
        const std::string path = WriteFile(dir + "/" + k.fileName, png);
        // Sets both access and modification times to the case's seconds, so the name's time part
        // is known in advance.
        utimbuf times{time_t(k.mtime), time_t(k.mtime)};
        ASSERT_EQ(utime(path.c_str(), &times), 0);
        BmpRect rect;
        ASSERT_TRUE(rect.LoadFromFile(path));
        EXPECT_EQ(rect.GetStreamName(), k.want);
        EXPECT_EQ(rect.GetFilePath(), path);
    }
}

// ---------------------------------------------------------------- EXIF

namespace {

// Writes a JPEG of the pattern to a temporary file, puts the given ASCII tags into it through
// Exiv2 and returns the rewritten file's bytes.
std::string JpegWithExif(const std::vector<std::pair<const char*, std::string>>& tags) {
    const std::string dir = NewDir();
    const std::string path = WriteFile(dir + "/exif.jpg", Bytes(Pattern(), "JPEG", 90));
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    auto image = Exiv2::ImageFactory::open(path);
#pragma GCC diagnostic pop
    image->readMetadata();
    Exiv2::ExifData exif;
    for (const auto& [key, value] : tags) {
        Exiv2::AsciiValue v;
        v.read(value);
        exif.add(Exiv2::ExifKey(key), &v);
    }
    // The tags replace all EXIF data, so only the listed tags are present.
    image->setExifData(exif);
    image->writeMetadata();
    std::string bytes;
    EXPECT_TRUE(platform::ReadFileBytes(path, bytes));
    return bytes;
}

}  // namespace

TEST(BmpRectExif, CaptionHoldsTitleMakeModelAndDate) {
    struct Case {
        const char* name;
        std::string bytes;
        std::u16string caption;
    };
    // The caption joins the title, make, model and date with ", " and keeps empty fields, so a
    // picture without EXIF still gets three separators.
    const Case cases[] = {
        {"all tags",
         JpegWithExif({{"Exif.Image.Make", "Canon"},
                       {"Exif.Image.Model", "Canon EOS 5D"},
                       {"Exif.Image.DateTime", "2019:05:04 12:30:00"}}),
         u"Снимок 1, Canon, Canon EOS 5D, 2019:05:04 12:30:00"},
        // An 8-bit Windows text is read as Windows-1251; text after a NUL is
        // not part of the value.
        {"cp1251 and NUL",
         JpegWithExif({{"Exif.Image.Make", std::string("\xCA\xE8\xE5\xE2", 4)},
                       {"Exif.Image.Model", std::string("Zenit\0junk", 10)}}),
         u"Снимок 1, Киев, Zenit, "},
        {"UTF-8 stays", JpegWithExif({{"Exif.Image.Make", "Зенит"}}), u"Снимок 1, Зенит, , "},
        {"no EXIF", Bytes(Pattern(), "PNG"), u"Снимок 1, , , "},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        BmpRectStream rect;
        rect.LoadFromStream(k.bytes, "IMG*1", "/photos/a.jpg", "Снимок 1");
        EXPECT_TRUE(rect.bCaption);
        // std::u16string is compared with EXPECT_TRUE and turned into UTF-8 through QString for
        // the message, so a mismatch shows readable text.
        EXPECT_TRUE(rect.captionText == k.caption)
            << QString::fromStdU16String(rect.captionText).toStdString();
        EXPECT_EQ(rect.GetTitle(), "Снимок 1");
        EXPECT_EQ(rect.GetInfo().title, "Снимок 1");
    }
}

TEST(BmpRectExif, AbsentTagsAndAMissingPictureLeaveTheOutputs) {
    BmpRectStream rect;
    std::string make = "m", model = "o", date = "d";
    // With no picture, all three outputs keep their earlier values.
    rect.ReadExifTags(make, model, date);
    EXPECT_EQ(make + model + date, "mod");

    rect.LoadFromStream(JpegWithExif({{"Exif.Image.Model", "X100"}}), "s", "", "t");
    // Only the model is present, so only model changes; make and date keep what the caller put in.
    rect.ReadExifTags(make, model, date);
    EXPECT_EQ(make, "m");
    EXPECT_EQ(model, "X100");
    EXPECT_EQ(date, "d");
}

// ---------------------------------------------------------------- placing

TEST(BmpRectPlace, CornersFollowThePlacingPoints) {
    const double w = 40, h = 30;
    const double c30 = std::cos(kPi / 6), s30 = 0.5;
    struct Case {
        const char* name;
        PointD r1, r2, s1, s2;
        std::vector<PointD> want;
    };
    // The picture is one unit a pixel and is not scaled by the distance between the points, so
    // every aligned case, near or far, gives the same corners.
    const std::vector<PointD> atOrigin = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    const Case cases[] = {
        {"aligned, farther", {0, 0}, {0, 10}, {0, 0}, {0, 100}, atOrigin},
        {"aligned, at the reference distance", {0, 0}, {0, 10}, {0, 0}, {0, 10}, atOrigin},
        {"aligned, nearer", {0, 0}, {0, 10}, {0, 0}, {0, 4}, atOrigin},
        // asin cannot tell the opposite direction from the aligned one.
        {"opposite", {0, 0}, {0, 10}, {0, 0}, {0, -100}, atOrigin},
        {"one point",
         {0, 0},
         {0, 10},
         {7, 8},
         {7, 8},
         {{7, 8}, {7 + w, 8}, {7 + w, 8 + h}, {7, 8 + h}}},
        {"moved reference",
         {10, 5},
         {10, 15},
         {0, 0},
         {0, 50},
         {{-10, -5}, {w - 10, -5}, {w - 10, h - 5}, {-10, h - 5}}},
        {"turned 30 degrees counter-clockwise",
         {0, 0},
         {0, 10},
         {10, 20},
         {10 - 100 * s30, 20 + 100 * c30},
         {{10, 20},
          {10 + w * c30, 20 + w * s30},
          {10 + w * c30 - h * s30, 20 + w * s30 + h * c30},
          {10 - h * s30, 20 + h * c30}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        BmpRect rect;
        rect.SetImageSize(w, h);
        rect.SetReferencePoints(k.r1, k.r2);
        rect.PlaceByPoints(k.s1, k.s2);
        // The placing points are kept as given, whatever corners they produce.
        EXPECT_EQ(rect.vecBeg, k.s1);
        EXPECT_EQ(rect.vecEnd, k.s2);
        ExpectCorners({rect.corners.begin(), rect.corners.end()}, k.want, 1e-9);
    }
}

TEST(BmpRectPlace, LargePhotoIsPlacedAndTurnedWithoutHoldingItsPixels) {
    const std::string dir = NewDir();
    QImage photo(4000, 3000, QImage::Format_RGB32);
    photo.fill(qRgb(90, 120, 60));
    const std::string path = WriteFile(dir + "/big.jpg", Bytes(photo, "JPEG", 80));

    // The cache is shared, so its growth is measured from before the load.
    const auto before = std::int64_t(PictureCache::Instance().UsedBytes());
    BmpRect rect;
    ASSERT_TRUE(rect.LoadFromFile(path));
    // Loaded but not shown: at most an eighth-size image besides the file.
    EXPECT_LE(std::int64_t(PictureCache::Instance().UsedBytes()) - before,
              std::int64_t(500 * 375 * 4));

    rect.PlaceByPoints({0, 0}, {0, 100});
    // With one unit a pixel, the outline is the full pixel size even though no full-size image was
    // decoded.
    ExpectCorners(rect.GetOutlinePoints(), {{0, 0}, {4000, 0}, {4000, 3000}, {0, 3000}});
    EXPECT_EQ(rect.GetInfo().width, 4000);
    EXPECT_EQ(rect.GetInfo().height, 3000);

    // A quarter turn swaps width and height and the outline follows, still from the origin.
    rect.TurnRight();
    EXPECT_EQ(rect.imageWidth, 3000);
    EXPECT_EQ(rect.imageHeight, 4000);
    ExpectCorners(rect.GetOutlinePoints(), {{0, 0}, {3000, 0}, {3000, 4000}, {0, 4000}});
    EXPECT_EQ(rect.vecEnd, (PointD{0, 10}));

    // Zero turns changes nothing, and -1 undoes the right turn.
    rect.RotateQuarterTurns(0);
    EXPECT_EQ(rect.imageWidth, 3000);
    rect.RotateQuarterTurns(-1);
    EXPECT_EQ(rect.imageWidth, 4000);
    EXPECT_EQ(rect.imageHeight, 3000);
}

// A click is taken only on the picture, whichever way it is turned or placed.
TEST(BmpRectPlace, ContainsOnlyPointsOnItsPixels) {
    BmpRect none;
    none.SetImageSize(kW, kH);
    // A shape with a size but no picture contains no point at all.
    EXPECT_FALSE(none.ContainsPoint({1, 1})) << "no picture, no pixel";

    BmpRect rect;
    ASSERT_TRUE(rect.LoadFromFile(WriteFile(NewDir() + "/p.png", Bytes(Pattern(), "PNG"))));
    rect.PlaceByPoints({0, 0}, {0, 100});
    struct Case {
        PointD p;
        bool landscape, upright;  // inside the 8 x 6 picture, inside it turned to 6 x 8
    };
    // The picture covers x from 0 up to but not including 8 and y from 0 up to but not including
    // 6, so (7.9, 5.9) is inside while (8, 3) and (3, 6) are not; turned, it covers 0 <= x < 6 and
    // 0 <= y < 8.
    const Case cases[] = {
        {{0, 0}, true, true},      {{7.9, 5.9}, true, false},   {{5.9, 5.9}, true, true},
        {{7, 3}, true, false},     {{3, 7}, false, true},       {{8, 3}, false, false},
        {{3, 6}, false, true},     {{-0.1, 3}, false, false},   {{3, -0.1}, false, false},
        {{6, 7.99}, false, false}, {{5.99, 7.99}, false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rect.ContainsPoint(c.p), c.landscape) << c.p.x << "," << c.p.y;
    rect.TurnRight();
    for (const Case& c : cases)
        EXPECT_EQ(rect.ContainsPoint(c.p), c.upright) << "turned: " << c.p.x << "," << c.p.y;

    // Placed turned by 90 degrees counter-clockwise about its lower-left
    // corner at the origin: the picture covers -6 < x <= 0, 0 <= y < 8.
    rect.TurnLeft();
    rect.PlaceByPoints({0, 0}, {-100, 0});
    EXPECT_TRUE(rect.ContainsPoint({-1, 1}));
    EXPECT_TRUE(rect.ContainsPoint({-5.5, 7.5}));
    EXPECT_FALSE(rect.ContainsPoint({1, 1}));
    EXPECT_FALSE(rect.ContainsPoint({-1, -1}));
}

// ---------------------------------------------------------------- turns

TEST(BmpRectTurn, DrawnPixelsAndMatrixTurnTogether) {
    struct Case {
        int n;
        int rotate;  // cv::RotateFlags, or -1 for none
    };
    // Turns count modulo 4: 3 right turns equal one left turn, and -4 is no turn.
    const Case cases[] = {
        {0, -1},
        {1, cv::ROTATE_90_CLOCKWISE},
        {-1, cv::ROTATE_90_COUNTERCLOCKWISE},
        {-2, cv::ROTATE_180},
        {3, cv::ROTATE_90_COUNTERCLOCKWISE},
        {-4, -1},
    };
    const std::string path = WriteFile(NewDir() + "/pattern.png", Bytes(Pattern(), "PNG"));
    // Each case runs once on a picture never drawn and once on one drawn before turning, whose
    // decoded images are then already in the cache.
    for (bool shownBefore : {false, true}) {
        for (const Case& k : cases) {
            SCOPED_TRACE(testing::Message() << "n " << k.n << (shownBefore ? ", shown" : ""));
            BmpRect rect;
            ASSERT_TRUE(rect.LoadFromFile(path));
            if (shownBefore)
                Canvas().Draw(rect);
            // The matrix is made before the turn, so the turn must also turn the kept matrix.
            ASSERT_FALSE(rect.GetMat().empty());  // kept from before the turn

            rect.RotateQuarterTurns(k.n);
            cv::Mat want = PatternMat();
            if (k.rotate >= 0)
                cv::rotate(PatternMat(), want, k.rotate);
            EXPECT_EQ(rect.imageWidth, want.cols);
            EXPECT_EQ(rect.imageHeight, want.rows);
            const cv::Mat got = rect.GetMat();
            ASSERT_EQ(got.size(), want.size());
            EXPECT_EQ(cv::norm(got, want, cv::NORM_INF), 0);

            // What was decoded is turned, not decoded again.
            const auto misses = PictureCache::Instance().Misses();
            Canvas canvas;
            canvas.Draw(rect);
            if (shownBefore) {
                // A picture drawn before the turn must be served by turning its cached images,
                // with no new decode.
                EXPECT_EQ(PictureCache::Instance().Misses(), misses);
            }
            const int h = want.rows;
            for (int r = 0; r < want.rows; ++r)
                for (int c = 0; c < want.cols; ++c) {
                    const cv::Vec3b p = want.at<cv::Vec3b>(r, c);
                    // Matrix row r counts from the top while world y grows up from the lower edge,
                    // so row 0 of h rows has its centre at y = h - 0.5.
                    ASSERT_EQ(canvas.At(c + 0.5, h - r - 0.5), qRgb(p[2], p[1], p[0]))
                        << "pixel " << c << "," << r;
                }
        }
    }
}

// ---------------------------------------------------------------- drawing

TEST(BmpRectDraw, FilePixelsLandAtTheirWorldPoints) {
    BmpRect rect;
    ASSERT_TRUE(rect.LoadFromFile(WriteFile(NewDir() + "/p.png", Bytes(Pattern(), "PNG"))));
    // Three device pixels a picture pixel, and a click that moves the picture.
    Canvas canvas(60, 60, 0, 0);
    // Three device pixels a unit; world (5, 7) maps to device (3 * 5 - 6, 57 - 3 * 7) = (9, 36),
    // so the 8 x 6 picture covers device x 9..33 and y 18..36, well inside the 60 x 60 canvas.
    canvas.vp.SetMatrix({3, 0, 0, 3, -6, 57});
    canvas.vp.cursorWorld = {5, 7};
    // A click puts the picture's lower-left corner at the cursor and completes the shape; vecEnd
    // is the cursor raised by 100.
    rect.OnClick(canvas.vp);
    EXPECT_TRUE(rect.bComplete);
    EXPECT_EQ(rect.vecEnd, (PointD{5, 107}));
    canvas.Draw(rect);
    for (int r = 0; r < kH; ++r)
        for (int c = 0; c < kW; ++c) {
            const QRgb got = canvas.At(5 + c + 0.5, 7 + kH - r - 0.5);
            const QRgb want = PatternColor(c, r);
            // The summed channel difference of up to 3 allows for the smoothing of a scaled draw.
            ASSERT_LE(std::abs(qRed(got) - qRed(want)) + std::abs(qGreen(got) - qGreen(want)) +
                          std::abs(qBlue(got) - qBlue(want)),
                      3)
                << "pixel " << c << "," << r;
        }
    // Nothing outside the picture.
    EXPECT_EQ(canvas.At(4.5, 7.5), qRgb(0, 0, 0));
    EXPECT_EQ(canvas.At(5.5, 6.5), qRgb(0, 0, 0));
}

TEST(BmpRectDraw, PreviewPlacesAtTheCursorOnlyWithAPicture) {
    Canvas canvas;
    canvas.vp.cursorWorld = {3, 4};
    BmpRect empty;
    canvas.Draw(empty);
    {
        QPainter p(&canvas.image);
        empty.DrawPreview(p, canvas.vp);
    }
    // With no picture the preview neither moves the shape nor paints.
    EXPECT_EQ(empty.vecBeg, (PointD{0, 0}));
    EXPECT_EQ(canvas.image.pixel(0, 0), qRgb(0, 0, 0));

    BmpRect rect;
    ASSERT_TRUE(rect.LoadFromFile(WriteFile(NewDir() + "/p.png", Bytes(Pattern(), "PNG"))));
    {
        QPainter p(&canvas.image);
        rect.DrawPreview(p, canvas.vp);
    }
    EXPECT_EQ(rect.vecBeg, (PointD{3, 4}));
    // The preview puts the lower-left corner at the cursor, so the top-left pixel, pattern (0, 0),
    // has its centre at (3.5, 4 + 6 - 0.5).
    EXPECT_EQ(canvas.At(3.5, 4 + kH - 0.5), PatternColor(0, 0));
}

TEST(BmpRectDraw, RepaintAtTheSameZoomDecodesNothing) {
    BmpRect rect;
    ASSERT_TRUE(
        rect.LoadFromFile(WriteFile(NewDir() + "/p.png", Bytes(Pattern().scaled(64, 48), "PNG"))));
    PictureCache& cache = PictureCache::Instance();
    struct Step {
        float zoom;
        int decodes;
    };
    // A zoom already seen is served from the cache; 0.4 and 0.3 share the
    // half-size image, 0.25 needs the quarter-size one.
    const Step steps[] = {{1, 1}, {1, 0}, {0.4f, 1}, {0.3f, 0}, {0.4f, 0}, {0.25f, 1}, {1, 0}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.zoom);
        Canvas canvas(80, 80, 0, 0);
        canvas.vp.SetMatrix({s.zoom, 0, 0, s.zoom, 0, 60});
        const auto misses = cache.Misses();
        canvas.Draw(rect);
        // Misses are counted as differences because the cache is shared with other tests.
        EXPECT_EQ(cache.Misses() - misses, std::uint64_t(s.decodes));
    }
}

TEST(BmpRectDraw, DecodeSizeGivesAtLeastTheDeviceResolution) {
    struct Case {
        double devicePixels;
        int divisor;
    };
    // The divisor is the largest of 1, 2, 4 and 8 whose reciprocal is still at least the device
    // pixels a picture pixel, so the decoded image never has fewer pixels than the screen shows.
    // 0.51 gets 1 because a half would be 0.5; 0.125 gets 8; 8 is the cap, down to 0.
    const Case cases[] = {{4, 1},    {1, 1},    {0.51, 1},  {0.5, 2},  {0.3, 2},
                          {0.25, 4}, {0.13, 4}, {0.125, 8}, {0.01, 8}, {0, 8}};
    for (const Case& k : cases)
        EXPECT_EQ(EncodedPicture::DivisorFor(k.devicePixels), k.divisor) << k.devicePixels;
}

TEST(BmpRectDraw, CaptionSitsInsideThePictureAboveItsLowerLeftCorner) {
    QImage dark(300, 200, QImage::Format_RGB32);
    dark.fill(qRgb(20, 20, 20));
    const std::string png = Bytes(dark, "PNG");
    ProjectDataInstance().nodeSize = 1;  // 46 units high
    // World (x, y) shows at device (x + 20, 220 - y).
    auto lightRows = [](const QImage& image) {
        // Records each row holding a pixel with red above 150; the dark picture and the black
        // canvas are both far below that, so only caption pixels count.
        std::vector<int> rows;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qRed(image.pixel(x, y)) > 150) {
                    rows.push_back(y);
                    break;
                }
        return rows;
    };

    // A picture loaded from a file gets no caption, so its canvas stays dark.
    BmpRect fromFile;  // no caption
    ASSERT_TRUE(fromFile.LoadFromFile(WriteFile(NewDir() + "/dark.png", png)));
    Canvas plain(340, 240, 20, 220);
    plain.Draw(fromFile);
    EXPECT_TRUE(lightRows(plain.image).empty());

    BmpRectStream rect;
    rect.LoadFromStream(png, "s", "", "Фото");
    Canvas canvas(340, 240, 20, 220);
    canvas.Draw(rect);
    const std::vector<int> rows = lightRows(canvas.image);
    ASSERT_FALSE(rows.empty());
    // Between 1.3 x 46 units above the lower edge and the edge itself.
    EXPECT_GE(rows.front(), 220 - 60);
    EXPECT_LE(rows.back(), 220);
    // Columns 0 to 19 lie left of the picture, so clear columns up to 23 show the caption starts
    // at least 4 pixels inside its left edge.
    for (int y = 0; y < canvas.image.height(); ++y)
        for (int x = 0; x < 24; ++x)
            ASSERT_LT(qRed(canvas.image.pixel(x, y)), 150) << x << "," << y;
}

// ---------------------------------------------------------------- matrix

TEST(BmpRectMat, KeptAndDumpedOnlyWithADebugFolder) {
    BmpRect rect;
    ASSERT_TRUE(rect.LoadFromFile(WriteFile(NewDir() + "/p.png", Bytes(Pattern(), "PNG"))));
    const std::string debug = NewDir() + "/";
    cv::Mat first = rect.GetMat();
    EXPECT_FALSE(std::filesystem::exists(debug + "cvMat.jpg"));

    // With MRV_DEBUG_DIR set, GetMat writes the matrix as cvMat.jpg into that folder; the variable
    // is removed again at once so no other test dumps files.
    setenv("MRV_DEBUG_DIR", debug.c_str(), 1);
    cv::Mat second = rect.GetMat();
    unsetenv("MRV_DEBUG_DIR");
    // The same data pointer shows that the matrix made by the first call was kept and handed out
    // again.
    EXPECT_EQ(second.data, first.data);  // the kept matrix, not a new decode
    const cv::Mat dumped = cv::imread(debug + "cvMat.jpg");
    EXPECT_EQ(dumped.rows, kH);
    EXPECT_EQ(dumped.cols, kW);
}

namespace {

// What GetMat gave while every picture went through Qt: the file decoded
// with its EXIF orientation ignored, turned, as BGR.
cv::Mat DecodedByQt(const std::string& bytes, int quarterTurns) {
    QByteArray data = QByteArray::fromStdString(bytes);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Without auto-transform Qt ignores the EXIF orientation and gives the pixels as stored.
    reader.setAutoTransform(false);
    const QImage image = reader.read()
                             .transformed(QTransform().rotate(90.0 * quarterTurns))
                             .convertToFormat(QImage::Format_BGR888);
    cv::Mat m;
    // The matrix is made over Qt's buffer with its own row stride, since Qt may pad rows, and
    // copied so that m owns its data after the image is gone.
    cv::Mat(image.height(), image.width(), CV_8UC3, const_cast<uchar*>(image.constBits()),
            std::size_t(image.bytesPerLine()))
        .copyTo(m);
    return m;
}

std::string WithExifOrientation(const std::string& jpeg, int orientation) {
    const std::string path = WriteFile(NewDir() + "/oriented.jpg", jpeg);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    auto image = Exiv2::ImageFactory::open(path);
#pragma GCC diagnostic pop
    image->readMetadata();
    Exiv2::ExifData exif;
    // Only the orientation tag is written; 6, 3 and 8 are named by the cases that use them.
    exif["Exif.Image.Orientation"] = std::uint16_t(orientation);
    image->setExifData(exif);
    image->writeMetadata();
    std::string bytes;
    EXPECT_TRUE(platform::ReadFileBytes(path, bytes));
    return bytes;
}

// Smooth colours with fine detail, so that a different chroma upsampling or
// inverse transform would change pixels.
QImage Photo(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    std::uint32_t state = 99;
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            state = state * 1664525u + 1013904223u;
            // The top 4 bits of the state add a noise of 0 to 15 to each channel's smooth ramp.
            const int n = int(state >> 28);
            image.setPixel(c, r,
                           qRgb((7 * c + n) % 256, (5 * r + 2 * n) % 256, (3 * (c + r)) % 256));
        }
    return image;
}

}  // namespace

// JPEGs are decoded by OpenCV now: the pixels must stay Qt's, with the EXIF
// orientation ignored and only the picture's own turns applied.
TEST(BmpRectMat, JpegPixelsAreThoseQtDecodedWithTheTurnsAndWithoutExifOrientation) {
    // Neither 53 nor 31 is a multiple of 8, so the picture includes partial 8-pixel JPEG blocks at
    // its edges.
    const std::string colour = Bytes(Photo(53, 31), "JPEG", 90);
    const std::string grey =
        Bytes(Photo(53, 31).convertToFormat(QImage::Format_Grayscale8), "JPEG", 85);
    struct Case {
        const char* name;
        std::string bytes;
        int turns;
    };
    const Case cases[] = {
        {"colour, EXIF turned right", WithExifOrientation(colour, 6), 0},
        {"colour, EXIF turned right, turned right", WithExifOrientation(colour, 6), 1},
        {"colour, EXIF upside down, turned left", WithExifOrientation(colour, 3), -1},
        {"colour, EXIF turned left, turned twice", WithExifOrientation(colour, 8), 2},
        {"grey, EXIF turned right, turned right", WithExifOrientation(grey, 6), 1},
        {"colour without EXIF, turned three times", colour, 3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const cv::Mat want = DecodedByQt(k.bytes, k.turns);
        // Only the picture's own turns can swap the sides; the EXIF orientation is ignored and
        // never does.
        ASSERT_EQ(want.cols, k.turns % 2 ? 31 : 53);
        cv::Mat wantGrey;
        cv::cvtColor(want, wantGrey, cv::COLOR_BGR2GRAY);

        BmpRect rect;
        rect.LoadFromStream(k.bytes, "p*1", "p.jpg", "p");
        rect.RotateQuarterTurns(k.turns);
        const auto decodes = EncodedPicture::DecodeCount();
        const cv::Mat first = rect.GetGreyMat();
        const cv::Mat second = rect.GetGreyMat();
        // Grey matrices are decoded on each call and not kept, so two calls cost two decodes.
        EXPECT_EQ(EncodedPicture::DecodeCount(), decodes + 2);  // nothing kept
        ASSERT_EQ(first.type(), CV_8UC1);
        ASSERT_EQ(first.size(), want.size());
        EXPECT_EQ(cv::norm(first, wantGrey, cv::NORM_INF), 0);
        EXPECT_EQ(cv::norm(second, wantGrey, cv::NORM_INF), 0);

        const cv::Mat bgr = rect.GetMat();
        ASSERT_EQ(bgr.type(), CV_8UC3);
        ASSERT_EQ(bgr.size(), want.size());
        EXPECT_EQ(cv::norm(bgr, want, cv::NORM_INF), 0);
        // Grey from the kept matrix, without decoding again.
        EXPECT_EQ(cv::norm(rect.GetGreyMat(), wantGrey, cv::NORM_INF), 0);
        // GetMat decodes once and keeps its result; the grey matrix after it is derived from the
        // kept one, which leaves the total at three.
        EXPECT_EQ(EncodedPicture::DecodeCount(), decodes + 3);
    }
}

// ---------------------------------------------------------------- saving

TEST(BmpRectSave, WritesTheObjectElement) {
    BmpRectStream rect;
    rect.LoadFromStream(Bytes(Pattern(), "PNG"), "IMG_0001.JPG*1600000000", "/p/IMG_0001.JPG", "t");
    rect.orientNumber = 2;
    XmlDoc xml;
    xml.CreateRoot("Page");
    // SaveXml returns the position of the element's closing line, which is what the caller
    // dereferences twice to get the text.
    const auto pos = rect.SaveXml(xml);
    ASSERT_TRUE(pos.has_value());
    EXPECT_EQ(**pos, "</Object>");
    // With no placing done, vecBeg stays at the origin and vecEnd at (0, 100), and both are
    // written as they are.
    EXPECT_EQ(xml.Serialize(),
              "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n"
              "<Page>\n"
              "<Object type=\"BmpRect\">\n"
              "<name>IMG_0001.JPG*1600000000</name>\n"
              "<orientNumber>2</orientNumber>\n"
              "<vecBeg>\n"
              "<PointD>\n"
              "<x>0</x>\n"
              "<y>0</y>\n"
              "</PointD>\n"
              "</vecBeg>\n"
              "<vecEnd>\n"
              "<PointD>\n"
              "<x>0</x>\n"
              "<y>100</y>\n"
              "</PointD>\n"
              "</vecEnd>\n"
              "</Object>\n"
              "</Page>\n");
}

TEST(BmpRectRelease, DropsThePictureAndItsOriginOnly) {
    BmpRectStream rect;
    rect.LoadFromStream(Bytes(Pattern(), "PNG"), "s*1", "/p/a.png", "Фото");
    // Release drops the picture, its bytes, its name and its path, while the title, caption, size
    // and corners stay.
    rect.Release();
    EXPECT_FALSE(rect.HasPicture());
    EXPECT_FALSE(rect.IsLoaded());
    EXPECT_EQ(rect.GetStreamName(), "");
    EXPECT_EQ(rect.GetFilePath(), "");
    EXPECT_TRUE(rect.GetPictureBytes().empty());
    // The outline is empty without a picture even though the corners are still set.
    EXPECT_TRUE(rect.GetOutlinePoints().empty());
    EXPECT_EQ(rect.GetTitle(), "Фото");
    EXPECT_TRUE(rect.captionText == u"Фото, , , ");
    EXPECT_EQ(rect.imageWidth, kW);
    EXPECT_EQ(rect.corners[2], (PointD{kW, kH}));
}

// The fragment picture copies its picture part this way.
TEST(BmpRectCopy, CopyHasThePictureAsItsOwn) {
    BmpRectStream rect;
    rect.LoadFromStream(Bytes(Pattern(), "PNG"), "s*1", "/p/a.png", "Фото");
    rect.TurnRight();
    rect.PlaceByPoints({5, 5}, {5, 50});
    const BmpRect copy(rect);
    EXPECT_EQ(copy.GetPictureBytes(), rect.GetPictureBytes());
    EXPECT_EQ(copy.GetStreamName(), "s*1");
    EXPECT_TRUE(copy.IsLoaded());
    EXPECT_TRUE(copy.captionText == rect.captionText);
    EXPECT_EQ(copy.corners, rect.corners);

    // Turning the copy back gives the plain pattern while the source keeps its own right turn, so
    // the copy holds its turn apart from the source.
    BmpRect turned(rect);
    turned.TurnLeft();
    EXPECT_EQ(cv::norm(turned.GetMat(), PatternMat(), cv::NORM_INF), 0);
    cv::Mat right;
    cv::rotate(PatternMat(), right, cv::ROTATE_90_CLOCKWISE);
    EXPECT_EQ(cv::norm(rect.GetMat(), right, cv::NORM_INF), 0);
    EXPECT_EQ(rect.imageWidth, kH);
}

// ---------------------------------------------------------------- shapes made by the user

TEST(BmpRectFile, AsksForAPictureFile) {
    const std::string dir = NewDir();
    const std::string picture = WriteFile(dir + "/photo.png", Bytes(Pattern(), "PNG"));
    const std::string text = WriteFile(dir + "/notes.png", "text");
    struct Case {
        const char* name;
        std::optional<std::string> answer;
        bool loaded;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"picture", picture, true, {}},
        {"cancel", std::nullopt, false, {}},
        {"empty path", std::string(), false, {"Неправильный путь"}},
        {"not a picture", text, false, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<platform::OpenFileRequest> asked;
        // The handler is swapped in only for the constructor, which asks for the file, and the
        // earlier one is restored right after.
        auto previous = platform::SetOpenFileHandler([&](const platform::OpenFileRequest& r) {
            asked.push_back(r);
            return k.answer;
        });
        platform::MessageRecorder messages;
        BmpRectFile rect;
        platform::SetOpenFileHandler(previous);

        EXPECT_EQ(rect.HasPicture(), k.loaded);
        EXPECT_EQ(rect.GetStreamName().rfind("photo.png*", 0) == 0, k.loaded);
        EXPECT_EQ(messages.Texts(), k.messages);
        // Every case, cancelled or not, asks exactly once.
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].title, "Укажите файл рисунка");
        std::string filters;
        for (const auto& f : asked[0].filters)
            filters += f.name + " " + f.patterns + "|";
        EXPECT_EQ(filters,
                  "JPEG *.JPG;*.JPEG;*.JPE;*.JFIF|BMP *.BMP;*.DIB;*.RLE|GIF *.GIF|"
                  "TIFF *.TIF;*.TIFF|PNG *.PNG|");
    }
}

TEST(BmpRectFile, FactoryMakesBothPictureShapes) {
    // The picture shapes are registered before the registry is asked to create them.
    RegisterPictureShapes();
    auto previous = platform::SetOpenFileHandler(
        [](const platform::OpenFileRequest&) { return std::optional<std::string>(); });
    std::unique_ptr<Shape> file(ShapeRegistry::Create(int(ShapeType::BmpRectFile)));
    std::unique_ptr<Shape> stream(ShapeRegistry::Create(int(ShapeType::BmpRectStream)));
    platform::SetOpenFileHandler(previous);
    ASSERT_NE(dynamic_cast<BmpRectFile*>(file.get()), nullptr);
    ASSERT_NE(dynamic_cast<BmpRectStream*>(stream.get()), nullptr);
    EXPECT_EQ(stream->iLayer, 75);
    EXPECT_EQ(stream->iPick, -1);
}

// ---------------------------------------------------------------- cache

TEST(PictureCache, KeepsTheMostRecentlyUsedWithinItsBudget) {
    // 100 x 100 pixels at four bytes each is 40,000 bytes, so the budget of 80,000 holds two such
    // images.
    const QImage image(100, 100, QImage::Format_RGB32);  // 40,000 bytes
    PictureCache cache(2 * 40000);
    cache.Insert(1, 1, image);
    cache.Insert(2, 1, image);
    // Finding entry 1 makes it the most recent, so inserting entry 3 evicts entry 2, the least
    // recently used.
    EXPECT_FALSE(cache.Find(1, 1).isNull());  // now the most recent
    cache.Insert(3, 1, image);
    EXPECT_TRUE(cache.Find(2, 1).isNull());
    EXPECT_FALSE(cache.Find(1, 1).isNull());
    EXPECT_FALSE(cache.Find(3, 1).isNull());
    EXPECT_TRUE(cache.Find(3, 2).isNull());  // another scale of the picture
    // The two misses are the look-ups for entry 2 and for entry 3 at scale 2.
    EXPECT_EQ(cache.Misses(), 2u);
    EXPECT_EQ(cache.UsedBytes(), 80000u);

    // Turning what is held keeps it.
    cache.Transform(3, [](const QImage& i) { return i.scaled(50, 100); });
    EXPECT_EQ(cache.Find(3, 1).width(), 50);
    // Scaling to 50 x 100 leaves 20,000 bytes, so the used total drops from 80,000 to 60,000 and
    // the entry stays in place.
    EXPECT_EQ(cache.UsedBytes(), 60000u);

    // An image over the budget still stays, alone.
    cache.Insert(4, 1, QImage(300, 300, QImage::Format_RGB32));
    // 300 x 300 x 4 is 360,000 bytes, over the whole budget; every other entry is evicted, but the
    // new one is kept.
    EXPECT_EQ(cache.Count(), 1u);
    EXPECT_FALSE(cache.Find(4, 1).isNull());
    cache.Remove(4);
    EXPECT_EQ(cache.Count(), 0u);
    EXPECT_EQ(cache.UsedBytes(), 0u);
}

// Pictures over the same bytes turned alike share their decoded images: a
// fragment file of thousands of copies of one picture decodes it once.
TEST(EncodedPictureShare, CopiesOfOnePictureDecodeOnceAndKeepTheirImagesEachTurn) {
    const auto bytes = std::make_shared<const std::string>(Bytes(Pattern(), "PNG"));
    PictureCache& cache = PictureCache::Instance();
    const std::size_t held = cache.Count();
    // Both pictures are built over the same shared string, and the third is a copy of the second.
    auto first = EncodedPicture::FromBytes(bytes);
    auto second = EncodedPicture::FromBytes(bytes);
    ASSERT_TRUE(first && second);
    auto copy = second->Copy();

    // Asked for in the background by all three before any lands: one decode.
    std::uint64_t decodes = EncodedPicture::DecodeCount();
    // The first picture asks twice and the others once each, all before any result arrives, yet
    // only one decode is made.
    for (EncodedPicture* p : {first.get(), second.get(), copy.get(), first.get()})
        p->PixelsSoon(1, nullptr);
    // Waiting lets the background decodes finish, and processing events then delivers their
    // results.
    EncodedPicture::WaitForBackgroundDecodes();
    QCoreApplication::processEvents();
    EXPECT_EQ(EncodedPicture::DecodeCount(), decodes + 1);
    EXPECT_EQ(cache.Count(), held + 1);
    for (EncodedPicture* p : {first.get(), second.get(), copy.get()})
        EXPECT_EQ(p->PixelsSoon(1, nullptr), Pattern());
    EXPECT_EQ(copy->Pixels(1), Pattern());
    EXPECT_EQ(EncodedPicture::DecodeCount(), decodes + 1);

    // One gone leaves the others their image.
    first.reset();
    // Dropping one picture keeps the shared image while the others still use it.
    EXPECT_EQ(second->Pixels(1), Pattern());
    EXPECT_EQ(EncodedPicture::DecodeCount(), decodes + 1);

    // A turned copy shows its turn, the other keeps its image unturned; a new
    // picture turned the same way shares the turned one's images.
    copy->Turn(1);
    const QImage right = Pattern().transformed(QTransform().rotate(90));
    EXPECT_EQ(copy->Pixels(1), right);
    EXPECT_EQ(second->Pixels(1), Pattern());
    // The first turned image costs one new decode rather than a transform of the shared unturned
    // image, and the unturned one stays for the second picture.
    EXPECT_EQ(EncodedPicture::DecodeCount(), decodes + 2);
    auto third = EncodedPicture::FromBytes(bytes);
    third->Turn(1);
    EXPECT_EQ(third->Pixels(1), right);
    second->Turn(1);
    EXPECT_EQ(second->Pixels(1), right);
    // The third picture and then the second, once turned the same way, reuse the copy's turned
    // image without decoding.
    EXPECT_EQ(EncodedPicture::DecodeCount(), decodes + 2);

    // The last of them gone takes the images out of the cache.
    second.reset();
    third.reset();
    // The copy still holds the turned image, so one entry remains until it is gone too.
    EXPECT_EQ(cache.Count(), held + 1);
    copy.reset();
    EXPECT_EQ(cache.Count(), held);
    // Pictures made later over the same bytes decode anew.
    decodes = EncodedPicture::DecodeCount();
    // With every holder gone, a new picture over the same bytes finds nothing and decodes again.
    EXPECT_EQ(EncodedPicture::FromBytes(bytes)->Pixels(1), Pattern());
    EXPECT_EQ(EncodedPicture::DecodeCount(), decodes + 1);
}

// Whatever the picture's shape, its caption lies whole inside it: broken
// after its commas where the picture is narrower than the caption, smaller
// where a part or the lines together still do not fit.
TEST(BmpRectDraw, TheCaptionFitsPicturesOfEveryShape) {
    // Node size 1 gives a caption 46 units high, larger than the small picture and the narrow
    // strip can hold as one line.
    ProjectDataInstance().nodeSize = 1;  // 46 units high
    struct Shape {
        const char* name;
        int width, height;
    };
    const Shape shapes[] = {{"landscape", 1200, 300},
                            {"portrait", 400, 900},
                            {"narrow strip", 90, 900},
                            {"small", 160, 60}};
    for (const Shape& k : shapes) {
        SCOPED_TRACE(k.name);
        QImage dark(k.width, k.height, QImage::Format_RGB32);
        dark.fill(qRgb(20, 20, 20));
        BmpRectStream rect;
        rect.LoadFromStream(Bytes(dark, "PNG"), "s", "", "снимок_2.jpg");
        rect.captionText = u"снимок_2.jpg, Synthetic, Render, 2024:05:11 10:05:00";
        // World (x, y) shows at device (x + 20, height + 20 - y).
        Canvas canvas(k.width + 40, k.height + 40, 20, float(k.height + 20));
        canvas.Draw(rect);
        // The picture occupies this device rectangle; the canvas around it is black and the
        // picture dark, so any pixel with red above 150 belongs to the caption.
        const QRect picture(20, 20, k.width, k.height);
        int inside = 0, outside = 0;
        for (int y = 0; y < canvas.image.height(); ++y)
            for (int x = 0; x < canvas.image.width(); ++x)
                if (qRed(canvas.image.pixel(x, y)) > 150)
                    (picture.contains(x, y) ? inside : outside) += 1;
        EXPECT_GT(inside, 0) << "the caption is drawn";
        // Not one caption pixel may fall outside the picture, whatever its proportions.
        EXPECT_EQ(outside, 0) << "caption pixels off the picture";
    }
}
