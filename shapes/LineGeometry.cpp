/*
 * Works the segment geometry the line tools share: band corners, six-decimal equality tests,
 * parallel offsets and moves, sliding, quarter turns, stretching an end, and the scene-bounds
 * test. Each operation splits into exact vertical, exact horizontal and oblique cases. The oblique
 * cases mostly work by projection onto unit directions and use slope and intercept only to tell
 * which side of the line a point lies on. Stretching keeps state between calls in a StretchRecord:
 * phase 0 fills it at the pick and later moves read it, so the pick must come first.
 */
#include "shapes/LineGeometry.h"

#include <cmath>

#include "model/NumberFormat.h"
#include "model/ValueRange.h"

namespace {

bool ExactVertical(const Segment& seg) {
    return seg.s.x == seg.e.x;
}
bool ExactHorizontal(const Segment& seg) {
    return seg.s.y == seg.e.y;
}

double Length(const Segment& seg) {
    return std::hypot(seg.e.x - seg.s.x, seg.e.y - seg.s.y);
}

PointD Add(PointD p, PointD v, double t) {
    return PointD{p.x + t * v.x, p.y + t * v.y};
}

// Unit vector along the segment; the caller knows it is not a point.
PointD Direction(const Segment& seg) {
    const double len = Length(seg);
    return PointD{(seg.e.x - seg.s.x) / len, (seg.e.y - seg.s.y) / len};
}

// Unit vector across an oblique segment with a positive x part.
PointD Across(const Segment& seg) {
    const PointD d = Direction(seg);
    // With d.y > 0, (d.y, -d.x) has x part d.y > 0; otherwise (-d.y, d.x) has x part -d.y, which
    // is positive for an oblique segment.
    return d.y > 0 ? PointD{d.y, -d.x} : PointD{-d.y, d.x};
}

// The foot of the perpendicular from p on the line through `on` along unit
// `dir`. Projection rather than slopes: steep lines keep their precision.
PointD Foot(PointD p, PointD on, PointD dir) {
    // t is the signed distance of p's projection along dir from `on`.
    const double t = (p.x - on.x) * dir.x + (p.y - on.y) * dir.y;
    return Add(on, dir, t);
}

// The foot of q on y = k x + b.
PointD FootOnSlope(PointD q, double k, double b) {
    // Example: q = (0, 2) on y = x gives x = (0 + 2) / 2 = 1, so the foot is (1, 1).
    const double x = (q.x + k * (q.y - b)) / (1 + k * k);
    return PointD{x, k * x + b};
}

bool Above(PointD p, double k, double b) {
    // Strictly above: a point on the line counts as not above.
    return p.y > k * p.x + b;
}

}  // namespace

BandCorners ComputeBandCorners(PointD s, PointD e, double width) {
    const double h = width / 2;
    if (s.y == e.y)
        return {PointD{s.x, s.y + h}, PointD{s.x, s.y - h}, PointD{e.x, e.y + h},
                PointD{e.x, e.y - h}};
    // Across the segment, larger x first; a vertical segment's normal is +x.
    double kp = 0;
    // A vertical segment keeps kp = 0, giving u = (1, 0). The horizontal case has already
    // returned, so k is non-zero and finite here.
    if (s.x != e.x) {
        const double k = (e.y - s.y) / (e.x - s.x);
        kp = -1 / k;
    }
    const double n = std::sqrt(1 + kp * kp);
    const PointD u{1 / n, kp / n};
    // Example: (0,0) to (1,1) with width 2 gives k = 1, kp = -1 and u = (0.707, -0.707), so c0 =
    // (0.707, -0.707) and c1 = (-0.707, 0.707).
    return {Add(s, u, h), Add(s, u, -h), Add(e, u, h), Add(e, u, -h)};
}

bool EqualTo6Decimals(double a, double b) {
    return RoundTo6Decimals(a) == RoundTo6Decimals(b);
}

bool IsVertical(const Segment& seg) {
    return EqualTo6Decimals(seg.s.x, seg.e.x);
}

bool IsHorizontal(const Segment& seg) {
    return EqualTo6Decimals(seg.s.y, seg.e.y);
}

void GetSlopeIntercept(const Segment& seg, double& k, double& b) {
    k = (seg.e.y - seg.s.y) / (seg.e.x - seg.s.x);
    b = seg.s.y - k * seg.s.x;
}

bool LinesParallel(const Segment& a, const Segment& b) {
    if (IsVertical(a) && IsVertical(b))
        return true;
    if (IsHorizontal(a) && IsHorizontal(b))
        return true;
    double ka, ba, kb, bb;
    GetSlopeIntercept(a, ka, ba);
    GetSlopeIntercept(b, kb, bb);
    return EqualTo6Decimals(ka, kb);
}

void OffsetParallel(Segment& seg, double d) {
    // These are exact tests, unlike IsVertical: a segment vertical only to six decimals takes the
    // oblique path.
    if (ExactVertical(seg)) {
        seg.s.x += d;
        seg.e.x += d;
        return;
    }
    if (ExactHorizontal(seg)) {
        seg.s.y += d;
        seg.e.y += d;
        return;
    }
    double k, b;
    GetSlopeIntercept(seg, k, b);
    const PointD u = Across(seg);
    const double r = std::abs(d);
    // Each end has two candidates |d| across the line; the one above is taken for d > 0, the one
    // below otherwise. Example: for (0,0) to (2,2) with d = 1, u = (0.707, -0.707) lies below, so
    // each end moves by (-0.707, 0.707).
    for (PointD* p : {&seg.s, &seg.e}) {
        const PointD one = Add(*p, u, r), other = Add(*p, u, -r);
        const bool oneAbove = Above(one, k, b);
        *p = (d > 0) == oneAbove ? one : other;
    }
}

Segment ParallelThrough(const Segment& seg, PointD q) {
    Segment out = seg;
    if (ExactVertical(seg)) {
        out.s.x = out.e.x = q.x;
    } else if (ExactHorizontal(seg)) {
        out.s.y = out.e.y = q.y;
    } else {
        const PointD dir = Direction(seg);
        // Projecting both ends onto the parallel through q keeps the length and the position along
        // the line.
        out.s = Foot(seg.s, q, dir);
        out.e = Foot(seg.e, q, dir);
    }
    return out;
}

void MoveParallelThrough(Segment& seg, PointD q) {
    seg = ParallelThrough(seg, q);
}

double ParallelDistance(const Segment& seg, PointD q) {
    if (ExactVertical(seg))
        return q.x - seg.s.x;
    if (ExactHorizontal(seg))
        return q.y - seg.s.y;
    double k, b;
    GetSlopeIntercept(seg, k, b);
    // This is the foot of seg.s on the parallel through q, and its distance from seg.s is the gap
    // between the two lines. Example: (0,0) to (1,1) with q = (0, 2) gives the foot (-1, 1) and
    // distance 1.414, positive because q lies above.
    const PointD foot = Foot(seg.s, q, Direction(seg));
    const double dist = std::hypot(foot.x - seg.s.x, foot.y - seg.s.y);
    // The parallel's intercept is larger exactly when q lies above the line.
    return Above(q, k, b) ? dist : -dist;
}

void SlideThrough(Segment& seg, PointD q) {
    const double half = Length(seg) / 2;
    if (ExactVertical(seg)) {
        seg.s = PointD{seg.s.x, q.y - half};
        seg.e = PointD{seg.s.x, q.y + half};
        return;
    }
    if (ExactHorizontal(seg)) {
        seg.s = PointD{q.x - half, seg.s.y};
        seg.e = PointD{q.x + half, seg.s.y};
        return;
    }
    const PointD dir = Direction(seg);
    // The foot of q on the current line becomes the middle, and half keeps the length.
    const PointD f = Foot(q, seg.s, dir);
    const PointD a = Add(f, dir, half), b = Add(f, dir, -half);
    seg.s = a.x > b.x ? a : b;
    seg.e = a.x > b.x ? b : a;
}

void TurnPerpendicular(Segment& seg, const std::optional<PointD>& pivot) {
    PointD& s = seg.s;
    PointD& e = seg.e;
    const double len = Length(seg);
    if (pivot) {
        const PointD p = *pivot;
        // This compares exactly with the start: any other pivot is treated as the end, and the
        // start moves.
        const bool atStart = p == s;
        if (ExactHorizontal(seg)) {
            const double f = std::abs(s.x - e.x);
            // Example: s = (0, 0), e = (3, 0) with the pivot at e: s.x < e.x, so s becomes (3, 3).
            // With the pivot at s, e becomes (0, -3).
            if (!atStart)
                s = s.x < e.x ? PointD{e.x, e.y + f} : PointD{e.x, e.y - f};
            else
                e = s.x > e.x ? PointD{s.x, s.y + f} : PointD{s.x, s.y - f};
            return;
        }
        if (ExactVertical(seg)) {
            const double f = std::abs(s.y - e.y);
            if (!atStart)
                s = s.y < e.y ? PointD{e.x - f, e.y} : PointD{e.x + f, e.y};
            else
                e = s.y > e.y ? PointD{s.x - f, s.y} : PointD{s.x + f, s.y};
            return;
        }
        double k, b;
        GetSlopeIntercept(seg, k, b);
        const PointD u = Across(seg);
        // The moving end goes a full length across: above the line when the start moves, below
        // when the end moves.
        const PointD one = Add(p, u, len), other = Add(p, u, -len);
        const bool oneAbove = Above(one, k, b);
        if (!atStart)
            s = oneAbove ? one : other;
        else
            e = oneAbove ? other : one;
        return;
    }
    // Without a pivot the turn is about the middle. On a horizontal segment the start goes above;
    // on a vertical one it goes to the right.
    const PointD m{(s.x + e.x) / 2, (s.y + e.y) / 2};
    const double half = len / 2;
    if (ExactHorizontal(seg)) {
        const double y = s.y;
        s = PointD{m.x, y + half};
        e = PointD{m.x, y - half};
        return;
    }
    if (ExactVertical(seg)) {
        const double x = s.x;
        s = PointD{x + half, m.y};
        e = PointD{x - half, m.y};
        return;
    }
    const PointD u = Across(seg);  // positive x part: the larger-x point first
    s = Add(m, u, half);
    e = Add(m, u, -half);
}

namespace {

void MoveNearerEnd(Segment& seg, const StretchRecord& rec, PointD q) {
    // On an axis-parallel segment only the coordinate that varies along the line moves; an oblique
    // one takes the foot on the recorded line.
    PointD& end = rec.startNearer ? seg.s : seg.e;
    if (rec.vertical)
        end.y = q.y;
    else if (rec.horizontal)
        end.x = q.x;
    else
        end = FootOnSlope(q, rec.k, rec.b);
}

}  // namespace

void StretchEnd(Segment& seg, StretchRecord& rec, PointD cursor, int phase,
                const std::optional<PointD>& snap) {
    if (phase == 0) {
        // A tie picks the start.
        rec.startNearer = std::hypot(cursor.x - seg.s.x, cursor.y - seg.s.y) <=
                          std::hypot(cursor.x - seg.e.x, cursor.y - seg.e.y);
        rec.vertical = ExactVertical(seg);
        rec.horizontal = ExactHorizontal(seg);
        if (!rec.vertical && !rec.horizontal)
            GetSlopeIntercept(seg, rec.k, rec.b);
        return;
    }
    // Phases other than 0 and 1 leave everything alone.
    if (phase != 1)
        return;
    // Slope and intercept come from the segment as it is now, which previews may have moved along
    // its own line.
    if (!rec.vertical && !rec.horizontal)
        GetSlopeIntercept(seg, rec.k, rec.b);
    MoveNearerEnd(seg, rec, snap ? *snap : cursor);
}

void StretchPreview(Segment& seg, const StretchRecord& rec, PointD cursor) {
    // Reuses the record's slope and intercept unchanged, so phase 0 must already have filled them.
    MoveNearerEnd(seg, rec, cursor);
}

bool WithinScene(PointD p) {
    return ranges::kScene.Holds(p.x) && ranges::kScene.Holds(p.y);
}

bool WithinScene(const Segment& seg) {
    return WithinScene(seg.s) && WithinScene(seg.e);
}
