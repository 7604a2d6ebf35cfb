#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "model/OrientLine.h"
#include "model/Point3D.h"
#include "model/PointD.h"
#include "model/StitchRecord.h"
#include "model/XmlDoc.h"

class Manag;
class MapNode;
class ShapeList;
struct PlanTurn;

// Stitching measuring-object series by their stitch lines (OrientLine): the
// page reader of the lines, which looks their ends up among the photos, and
// the stitch computed from two of them.

// A stored "OrientLine" element of the page being read. Null when a required
// value is missing or either end names no situation point of the page: a
// line without its ends could be neither drawn, saved nor stitched.
OrientLine* LoadOrientLineXml(const XmlDoc& xml, XmlRange element, Manag* page);

// The record that maps line 2 (from2 -> to2) onto line 1 (from1 -> to1).
StitchRecord MakeStitchRecord(const Point3D& from1, const Point3D& to1, const Point3D& from2,
                              const Point3D& to2, int series1, int series2);
// A point of the record's second series in the first series' frame.
Point3D ApplyStitchRecord(const StitchRecord& record, Point3D p);

// What the general plan does when the stitch of a series placed on it
// changes. A line drawn, put back or taken out changes the frame the
// series' partial plan stands in: the placement the user gave in the old
// frame would put the series elsewhere in the new one (on top of the
// stitch), so it is given anew to keep the general plan as shown. A stitch
// end moved corrects the stitch: the general plan follows its partial plan
// with the placement it has, as a reopened document shows it.
enum class GeneralPlanOnStitch { StaysAsShown, FollowsThePlan };

// A stitch line got its second point: the tool of the photo that holds it
// ends and, when both shown photos carry a line, the stitch is computed.
void OnStitchLineSet(const ShapeList* lineOwner);
// The stitch of the two highest series that carry a line, stored as the
// record of the higher series (replacing an earlier one) and applied to that
// series' Plan. False when there is nothing to stitch: fewer than two series
// with a complete line, or an end with no point on its Plan.
bool ComputeStitch(GeneralPlanOnStitch general = GeneralPlanOnStitch::StaysAsShown);

// After stitch lines were put back or taken out: the stitch the lines give
// now, as reading the document gives it. Every stitched series goes back to
// its own frame, then the two highest series that carry a line are
// stitched again; without such a pair the series stay in their own frames.
void Restitch(GeneralPlanOnStitch general = GeneralPlanOnStitch::StaysAsShown);

// A stereo point of a photo was moved: when a stitch line ends on it (or
// on its partner), the stitch is computed again from where it stands now.
void RestitchIfStitchEndMoved(const MapNode& node);

// The placement that shows a series' points on the general plan where the
// placement (anchor, end, lift) showed them under the stitch `before`, now
// that the series stands under `after`; `turn` is the turn its part shows
// the partial plan at. A stitch moves the points' heights too, which no
// anchor and end can make up for: the lift does.
struct KeptPlacement {
    PointD anchor, end;
    double lift = 0;
};
KeptPlacement PlacementKeptAcrossStitch(const KeptPlacement& placement, const PlanTurn& turn,
                                        const StitchRecord& before, const StitchRecord& after);

// Stitch lines also go with a point they end at and with their photo. The
// number of stitch lines of all photos before such a deletion; afterwards,
// when fewer are left while a stitch is in effect, Restitch.
std::size_t StitchLineCount();
void RestitchIfLinesWent(std::size_t linesBefore);

// What a deletion takes of the stitching: the stitch lines that go with it
// and the series that the stitch computed from the lines left puts
// elsewhere on the Plan (back into its own frame, or newly stitched).
struct StitchLoss {
    std::vector<std::string> lines;  // "на снимке 3(м.о.№2), точки 1 - 2"
    std::vector<int> movedSeries;
    bool Empty() const { return lines.empty(); }
};
// Deleting stereo point `number` of the pair of photos `a` and `b`.
StitchLoss StitchLossOfPoint(Manag& a, Manag& b, int number);
// Deleting the photo: its own lines and those ending on partners of its
// points.
StitchLoss StitchLossOfPhoto(const Manag& page);
// The loss in the user's words, one sentence a line and one for the
// series; empty without a loss.
std::string StitchLossText(const StitchLoss& loss);

// Registers the stitch line with the shape factory, the class tests, the copy
// by class and the page reader.
void RegisterStitchShapes();
