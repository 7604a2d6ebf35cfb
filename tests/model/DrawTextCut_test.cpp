#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPicture>

#include <functional>
#include <string>

#include "model/DrawKit.h"

namespace {

const draw::TextFont kFont{"Times New Roman", 20, draw::FontRegular};

// A 300 x 120 image painted white, then by `paint` with a painter moved by
// `shift` and scaled by `zoom`, as a view shows the world.
QImage Render(QPointF shift, double zoom, const std::function<void(QPainter&)>& paint) {
    QImage image(300, 120, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter g(&image);
    g.setRenderHint(QPainter::Antialiasing);
    g.translate(shift);
    g.scale(zoom, zoom);
    paint(g);
    g.end();
    return image;
}

// What the text looked like before it was cut: every line laid out whole.
void DrawWhole(QPainter& g, const std::string& text) {
    const QFont font = draw::MakeFont(kFont.family, kFont.style);
    const QFontMetricsF metrics(font);
    const double scale = kFont.size / draw::kReferencePixelSize;
    g.save();
    g.scale(scale, scale);
    g.setFont(font);
    g.setPen(Qt::black);
    const QStringList lines = QString::fromStdString(text).split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i)
        g.drawText(QPointF(draw::kReferencePixelSize / 6.0,
                           metrics.ascent() + double(i) * metrics.lineSpacing()),
                   lines[i]);
    g.restore();
}

int DifferentPixels(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

int InkedPixels(const QImage& a) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != QColor(Qt::white).rgb();
    return n;
}

// A line of some 6000 bytes, Cyrillic and Latin.
std::string LongLine() {
    std::string line;
    while (line.size() < 6000)
        line += "Перекрёсток ул. Ленина, Street 7; ";
    return line;
}

// 400 short numbered lines.
std::string ManyLines() {
    std::string lines;
    for (int i = 0; i < 400; ++i)
        lines += "Строка " + std::to_string(i) + " Line\n";
    return lines;
}

}  // namespace

// Long lines and texts of many lines are laid out only where the device
// shows them, and what is seen stays exactly as the whole text drew it: at
// the start of a line, beside it, in the middle of a long one, in either
// encoding.
TEST(DrawTextCut, WhatTheDeviceShowsIsUnchanged) {
    const std::string line = LongLine();
    const std::string lines = ManyLines();
    struct View {
        const char* what;
        const std::string* text;
        QPointF shift;
        double zoom;
        int tolerance;  // pixels: a line cut before the device is placed by its pieces' advances
    };
    const View views[] = {
        {"a long line from its start", &line, {5, 10}, 1.0, 0},
        {"a long line zoomed in", &line, {5, 10}, 3.0, 0},
        {"the middle of a long line", &line, {-2500, 10}, 1.0, 150},
        {"many lines, the first ones", &lines, {5, 5}, 1.0, 0},
        {"many lines, some in the middle", &lines, {5, -3000}, 1.0, 0},
    };
    for (const View& v : views) {
        SCOPED_TRACE(v.what);
        const QImage cut = Render(v.shift, v.zoom, [&](QPainter& g) {
            draw::DrawText(g, *v.text, kFont, QPointF(0, 0), 0xFF000000);
        });
        const QImage wide = Render(v.shift, v.zoom, [&](QPainter& g) {
            draw::DrawText(g, QString::fromStdString(*v.text).toStdU16String(), kFont,
                           QPointF(0, 0), 0xFF000000);
        });
        const QImage whole = Render(v.shift, v.zoom, [&](QPainter& g) { DrawWhole(g, *v.text); });
        EXPECT_GT(InkedPixels(whole), 500) << "the view shows some of the text";
        EXPECT_LE(DifferentPixels(cut, whole), v.tolerance);
        EXPECT_EQ(DifferentPixels(cut, wide), 0) << "UTF-8 and UTF-16 draw alike";
    }
    // Wholly outside the device, nothing is drawn.
    const QImage away = Render({5, 5000}, 1.0, [&](QPainter& g) {
        draw::DrawText(g, line, kFont, QPointF(0, 0), 0xFF000000);
    });
    EXPECT_EQ(InkedPixels(away), 0);
}

// The same texts on the other devices a text is painted on: an image of
// twice the pixels for its size (a dense screen), a painter clipped inside
// its device, and a picture recorded with a clip, as a printed page is, and
// played onto a page three times its size. Each shows what the whole text
// draws on that device.
TEST(DrawTextCut, EveryKindOfDeviceShowsWhatTheWholeTextDraws) {
    const std::string line = LongLine();
    const std::string lines = ManyLines();
    using Paint = std::function<void(QPainter&)>;
    using Device = std::function<QImage(const Paint&)>;
    auto start = [](QPainter& g) {
        g.setRenderHint(QPainter::Antialiasing);
        g.translate(-40, -1500);  // the middle lines, the start of the long line
    };
    const std::pair<const char*, Device> devices[] = {
        {"an image of twice the pixels",
         [&](const Paint& paint) {
             QImage image(600, 240, QImage::Format_ARGB32);
             image.setDevicePixelRatio(2);
             image.fill(Qt::white);
             QPainter g(&image);
             start(g);
             paint(g);
             return image;
         }},
        {"a clipped painter",
         [&](const Paint& paint) {
             QImage image(300, 120, QImage::Format_ARGB32);
             image.fill(Qt::white);
             QPainter g(&image);
             g.setClipRect(QRectF(30, 20, 200, 70));
             start(g);
             paint(g);
             return image;
         }},
        {"a recorded page played three times larger",
         [&](const Paint& paint) {
             QPicture page;
             {
                 QPainter g(&page);
                 g.fillRect(QRectF(0, 0, 300, 120), Qt::white);
                 g.setClipRect(QRectF(0, 0, 300, 120));
                 start(g);
                 paint(g);
             }
             QImage image(900, 360, QImage::Format_ARGB32);
             image.fill(Qt::white);
             QPainter g(&image);
             g.scale(3, 3);
             g.drawPicture(QPointF(0, 0), page);
             return image;
         }},
    };
    for (const auto& [what, device] : devices) {
        SCOPED_TRACE(what);
        const QImage whole = device([&](QPainter& g) {
            DrawWhole(g, lines);
            g.translate(0, 1500);
            DrawWhole(g, line);
        });
        const QImage cut = device([&](QPainter& g) {
            draw::DrawText(g, lines, kFont, QPointF(0, 0), 0xFF000000);
            g.translate(0, 1500);
            draw::DrawText(g, line, kFont, QPointF(0, 0), 0xFF000000);
        });
        EXPECT_GT(InkedPixels(whole), 500) << "the device shows some of the text";
        EXPECT_EQ(DifferentPixels(cut, whole), 0);
    }
}
