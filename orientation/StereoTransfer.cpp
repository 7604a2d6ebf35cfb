#include "orientation/StereoTransfer.h"

#include <cmath>
#include <optional>

#include "model/Settings.h"
#include "model/MainFrameState.h"
#include "model/Manag.h"
#include "model/MapNode.h"
#include "model/MapNodeMono.h"
#include "model/NumberFormat.h"
#include "model/PlanManagers.h"
#include "model/Shell.h"
#include "model/ToolMode.h"
#include "orientation/Calculate.h"
#include "orientation/Reconstruction.h"

namespace {

constexpr int kLinesPerPicture = 100;         // columns (rows) probed across the picture
constexpr int kPairsPerPass = 40;             // each narrowing pass splits the bracket this often
constexpr double kCrossingTolerance = 0.001;  // pixels
constexpr double kLastLineSlack = 0.000001;

// Bounds that a sound search never reaches (it needs about six passes of 41
// pairs and 101 lines); they only end a search that degenerate geometry
// would keep going.
constexpr int kMaxPasses = 64;
constexpr int kMaxPairsPerPass = 2 * kPairsPerPass;
constexpr int kMaxLines = 4 * kLinesPerPicture;

struct ShownPair {
    Manag* left = nullptr;
    Manag* right = nullptr;
};

std::optional<ShownPair> PhotosShown() {
    const Shell& shell = ShellInstance();
    ShownPair p{shell.ShownPage(ViewId::LeftPhoto), shell.ShownPage(ViewId::RightPhoto)};
    if (!p.left || !p.right || p.left == p.right)
        return std::nullopt;
    return p;
}

// The skew between a node's ray and the rays of the pixels of the other
// photo. It changes sign across the node's epipolar curve there.
class CurveProbe {
public:
    CurveProbe(const MapNode& node, CurveSide side)
        : nodePixel_(node.position), number_(node.number) {
        const std::optional<ShownPair> shown = PhotosShown();
        if (!shown)
            return;
        pair_ = *shown;
        nodeOnLeft_ = side == CurveSide::OnRight;
        trace_ = nodeOnLeft_ ? pair_.right : pair_.left;
        const cv::Size size = PagePictureSize(*trace_);
        width_ = size.width;
        height_ = size.height;
    }

    bool Valid() const { return trace_ != nullptr; }
    Manag& Trace() const { return *trace_; }
    int Number() const { return number_; }
    double Width() const { return width_; }
    double Height() const { return height_; }

    // None where the photos give no point: such a probe brackets nothing.
    std::optional<double> Skew(PointD p) const {
        const std::optional<StereoPoint> r =
            nodeOnLeft_ ? ReconstructStereoPoint(*pair_.left, *pair_.right, nodePixel_, p)
                        : ReconstructStereoPoint(*pair_.left, *pair_.right, p, nodePixel_);
        if (!r)
            return std::nullopt;
        return r->skew;
    }

private:
    ShownPair pair_;
    Manag* trace_ = nullptr;
    bool nodeOnLeft_ = true;
    PointD nodePixel_;
    int number_ = -1;
    double width_ = 0;
    double height_ = 0;
};

bool Brackets(const std::optional<double>& a, const std::optional<double>& b) {
    return a && b && *a / *b < 0;
}

std::optional<double> CrossingOnLine(const CurveProbe& probe, double at, bool column) {
    return FindCrossingOnLine(
        [&](double t) {
            return probe.Skew(column ? PointD{at, t} : PointD{t, at});
        },
        column ? probe.Height() : probe.Width());
}

bool CurveCrossesEdge(const MapNode& node, CurveSide side, bool top) {
    const CurveProbe probe(node, side);
    if (!probe.Valid())
        return false;
    const double w = probe.Width();
    const double y = top ? probe.Height() : 0;
    if (!(w > 0))
        return false;
    const double s = w / kLinesPerPicture;
    double x = 0;
    std::optional<double> left = probe.Skew(PointD{x, y});
    for (int pair = 0; pair < kMaxLines && x + s <= w; ++pair) {
        const std::optional<double> right = probe.Skew(PointD{x + s, y});
        if (Brackets(left, right))
            return true;
        x += s;
        left = right;
    }
    return false;
}

void TraceEpipolar(const MapNode& node, CurveSide side, bool grey, bool byColumns) {
    const CurveProbe probe(node, side);
    if (!probe.Valid())
        return;
    const double extent = byColumns ? probe.Width() : probe.Height();
    if (!(extent > 0))
        return;
    const double step = extent / kLinesPerPicture;
    const auto crossingAt = [&](double at) -> std::optional<PointD> {
        const std::optional<double> t = CrossingOnLine(probe, at, byColumns);
        if (!t)
            return std::nullopt;
        return byColumns ? PointD{at, *t} : PointD{*t, at};
    };

    double at = 0;
    std::optional<PointD> start = crossingAt(at);
    for (int line = 0; !start; ++line) {
        if (!(at < extent) || line == kMaxLines)
            return;  // the curve misses the picture: nothing to show
        at += step;
        start = crossingAt(at);
    }
    // The start line is the first of the walk: its segment joins the start
    // point to itself.
    PointD previous = *start;
    for (int line = 0; at <= extent + kLastLineSlack && line < kMaxLines; ++line, at += step) {
        const std::optional<PointD> c = line == 0 ? start : crossingAt(at);
        if (!c)
            continue;  // the next crossing bridges the gap
        probe.Trace().AddLineView(previous, *c, probe.Number(), grey);
        previous = *c;
    }
}

// The delta labels of a pair follow its new discrepancy.
void StoreResidual(MapNode& node, const StereoPoint& r, bool relabel) {
    node.delt = r.skew;
    node.base = r.measure;
    if (relabel && node.showDelta)
        node.ShowDelta(true);
}

// The skew of the point that the cursor on one photo view would make with
// the waiting node `number` of the other photo.
void ShowCursorReadout(ViewId view, PointD cursor, int number) {
    const std::optional<ShownPair> shown = PhotosShown();
    if (!shown)
        return;
    const bool onRight = view == ViewId::RightPhoto;
    Manag& cursorPage = onRight ? *shown->right : *shown->left;
    Manag& nodePage = onRight ? *shown->left : *shown->right;
    const MapNode* node = nodePage.FindMapNode(&cursorPage.nodeList, number);
    if (!node)
        return;
    const PointD left = onRight ? node->position : cursor;
    const PointD right = onRight ? cursor : node->position;
    if (const std::optional<StereoPoint> r =
            ReconstructStereoPoint(*shown->left, *shown->right, left, right))
        ShellInstance().SetCursorReadout(view, CursorReadoutText(cursorPage.pageNumber, r->skew));
}

}  // namespace

void ProcessStereoNode(int number) {
    MainFrameState& fs = FrameState();
    fs.stereoPending = true;
    const std::optional<ShownPair> shown = PhotosShown();
    if (!shown)
        return;
    Manag& left = *shown->left;
    Manag& right = *shown->right;
    Shell& shell = ShellInstance();
    MapNode* nL = left.FindMapNode(&right.nodeList, number);
    MapNode* nR = right.FindMapNode(&left.nodeList, number);

    if (nL && nR) {
        fs.stereoPending = false;
        const int iL = shell.OrientedIndexOf(&left);
        const int iR = shell.OrientedIndexOf(&right);
        // The Plan node names its photos in the order of the photo set, as
        // the document read rebuilds it, whichever side each was shown on:
        // its label, the records that find it by its pages and its point
        // stay the same when the document is opened again.
        const bool rightFirst = iR > 0 && (iL == 0 || iR < iL);
        Manag& first = rightFirst ? right : left;
        Manag& second = rightFirst ? left : right;
        MapNode* nFirst = rightFirst ? nR : nL;
        MapNode* nSecond = rightFirst ? nL : nR;
        // Without a point (degenerate geometry) the pair waits for a drag or
        // the next pose pass; nothing is put on the Plan.
        if (const std::optional<StereoPoint> r =
                ReconstructStereoPoint(first, second, nFirst->position, nSecond->position)) {
            StoreResidual(*nL, *r, false);
            StoreResidual(*nR, *r, false);
            // The pair's Plan node lives on the plan of its first photo's
            // series.
            if (PlanManagers* plans = PlanManagersInstance()) {
                plans->AddNodePair(first, r->point, number, rightFirst ? iR : iL,
                                   rightFirst ? iL : iR, nFirst, nSecond);
                // The general plan holds a copy of that plan: it is taken in
                // again with its placement, so the new point shows there too.
                ManagPlan* partial = plans->PlanOfPage(first);
                if (Settings().iMultiOrient > 0 && partial &&
                    plans->General().RetakePart(*partial))
                    fs.iMode = ToolMode::MapNode;
            }
        }
        const ProjectSettings& pd = Settings();
        if (pd.b3dcoord) {
            shell.ShowPointHeights(ViewId::LeftPhoto, pd.iRadio3d == 1);
            shell.ShowPointHeights(ViewId::RightPhoto, pd.iRadio3d == 2);
            shell.ShowPointHeights(ViewId::Plan, pd.iRadio3d == 3);
        }
        shell.RedrawView(ViewId::Plan);
        return;
    }

    if (nL || nR) {
        const MapNode& node = nL ? *nL : *nR;
        const CurveSide side = nL ? CurveSide::OnRight : CurveSide::OnLeft;
        Manag& trace = nL ? right : left;
        // A second curve on the same photo is told apart from the first.
        const bool grey = trace.HasLineView();
        // A curve that leaves through both the bottom and the top edge is steep:
        // rows meet it once each, where columns might meet it nowhere.
        const bool bottom = CurveCrossesBottom(node, side);
        const bool top = CurveCrossesTop(node, side);
        if (bottom && top)
            TraceEpipolarByRows(node, side, grey);
        else
            TraceEpipolarByColumns(node, side, grey);
        shell.RedrawView(ViewId::LeftPhoto);
        shell.RedrawView(ViewId::RightPhoto);
    }
}

void UpdateStereoNodeOnPlan(MapNode& node, ShapeList* ownerList) {
    Shell& shell = ShellInstance();
    const std::optional<ShownPair> shown = PhotosShown();
    Manag* page = shell.FindPageByOwnerList(ownerList);
    if (!shown || !page)
        return;
    Manag& left = *shown->left;
    Manag& right = *shown->right;
    const bool onLeft = page == &left;
    MapNode* partner = onLeft ? right.FindMapNode(ownerList, node.number)
                              : left.FindMapNode(ownerList, node.number);
    if (!partner)
        return;
    MapNode& leftNode = onLeft ? node : *partner;
    MapNode& rightNode = onLeft ? *partner : node;
    const std::optional<StereoPoint> r =
        ReconstructStereoPoint(left, right, leftNode.position, rightNode.position);
    if (!r)
        return;  // no point: the Plan node keeps its last place
    StoreResidual(leftNode, *r, true);
    StoreResidual(rightNode, *r, true);
    if (PlanManagers* plans = PlanManagersInstance()) {
        plans->MoveNodePair(left, &leftNode, &rightNode, r->point);
        // A pair put on the Plan when a document was read names its nodes in
        // photo order, which the views may show the other way round.
        plans->MoveNodePair(left, &rightNode, &leftNode, r->point);
        // A joined plan shows on the general plan as it is now.
        if (ManagPlan* partial = plans->PlanOfPage(left))
            plans->RetakePartOf(*partial);
    }
    page->RefreshNodeDependants(&node);
    (onLeft ? right : left).RefreshNodeDependants(partner);
    shell.RedrawView(onLeft ? ViewId::RightPhoto : ViewId::LeftPhoto);
    shell.RedrawView(ViewId::Plan);
}

void UpdateMonoNodeOnPlan(MapNodeMono& node, ShapeList* ownerList) {
    Shell& shell = ShellInstance();
    Manag* page = shell.FindPageByOwnerList(ownerList);
    if (!page)
        return;
    const std::optional<Point3D> p = ReconstructMonoPoint(*page, node.position);
    if (!p)
        return;  // no point: the Plan copy keeps its last place
    node.offGround = false;
    if (PlanManagers* plans = PlanManagersInstance()) {
        // A point whose ray never met the ground has no copy yet.
        if (!plans->MoveMonoNode(*page, &node, *p))
            plans->AddMonoNode(*page, *p, page->pageNumber, &node);
        if (ManagPlan* partial = plans->PlanOfPage(*page))
            plans->RetakePartOf(*partial);
    }
    shell.RedrawView(ViewId::Plan);
    if (page == shell.ShownPage(ViewId::LeftPhoto) || page == shell.ShownPage(ViewId::RightPhoto))
        page->RefreshNodeDependants(&node);
}

std::string CursorReadoutText(int pageNumber, double skew) {
    return std::to_string(pageNumber) + "   " + FormatFixed(skew, 3);
}

void ShowRightCursorReadout(PointD cursor, int number) {
    ShowCursorReadout(ViewId::RightPhoto, cursor, number);
}

void ShowLeftCursorReadout(PointD cursor, int number) {
    ShowCursorReadout(ViewId::LeftPhoto, cursor, number);
}

std::optional<double> FindCrossingOnLine(const std::function<std::optional<double>(double)>& skewAt,
                                         double extent) {
    if (!(extent > 0))
        return std::nullopt;
    double lo = 0, hi = extent;
    for (int pass = 0;; ++pass) {
        if (pass == kMaxPasses)
            return std::nullopt;
        const double step = std::abs(hi - lo) / kPairsPerPass;
        double t = lo;
        std::optional<double> below = skewAt(t);
        bool found = false;
        for (int pair = 0; pair < kMaxPairsPerPass && t <= hi; ++pair) {
            const double next = t + step;
            const std::optional<double> above = skewAt(next);
            // The lower end as it reads with six decimals: a pair starting a
            // hair below the edge by rounding starts at the edge.
            if (Brackets(below, above) && RoundTo6Decimals(t) < extent) {
                lo = t;
                hi = next;
                found = true;
                break;
            }
            t = next;
            below = above;
        }
        // After the first pass a lost bracket means skews of none or 0 inside
        // it: the line is given up rather than searched again without end.
        if (!found)
            return std::nullopt;
        if (std::abs(hi - lo) < kCrossingTolerance)
            break;
    }
    return hi + std::abs(hi - lo) / 2;
}

bool CurveCrossesBottom(const MapNode& node, CurveSide side) {
    return CurveCrossesEdge(node, side, false);
}

bool CurveCrossesTop(const MapNode& node, CurveSide side) {
    return CurveCrossesEdge(node, side, true);
}

void TraceEpipolarByColumns(const MapNode& node, CurveSide side, bool grey) {
    TraceEpipolar(node, side, grey, true);
}

void TraceEpipolarByRows(const MapNode& node, CurveSide side, bool grey) {
    TraceEpipolar(node, side, grey, false);
}
