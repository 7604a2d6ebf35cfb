#include "orientation/Stitch.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>

#include "model/Geometry.h"
#include "model/Manag.h"
#include "model/ManagPlan.h"
#include "model/MapNode.h"
#include "model/MapNodeMono.h"
#include "model/Orientir.h"
#include "model/PlanManagers.h"
#include "model/PlanTurn.h"
#include "model/ShapeRegistry.h"
#include "model/ShapeType.h"
#include "model/Shell.h"
#include "orientation/PhotoSet.h"
#include "orientation/StitchHistory.h"

OrientLine* LoadOrientLineXml(const XmlDoc& xml, XmlRange el, Manag* page) {
    double n1 = 0, n2 = 0, zavod = 0;
    if (!page || !xml.ChildNumber(el, "nodeNumber1", n1) ||
        !xml.ChildNumber(el, "nodeNumber2", n2) || !xml.ChildNumber(el, "zavodNumber", zavod))
        return nullptr;
    PhotoSet* photos = PhotoSetInstance();
    // The partner's number as saved, in today's numbering, as the points take it.
    Manag* partner =
        photos ? photos->FindByNumber(photos->TranslateSavedNumber(static_cast<int>(zavod)))
               : nullptr;
    if (!partner)
        return nullptr;
    auto endOf = [&](int number) -> MapNode* {
        for (Shape* s : page->nodeList) {
            auto* n = dynamic_cast<MapNode*>(s);
            if (n && n->number == number && n->partnerList == &partner->nodeList &&
                OrientLine::IsStitchEnd(n))
                return n;
        }
        return nullptr;
    };
    MapNode* a = endOf(static_cast<int>(n1));
    MapNode* b = endOf(static_cast<int>(n2));
    if (!a || !b)
        return nullptr;
    auto line = std::make_unique<OrientLine>();
    double v = 0;
    line->orientNumber =
        xml.ChildNumber(el, "orientNumber", v) ? static_cast<int>(v) : page->orientNumber;
    line->nodeA = a;
    line->nodeB = b;
    for (MapNode* n : {a, b}) {
        DimPoint p;
        p.x = n->position.x;
        p.y = n->position.y;
        p.z = 0;
        line->redoPoints.clear();
        line->points.push_back(p);
    }
    double r = 0, g = 0, bl = 0;
    if (xml.ChildNumber(el, "r", r) && xml.ChildNumber(el, "g", g) && xml.ChildNumber(el, "b", bl))
        line->SetColor(static_cast<int>(r), static_cast<int>(g), static_cast<int>(bl));
    line->bComplete = true;
    line->SetOwner(&page->nodeList);
    return line.release();
}

// ---------------------------------------------------------------- stitching

StitchRecord MakeStitchRecord(const Point3D& from1, const Point3D& to1, const Point3D& from2,
                              const Point3D& to2, int series1, int series2) {
    StitchRecord r;
    r.x = from1.x;
    r.y = from1.y;
    r.z = from1.z;
    r.dx = from1.x - from2.x;
    r.dy = from1.y - from2.y;
    r.dz = from1.z - from2.z;
    r.angle = DirectionAngle({from1.x, from1.y}, {to1.x, to1.y});
    r.dAngle = r.angle - DirectionAngle({from2.x, from2.y}, {to2.x, to2.y});
    r.series1 = series1;
    r.series2 = series2;
    return r;
}

Point3D ApplyStitchRecord(const StitchRecord& r, Point3D p) {
    p.x += r.dx;
    p.y += r.dy;
    p.z += r.dz;
    RotatePoint3About(p.x, p.y, p.z, r.x, r.y, r.z, r.dAngle);
    return p;
}

namespace {

// The series' points, standpoints (of photos without a solved pair too) and
// measuring object where its record, or the lack of one, puts them.
void PlaceSeries(PhotoSet& photos, PlanManagers& plans, int series) {
    photos.UpdatePlanPoints();
    ManagPlan& plan = plans.Plan(series);
    for (Manag* page : photos.pages)
        if (page->orientNumber == series && plan.HasStandpointOf(*page))
            plan.UpdateCameraStandpoint(*page);
    plan.PlaceOrientir();
}

}  // namespace

void OnStitchLineSet(const ShapeList* lineOwner) {
    Shell& shell = ShellInstance();
    // The page that holds the line, whichever view has the focus: its tool
    // ends, so the line is in its list before the lines are looked up.
    Manag* holder = lineOwner ? shell.FindPageByOwnerList(lineOwner) : nullptr;
    if (!holder)
        holder = shell.ShownPage(shell.ActiveView());
    if (holder) {
        holder->EndCurrentTool();
        // The line is in the page's list now: the last one there.
        PhotoSet* photos = PhotoSetInstance();
        const StitchHistory::PageLines lines = StitchHistory::LinesOf(*holder);
        if (photos && !lines.empty())
            photos->stitchHistory.LineDrawn(*holder, *lines.back().first);
    }
    Manag* left = shell.ShownPage(ViewId::LeftPhoto);
    Manag* right = shell.ShownPage(ViewId::RightPhoto);
    if (left && right && left->FindOrientLine() && right->FindOrientLine())
        ComputeStitch();
}

namespace {

StitchRecord RecordOf(const std::vector<StitchRecord>& records, int series) {
    const std::size_t at = static_cast<std::size_t>(series - 2);
    return series >= 2 && at < records.size() ? records[at] : StitchRecord{};
}

bool SameRecord(const StitchRecord& a, const StitchRecord& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.dx == b.dx && a.dy == b.dy && a.dz == b.dz &&
           a.angle == b.angle && a.dAngle == b.dAngle && a.series1 == b.series1 &&
           a.series2 == b.series2;
}

bool Same(PointD a, PointD b) {
    return a.x == b.x && a.y == b.y;
}

// The placement a part would have in its series' own frame, and the one
// given from it for the stitch in effect: a stitch drawn and taken back
// gives the part exactly the placement it had, and the same stitch again
// exactly the same one, whatever happened between.
struct OwnFramePlacement {
    KeptPlacement own;    // in the series' own frame
    KeptPlacement shown;  // given for the stitch in effect
    StitchRecord stitch;  // that stitch
};
std::map<const ManagPlan*, OwnFramePlacement>& OwnFramePlacements() {
    static std::map<const ManagPlan*, OwnFramePlacement> placements;
    return placements;
}

bool IsNoStitch(const StitchRecord& r) {
    return SameRecord(r, StitchRecord{}) || r.series2 < 2;
}

bool Same(const KeptPlacement& a, const KeptPlacement& b) {
    return Same(a.anchor, b.anchor) && Same(a.end, b.end) && a.lift == b.lift;
}

// Each series placed on the general plan whose stitch went from `before`
// to what it is now gets the placement that keeps it where it was shown.
void KeepGeneralPlacements(PhotoSet& photos, PlanManagers& plans,
                           const std::vector<StitchRecord>& before) {
    ManagPlanSum& general = plans.General();
    for (int series = 2; series < PlanManagers::kCount; ++series) {
        const StitchRecord was = RecordOf(before, series);
        const StitchRecord now = RecordOf(photos.stitches, series);
        if (SameRecord(was, now))
            continue;
        ManagPlanSum::PlanPart* part = general.FindPart(plans.Plan(series));
        // Only while no part is being placed: then every part is taken again.
        if (general.state != ManagPlanSum::kIdle)
            return;
        if (!part || !part->copy || !part->copy->placed)
            continue;
        ManagPlan& copy = *part->copy;
        const KeptPlacement shownNow{copy.rotPoint, copy.endPoint, part->lift};
        auto& known = OwnFramePlacements();
        const auto it = known.find(&plans.Plan(series));
        KeptPlacement own = shownNow;
        if (it != known.end() && Same(it->second.shown, shownNow) &&
            SameRecord(it->second.stitch, was))
            own = it->second.own;
        else if (!IsNoStitch(was))
            own = PlacementKeptAcrossStitch(shownNow, part->turn, was, StitchRecord{});
        const KeptPlacement kept =
            IsNoStitch(now) ? own : PlacementKeptAcrossStitch(own, part->turn, StitchRecord{}, now);
        known[&plans.Plan(series)] = {own, kept, now};
        // The part replays its placement from these when it is taken again.
        copy.rotPoint = kept.anchor;
        copy.endPoint = kept.end;
        copy.rotAngle = DirectionAngle(kept.anchor, kept.end);
        part->lift = kept.lift;
    }
}

// The series stand under their new stitches: the cameras and what hangs on
// the points follow, and the general plan shows the partial plans again.
void SettleStitch(PhotoSet& photos, PlanManagers& plans, const std::vector<StitchRecord>& before,
                  GeneralPlanOnStitch how) {
    ShellInstance().RecomputeOrientation(false);
    if (how == GeneralPlanOnStitch::StaysAsShown)
        KeepGeneralPlacements(photos, plans, before);
    // The general plan shows the stitched plan, as a reopened document does.
    plans.RetakeParts();
}

// The stitch of the two highest series that carry a line, set and applied
// to that series' Plan; false when there is none.
bool StitchLines(PhotoSet& photos, PlanManagers& plans) {
    const std::vector<Manag*> v = photos.PhotosWithStitchLine();
    if (v.size() < 2)
        return false;
    Manag& page1 = *v[1];
    Manag& page2 = *v[0];
    // A stitch joins two different series; the record belongs to the later one.
    const int series1 = page1.orientNumber, series2 = page2.orientNumber;
    if (series2 <= series1 || series2 > PlanManagers::kCount - 1)
        return false;
    OrientLine* line1 = page1.FindOrientLine();
    OrientLine* line2 = page2.FindOrientLine();
    if (!line1 || !line2 || !line1->HasBothEnds() || !line2->HasBothEnds())
        return false;
    // A line from a point to itself (an older file may hold one) gives no
    // direction: no stitch rather than one turned at random.
    if (line1->nodeA == line1->nodeB || line2->nodeA == line2->nodeB)
        return false;
    // Each line's points live on the Plan of its own series.
    ManagPlan* plan1 = plans.PlanOfPage(page1);
    ManagPlan* plan2 = plans.PlanOfPage(page2);
    auto ends = [](ManagPlan* plan, OrientLine* line, MapNode*& a, MapNode*& b) {
        a = plan ? plan->FindPlanNode(line->nodeA) : nullptr;
        b = plan ? plan->FindPlanNode(line->nodeB) : nullptr;
        return a && b;
    };
    MapNode *a1, *b1, *a2, *b2;
    if (!ends(plan1, line1, a1, b1) || !ends(plan2, line2, a2, b2))
        return false;

    // One measuring object of the series: a copy left by an older program
    // goes.
    bool first = true;
    for (auto it = plan2->nodeList.begin(); it != plan2->nodeList.end();) {
        auto* o = dynamic_cast<Orientir*>(*it);
        if (o && !first) {
            it = plan2->nodeList.Erase(it);
            delete o;
            continue;
        }
        first = first && !o;
        ++it;
    }
    auto placeSeries2 = [&] { PlaceSeries(photos, plans, series2); };
    // A new stitch replaces the series' old one: its Plan goes back to its
    // own frame first.
    photos.SetStitch(series2, StitchRecord{});
    placeSeries2();
    if (!ends(plan1, line1, a1, b1) || !ends(plan2, line2, a2, b2))
        return false;

    // The Plan positions carry their plan's turn, which the reconstruction
    // adds after the stitch: the record is taken without it.
    auto measured = [](const MapNode* n, int series) {
        return PlanTurn::OfPlan(series).Undo(Point3D{n->X, n->Y, n->Z});
    };
    const StitchRecord record =
        MakeStitchRecord(measured(a1, series1), measured(b1, series1), measured(a2, series2),
                         measured(b2, series2), series1, series2);
    photos.SetStitch(series2, record);
    placeSeries2();
    return true;
}

}  // namespace

bool ComputeStitch(GeneralPlanOnStitch how) {
    PhotoSet* photos = PhotoSetInstance();
    PlanManagers* plans = PlanManagersInstance();
    if (!photos || !plans)
        return false;
    const std::vector<StitchRecord> before = photos->stitches;
    if (!StitchLines(*photos, *plans)) {
        // A series that went back to its own frame on the way.
        const bool changed = std::any_of(before.begin(), before.end(), [&](const StitchRecord& r) {
            return !SameRecord(r, RecordOf(photos->stitches, r.series2));
        });
        if (changed)
            SettleStitch(*photos, *plans, before, how);
        return false;
    }
    SettleStitch(*photos, *plans, before, how);
    ShellInstance().RedrawView(ViewId::Plan);
    return true;
}

void Restitch(GeneralPlanOnStitch how) {
    PhotoSet* photos = PhotoSetInstance();
    PlanManagers* plans = PlanManagersInstance();
    if (!photos || !plans)
        return;
    const std::vector<StitchRecord> before = photos->stitches;
    // Every stitched series back in its own frame, as a document read has
    // them before its lines are stitched.
    const std::size_t stitched = photos->stitches.size();
    photos->stitches.clear();
    for (std::size_t i = 0; i < stitched && i + 2 < PlanManagers::kCount; ++i)
        PlaceSeries(*photos, *plans, static_cast<int>(i) + 2);
    if (StitchLines(*photos, *plans) || stitched > 0)
        SettleStitch(*photos, *plans, before, how);
    ShellInstance().RedrawAllViews();
}

void RestitchIfStitchEndMoved(const MapNode& node) {
    const PhotoSet* photos = PhotoSetInstance();
    if (!photos)
        return;
    // The partner: the point of the same number on the other photo of the pair.
    const MapNode* partner = nullptr;
    if (node.partnerList)
        for (Shape* s : *node.partnerList)
            if (auto* n = dynamic_cast<const MapNode*>(s);
                n && !dynamic_cast<const MapNodeMono*>(n) && n->number == node.number &&
                n->partnerList == node.owner)
                partner = n;
    for (const Manag* page : photos->pages)
        for (const auto& [line, at] : StitchHistory::LinesOf(*page))
            for (const MapNode* end : {line->nodeA, line->nodeB})
                if (end && (end == &node || end == partner)) {
                    Restitch(GeneralPlanOnStitch::FollowsThePlan);
                    return;
                }
}

KeptPlacement PlacementKeptAcrossStitch(const KeptPlacement& placement, const PlanTurn& turn,
                                        const StitchRecord& before, const StitchRecord& after) {
    // The partial plan shows a measured point m at turn(stitch(m)); the
    // placement takes a partial-plan point p to anchor + p, turned about
    // the anchor, and raised by the lift. Two measured points fix the new
    // placement: the same general-plan points for them under the new stitch.
    const PointD anchor = placement.anchor, end = placement.end;
    const double angle = DirectionAngle(anchor, end);
    const double length = std::max(std::hypot(end.x - anchor.x, end.y - anchor.y), 1.0);
    auto onPartial = [&](const StitchRecord& r, Point3D m) {
        return turn.Apply(ApplyStitchRecord(r, m));
    };
    auto flat = [](const Point3D& p) { return PointD{p.x, p.y}; };
    auto onGeneral = [&](PointD p) {
        PointD g{p.x + anchor.x, p.y + anchor.y};
        RotatePointAbout(g, anchor, angle);
        return g;
    };
    const Point3D m0{0, 0, 0}, m1{10, 0, 0};
    const Point3D was0 = onPartial(before, m0);
    const PointD g0 = onGeneral(flat(was0)), g1 = onGeneral(flat(onPartial(before, m1)));
    const Point3D now0 = onPartial(after, m0);
    const PointD q0 = flat(now0), q1 = flat(onPartial(after, m1));
    double turned = DirectionAngle(g0, g1) - DirectionAngle(q0, q1);
    if (turned < 0)
        turned += kTwoPi;
    // g0 = anchor' + q0 turned by the new angle.
    PointD q0Turned = q0;
    RotatePointAbout(q0Turned, PointD{0, 0}, turned);
    const PointD newAnchor{g0.x - q0Turned.x, g0.y - q0Turned.y};
    const PointD newEnd{newAnchor.x + length * std::cos(turned),
                        newAnchor.y + length * std::sin(turned)};
    // A stitch turns about the vertical: on a plan not tilted, every point's
    // height moves alike.
    return {newAnchor, newEnd, placement.lift + was0.z - now0.z};
}

std::size_t StitchLineCount() {
    std::size_t n = 0;
    if (const PhotoSet* photos = PhotoSetInstance())
        for (const Manag* page : photos->pages)
            n += StitchHistory::LinesOf(*page).size();
    return n;
}

void RestitchIfLinesWent(std::size_t linesBefore) {
    const PhotoSet* photos = PhotoSetInstance();
    if (photos && !photos->stitches.empty() && StitchLineCount() < linesBefore)
        Restitch();
}

namespace {

// The two lines a stitch is computed from, as ComputeStitch picks them,
// with `gone` lines and the page `pageGone` left out.
struct LinePair {
    const OrientLine* line1 = nullptr;
    const OrientLine* line2 = nullptr;
    int series2 = 0;
    bool operator==(const LinePair& o) const {
        return line1 == o.line1 && line2 == o.line2 && series2 == o.series2;
    }
};

LinePair PairInUse(const PhotoSet& photos, const std::set<const OrientLine*>& gone,
                   const Manag* pageGone) {
    std::vector<std::pair<const Manag*, const OrientLine*>> v;
    for (const Manag* page : photos.pages) {
        if (page == pageGone)
            continue;
        for (Shape* s : page->nodeList)
            if (auto* line = dynamic_cast<const OrientLine*>(s); line && !gone.count(line)) {
                v.emplace_back(page, line);
                break;
            }
    }
    std::stable_sort(v.begin(), v.end(), [](const auto& a, const auto& b) {
        return a.first->orientNumber > b.first->orientNumber;
    });
    if (v.size() < 2)
        return {};
    const int series1 = v[1].first->orientNumber, series2 = v[0].first->orientNumber;
    const OrientLine* line1 = v[1].second;
    const OrientLine* line2 = v[0].second;
    if (series2 <= series1 || series2 > PlanManagers::kCount - 1 || !line1->HasBothEnds() ||
        !line2->HasBothEnds() || line1->nodeA == line1->nodeB || line2->nodeA == line2->nodeB)
        return {};
    return {line1, line2, series2};
}

std::string LineWords(const Manag& page, const OrientLine& line) {
    std::string words = "на снимке " + std::to_string(page.pageNumber) + "(м.о.№" +
                        std::to_string(page.orientNumber) + ")";
    if (line.nodeA && line.nodeB)
        words += ", точки " + std::to_string(line.nodeA->number) + " - " +
                 std::to_string(line.nodeB->number);
    return words;
}

StitchLoss LossOf(const std::set<const OrientLine*>& gone, const Manag* pageGone) {
    StitchLoss loss;
    const PhotoSet* photos = PhotoSetInstance();
    if (!photos || gone.empty())
        return loss;
    for (const Manag* page : photos->pages)
        for (Shape* s : page->nodeList)
            if (auto* line = dynamic_cast<const OrientLine*>(s); line && gone.count(line))
                loss.lines.push_back(LineWords(*page, *line));
    // Only a stitch in effect moves anything; it moves when the lines it
    // is computed from change.
    const bool stitched = std::any_of(photos->stitches.begin(), photos->stitches.end(),
                                      [](const StitchRecord& r) { return r.series2 >= 2; });
    const LinePair before = PairInUse(*photos, {}, nullptr);
    const LinePair after = PairInUse(*photos, gone, pageGone);
    if (stitched && !(before == after)) {
        for (int series : {before.series2, after.series2})
            if (series >= 2 && std::find(loss.movedSeries.begin(), loss.movedSeries.end(),
                                         series) == loss.movedSeries.end())
                loss.movedSeries.push_back(series);
        std::sort(loss.movedSeries.begin(), loss.movedSeries.end());
    }
    return loss;
}

void LinesEndingOn(const Manag& page, const MapNode* node, std::set<const OrientLine*>& out) {
    if (!node)
        return;
    for (Shape* s : page.nodeList)
        if (auto* line = dynamic_cast<const OrientLine*>(s);
            line && (line->nodeA == node || line->nodeB == node))
            out.insert(line);
}

}  // namespace

StitchLoss StitchLossOfPoint(Manag& a, Manag& b, int number) {
    std::set<const OrientLine*> gone;
    LinesEndingOn(a, a.FindMapNode(&b.nodeList, number), gone);
    LinesEndingOn(b, b.FindMapNode(&a.nodeList, number), gone);
    return LossOf(gone, nullptr);
}

StitchLoss StitchLossOfPhoto(const Manag& page) {
    std::set<const OrientLine*> gone;
    for (Shape* s : page.nodeList)
        if (auto* line = dynamic_cast<const OrientLine*>(s))
            gone.insert(line);
    if (const PhotoSet* photos = PhotoSetInstance())
        for (const Manag* other : photos->pages) {
            if (other == &page)
                continue;
            for (Shape* s : other->nodeList)
                if (auto* n = dynamic_cast<const MapNode*>(s);
                    n && n->partnerList == &page.nodeList)
                    LinesEndingOn(*other, n, gone);
        }
    return LossOf(gone, &page);
}

std::string StitchLossText(const StitchLoss& loss) {
    if (loss.Empty())
        return {};
    std::string text = loss.lines.size() == 1 ? "Будет удалена линия связывания мерных объектов "
                                              : "Будут удалены линии связывания мерных объектов: ";
    for (std::size_t i = 0; i < loss.lines.size(); ++i)
        text += (i ? "; " : "") + loss.lines[i];
    text += ".";
    // A series placed on the general plan keeps its place there (the
    // placement is given anew in the new frame): only its partial plan
    // shows it elsewhere.
    std::vector<int> onPlan, onPartialPlan;
    PlanManagers* plans = PlanManagersInstance();
    for (int series : loss.movedSeries) {
        const ManagPlanSum::PlanPart* part =
            plans ? plans->General().FindPart(plans->Plan(series)) : nullptr;
        (part && part->copy && part->copy->placed ? onPartialPlan : onPlan).push_back(series);
    }
    // "Мерный объект №2" or "Мерные объекты №2, №3", and the verb to agree.
    auto named = [](const std::vector<int>& series, const char* one, const char* many) {
        std::string words = series.size() == 1 ? "\nМерный объект №" : "\nМерные объекты №";
        for (std::size_t i = 0; i < series.size(); ++i)
            words += (i ? ", №" : "") + std::to_string(series[i]);
        return words + " со всеми своими точками и объектами Плана на них " +
               (series.size() == 1 ? one : many);
    };
    if (!onPlan.empty())
        text += named(onPlan, "сместится на Плане.", "сместятся на Плане.");
    if (!onPartialPlan.empty())
        text += named(onPartialPlan,
                      "сместится на своем частном плане; на общем плане он останется на месте.",
                      "сместятся на своих частных планах; на общем плане они останутся на "
                      "месте.");
    return text;
}

void RegisterStitchShapes() {
    ShapeRegistry::RegisterCreator(ShapeType::OrientLine, [] { return new OrientLine; });
    ShapeRegistry::RegisterKind<OrientLine>(ShapeKind::OrientLine);
    ShapeRegistry::RegisterKind<OrientLine>(ShapeKind::BaseDraw);
    ShapeRegistry::RegisterPageReader(
        "OrientLine", [](const XmlDoc& xml, XmlRange el, const XmlReadContext& ctx) -> Shape* {
            return LoadOrientLineXml(xml, el, ctx.manager);
        });
}
