#include "model/Manag.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <unordered_set>

#include "model/BmpRect.h"
#include "model/Geometry.h"
#include "model/MainFrameState.h"
#include "model/NodeRef.h"
#include "model/Orientir.h"
#include "model/Shape.h"
#include "model/ShapeRegistry.h"
#include "model/Shell.h"
#include "model/ToolMode.h"
#include "model/ViewPort.h"
#include "platform/MessageBox.h"

Manag::StoredShape::~StoredShape() = default;

Manag::Manag() : pagePicture(std::make_unique<BmpRect>()) {
    editPlanTool.manager = this;
    undoHistory.push_back(TakeSnapshot());
    undoCurrent = std::prev(undoHistory.end());
}

Manag::~Manag() {
    undoHistory.clear();
    storedOf_.clear();
    drawList.DeleteAll();
    nodeList.DeleteAll();
    FreeRetired();
}

void Manag::Paint(QPainter& g, const ViewPort& vp) {
    currentTool->PaintPass(g, vp);
    // A shape resumed by the creation tool is drawn once, as being placed.
    const Shape* placing =
        currentTool == &newShapeTool && newShapeTool.resumed ? newShapeTool.shape : nullptr;
    for (Shape* s : nodeList)
        if (s != placing)
            s->Draw(g, vp);
    const int mode = FrameState().iMode;
    if ((mode == ToolMode::MapNode || mode == ToolMode::MapNodeMono) &&
        ShellInstance().SightShown(mode)) {
        g.save();
        g.resetTransform();
        DrawCursorMarker(g, QPen(QColor::fromRgba(0xFF00FF00), 2.0), vp.cursorDevice);
        g.restore();
    }
}

Shape* Manag::CreateShape(int shapeType) { return ShapeRegistry::Create(shapeType); }

void Manag::StartNewShape(int shapeType) {
    bCreating = true;
    Shape* shape = CreateShape(shapeType);
    if (!shape) {
        bCreating = false;
        return;
    }
    shape->orientNumber = orientNumber;
    ArmNewShapeTool(*shape, false);
    shape->SetOwner(&nodeList);
}

void Manag::ArmNewShapeTool(Shape& shape, bool resumed) {
    if (newShapeTool.shape && newShapeTool.shape != &shape && !newShapeTool.resumed)
        delete newShapeTool.shape;
    placedShape = &shape;
    newShapeTool.shape = &shape;
    newShapeTool.resumed = resumed;
    currentTool = &newShapeTool;
}

void Manag::ResumeOrientir(Orientir& object) {
    bCreating = true;
    // The corners something on the photo hangs on stay: taking one back
    // would leave that drawing on nothing.
    object.minCorners = 0;
    for (ShapeList* list : {&nodeList, &drawList})
        for (Shape* s : *list)
            for (MapNode** ref : ShapeRegistry::NodeRefs(*s))
                for (std::size_t i = 0; i < object.corners.size(); ++i)
                    if (*ref == &object.corners[i])
                        object.minCorners = std::max<std::uint64_t>(object.minCorners, i + 1);
    object.redoCorners.clear();
    ArmNewShapeTool(object, true);
}

std::string Manag::PhotoName() const {
    std::string path = pagePicture ? pagePicture->GetFilePath() : std::string();
    if (path.empty())
        path = filePath;
    const std::string file = FileNameOfPath(path);
    return file.empty() ? name : file;
}

Orientir* Manag::FindUnfinishedOrientir() {
    Orientir* o = FindOrientir();
    return o && o->corners.size() < 4 ? o : nullptr;
}

bool Manag::HasCompleteOrientir() {
    const Orientir* o = FindOrientir();
    return o && o->corners.size() >= 4;
}

void Manag::EndCurrentTool() {
    bCreating = false;
    if (currentTool == &newShapeTool)
        KeepClickedCorners();
    currentTool->Leave();
    currentTool = &idleTool;
}

void Manag::KeepClickedCorners() {
    auto* object = dynamic_cast<Orientir*>(newShapeTool.shape);
    if (!object || object->corners.size() >= 4)
        return;
    // The corners clicked are the user's work: an object left short of a
    // corner stays on the photo, unfinished, and the next placing goes on
    // from it. A page holds one measuring object: a marker recognised
    // meanwhile has the place.
    if (!newShapeTool.resumed && !object->corners.empty() && !FindOrientir()) {
        nodeList.PushBack(object);
        newShapeTool.resumed = true;
        return;
    }
    // One whose corners were all taken back leaves nothing, as one never
    // clicked; nothing can hang on corners it no longer has.
    if (newShapeTool.resumed && object->corners.empty()) {
        nodeList.Erase(*object->listPos);
        newShapeTool.shape = nullptr;
        newShapeTool.resumed = false;
        if (placedShape == object)
            placedShape = nullptr;
        Retire(object);
        FindOrientir();
    }
}

RectD Manag::EstimateBounds(Shape* extra) {
    const Shell& shell = ShellInstance();
    const ShapeList* lists[2] = {&nodeList, &drawList};
    if (shell.IsGeneralPlanShown()) {
        if (ShapeList* n = shell.GeneralPlanNodes()) lists[0] = n;
        if (ShapeList* s = shell.GeneralPlanShapes()) lists[1] = s;
    }
    double minX = std::numeric_limits<double>::infinity(), minY = minX;
    double maxX = -minX, maxY = -minX;
    bool any = false;
    auto take = [&](Shape* s) {
        for (const PointD& p : s->GetOutlinePoints()) {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
            any = true;
        }
    };
    for (const ShapeList* list : lists)
        for (Shape* s : *list) take(s);
    if (extra) take(extra);
    if (!any) throw Err("EstimateBounds() : bound is empty");
    return RectD(minX, minY, maxX, maxY);
}

// ---------------------------------------------------------------- undo

namespace {

// Two states of an object with the same print restore alike: the print is
// its saved text plus the nodes it hangs on and its draw order, which the
// text leaves out. A class that saves nothing gets no print and is always
// copied afresh.
std::string PrintOf(Shape& s) {
    XmlDoc xml;
    xml.CreateRoot("s");
    if (!s.SaveXml(xml)) return {};
    std::string print = xml.Serialize();
    print += typeid(s).name();
    char refs[80];
    std::snprintf(refs, sizeof refs, "|%p|%p|%d", static_cast<void*>(s.nodeA),
                  static_cast<void*>(s.nodeB), s.iLayer);
    return print + refs;
}

}  // namespace

Manag::Snapshot Manag::TakeSnapshot() {
    Snapshot snapshot;
    snapshot.serial = ++lastSerial_;
    std::unordered_map<const Shape*, std::shared_ptr<StoredShape>> stored;
    for (Shape* s : drawList) {
        std::string print = PrintOf(*s);
        auto it = storedOf_.find(s);
        std::shared_ptr<StoredShape> entry;
        if (it != storedOf_.end() && !print.empty() && it->second->print == print) {
            entry = it->second;
        } else {
            std::unique_ptr<Shape> copy(s->Clone());
            if (!copy) continue;  // classes that are never copied stay out
            copy->listPos.reset();
            entry = std::make_shared<StoredShape>();
            entry->copy = std::move(copy);
            entry->print = std::move(print);
        }
        snapshot.shapes.push_back(entry);
        stored[s] = std::move(entry);
    }
    storedOf_ = std::move(stored);
    return snapshot;
}

void Manag::SaveUndoPoint() {
    DropRedo();
    undoHistory.push_back(TakeSnapshot());
    undoCurrent = std::prev(undoHistory.end());
    ++newActions_;
    DrawingChanged();
}

void Manag::DropRedo() {
    if (!undoHistory.empty())
        undoHistory.erase(std::next(undoCurrent), undoHistory.end());
}

void Manag::EndRedoByChange() {
    DropRedo();
    ++newActions_;
}

std::optional<std::size_t> Manag::PositionOfMark(std::uint64_t mark) const {
    // Serials rise along the history and a merge drops the later of two
    // equal steps: the step a mark names, or the one it went into, is the
    // last taken no later than the mark.
    std::optional<std::size_t> at;
    std::size_t i = 0;
    for (const Snapshot& s : undoHistory) {
        if (s.serial > mark)
            break;
        at = i++;
    }
    return at;
}

std::size_t Manag::HistoryPosition() const {
    return static_cast<std::size_t>(
        std::distance(undoHistory.cbegin(), std::list<Snapshot>::const_iterator(undoCurrent)));
}

void Manag::RestoreCurrentSnapshot() {
    drawList.DeleteAll();
    storedOf_.clear();
    for (const auto& entry : undoCurrent->shapes) {
        Shape* s = entry->copy->Clone();
        s->listPos.reset();
        drawList.PushBack(s);
        s->SetOwner(&nodeList);
        storedOf_[s] = entry;
    }
    for (Shape* s : drawList) ShapeRegistry::RefreshRestored(*s);
}

void Manag::Undo() {
    if (undoHistory.size() == 1 || undoCurrent == undoHistory.begin()) {
        platform::ShowMessage("Нет действия для отмены.");
        return;
    }
    --undoCurrent;
    RestoreCurrentSnapshot();
    DrawingChanged();
}

void Manag::Redo() {
    if (undoHistory.size() == 1 || undoCurrent == std::prev(undoHistory.end())) {
        platform::ShowMessage("Нет действия для возврата.");
        return;
    }
    ++undoCurrent;
    RestoreCurrentSnapshot();
    DrawingChanged();
}

bool Manag::ModeOutlivesHistoryStep() {
    // A curve being drawn is not yet an action and keeps its points apart
    // from the drawing list: the history steps under it as the user left
    // it, and the curve goes on. Ending its mode would join it, a new
    // action that ends the redo.
    const int mode = FrameState().iMode;
    return mode == ToolMode::Delete || mode == ToolMode::Spline;
}

bool Manag::LeaveToolForHistory() {
    const bool idle = currentTool == &idleTool;
    if (!idle && !ModeOutlivesHistoryStep()) {
        ShellInstance().ResetMode(false);
        // The reset ends the shown plan's tool; make sure this one is ended too.
        if (currentTool != &idleTool) EndCurrentTool();
    }
    return idle;
}

bool Manag::UndoCommand() {
    const bool idle = LeaveToolForHistory();
    Undo();
    return idle;
}

bool Manag::RedoCommand() {
    const bool idle = LeaveToolForHistory();
    Redo();
    return idle;
}

void Manag::ResetUndo() {
    if (undoHistory.empty()) return;
    undoHistory.clear();
    storedOf_.clear();
    undoHistory.push_back(TakeSnapshot());
    undoCurrent = std::prev(undoHistory.end());
    ++newActions_;
}

void Manag::UpdateStoredCopies(const std::function<bool(Shape&)>& update) {
    // Snapshots share the copies of unchanged objects: each is visited once.
    std::unordered_set<const StoredShape*> visited;
    for (const Snapshot& snapshot : undoHistory)
        for (const std::shared_ptr<StoredShape>& entry : snapshot.shapes)
            if (visited.insert(entry.get()).second && update(*entry->copy) && !entry->print.empty())
                entry->print = PrintOf(*entry->copy);
}

void Manag::AddToEveryStep(Shape& shape) {
    if (undoHistory.empty())
        return;
    std::unique_ptr<Shape> copy(shape.Clone());
    if (!copy)
        return;
    copy->listPos.reset();
    auto entry = std::make_shared<StoredShape>();
    entry->copy = std::move(copy);
    entry->print = PrintOf(shape);
    for (Snapshot& snapshot : undoHistory)
        snapshot.shapes.push_back(entry);
    storedOf_[&shape] = std::move(entry);
}

void Manag::ClearHover() {
    for (ShapeList* l : {&nodeList, &drawList})
        for (Shape* s : *l)
            s->bHover = false;
}

void Manag::Retire(Shape* shape) {
    shape->bHover = false;
    retired.PushBack(shape);
}

void Manag::FreeRetired() { retired.DeleteAll(); }
