#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/DimPoint.h"
#include "model/Manag.h"
#include "model/Point3D.h"

class MapNode;
class MapNodeMono;
class Orientir;
struct PlanTurn;
class QPainter;
class Shape;
class ViewPort;

// The manager of one Plan: the top view, in metres, of what was measured
// with one measuring object (one series). Its node list holds the Plan's
// nodes, camera standpoints and measuring object, all derived from the
// photos; its drawing list what the user draws.
class ManagPlan : public Manag {
public:
    explicit ManagPlan(int series);
    // A copy of the source's nodes and drawing, moved so that the source's
    // anchor point lies at (0, 0), for the general plan. The anchor is
    // `origin` when given, else the source's last anchor marker. With a
    // `turn`, the copy's nodes stand at that turn, whatever the source's.
    // The drawings stand where the source's turn about Z puts them, turned
    // to `drawingsZ` (degrees, counted as that turn) when given, else to the
    // turn's Z. The copy's points stand `lift` metres higher.
    explicit ManagPlan(const ManagPlan& source, const PointD* origin = nullptr,
                       const PlanTurn* turn = nullptr,
                       std::optional<double> drawingsZ = std::nullopt, double lift = 0);
    ~ManagPlan() override;

    void ApplyDimensionColor() override;
    void SetNodeSize(float size) override;
    virtual void PaintPlan(QPainter& g, const ViewPort& vp);
    virtual void AddPartialPlan(PointD point, ManagPlan& part) {}
    virtual void FixAnchor(PointD point) {}
    virtual void FixAngle(PointD point) {}

    void DragPlan(PointD point);
    std::vector<Shape*> ListBmpRectFrags() const;
    std::vector<Shape*> ListCarFrags() const;
    Shape* LastShape() const;

    // --- the Plan's nodes ---
    void AddNodePair(Point3D point, int number, int page1, int page2, MapNode* first,
                     MapNode* second);
    void AddMonoNode(Point3D point, int page, MapNodeMono* photoMono);
    void MoveNodePair(MapNode* first, MapNode* second, Point3D point);
    // While set, the moves find their Plan nodes through an index built once:
    // a pose pass moves every Plan node, and a search per move would make it
    // quadratic. Nodes must not be added or removed meanwhile.
    void IndexMoves(bool on);
    // False when the photo node has no Plan copy here.
    bool MoveMonoNode(MapNodeMono* photoMono, Point3D point);
    MapNode* FindPlanNode(MapNode* node) const;
    virtual MapNode* FindNodeByNumber(int number, int page1, int page2) const;
    virtual MapNodeMono* FindMonoByNumber(int number, int page) const;
    // A corner (-1..-4) of the plan's measuring object; `near`, the place
    // a stored reference kept, tells apart the corners of several objects.
    virtual MapNode* FindCorner(int id, const PointD* near, int series = DimPoint::kNone) const;
    bool IsNodeUsed(const MapNode* photoNode) const;
    Point3D GetOrientirCorner(int id) const;
    MapNode* MapOrientirCorner(const MapNode* node) const;
    void RefreshShapesOfNode(MapNode* node);
    void DeletePlanMonoNode(MapNodeMono* photoMono);
    void DeletePlanNodePair(MapNode* photoNode);
    // A photo leaves the document: the Plan copies of its points (stereo and
    // mono) go, and every shape and text tied to them or to its standpoint.
    // The standpoint itself stays for RemoveCameraStandpoint.
    void RemovePhotoPoints(const ShapeList& pageList);
    // The Plan nodes made from a photo's points, and its standpoint: what
    // RemovePhotoPoints takes the drawings off.
    std::vector<MapNode*> PlanNodesOfPhoto(const ShapeList& pageList) const;
    // How many drawings (texts included) RemovePhotoPoints would take with
    // the photo's points and standpoint.
    int CountDrawingsOfPhoto(const ShapeList& pageList) const;
    // The drawing goes when the node goes (RemoveDependants takes it):
    // lines, dimensions, fragments and craters on it, texts `withTexts`.
    static bool GoesWithNode(Shape& s, const MapNode* node, bool withTexts);
    void UpdateCameraStandpoint(Manag& page);
    bool HasStandpointOf(const Manag& page) const;
    void RemoveCameraStandpoint(const ShapeList* pageList);
    void RenumberCameraStandpoint(Manag& page);
    void RenumberPlanNodes();
    void HighlightStandpoints(int left, int right);
    void HitTestPlanNodes(QPainter& g, const ViewPort& vp);
    void SelectPlanNodeAt(const ViewPort& vp);
    // Starts a shape for the creation tool, marked as living on the Plan
    // (y up, no photo matrix).
    void StartPlanShape(int shapeType);
    void ApplyPlanNodeSize();
    void EnsureOrientir();
    // The plan's measuring object (its first) where the Plan shows its
    // series' object: built from the entered sides, stitched and turned as
    // the points are. The corners stay the same objects, so what hangs on
    // them keeps hanging there.
    void PlaceOrientir();
    // Takes the shapes hanging on a node out of the drawing list and every
    // undo snapshot; texts tied to it only with `withTexts`, else they stay
    // where they were.
    void RemoveDependants(MapNode* node, bool withTexts = false);

    // --- the "Plan" stream ---
    // Every drawing object writes itself under the root of `xml`.
    void SaveShapesXml(XmlDoc& xml);
    // Reads the objects of this plan's series from the stream's text.
    // Answers a line for every object of this series it could not take.
    std::vector<std::string> ReadPlanXml(const std::string& text);
    // One "Object" element of this plan's series: built by its class's
    // reader, its nodes looked up on this plan. False with the reason when it
    // cannot be taken.
    bool ReadPlanObject(const XmlDoc& xml, XmlRange element, const std::string& type,
                        std::string* whyNot);

    // --- drawings waiting for their points ---
    // A drawing read from the file whose photo points are there but have no
    // place on the Plan yet (their photo not posed, a mono point's ray off
    // the ground): kept as read, not shown, written back as read, and taken
    // onto the plan as soon as every point it names is placed.
    struct WaitingObject {
        std::string text;                   // the Object element, as read
        std::map<int, const Manag*> pages;  // each page number it names -> that page
    };
    // A point lookup made while `lookups` is set (by number; a corner has a
    // negative number and no pages).
    struct PointLookup {
        enum class Kind { Pair, Mono, Corner };
        Kind kind = Kind::Pair;
        int number = 0;
        int page1 = 0, page2 = 0;  // of a pair
        int monoPage = 0;          // of a mono point
        bool found = false;
    };
    mutable std::vector<PointLookup>* lookups = nullptr;
    // Keeps a drawing the reader could not place; `looked` are the lookups
    // its reading made, those not found being the points it waits for.
    void AddWaitingObject(WaitingObject object, const std::vector<PointLookup>& looked);
    std::size_t WaitingCount() const { return waiting_.size(); }
    // The waiting drawings' texts with the numbers their pages have today,
    // in the order they were read.
    std::vector<std::string> WaitingTextsNow() const;
    // Every waiting drawing tried again: those whose points are all placed
    // now go onto the plan, into every step of its history as well; answers
    // how many went. A node added tries only the drawings waiting for it.
    int TakeWaitingObjects();
    // The pages a stored drawing names, by the numbers they have now.
    static std::map<int, const Manag*> PagesNamed(const std::string& text,
                                                  const std::function<const Manag*(int)>& pageOf);
    // The waiting drawing's text with the numbers its pages have today.
    static std::string TextWithPagesNow(const WaitingObject& object);
    // The waiting drawings that name a photo's page (it leaves the document).
    int CountWaitingOfPhoto(const Manag& page) const;
    void DropWaitingOfPhoto(const Manag& page);

    // --- moving the whole Plan ---
    void TranslatePlan(Point3D v, bool redraw);
    void RotatePlan(double angle, PointD centre, bool redraw);
    // After every orientation recompute: fragments and craters follow their
    // nodes, XY dimensions and dimension lines measure again.
    void RefreshAllDimensions();
    void RotateAboutXAxis(double angle);
    void RotateAboutYAxis(double angle);
    // Nodes and measuring objects from where the turn `from` shows them to
    // where `to` does; what hangs on the nodes follows, drawings stay.
    void TurnNodes(const PlanTurn& from, const PlanTurn& to);
    // Every drawing turned about the origin by `angle` (radians), and every
    // copy of one that the undo history keeps: a step back or forth brings
    // the drawings back where the turned nodes are.
    void TurnDrawings(double angle);
    // The nodes back where they were made, the plan's turn none.
    void RestoreOriginalPositions();

    PointD origin;  // in a copy: where the source's anchor marker was
    PointD lastDragPoint;
    bool dragStarted = false;

protected:
    // A partial plan that joined the general plan shows there as it is now,
    // as a reopened document shows it.
    void DrawingChanged() override;

private:
    struct PairHash {
        std::size_t operator()(const std::pair<const MapNode*, const MapNode*>& p) const {
            return std::hash<const void*>()(p.first) * 31 + std::hash<const void*>()(p.second);
        }
    };
    bool indexed_ = false;
    std::unordered_map<std::pair<const MapNode*, const MapNode*>, MapNode*, PairHash> pairIndex_;
    std::unordered_map<const MapNodeMono*, MapNodeMono*> monoIndex_;

    // --- the waiting drawings, indexed by the points they wait for ---
    // A point as a lookup names it, with the numbers of its pages then.
    struct WaitKey {
        PointLookup::Kind kind;
        int number, a, b;  // pair: page1, page2; mono: its page, 0; corner: 0, 0
        friend bool operator==(const WaitKey&, const WaitKey&) = default;
    };
    struct WaitKeyHash {
        std::size_t operator()(const WaitKey& k) const {
            std::size_t h = std::hash<int>()(static_cast<int>(k.kind));
            for (int v : {k.number, k.a, k.b})
                h = h * 1000003u ^ std::hash<int>()(v);
            return h;
        }
    };
    struct Waiting {
        WaitingObject object;
        std::uint32_t keyed = 0;  // which keying of it the index entries belong to
    };
    struct WaitEntry {
        std::uint64_t id;
        std::uint32_t keyed;
    };
    // By id: ids grow in the order read, so this is also the reading order.
    using WaitingMap = std::map<std::uint64_t, Waiting>;
    WaitingMap waiting_;
    // Entries of drawings taken, dropped or keyed again since stay until
    // their point comes or the next full pass; they are skipped.
    std::unordered_map<WaitKey, std::vector<WaitEntry>, WaitKeyHash> waitingByPoint_;
    std::set<int> waitingCorners_;            // corner ids some entry waits for
    std::set<std::uint64_t> waitingAnyNode_;  // failed for no point: tried at every node
    // Every page a waiting drawing names: its number when the keys were
    // made, and how many drawings name it.
    std::map<const Manag*, std::pair<int, int>> waitingPages_;
    std::uint64_t nextWaitingId_ = 1;
    // The node list's size after the last node the index accounted for; a
    // change by any other way, or a renumbering, makes the next node try
    // every waiting drawing once, which makes the keys anew.
    std::size_t nodesSeen_ = 0;
    bool waitingRescan_ = false;

    // A node was added: the drawings waiting for it (or for what changed
    // since) are tried.
    void TakeWaitingFor(const MapNode& node);
    // Tries the waiting drawings `ids` (ascending), or all of them.
    int RetryWaiting(const std::vector<std::uint64_t>* ids);
    void KeyWaiting(WaitingMap::iterator it, const std::vector<PointLookup>& looked);
    void ForgetWaiting(WaitingMap::iterator it);
    bool WaitingPagesRenumbered() const;
    void NoteNodesChanged() { waitingRescan_ = true; }

    // The list the node lookups walk: this plan's nodes, or the gathered nodes
    // while the general plan is shown.
    ShapeList& SelectionNodes();
    // Takes a Plan node with its dependants out of the node list.
    void DropPlanNode(MapNode* node);
    // A deletion took points or drawings of the plan: it ends the plan's
    // redo, and the general plan's when it shows the plan.
    void ChangedByDeletion();
    // Moves the measuring object, the nodes with what hangs on them, and the
    // drawing by one and the same move of a shape.
    template <class Move>
    void MovePlan(Move&& move, bool redraw);
    template <class TurnNode, class TurnOrientir>
    void Tilt(TurnNode&& turnNode, TurnOrientir&& turnOrientir);
    void ArmPlanTools();
};
