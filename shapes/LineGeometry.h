#pragma once

#include <optional>

#include "model/PointD.h"

// The geometry of a straight segment that the line and the line tools
// (parallel, perpendicular, stretch, fillet) share. Plan coordinates, y up.
//
// Inside these operations a segment is vertical when the two x are equal and
// horizontal when the two y are equal, compared exactly (a point is both;
// vertical is tested first); any other segment is oblique with slope
// k = (E.y - S.y) / (E.x - S.x) and intercept b = S.y - k S.x. The tools' own
// questions (IsVertical, IsHorizontal, LinesParallel) compare six-decimal
// texts instead.

struct Segment {
    PointD s;  // start
    PointD e;  // end
};

// Whether a point lies where a document keeps Plan drawings: each coordinate
// within the scene's bound (ranges::kScene), as the reader takes them.
bool WithinScene(PointD p);
bool WithinScene(const Segment& seg);

// The band a line of width w covers: c0, c1 across the start, c2, c3 across
// the end, each pair half the width either side (the larger x first; above
// first on a horizontal segment).
struct BandCorners {
    PointD c0, c1, c2, c3;
};
BandCorners ComputeBandCorners(PointD s, PointD e, double width);

// Two values count as equal when their "%.6lf" texts are.
bool EqualTo6Decimals(double a, double b);
bool IsVertical(const Segment& seg);
bool IsHorizontal(const Segment& seg);
// Slope and intercept, unguarded: a vertical segment gives infinities or NaN.
void GetSlopeIntercept(const Segment& seg, double& k, double& b);
// Both vertical, or both horizontal, or slopes equal, all in the six-decimal
// sense.
bool LinesParallel(const Segment& a, const Segment& b);

// Shifts the segment by d across itself: up for d > 0 (right when vertical).
void OffsetParallel(Segment& seg, double d);
// Moves the segment across itself onto the parallel through q.
void MoveParallelThrough(Segment& seg, PointD q);
// The segment on the parallel through q, without changing `seg`: what
// MoveParallelThrough would make.
Segment ParallelThrough(const Segment& seg, PointD q);
// Signed distance from the segment to its parallel through q, positive when
// the parallel lies above (right of a vertical segment).
double ParallelDistance(const Segment& seg, PointD q);
// Keeps direction and length and centres the segment on the foot of q (the
// end with the larger x becomes the start on an oblique segment).
void SlideThrough(Segment& seg, PointD q);
// A quarter turn. With a pivot (normally one of the ends): about that end,
// the other end moving; without, about the middle.
void TurnPerpendicular(Segment& seg, const std::optional<PointD>& pivot);

// Stretching moves the end nearer to the pick along the segment's own line.
struct StretchRecord {
    bool startNearer = false;  // else the end moves
    double k = 0;              // slope and intercept of an oblique segment
    double b = 0;
    bool vertical = false;
    bool horizontal = false;
};
// Phase 0, the pick: fills the record, moves nothing. Phase 1: the nearer end
// goes to the foot of q (= the snap point when given, else the cursor) on the
// line, whose slope and intercept are taken afresh.
void StretchEnd(Segment& seg, StretchRecord& rec, PointD cursor, int phase,
                const std::optional<PointD>& snap);
// The same move with the cursor and the record's slope and intercept.
void StretchPreview(Segment& seg, const StretchRecord& rec, PointD cursor);
