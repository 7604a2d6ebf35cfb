#include "model/PngDecode.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct Source {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    std::size_t pos = 0;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t count) {
    auto* src = static_cast<Source*>(png_get_io_ptr(png));
    if (count > src->size - src->pos)
        png_error(png, "truncated");
    std::memcpy(out, src->data + src->pos, count);
    src->pos += count;
}

void NoWarnings(png_structp, png_const_charp) {}

// Damage is the caller's to tell: nothing is printed.
[[noreturn]] void QuietError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

// What the decode touches after setjmp lives here, in the caller's frame,
// so a longjmp out of libpng leaves nothing indeterminate.
struct Work {
    Source source;
    int divisor = 1;
    bool interlaced = false;
    std::vector<unsigned char> row;
    std::vector<std::uint32_t> sums;  // premultiplied RGBA per reduced column
    QImage out;
};

bool Decode(png_structp png, png_infop info, Work* w) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_read_fn(png, &w->source, ReadFromMemory);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colour = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
    if (interlace != PNG_INTERLACE_NONE) {
        w->interlaced = true;
        return false;
    }
    // Every kind of PNG as 8-bit RGBA.
    png_set_expand(png);
    png_set_strip_16(png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    const bool alpha =
        (colour & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (!alpha)
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != std::size_t(width) * 4)
        return false;

    const int d = w->divisor;
    const int outW = int((width + d - 1) / d), outH = int((height + d - 1) / d);
    w->out = QImage(outW, outH, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (w->out.isNull())
        return false;
    w->row.resize(std::size_t(width) * 4);
    w->sums.assign(std::size_t(outW) * 4, 0);
    int rowsInBlock = 0;
    int outY = 0;
    for (png_uint_32 y = 0; y < height; ++y) {
        png_read_row(png, w->row.data(), nullptr);
        const unsigned char* p = w->row.data();
        std::uint32_t* s = w->sums.data();
        int inBlock = 0;
        if (alpha) {
            for (png_uint_32 x = 0; x < width; ++x, p += 4) {
                const std::uint32_t a = p[3];
                s[0] += (p[0] * a + 127) / 255;
                s[1] += (p[1] * a + 127) / 255;
                s[2] += (p[2] * a + 127) / 255;
                s[3] += a;
                if (++inBlock == d) {
                    inBlock = 0;
                    s += 4;
                }
            }
        } else {
            for (png_uint_32 x = 0; x < width; ++x, p += 4) {
                s[0] += p[0];
                s[1] += p[1];
                s[2] += p[2];
                s[3] += 255;
                if (++inBlock == d) {
                    inBlock = 0;
                    s += 4;
                }
            }
        }
        if (++rowsInBlock == d || y + 1 == height) {
            auto* line = reinterpret_cast<QRgb*>(w->out.scanLine(outY));
            for (int x = 0; x < outW; ++x) {
                const int cols = std::min<int>(d, int(width) - x * d);
                const std::uint32_t n = std::uint32_t(cols * rowsInBlock);
                const std::uint32_t* s = &w->sums[std::size_t(x) * 4];
                line[x] = qRgba(int((s[0] + n / 2) / n), int((s[1] + n / 2) / n),
                                int((s[2] + n / 2) / n), int((s[3] + n / 2) / n));
            }
            std::fill(w->sums.begin(), w->sums.end(), 0);
            rowsInBlock = 0;
            ++outY;
        }
    }
    png_read_end(png, nullptr);
    return true;
}

}  // namespace

QImage DecodePngReduced(const std::string& bytes, int divisor, bool& handled) {
    handled = true;
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, QuietError, NoWarnings);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        handled = false;
        return {};
    }
    Work work;
    work.source.data = reinterpret_cast<const unsigned char*>(bytes.data());
    work.source.size = bytes.size();
    work.divisor = divisor < 1 ? 1 : divisor;
    const bool ok = Decode(png, info, &work);
    png_destroy_read_struct(&png, &info, nullptr);
    if (work.interlaced) {
        handled = false;
        return {};
    }
    return ok ? work.out : QImage();
}
