#include "exports/ViewPrint.h"

#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPicture>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "model/BmpRect.h"
#include "model/Err.h"
#include "model/Manag.h"
#include "model/ManagPlan.h"
#include "model/ManagPlanSum.h"
#include "model/Shape.h"
#include "model/ViewPort.h"

namespace viewprint {

namespace {

// A drawing that never fits (empty bounds, a singular matrix) must not zoom
// without end.
constexpr int kMaxSteps = 5000;

bool Fits(PageSize drawing, PageSize page) {
    return drawing.width <= page.width && drawing.height <= page.height;
}

bool FitsStrictly(PageSize drawing, PageSize page) {
    return drawing.width < page.width && drawing.height < page.height;
}

void ZoomAboutOrigin(ViewPort& port, bool in) {
    port.ZoomAt(in ? 120 : -120, PointD{0, 0});
}

// Print style on or off for every shape of the lists. On the Plan the
// dimensions live in the drawing list, so both lists take it; the general
// plan shows its parts' copies of the partial plans, which take it too.
void SetMonochrome(Manag& manager, bool on) {
    manager.SetMonochrome(on);
    for (Shape* s : manager.drawList)
        s->SetMonochrome(on);
    if (auto* general = dynamic_cast<ManagPlanSum*>(&manager))
        for (const auto& part : general->Parts())
            SetMonochrome(*part->copy, on);
}

// Print style around one page, whatever happens while it is painted: the
// colours come back.
class PrintStyle {
public:
    PrintStyle(Manag& manager, bool colour) : manager_(manager), colour_(colour) {
        if (!colour_)
            SetMonochrome(manager_, true);
    }
    ~PrintStyle() {
        if (!colour_)
            SetMonochrome(manager_, false);
    }
    PrintStyle(const PrintStyle&) = delete;
    PrintStyle& operator=(const PrintStyle&) = delete;

private:
    Manag& manager_;
    bool colour_;
};

// The photo's own rectangle: the shapes on it (points, the measuring object,
// lines reaching past its edge) must not change its size on paper.
std::optional<RectD> PictureBounds(Manag& photo) {
    const std::vector<PointD> outline =
        photo.pagePicture ? photo.pagePicture->GetOutlinePoints() : std::vector<PointD>{};
    if (outline.size() != 4)
        return std::nullopt;
    double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
    for (const PointD& p : outline) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    if (!(maxX > minX && maxY > minY))
        return std::nullopt;
    return RectD(minX, minY, maxX, maxY);
}

void LayOut(ViewPort& port, const RectD& bounds, const Page& page) {
    Prepare(port, bounds, PointD{bounds.minX, bounds.maxY});
    FitToPage(port, bounds, page.size);
}

// Page layouts tried before the Plan's page is taken as it is: each takes
// in what the one before would have cut, and every label scales with the
// Plan on paper, so the second one already holds everything.
constexpr int kMaxLayouts = 4;

// A device that paints nothing and keeps where everything would be painted,
// text included (a QPicture leaves text out of its bounding rectangle).
class ExtentEngine : public QPaintEngine {
public:
    ExtentEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    Type type() const override { return QPaintEngine::User; }

    void drawPath(const QPainterPath& path) override { Take(path.boundingRect(), true); }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode) override {
        Take(QPolygonF(QList<QPointF>(points, points + count)).boundingRect(), true);
    }
    void drawLines(const QLineF* lines, int count) override {
        for (int i = 0; i < count; ++i)
            Take(QRectF(lines[i].p1(), lines[i].p2()).normalized(), true);
    }
    void drawRects(const QRectF* rects, int count) override {
        for (int i = 0; i < count; ++i)
            Take(rects[i].normalized(), true);
    }
    void drawEllipse(const QRectF& r) override { Take(r.normalized(), true); }
    void drawPixmap(const QRectF& r, const QPixmap&, const QRectF&) override { Take(r, false); }
    void drawImage(const QRectF& r, const QImage&, const QRectF&,
                   Qt::ImageConversionFlags) override {
        Take(r, false);
    }
    void drawTextItem(const QPointF& p, const QTextItem& item) override {
        Take(QRectF(p.x(), p.y() - item.ascent(), item.width(), item.ascent() + item.descent()),
             false);
    }

    QRectF extent;

private:
    // The rectangle in the painter's coordinates, with the pen's reach when
    // it is stroked, onto the device.
    void Take(QRectF r, bool stroked) {
        const QPainter* p = painter();
        const QPen& pen = p->pen();
        const double half = stroked && pen.style() != Qt::NoPen ? pen.widthF() / 2 : 0;
        const bool cosmetic = pen.isCosmetic() || pen.widthF() == 0;
        if (!cosmetic)
            r.adjust(-half, -half, half, half);
        QRectF onDevice = p->combinedTransform().mapRect(r);
        if (cosmetic)
            onDevice.adjust(-half, -half, half, half);
        extent = extent.isNull() ? onDevice : extent.united(onDevice);
    }
};

class ExtentDevice : public QPaintDevice {
public:
    explicit ExtentDevice(PageSize page) : page_(page) {}
    QPaintEngine* paintEngine() const override { return &engine_; }
    QRectF Extent() const { return engine_.extent; }

protected:
    // The metrics of the picture a page is recorded in, so that text is laid
    // out alike.
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
            case PdmWidth:
                return static_cast<int>(page_.width);
            case PdmHeight:
                return static_cast<int>(page_.height);
            case PdmWidthMM:
                return static_cast<int>(page_.width / kUnitsPerMm);
            case PdmHeightMM:
                return static_cast<int>(page_.height / kUnitsPerMm);
            case PdmDpiX:
            case PdmPhysicalDpiX:
                return recorded_.logicalDpiX();
            case PdmDpiY:
            case PdmPhysicalDpiY:
                return recorded_.logicalDpiY();
            case PdmDepth:
                return 32;
            case PdmNumColors:
                return std::numeric_limits<int>::max();
            case PdmDevicePixelRatio:
                return 1;
            case PdmDevicePixelRatioScaled:
                return static_cast<int>(devicePixelRatioFScale());
            default:
                return 0;
        }
    }

private:
    PageSize page_;
    QPicture recorded_;
    mutable ExtentEngine engine_;
};

// Where the Plan paints on a page laid out by `port`, in page units. The
// outlines its bounds are made of leave out what the shapes draw beside
// them: the labels of lengths, dimensions and angles, arrowheads, arcs.
QRectF PaintedOnPage(ManagPlan& plan, const ViewPort& port, const Page& page) {
    ExtentDevice device(page.size);
    {
        QPainter g(&device);
        plan.PaintPlan(g, port);
    }
    return device.Extent();
}

// The world rectangle `bounds` grows to, to hold `area` of the page.
RectD TakeIn(const RectD& bounds, const QRectF& area, const ViewPort& port) {
    double minX = bounds.minX, maxX = bounds.maxX, minY = bounds.minY, maxY = bounds.maxY;
    for (const QPointF& c :
         {area.topLeft(), area.topRight(), area.bottomLeft(), area.bottomRight()}) {
        PointD p{c.x(), c.y()};
        port.DeviceToWorld(p);
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return RectD(minX, minY, maxX, maxY);
}

// The Plan's bounds laid out on the page, and laid out again over what
// would be cut at the page's edge, so that every label prints whole.
void LayOutPlan(ViewPort& port, ManagPlan& plan, const Page& page) {
    RectD bounds = plan.EstimateBounds();
    LayOut(port, bounds, page);
    const QRectF sheet(0, 0, page.size.width, page.size.height);
    for (int i = 1; i < kMaxLayouts; ++i) {
        const QRectF painted = PaintedOnPage(plan, port, page);
        if (painted.isEmpty() || sheet.contains(painted))
            return;
        bounds = TakeIn(bounds, painted, port);
        LayOut(port, bounds, page);
    }
}

}  // namespace

Page PageOf(const QPagedPaintDevice& device) {
    const QRectF mm = device.pageLayout().paintRect(QPageLayout::Millimeter);
    Page page;
    page.size = {mm.width() * kUnitsPerMm, mm.height() * kUnitsPerMm};
    page.devicePerUnit = device.logicalDpiX() / 25.4 / kUnitsPerMm;
    return page;
}

PageSize DrawingSize(const ViewPort& port, const RectD& bounds) {
    double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
    for (const PointD& c : bounds.corners) {
        PointD p{c.x, -c.y};
        port.WorldToDevice(p);
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return {maxX - minX, maxY - minY};
}

ViewPort PagePort(const Page& page) {
    ViewPort port;
    port.InitMatrix();
    port.Resize(page.size.width, page.size.height);
    port.zoomStep = ViewPort::kPrintZoomStep;
    return port;
}

void Prepare(ViewPort& port, const RectD& bounds, PointD corner) {
    port.zoomStep = ViewPort::kPrintZoomStep;
    port.FitToBounds(bounds, 0);
    PointD p{corner.x, -corner.y};
    port.WorldToDevice(p);
    // WorldToDevice answers y negated: the corner is at (p.x, -p.y) on the device.
    port.Translate(-p.x, p.y);
}

void FitToPage(ViewPort& port, const RectD& bounds, PageSize page) {
    const double step = port.zoomStep;
    port.zoomStep = ViewPort::kPrintZoomStep;
    if (FitsStrictly(DrawingSize(port, bounds), page)) {
        for (int i = 0; i < kMaxSteps && Fits(DrawingSize(port, bounds), page); ++i)
            ZoomAboutOrigin(port, true);
        ZoomAboutOrigin(port, false);
    } else {
        for (int i = 0; i < kMaxSteps && !FitsStrictly(DrawingSize(port, bounds), page); ++i)
            ZoomAboutOrigin(port, false);
    }
    port.dragRef = PointD{0, 0};
    port.DragTo(PointD{kMargin, kMargin});
    port.zoomStep = step;
}

void PaintPage(QPainter& painter, const Page& page, const std::function<void(QPainter&)>& paint) {
    // Recorded in page units, so the shapes that reset the transform to draw
    // labels in device pixels draw them in page units too.
    QPicture picture;
    {
        QPainter g(&picture);
        g.setRenderHint(QPainter::Antialiasing);
        g.fillRect(QRectF(0, 0, page.size.width, page.size.height), Qt::white);
        g.setClipRect(QRectF(0, 0, page.size.width, page.size.height));
        paint(g);
    }
    // A picture plays scaled by the device's resolution over its own.
    const double own = picture.logicalDpiX();
    const double device = painter.device() ? painter.device()->logicalDpiX() : own;
    const double scale = page.devicePerUnit * own / device;
    painter.save();
    painter.scale(scale, scale);
    painter.drawPicture(QPointF(0, 0), picture);
    painter.restore();
}

void PrintPlan(QPainter& painter, const Page& page, ManagPlan& plan, bool colour) {
    PrintStyle style(plan, colour);
    ViewPort port = PagePort(page);
    try {
        LayOutPlan(port, plan, page);
    } catch (const Err&) {
        // An empty Plan prints an empty page.
    }
    PaintPage(painter, page, [&](QPainter& g) { plan.PaintPlan(g, port); });
}

void PrintPhoto(QPainter& painter, const Page& page, Manag& photo, bool colour) {
    PrintStyle style(photo, colour);
    ViewPort port = PagePort(page);
    try {
        const std::optional<RectD> picture = PictureBounds(photo);
        LayOut(port, picture ? *picture : photo.EstimateBounds(photo.pagePicture.get()), page);
    } catch (const Err&) {
        // A page without anything to print prints an empty page.
    }
    PaintPage(painter, page, [&](QPainter& g) {
        photo.pagePicture->Draw(g, port);
        photo.Paint(g, port);
    });
}

}  // namespace viewprint
