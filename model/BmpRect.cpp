#include "model/BmpRect.h"

#include <exiv2/exiv2.hpp>

#include <QColor>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QMetaObject>
#include <QPaintDevice>
#include <QPainter>
#include <QString>
#include <QTransform>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <sys/stat.h>

#include "model/Settings.h"
#include "model/BmpRectFile.h"
#include "model/BmpRectStream.h"
#include "model/DrawKit.h"
#include "model/EncodedPicture.h"
#include "model/Err.h"
#include "model/Geometry.h"
#include "model/NumberFormat.h"
#include "model/ShapeRegistry.h"
#include "model/ViewPort.h"
#include "platform/Cp1251.h"
#include "platform/FileIO.h"
#include "platform/Folders.h"
#include "platform/MessageBox.h"

namespace {

// Document stream names hold at most 31 UTF-16 units.
constexpr std::size_t kMaxStreamNameUnits = 31;

// Length of the UTF-8 sequence starting at s[i], and the UTF-16 units of its
// character; a malformed byte counts as one character of its own.
void NextCharacter(const std::string& s, std::size_t i, std::size_t& bytes, std::size_t& units) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = c < 0x80 ? 1 : c >= 0xF0 && c < 0xF8 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (c >= 0xF8)
        len = 1;
    if (i + len > s.size())
        len = 1;
    for (std::size_t k = 1; k < len; ++k) {
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
            len = 1;
            break;
        }
    }
    bytes = len;
    units = len == 4 ? 2 : 1;
}

std::size_t Utf16Units(const std::string& s) {
    std::size_t units = 0;
    for (std::size_t i = 0, bytes, u; i < s.size(); i += bytes) {
        NextCharacter(s, i, bytes, u);
        units += u;
    }
    return units;
}

bool IsValidUtf8(const std::string& s) {
    for (std::size_t i = 0, bytes, units; i < s.size(); i += bytes) {
        NextCharacter(s, i, bytes, units);
        if (bytes == 1 && static_cast<unsigned char>(s[i]) >= 0x80)
            return false;
    }
    return true;
}

// File name, '*', and the modification time in seconds since 1970; the name
// loses characters at its front until it fits a stream name.
std::string StreamNameOfFile(const std::string& path) {
    std::int64_t seconds = 0;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        seconds = std::int64_t(st.st_mtime);
    std::string name = FileNameOfPath(path) + "*" + Int64ToText(seconds);
    std::size_t units = Utf16Units(name);
    std::size_t cut = 0;
    while (units > kMaxStreamNameUnits && cut < name.size()) {
        std::size_t bytes, u;
        NextCharacter(name, cut, bytes, u);
        cut += bytes;
        units -= u;
    }
    return name.substr(cut);
}

// Old cameras wrote their tags in the Windows code page.
std::string ExifText(const std::string& raw) {
    std::string text = raw.substr(0, raw.find('\0'));
    return IsValidUtf8(text) ? text : platform::Cp1251ToUtf8(text);
}

}  // namespace

BmpRect::BmpRect() {
    iPick = -1;
    iLayer = 75;
}

BmpRect::BmpRect(const BmpRect& o)
    : Shape(o),
      vecBeg(o.vecBeg),
      vecEnd(o.vecEnd),
      refPoint1(o.refPoint1),
      refPoint2(o.refPoint2),
      corners(o.corners),
      bCaption(o.bCaption),
      imageWidth(o.imageWidth),
      imageHeight(o.imageHeight),
      refDistance(o.refDistance),
      captionText(o.captionText),
      loaded_(o.loaded_),
      fromFile_(o.fromFile_),
      filePath_(o.filePath_),
      title_(o.title_),
      streamName_(o.streamName_),
      picture_(o.picture_ ? o.picture_->Copy() : nullptr) {}

BmpRect::~BmpRect() {
    Release();
}

void BmpRect::DropPicture() {
    picture_.reset();
    mat_.release();
}

void BmpRect::Release() {
    DropPicture();
    loaded_ = false;
    streamName_.clear();
    filePath_.clear();
    fromFile_ = false;
}

const std::string& BmpRect::GetPictureBytes() const {
    static const std::string kNone;
    return picture_ ? picture_->Bytes() : kNone;
}

std::shared_ptr<const std::string> BmpRect::GetSharedPictureBytes() const {
    return picture_ ? picture_->SharedBytes() : nullptr;
}

std::string BmpRect::GetPictureProblem() const {
    return picture_ ? picture_->Problem() : std::string();
}

bool BmpRect::LoadFromFile(const std::string& path) {
    // A failed load leaves no trace of the earlier picture either: a stream
    // name without a picture would tell the document writer there is one.
    Release();
    loadProblem_.clear();
    std::string bytes;
    if (!platform::ReadFileBytes(path, bytes, platform::kMaxPictureFileBytes, nullptr,
                                 &loadProblem_))
        return false;
    EncodedPicture::Header header;
    picture_ =
        EncodedPicture::FromBytes(std::make_shared<const std::string>(std::move(bytes)), &header);
    if (!picture_) {
        // A picture of a known format names its damage (cut short, too
        // large); bytes of no picture at all need no reason beyond the name.
        if (header.tooLarge || header.damaged)
            loadProblem_ = header.problem;
        return false;
    }
    fromFile_ = true;
    filePath_ = path;
    const int w = picture_->Width(), h = picture_->Height();
    if (w == 0 || h == 0) {
        Release();
        return false;
    }
    SetImageSize(w, h);
    SetReferencePoints({0, 0}, {0, 10});
    PlaceByPoints({0, 0}, {0, 10});
    bComplete = true;
    streamName_ = StreamNameOfFile(path);
    return true;
}

void BmpRect::LoadFromStream(std::string bytes, const std::string& streamName,
                             const std::string& filePath, const std::string& title) {
    LoadFromStream(std::make_shared<const std::string>(std::move(bytes)), streamName, filePath,
                   title);
}

void BmpRect::LoadFromStream(std::shared_ptr<const std::string> bytes,
                             const std::string& streamName, const std::string& filePath,
                             const std::string& title) {
    Release();
    std::unique_ptr<EncodedPicture> picture = EncodedPicture::FromBytes(std::move(bytes));
    if (!picture)
        throw Err("Failed to load picture.");
    TakeDocumentPicture(std::move(picture), streamName, filePath, title);
}

std::string BmpRect::LoadFromDocument(std::shared_ptr<const std::string> bytes,
                                      const std::string& streamName, const std::string& filePath,
                                      const std::string& title) {
    Release();
    std::unique_ptr<EncodedPicture> picture = EncodedPicture::Keep(std::move(bytes));
    std::string problem = picture->Problem();
    // The reader names it in its own message; a second one when shown
    // would say the same.
    picture->TakeFailureToReport();
    TakeDocumentPicture(std::move(picture), streamName, filePath, title);
    return problem;
}

void BmpRect::TakeDocumentPicture(std::unique_ptr<EncodedPicture> picture,
                                  const std::string& streamName, const std::string& filePath,
                                  const std::string& title) {
    picture_ = std::move(picture);
    SetImageSize(picture_->Width(), picture_->Height());
    SetReferencePoints({0, 0}, {0, 10});
    PlaceByPoints({0, 0}, {0, 100});
    loaded_ = true;
    filePath_ = filePath;
    SetCaption(title);
    streamName_ = streamName;
}

bool BmpRect::ShownPixelsHeld() const {
    return !picture_ || picture_->Failed() || lastDrawnWanted_;
}

void BmpRect::Prefetch(int divisor) {
    if (picture_ && divisor > 0)
        picture_->Prefetch(divisor);
}

void BmpRect::ReportFailure() {
    if (!picture_ || !picture_->TakeFailureToReport())
        return;
    const std::string& name = title_.empty() ? streamName_ : title_;
    const std::string text =
        "Не удалось показать снимок \"" + name + "\": " + picture_->Problem() + ".";
    // Never from inside a paint: the message box would paint over it.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [text] { platform::ShowMessage(text); }, Qt::QueuedConnection);
    else
        platform::ShowMessage(text);
}

void BmpRect::SetImageSize(double w, double h) {
    imageWidth = w;
    imageHeight = h;
}

void BmpRect::SetReferencePoints(PointD r1, PointD r2) {
    refPoint1 = r1;
    refPoint2 = r2;
    refDistance = std::hypot(r1.x - r2.x, r1.y - r2.y);
}

void BmpRect::PlaceByPoints(PointD s1, PointD s2) {
    vecBeg = s1;
    vecEnd = s2;
    const PointD r1 = refPoint1, r2 = refPoint2;
    const double f = refDistance;
    const double e = std::hypot(s1.x - s2.x, s1.y - s2.y);

    // G: the point at the reference distance from s1 towards s2.
    PointD g;
    if (e / f == 1) {
        g = s2;
    } else if (e > f) {
        const double k = f / (e - f);
        g = {(s1.x + k * s2.x) / (1 + k), (s1.y + k * s2.y) / (1 + k)};
    } else if (e > 0) {
        g = {s1.x + (s2.x - s1.x) * f / e, s1.y + (s2.y - s1.y) * f / e};
    } else {
        g = {s1.x + r2.x - r1.x, s1.y + r2.y - r1.y};
    }

    const double rx = r1.x - r2.x, ry = r1.y - r2.y;
    const double d = rx * rx + ry * ry;
    double t = 0;
    if (d > 0) {
        const double a = ((s1.y - g.y) * rx - (s1.x - g.x) * ry) / d;
        t = std::asin(std::clamp(a, -1.0, 1.0));
    }
    const double c = std::cos(t), s = std::sin(t);
    const PointD frame[4] = {{0, 0}, {imageWidth, 0}, {imageWidth, imageHeight}, {0, imageHeight}};
    for (int i = 0; i < 4; ++i) {
        const double vx = frame[i].x - r1.x, vy = frame[i].y - r1.y;
        corners[i] = {s1.x + vx * c - vy * s, s1.y + vx * s + vy * c};
    }
}

void BmpRect::ReadExifTags(std::string& make, std::string& model, std::string& date) const {
    if (!picture_)
        return;
    const std::string& bytes = picture_->Bytes();
    try {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(bytes.data()),
                                               long(bytes.size()));
#pragma GCC diagnostic pop
        if (!image.get())
            return;
        image->readMetadata();
        const Exiv2::ExifData& exif = image->exifData();
        auto read = [&](const char* key, std::string& out) {
            const auto it = exif.findKey(Exiv2::ExifKey(key));
            if (it != exif.end())
                out = ExifText(it->toString());
        };
        read("Exif.Image.Make", make);
        read("Exif.Image.Model", model);
        read("Exif.Image.DateTime", date);
    } catch (const std::exception&) {
        // No readable metadata: the tags are absent.
    }
}

void BmpRect::SetCaption(const std::string& title) {
    std::string make, model, date;
    ReadExifTags(make, model, date);
    title_ = title;
    // Built in one piece: a title may be megabytes long.
    std::string caption;
    caption.reserve(title.size() + make.size() + model.size() + date.size() + 6);
    caption.append(title).append(", ").append(make).append(", ").append(model).append(", ");
    caption += date;
    captionText = AnsiToWide(caption);
    bCaption = true;
}

BmpRect::Info BmpRect::GetInfo() const {
    return Info{static_cast<int>(imageHeight), static_cast<int>(imageWidth), title_};
}

bool BmpRect::ContainsPoint(PointD p) const {
    if (!picture_ || imageWidth <= 0 || imageHeight <= 0)
        return false;
    // The fractions of the picture's two sides from its lower-left corner.
    const PointD along{corners[1].x - corners[0].x, corners[1].y - corners[0].y};
    const PointD up{corners[3].x - corners[0].x, corners[3].y - corners[0].y};
    const PointD d{p.x - corners[0].x, p.y - corners[0].y};
    const double u = (d.x * along.x + d.y * along.y) / (along.x * along.x + along.y * along.y);
    const double v = (d.x * up.x + d.y * up.y) / (up.x * up.x + up.y * up.y);
    return u >= 0 && u < 1 && v >= 0 && v < 1;
}

void BmpRect::RotateQuarterTurns(int n) {
    for (int i = 0; i < n; ++i)
        TurnRight();
    for (int i = 0; i < -n; ++i)
        TurnLeft();
}

void BmpRect::TurnRight() {
    Turn(true);
}
void BmpRect::TurnLeft() {
    Turn(false);
}

void BmpRect::Turn(bool clockwise) {
    if (!picture_ || imageWidth == 0 || imageHeight == 0)
        return;
    SetImageSize(imageHeight, imageWidth);
    SetReferencePoints({0, 0}, {0, 10});
    PlaceByPoints({0, 0}, {0, 10});
    picture_->Turn(clockwise ? 1 : -1);
    // The kept matrix shows the picture as it was.
    mat_.release();
}

cv::Mat BmpRect::GetMat() {
    if (!picture_)
        return {};
    if (mat_.empty()) {
        mat_ = picture_->FullMat(false);
        if (mat_.empty()) {
            ReportFailure();
            return {};
        }
    }
    const std::string debug = platform::DebugFolder();
    if (!debug.empty()) {
        try {
            cv::imwrite(debug + "cvMat.jpg", mat_);
        } catch (const cv::Exception&) {
            // A debug dump is never worth a failure.
        }
    }
    return mat_;
}

cv::Mat BmpRect::GetGreyMat() {
    if (!picture_)
        return {};
    cv::Mat grey;
    if (!mat_.empty() || !platform::DebugFolder().empty()) {
        const cv::Mat bgr = GetMat();
        if (!bgr.empty())
            cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
        return grey;
    }
    grey = picture_->FullMat(true);
    if (grey.empty())
        ReportFailure();
    return grey;
}

std::vector<PointD> BmpRect::GetOutlinePoints() {
    if (!picture_)
        return {};
    return {corners[0], corners[1], corners[2], corners[3]};
}

void BmpRect::OnClick(const ViewPort& vp) {
    const PointD p = vp.cursorWorld;
    PlaceByPoints(p, {p.x, p.y + 100});
    bComplete = true;
}

void BmpRect::DrawPreview(QPainter& g, const ViewPort& vp) {
    if (!picture_)
        return;
    const PointD p = vp.cursorWorld;
    PlaceByPoints(p, {p.x, p.y + 100});
    Draw(g, vp);
}

namespace {

constexpr const char* kCaptionFamily = "Times New Roman";
constexpr double kCaptionInset = 4;  // picture units between the caption and the picture's edges
constexpr std::size_t kLongestCaption = 1000;  // UTF-16 units laid out to fit the picture

// The caption as it fits the picture: its parts after commas on lines of
// their own where it is wider than the picture, the font made smaller only
// where a part alone, or the lines together, still do not fit.
struct CaptionLines {
    std::u16string text;  // lines separated by '\n'
    double size = 0;
    double width = 0;  // of the widest line, at `size`
    double lineSpacing = 0;
    int lines = 1;
};

double CaptionWidth(const std::u16string& line, double size) {
    return draw::MeasureText(QString::fromStdU16String(line).toStdString(),
                             draw::TextFont{kCaptionFamily, size, draw::FontRegular})
        .width();
}

CaptionLines LayOutCaption(const std::u16string& caption, double size, double room,
                           double roomHeight) {
    CaptionLines out;
    out.text = caption;
    out.size = size;
    out.width = CaptionWidth(caption, size);
    const double spacing =
        QFontMetricsF(draw::MakeFont(kCaptionFamily, draw::FontRegular)).lineSpacing() /
        draw::kReferencePixelSize;
    // A caption the length of a page of text is no caption: it stays on one
    // line as it is, drawn only where it shows.
    if (caption.size() > kLongestCaption) {
        out.lineSpacing = spacing * size;
        return out;
    }
    if (out.width > room && room > 0) {
        std::vector<std::u16string> lines(1);
        std::size_t at = 0;
        while (at <= caption.size()) {
            std::size_t comma = caption.find(u", ", at);
            const std::u16string part = caption.substr(
                at, comma == std::u16string::npos ? std::u16string::npos : comma + 1 - at);
            const std::u16string joined = lines.back().empty() ? part : lines.back() + u" " + part;
            if (lines.back().empty() || CaptionWidth(joined, size) <= room)
                lines.back() = joined;
            else
                lines.push_back(part);
            if (comma == std::u16string::npos)
                break;
            at = comma + 2;
        }
        out.text.clear();
        out.width = 0;
        for (const std::u16string& line : lines) {
            if (!out.text.empty())
                out.text += u'\n';
            out.text += line;
            out.width = std::max(out.width, CaptionWidth(line, size));
        }
        out.lines = static_cast<int>(lines.size());
    }
    double scale = 1;
    if (out.width > room && room > 0)
        scale = room / out.width;
    const double tall = (out.lines - 1) * spacing * size + 1.3 * size;
    if (tall * scale > roomHeight && roomHeight > 0)
        scale = roomHeight / tall;
    out.size = size * scale;
    out.width *= scale;
    out.lineSpacing = spacing * out.size;
    return out;
}

// The last captions laid out: a title may be long, and each paint needs it.
const CaptionLines& FitCaption(const std::u16string& caption, double size, double room,
                               double roomHeight) {
    struct Entry {
        std::u16string caption;
        double size, room, roomHeight;
        CaptionLines lines;
    };
    thread_local std::vector<Entry> kept;
    for (const Entry& e : kept)
        if (e.size == size && e.room == room && e.roomHeight == roomHeight && e.caption == caption)
            return e.lines;
    if (kept.size() >= 4)
        kept.erase(kept.begin());
    kept.push_back(
        {caption, size, room, roomHeight, LayOutCaption(caption, size, room, roomHeight)});
    return kept.back().lines;
}

}  // namespace

void BmpRect::Draw(QPainter& g, const ViewPort& vp) {
    if (!picture_)
        return;
    vp.ApplyTransform(g);
    // The parallelogram in drawing space (y negated).
    DrawPicture(g, QPointF(corners[3].x, -corners[3].y), QPointF(corners[2].x, -corners[2].y),
                QPointF(corners[0].x, -corners[0].y));

    if (bCaption) {
        // The caption's origin is taken from corner 0 without negating its y:
        // for a photo corner 0 is the origin, and the caption sits inside the
        // picture just above its lower-left corner, its last line where a
        // single line stands.
        const double width = std::hypot(corners[1].x - corners[0].x, corners[1].y - corners[0].y);
        const double height = std::hypot(corners[3].x - corners[0].x, corners[3].y - corners[0].y);
        const CaptionLines& caption =
            FitCaption(captionText, 46 * Settings().nodeSize, width - 2 * kCaptionInset,
                       height - 2 * kCaptionInset);
        const draw::TextFont font{kCaptionFamily, caption.size, draw::FontRegular};
        const QPointF origin(
            float(corners[0].x + kCaptionInset),
            float(corners[0].y - 1.3 * caption.size - (caption.lines - 1) * caption.lineSpacing));
        // White over a light photo, on screen or on paper, would not be read.
        g.fillRect(QRectF(origin, QSizeF(caption.width, caption.lines * caption.lineSpacing)),
                   QColor(0, 0, 0, 96));
        draw::DrawText(g, std::u16string_view(caption.text), font, origin, 0xFFFCFCFC);
    }
}

void BmpRect::DrawPicture(QPainter& g, QPointF topLeft, QPointF topRight, QPointF bottomLeft) {
    if (!picture_)
        return;
    if (picture_->Failed()) {
        ReportFailure();
        return;
    }
    // Device pixels per picture pixel along the picture's two axes decide the
    // size to decode: never less than the device shows.
    const QTransform device = g.combinedTransform();
    auto deviceLength = [&](QPointF v) {
        const QPointF m = device.map(v) - device.map(QPointF(0, 0));
        return std::hypot(m.x(), m.y());
    };
    const double needed = std::max(deviceLength(topRight - topLeft) / picture_->Width(),
                                   deviceLength(bottomLeft - topLeft) / picture_->Height()) *
                          (g.device() ? g.device()->devicePixelRatio() : 1.0);

    const int divisor = EncodedPicture::DivisorFor(needed);
    lastDivisor_ = divisor;
    // A widget is repainted by a decode that lands; other devices (an image,
    // a printer) are painted once, so they wait for the pixels.
    QPaintDevice* target = g.device();
    QObject* widget =
        target && target->devType() == QInternal::Widget ? dynamic_cast<QObject*>(target) : nullptr;
    const bool later = widget && QCoreApplication::instance() &&
                       widget->thread() == QCoreApplication::instance()->thread();
    bool wanted = true;
    const QImage pixels =
        later ? picture_->PixelsSoon(divisor, widget, &wanted) : picture_->Pixels(divisor);
    lastDrawnWanted_ = wanted;
    if (pixels.isNull()) {
        ReportFailure();
        return;
    }
    const double w = pixels.width(), h = pixels.height();
    const QTransform place((topRight.x() - topLeft.x()) / w, (topRight.y() - topLeft.y()) / w,
                           (bottomLeft.x() - topLeft.x()) / h, (bottomLeft.y() - topLeft.y()) / h,
                           topLeft.x(), topLeft.y());
    g.save();
    g.setTransform(place, true);
    g.setRenderHint(QPainter::SmoothPixmapTransform);
    g.drawImage(QPointF(0, 0), pixels);
    g.restore();
}

std::optional<XmlDoc::Position> BmpRect::SaveXml(XmlDoc& xml) {
    if (!xml.HasRoot())
        return std::nullopt;
    const auto obj = xml.AddElement(xml.Root(), "Object");
    xml.SetAttribute(obj, "type", "BmpRect");
    xml.AddValueString(obj, "name", streamName_);
    xml.AddValueInt(obj, "orientNumber", orientNumber);
    auto point = [&](const char* name, PointD p) {
        const auto el = xml.AddElement(xml.AddElement(obj, name), "PointD");
        xml.AddValueDouble(el, "x", p.x);
        xml.AddValueDouble(el, "y", p.y);
    };
    point("vecBeg", vecBeg);
    point("vecEnd", vecEnd);
    return obj;
}

void RegisterPictureShapes() {
    ShapeRegistry::RegisterCreator(ShapeType::BmpRectFile, [] { return new BmpRectFile; });
    ShapeRegistry::RegisterCreator(ShapeType::BmpRectStream, [] { return new BmpRectStream; });
    ShapeRegistry::RegisterKind<BmpRect>(ShapeKind::BmpRect);
}
