#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/Draw.h"
#include "model/EditShape.h"
#include "model/EditShapePlan.h"
#include "model/EditVoronka.h"
#include "model/NewShape.h"
#include "model/PointD.h"
#include "model/RectD.h"
#include "model/ShapeList.h"
#include "model/XmlDoc.h"

class BmpRect;
class MapNode;
class MapNodeMono;
class OrientLine;
class Orientir;
class QPainter;
class Shape;
class ViewPort;

// The manager of one drawing surface: a photo page (the photo and everything
// marked on it) or, through ManagPlan, a Plan. It owns its two shape lists,
// the undo history of the drawing list, the page picture and five tools.
class Manag {
public:
    Manag();
    virtual ~Manag();
    Manag(const Manag&) = delete;
    Manag& operator=(const Manag&) = delete;

    // The current tool's paint pass, then every shape of the node list.
    virtual void Paint(QPainter& g, const ViewPort& vp);
    // Dimension lines take the document's dimension colour.
    virtual void ApplyDimensionColor();
    // Nodes and measuring-object corners take the size.
    virtual void SetNodeSize(float size);

    // --- shapes and the tool cycle ---
    static Shape* CreateShape(int shapeType);
    // Arms the creation tool with a new shape of the type; a type that makes
    // no shape leaves everything as it is.
    void StartNewShape(int shapeType);
    // Arms the creation tool with the page's measuring object short of a
    // corner, as it stands in the node list: the next clicks place its
    // missing corners, and the corners placed may be taken back, but those
    // a drawing of the page hangs on.
    void ResumeOrientir(Orientir& object);
    // Leaves the current tool (committing or dropping a shape under
    // construction) and makes the idle tool current. A measuring object
    // being placed keeps the corners clicked (see KeepClickedCorners).
    void EndCurrentTool();
    RectD EstimateBounds(Shape* extra = nullptr);
    // Nothing of the surface is hovered: the pointer left its view.
    void ClearHover();

    // --- queries over the page's objects ---
    // How messages name the photo: by its file's name, the same before and
    // after the document is saved; by its stored name when no file is known.
    std::string PhotoName() const;
    Orientir* FindOrientir();
    // The page's measuring object when it has fewer than four corners (a
    // damaged document's, or one whose corners were taken back), else null.
    Orientir* FindUnfinishedOrientir();
    // The page has a measuring object with its four corners: its photo can
    // be posed.
    bool HasCompleteOrientir();
    // The first measuring object of the list, or null.
    static Orientir* FirstOrientir(const ShapeList& list);
    OrientLine* FindOrientLine();
    void NumberPlacedNode(int number, ShapeList* partnerList);
    void NumberPlacedMonoNode(int number);
    void ClearShapes();
    int CountMapNodes() const;
    int CountMonoNodes() const;
    // The number a new stereo point of this page paired with `other` takes:
    // the lowest that `other` holds of the pair and this page lacks (the
    // partner's point waits for it), else one above every number of the
    // pair. Numbers need not run from 1: a document made elsewhere may
    // number a series 7, 8, ...
    int NextStereoNumber(Manag& other) const;
    // One above the highest mono number of the page.
    int NextMonoNumber() const;
    int CollectPairResiduals(ShapeList* partnerList, std::vector<double>& delts,
                             std::vector<double>& bases) const;
    MapNode* FindMapNode(ShapeList* partnerList, int number) const;
    bool HasMapNode() const;
    MapNode* FindNode(int number) const;
    MapNodeMono* FindMapNodeMono(int number) const;
    MapNode* FindNodeOfPair(int number, int page1, int page2) const;
    // Every situation point shows (or stops showing) its discrepancy.
    void SetShowDelta(bool on);

    // --- node upkeep ---
    // Deletes a point with the page's dimension lines ending at it, renumbers
    // the higher points of its kind, and answers the removed node (kept alive
    // for the caller's Plan lookup; see Retire) or null.
    MapNodeMono* DeleteMonoNode(int number);
    MapNode* DeleteMapNode(ShapeList* partnerList, int number);
    // The page's dimension lines that go with the node when it is deleted.
    int CountDimLinesAt(const MapNode* node) const;
    // What hangs on a node of the page follows it after the node moved.
    void RefreshNodeDependants(MapNode* node);
    void HitTestNodes(QPainter& g, const ViewPort& vp);
    void SelectNodeAt(const ViewPort& vp);
    void SetMonochrome(bool on);
    void UpdateLabels(bool on);
    void RotatePictureLeft();
    void RotatePictureRight();
    // Epipolar curve segments of the page, by the number of the node they
    // belong to. Removing one node's segments turns those of the next number
    // green: that curve is now the one to follow.
    void AddLineView(PointD from, PointD to, int number, bool grey);
    void RemoveLineViews();
    void RemoveLineView(int number);
    bool HasLineView() const;
    // The other photo's point `number` was deleted: on the partner list its
    // curve goes (the next one takes its colour) and the curves of higher
    // numbers follow their renumbered points down.
    static void DropLineViewOf(ShapeList& partnerList, int number);
    // Empties the page or plan: shapes, history, picture, number.
    void Reset();
    // The Plan points of the page's stereo pairs and mono points are solved
    // again and moved (after a pose pass) or added (after reading). A mono
    // point whose ray misses the ground ahead of the camera is named in
    // `offGround` when it goes off the ground, and gets no new place.
    void RecomputePlanPoints(std::vector<std::string>* offGround = nullptr);
    void BuildPlanPoints(std::vector<std::string>* offGround = nullptr);
    // The page's pixel coordinates as text lines (UTF-8, "\n" line ends).
    std::string WriteCoordinateList() const;

    // --- the page's XML text ---
    // The header and every object that saves itself; empty after an error
    // (shown in a message box).
    std::string WritePageXml();
    // Readers of the text loaded into xmlDoc, run in this order by the
    // document reader: header and measuring object; points and texts
    // (partners found through the photo set; `failed` lists the photo streams
    // that could not be read); dimension, stitch and hidden lines. Each adds
    // to `skipped` a line for every object it could not take.
    void ReadPageHeaderXml(std::vector<std::string>* skipped = nullptr);
    // Once the picture is there, before any pose: the measuring object's
    // corners checked in order as their clicks are; the first refused one
    // goes with those after it, named in `skipped`.
    void DropRefusedCorners(std::vector<std::string>* skipped = nullptr);
    void ReadPageNodesXml(const std::vector<int>& failed,
                          std::vector<std::string>* skipped = nullptr);
    void ReadPageLinesXml(std::vector<std::string>* skipped = nullptr);

    // --- undo history of the drawing list ---
    void SaveUndoPoint();
    void Undo();
    void Redo();
    bool UndoCommand();
    bool RedoCommand();
    // Whether the running mode stays through an undo or a redo: deleting
    // holds nothing a step could leave behind (no shape half made, nothing
    // dragged), so Delete goes on acting on what the step brought back.
    static bool ModeOutlivesHistoryStep();
    void ResetUndo();
    std::size_t UndoCount() const { return undoHistory.size(); }
    // A new action kept by another history (a stitch line) ends this one's
    // redo, as one of its own does.
    void DropRedo();
    // A change the history cannot take back (a deletion that took points or
    // drawings) is a new action all the same: what was undone before it
    // cannot come back, here or in the stitch history.
    void EndRedoByChange();
    // Counts the new actions (undo points saved, changes that end the redo);
    // undo and redo leave it.
    std::uint64_t NewActions() const { return newActions_; }
    // A place in the history that another history keeps: it still names
    // the same step when equal steps are merged (a deletion took what told
    // them apart), then the step it was merged into.
    std::uint64_t HistoryMark() const { return undoCurrent->serial; }
    // The position of that step from the oldest; none when the history was
    // started anew since.
    std::optional<std::size_t> PositionOfMark(std::uint64_t mark) const;
    std::size_t HistoryPosition() const;
    // A change that is no action of its own (a crater's computation, a turn
    // of the whole drawing) given to the copies the history keeps: `update`
    // brings one copy up to date and answers whether it changed it. Undo and
    // redo then put the object back with the change.
    void UpdateStoredCopies(const std::function<bool(Shape&)>& update);
    // A drawing of the document that comes into the drawing list without
    // being an action (its points were placed only now): every step of the
    // history holds it too, so no undo or redo takes it away.
    void AddToEveryStep(Shape& shape);

    // Shapes taken out of a list while other shapes, snapshots or the
    // selection may still point at them (deleted objects, Plan nodes and
    // their dependants) are never freed on the spot: they are kept here and
    // freed only when the whole manager is emptied or destroyed, when
    // nothing of it can refer to them any more.
    void Retire(Shape* shape);
    void FreeRetired();

    bool bCreating = false;
    Orientir* orientir = nullptr;  // not owned
    XmlDoc xmlDoc;
    std::string name;
    std::string filePath;
    std::string titleName;
    ShapeList nodeList;
    ShapeList drawList;
    // One stored copy of a drawing object. Snapshots share the copies of
    // objects that did not change between actions: a Plan of thousands of
    // objects would otherwise be copied whole for every action.
    struct StoredShape {
        std::unique_ptr<Shape> copy;
        std::string print;  // what the copy was taken from; empty: never shared
        ~StoredShape();
    };
    struct Snapshot {
        std::vector<std::shared_ptr<StoredShape>> shapes;
        std::uint64_t serial = 0;  // rises along the history
    };
    std::list<Snapshot> undoHistory;
    std::list<Snapshot>::iterator undoCurrent;
    std::unique_ptr<BmpRect> pagePicture;
    int currVert = 0;
    struct {
        double x = 0, y = 0, z = 0;
    } cameraPosition;  // in the Plan frame, from the pose pass
    int pageNumber = -1;
    int orientNumber = 1;
    bool bOrientChange = false;
    PointD initPoint, rotPoint, endPoint;  // placement in the general plan
    double rotAngle = 0;
    bool placed = false;
    int rotCount = 0;  // net quarter turns of the picture
    Draw idleTool{&nodeList};
    NewShape newShapeTool{&nodeList};
    EditShape editTool{&nodeList};
    EditShapePlan editPlanTool{&nodeList};
    EditVoronka editCraterTool{&nodeList};
    Draw* currentTool = &idleTool;
    Shape* placedShape = nullptr;  // the shape last started; the creation tool owns it

protected:
    // The drawing list took a new step of its history, or went back or
    // forth in it.
    virtual void DrawingChanged() {}
    // Ends a tool in progress before an undo or redo (unless its mode
    // outlives the step); true when none was.
    bool LeaveToolForHistory();
    // Makes the drawing list a copy of the current snapshot.
    void RestoreCurrentSnapshot();
    Snapshot TakeSnapshot();
    // The measuring object of the creation tool, when it is left short of a
    // corner: with corners, it joins the node list (unless the page has an
    // object already); without any, a resumed one leaves the list.
    void KeepClickedCorners();
    // The creation tool takes `shape`, new or `resumed` from the list; one
    // it still held is abandoned, not leaked, unless the list owns it.
    void ArmNewShapeTool(Shape& shape, bool resumed);
    // The stored copy each live drawing object last matched.
    std::unordered_map<const Shape*, std::shared_ptr<StoredShape>> storedOf_;
    ShapeList retired;
    std::uint64_t newActions_ = 0;
    std::uint64_t lastSerial_ = 0;
};
