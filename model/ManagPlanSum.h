#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/ManagPlan.h"
#include "model/PlanTurn.h"

// The general plan (series 0): the partial plans shown together. Each
// partial plan taken in is held as a copy placed in the general plan's frame
// by a move and a turn, in three steps: taken in at a point of the partial
// plan, anchored (that point goes to the anchor), turned about the anchor
// until a second point fixes the direction. The placement is kept in the
// copy (initPoint, rotPoint, endPoint, rotAngle, placed).
class ManagPlanSum : public ManagPlan {
public:
    struct PlanPart {
        ManagPlan* source = nullptr;  // the partial plan, not owned
        std::unique_ptr<ManagPlan> copy;
        // The turn the copy shows the plan at: the plan's when it joined. A
        // later turn of the partial plan leaves the general plan as it is.
        PlanTurn turn;
        // The turn about Z (degrees) the copy shows the plan's drawings at,
        // counted as the plan's own turn about Z counts them: `turn.z`
        // until the plan's nodes turn about Z without its drawings ("Исходное
        // положение"), which moves that count of the drawings' turn.
        double drawingsZ = 0;
        // Metres the copy's points stand higher than the plan's: a stitch
        // drawn or taken out after the join changes the plan's heights, and
        // the general plan keeps showing them as they were.
        double lift = 0;
        // The plan's drawing changed since the copy was taken: the copy is
        // taken again before the general plan is next shown or read.
        bool stale = false;
    };
    enum State { kIdle = 0, kPlacing = 1, kTurning = 2 };

    ManagPlanSum();
    ~ManagPlanSum() override;

    // The copies merged in draw order, then the general plan's own drawing;
    // the part being placed once more on top. Paints only: the part follows
    // the cursor through FollowCursor.
    void PaintPlan(QPainter& g, const ViewPort& vp) override;
    // Step 1: takes the partial plan in at `point`; the copy's origin is the
    // plan's last anchor marker, or its own origin without one. A plan
    // already taken in is refused with a message.
    void AddPartialPlan(PointD point, ManagPlan& part) override;
    // Step 2: the last part's origin goes to the point, its turning centre.
    void FixAnchor(PointD point) override;
    // Step 3: the last part turns about the anchor to face the point; its
    // placement is fixed and the tool mode ends. A part placed by an anchor
    // marker keeps the placement of the partial plan's origin, the one a
    // replay without the marker reproduces.
    void FixAngle(PointD point) override;
    // The three steps of a stored placement: the partial plan's origin goes
    // to `anchor` and turns about it to face `end`, whatever `init` and any
    // anchor marker the plan holds (a saved plan never keeps its marker).
    // The part shows the plan at `turn` when given, else at the plan's own,
    // its drawings at `drawingsZ` when given, else at the turn's Z, and its
    // points raised by `lift`.
    void ReplayPlacement(ManagPlan& part, PointD init, PointD anchor, PointD end,
                         const PlanTurn* turn = nullptr,
                         std::optional<double> drawingsZ = std::nullopt, double lift = 0);

    // The cursor moved to a Plan point: the part being placed follows it,
    // the part being turned faces it.
    void FollowCursor(PointD point);
    // A placement left unfinished (the mode was ended) is dropped.
    void CancelPlacing();

    // The partial plan's turn about Z changed by `z` degrees without its
    // drawings: its part goes on showing the drawings as it does, when it
    // is taken in again and when the document is read.
    void NodesTurnedWithoutDrawings(const ManagPlan& source, double z);

    void RemovePart(const ManagPlan& source);
    void ClearParts();
    // The placed part of a partial plan is taken in again from the plan as
    // it is now, with its placement and turn, keeping its place in the list
    // and leaving the tool mode as it is.
    // False when the plan has no placed part or another part is being placed.
    bool RetakePart(ManagPlan& source);
    // The partial plan's drawing changed while the general plan is not
    // shown: its part is taken again only when the general plan is next
    // shown, searched or painted, so drawing on a joined plan costs what it
    // costs on any plan.
    void MarkStale(const ManagPlan& source);
    void TakeStaleParts();
    // A node leaves its partial plan, whose own drawing on it goes as
    // `ManagPlan::RemoveDependants` takes it (texts only `withTexts`): the
    // general plan's own drawing on that node's copy goes in the same step,
    // out of the drawing list and the undo history.
    void SourceNodeGoes(const ManagPlan& source, const MapNode& node, bool withTexts);
    // How many of the general plan's own drawings SourceNodeGoes takes when
    // these nodes of the partial plan go (a drawing on several counts once).
    int CountGoingWithSourceNodes(const ManagPlan& source, const std::vector<MapNode*>& nodes,
                                  bool withTexts) const;

    // Stored references of the general plan's own drawing name nodes of
    // the parts: a point by its number and photos, a corner by its number
    // and series. A corner stored without its series (older files) is the
    // one nearest its stored place among the parts' measuring objects,
    // within `kCornerReach`; without a place, the first part's.
    MapNode* FindNodeByNumber(int number, int page1, int page2) const override;
    MapNodeMono* FindMonoByNumber(int number, int page) const override;
    MapNode* FindCorner(int id, const PointD* near, int series = DimPoint::kNone) const override;
    // Metres: farther than this from its stored place, a corner is not the
    // one a drawing was stored on (the place holds six digits of it).
    static constexpr double kCornerReach = 0.5;

    // A node of one of the parts' copies (a point, a standpoint or a
    // corner of a measuring object).
    bool HoldsNode(const MapNode* node) const;
    // The series of the part whose copy holds the node; DimPoint::kNone for
    // a node of no part.
    int SeriesHolding(const MapNode* node) const;
    // The series of the parts whose measuring object has the corner `id`.
    std::vector<int> SeriesWithCorner(int id) const;

    const PlanPart* FindPart(const ManagPlan& source) const;
    PlanPart* FindPart(const ManagPlan& source) {
        return const_cast<PlanPart*>(std::as_const(*this).FindPart(source));
    }
    // The parts as they show their plans now (stale ones taken again); the
    // const form answers the parts as they are, for their placements.
    const std::vector<std::unique_ptr<PlanPart>>& Parts() {
        TakeStaleParts();
        return parts_;
    }
    const std::vector<std::unique_ptr<PlanPart>>& Parts() const { return parts_; }

    // The nodes of all parts, in part order (snapping, selection, bounds).
    ShapeList& GatherNodes();
    // The drawing of all parts, then the general plan's own.
    ShapeList& GatherShapes();

    // Set while the document reader reads the general plan's own objects:
    // the page numbers their references were stored with, as today's (0
    // for a page left out); the lookups above then take stored numbers.
    std::function<int(int)> storedPages;
    // While `storedPages` is set: how many of the lookups above found no
    // node, so that a drawing read without a point it names is told.
    mutable int readMisses = 0;
    // While reading: corner ends stored without their series where several
    // parts have that corner. `readAmbiguous` counts those left unplaced;
    // `readGuessedSeries` is the series the drawing's other end chose for
    // one (DimPoint::kNone when none was chosen so).
    mutable int readAmbiguous = 0;
    mutable int readGuessedSeries = DimPoint::kNone;
    // The general plan's own objects of a document read while no part was
    // placed on it (one series left, or its placements lost): nothing to
    // show them on, so they are kept as read and written back unchanged.
    std::vector<std::string> unshownObjects;
    // The picture streams those objects name (a fragment, a car's pieces),
    // by stream name: written back with them.
    std::map<std::string, std::shared_ptr<const std::string>> unshownPictures;

    int state = kIdle;
    PointD pivot;  // the anchor the last part turns about
    double lastAngle = 0;

private:
    void TakeIn(PointD point, ManagPlan& part, const PointD* origin, const PlanTurn* turn,
                std::optional<double> drawingsZ, double lift);
    void TurnLastPart(PointD towards);
    void DropPart(std::vector<std::unique_ptr<PlanPart>>::iterator part);
    // The general plan's own drawings (and their copies in its undo
    // history) that hang on nodes of the `old` copy of a part hang on the
    // copies of the same partial plan's nodes in its `fresh` copy, and
    // follow them there; true when some node has none there (its point was
    // deleted and a text still names it).
    bool MoveNodeRefs(ManagPlan& old, ManagPlan& fresh);
    MapNode* FindNodeOfParts(int number, int page1, int page2) const;
    MapNode* FindCornerOfParts(int id, const PointD* near, int series) const;

    std::vector<std::unique_ptr<PlanPart>> parts_;
    bool retaking_ = false;
    // Copies replaced while the general plan's own drawings still hung on
    // nodes only they have: kept until the parts go, so nothing points
    // at a freed node.
    std::vector<std::unique_ptr<ManagPlan>> retiredCopies_;
    // Views of shapes that belong to the parts: never deleted through them.
    ShapeList mergedNodes_;
    ShapeList mergedShapes_;
};
