/*
 * Holds the fragments of one fragment file and an anchor node, for previews and the creation page,
 * and reads and writes such files through a DocStorage. Shapes live in the node list. The drawing
 * list holds copies built by RebuildDrawingList, which reuses unchanged picture copies through
 * copies_; ShapesChanged forces fresh copies. Loading collects problems per fragment into one
 * message and keeps what was read. Writing saves the XML description, then one stream per distinct
 * picture name, and clears the manager on every path. The anchor is the first MapNode in the node
 * list, given to the original fragment or car before it is cloned.
 */
#include "fragments/ManagS.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "document/PictureStreamNames.h"
#include "document/ProjectData.h"
#include "fragments/BmpRectFrag.h"
#include "fragments/CarFrag.h"
#include "model/Draw.h"
#include "model/Err.h"
#include "model/ShapeType.h"
#include "model/MapNode.h"
#include "model/ViewPort.h"
#include "platform/MessageBox.h"
#include "platform/Numbers.h"

namespace {

std::string Quoted(const std::string& s) {
    return "\"" + s + "\"";
}

// The storage layer's step names, said for the user.
std::string ReasonOf(const std::string& message) {
    if (message == "Failed StgOpenStorage")
        return "файл не найден, занят другой программой или это не файл фрагмента";
    if (message == "Failed OpenXmlStream")
        return "в файле нет описания фрагмента";
    if (message == "Failed Read Xml" || message == "Empty loadList")
        return "описание фрагмента повреждено";
    if (message == "Failed OpenStream")
        return "в файле нет рисунка фрагмента";
    return message;
}

// The anchor in a preview: a small red cross in screen pixels. Drawn as a
// Plan node it would take the document's node size in metres and, at the
// preview's zoom, could cover the whole picture.
void DrawAnchorMark(QPainter& g, const ViewPort& vp, PointD at) {
    // The point's y is negated before WorldToDevice and the result's y is negated again, the same
    // flip the hover outline uses when it draws corners at -y.
    PointD p{at.x, -at.y};
    vp.WorldToDevice(p);
    const QPointF c(p.x, -p.y);
    constexpr double kArm = ManagS::kAnchorMarkArm;
    g.save();
    // resetTransform makes the arms device pixels whatever transform the painter carries. save and
    // restore hand the caller its transform back, and the cosmetic pen stays 2 pixels wide.
    g.resetTransform();
    QPen pen(QColor::fromRgba(MapNode::kRed), 2);
    pen.setCosmetic(true);
    g.setPen(pen);
    g.drawLine(c - QPointF(kArm, 0), c + QPointF(kArm, 0));
    g.drawLine(c - QPointF(0, kArm), c + QPointF(0, kArm));
    g.restore();
}

// A size the file gives, or nothing when it is fine: 1 is the file's "not
// given"; anything else must be a number of millimetres within bounds.
std::string SizeProblem(const XmlDoc& xml, XmlRange el, const char* name, const char* what) {
    std::string text;
    if (!xml.ChildText(el, name, text))
        return {};
    const double v = TextToDouble(text);
    // The unset value passes whatever its size. NaN and infinities fail isfinite before the range
    // test. For example 0.05 is refused, while 0.1 and 1000000 are taken.
    if (v == BmpRectFrag::kUnset ||
        (std::isfinite(v) && v >= ManagS::kMinSizeMm && v <= ManagS::kMaxSizeMm))
        return {};
    return std::string("недопустимая ") + what + " " + name + " = " + Quoted(text) +
           " (допустимо число от 0,1 до 1000000 мм)";
}

std::string PointProblem(const DimPoint& p, const char* name) {
    // Each coordinate must be finite and at most kMaxCoordinate in absolute value: 1000000 passes,
    // 1000000.5 does not.
    auto fine = [](double v) { return std::isfinite(v) && std::fabs(v) <= ManagS::kMaxCoordinate; };
    if (fine(p.x) && fine(p.y))
        return {};
    return std::string("недопустимая точка ") + name + " (x = " + platform::FormatGeneral(p.x, 10) +
           ", y = " + platform::FormatGeneral(p.y, 10) + ")";
}

double ProjectDataInstancePlanScale() {
    // A plan scale of zero or below is replaced by 1, because every size factor is a size times
    // this scale. With a scale of 0.5, a 4000 mm fragment gets a factor of 2000.
    const double s = ProjectDataInstance().planScale;
    return s > 0 ? s : 1.0;
}

}  // namespace

ManagS::ManagS() = default;

ManagS::~ManagS() {
    Clear();
}

void ManagS::Clear() {
    // The tool is ended and reset before both lists are emptied. After that the file is released
    // and the target path forgotten, so WriteFragmentFile without a new CreateFragmentFile writes
    // nothing.
    if (bCreating)
        EndCurrentTool();
    currentTool = &idleTool;
    nodeList.DeleteAll();
    drawList.DeleteAll();
    copies_.clear();
    storage_.Release();
    targetPath_.clear();
}

void ManagS::RebuildDrawingList(bool sorted) {
    // Copies of unchanged pictures are kept: a new copy is a new picture to
    // the picture cache and would be decoded again. Nodes are copied anew,
    // they are cheap and their pens change.
    std::unordered_map<const Shape*, Shape*> kept;
    std::unordered_set<const Shape*> keptCopies;
    for (const auto& [original, copy] : copies_)
        if (!dynamic_cast<MapNode*>(copy)) {
            kept.emplace(original, copy);
            keptCopies.insert(copy);
        }
    for (auto it = drawList.begin(); it != drawList.end();)
        it = keptCopies.count(*it) ? drawList.Erase(it) : std::next(it);
    drawList.DeleteAll();
    copies_.clear();
    std::vector<Shape*> copies;
    // Walks the node list in order, so an unsorted rebuild keeps the manager's order. A kept copy
    // is used once, being erased from kept; any other original is cloned.
    for (Shape* s : nodeList) {
        Shape* c = nullptr;
        if (auto found = kept.find(s); found != kept.end()) {
            c = found->second;
            kept.erase(found);
        } else {
            // Every entry is a copy of its own: no shape stands in both lists.
            c = s->Clone();
            // A node whose Clone gives null is copied by MapNode's copy constructor. Any other
            // shape whose Clone gives null is left out of the drawing list and of copies_.
            if (!c) {
                if (auto* node = dynamic_cast<MapNode*>(s))
                    c = new MapNode(*node);
            }
        }
        if (c) {
            copies.push_back(c);
            copies_.emplace(s, c);
        }
    }
    // Whatever remains in kept are copies whose originals have left the node list. They are in
    // neither list now and are deleted here.
    for (const auto& [original, copy] : kept)
        delete copy;
    // stable_sort keeps list order among shapes of equal iPick.
    if (sorted)
        std::stable_sort(copies.begin(), copies.end(),
                         [](const Shape* a, const Shape* b) { return a->iPick < b->iPick; });
    for (Shape* c : copies)
        drawList.Add(c);
}

// With the pairs forgotten, the next rebuild keeps no copy: drawList.DeleteAll deletes them all
// and every shape is cloned again.
void ManagS::ShapesChanged() {
    copies_.clear();
}

void ManagS::AddShape(Shape* shape) {
    if (!shape)
        return;
    nodeList.Add(shape);
    RebuildDrawingList(false);
}

void ManagS::PaintCopy(QPainter& g, const ViewPort& vp) {
    for (Shape* s : drawList) {
        if (const auto* node = dynamic_cast<const MapNode*>(s))
            DrawAnchorMark(g, vp, node->position);
        else
            s->Draw(g, vp);
    }
    // The current tool draws after the shapes, over them.
    if (currentTool)
        currentTool->PaintPass(g, vp);
}

RectD ManagS::Bounds() const {
    // Starts from an inverted box. With no outline points, minX stays at +infinity and exceeds
    // maxX, which gives the empty rectangle. The node list is measured, not the copies.
    double minX = std::numeric_limits<double>::infinity(), minY = minX;
    double maxX = -minX, maxY = -minX;
    for (Shape* s : nodeList) {
        for (const PointD& p : s->GetOutlinePoints()) {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
    }
    if (minX > maxX)
        return RectD(0, 0, 0, 0);
    return RectD(minX, minY, maxX, maxY);
}

bool ManagS::HasPicture() const {
    // Looks in the drawing list, so a shape with no copy there does not count. A car counts once
    // its templates are loaded.
    for (Shape* s : drawList)
        if (auto* p = dynamic_cast<BmpRect*>(s); p && p->HasPicture())
            return true;
        else if (auto* c = dynamic_cast<CarFrag*>(s); c && c->TemplatesLoaded())
            return true;
    return false;
}

// ---------------------------------------------------------------- reading

bool ManagS::LoadFragmentFile(const std::string& path) {
    const std::string fail = "Не удалось прочитать файл фрагмента " + Quoted(path) + ": ";
    std::error_code ec;
    const auto size = std::filesystem::file_size(std::filesystem::u8path(path), ec);
    // When the size cannot be read, ec is set and reading goes on, leaving the fault to the steps
    // below. kMaxFileBytes >> 20 gives the 256 in the message.
    if (!ec && size > static_cast<std::uintmax_t>(kMaxFileBytes)) {
        platform::ShowMessage(fail + "файл больше " + std::to_string(kMaxFileBytes >> 20) + " МБ.");
        return false;
    }
    std::vector<std::string> problems;
    std::size_t read = 0;
    // One entry per picture stream name; its bytes are read once, by the first fragment that names
    // it.
    struct Picture {
        std::shared_ptr<const std::string> bytes;
        bool decodes;         // checked to decode whole
        bool failed = false;  // told, and its fragments left out
    };
    std::map<std::string, Picture> pictures;
    try {
        storage_.OpenXmlFile(path);
        XmlDoc& xml = storage_.Xml();
        for (const XmlRange& el : xml.FindChildren(xml.RootRange(), "Object")) {
            std::string type;
            xml.AttributeValue(el, "type", type);
            // Lines and other kinds are read and dropped: a fragment file
            // places pictures only.
            if (type != "BmpRect")
                continue;
            std::string name;
            // A fragment without a name has no stream to read and is skipped without a message, as
            // is one that lacks vecBeg or vecEnd below.
            if (!xml.ChildText(el, "name", name))
                continue;
            // Fragments of one picture share its bytes, read and checked once.
            auto known = pictures.find(name);
            // If OpenStream throws an Err, the outer catch stops the whole read and keeps the
            // fragments already added.
            if (known == pictures.end())
                known =
                    pictures.emplace(name, Picture{storage_.OpenStream(name).SharedBytes(), false})
                        .first;
            Picture& picture = known->second;
            // Both start as the unset value, so a missing element is treated like one given as
            // unset.
            double scale = BmpRectFrag::kUnset, scaley = BmpRectFrag::kUnset;
            const bool hasScale = xml.ChildNumber(el, "scale", scale);
            const bool hasScaleY = xml.ChildNumber(el, "scaley", scaley);
            const auto begs = xml.FindChildren(el, "vecBeg");
            const auto ends = xml.FindChildren(el, "vecEnd");
            if (begs.empty() || ends.empty())
                continue;
            // Fragments of a file hang on no node, and their anchor is the
            // user's to pick.
            const DimPoint b = DimPoint::LoadXml(xml, begs.front());
            const DimPoint e = DimPoint::LoadXml(xml, ends.front());
            // Impossible sizes or places would show a fragment of no size,
            // or one wider than any screen, and hang it nowhere.
            std::string bad = SizeProblem(xml, el, "scale", "длина");
            if (bad.empty())
                bad = SizeProblem(xml, el, "scaley", "ширина");
            if (bad.empty())
                bad = PointProblem(b, "vecBeg");
            if (bad.empty())
                bad = PointProblem(e, "vecEnd");
            if (!bad.empty()) {
                problems.push_back("фрагмент " + Quoted(name) + ": " + bad);
                continue;
            }
            // Only x and y are kept; z is set to 0 for both ends.
            const DimPoint p0{b.x, b.y, 0};
            const DimPoint p1{e.x, e.y, 0};
            Shape* made = Manag::CreateShape(static_cast<int>(ShapeType::BmpRectFrag));
            std::unique_ptr<BmpRectFrag> frag(dynamic_cast<BmpRectFrag*>(made));
            // frag is null when the factory made something that is not a BmpRectFrag, so made is
            // deleted by hand. The Err then ends the whole read through the outer catch.
            if (!frag) {
                delete made;
                throw Err("фрагменты не подключены к программе");
            }
            // Sizes in the file are millimetres and become factors through the plan scale. For
            // example, scale 4500 with a plan scale of 2 gives widthFactor 9000. The unset value
            // leaves the fragment's own factor.
            if (hasScale && scale != BmpRectFrag::kUnset)
                frag->widthFactor = scale * ProjectDataInstancePlanScale();
            if (hasScaleY && scaley != BmpRectFrag::kUnset)
                frag->heightFactor = scaley * ProjectDataInstancePlanScale();
            try {
                frag->LoadPictureFromStream(picture.bytes, name, p0, p1);
                // A picture whose headers look whole may still not decode: it
                // would place a blank.
                if (!picture.decodes && !frag->DecodesWhole())
                    throw Err("рисунок поврежден");
                // Set after the first success, so later fragments of this picture skip the full
                // decode.
                picture.decodes = true;
            } catch (const Err& err) {
                // Said once for every fragment of the picture.
                if (!picture.failed)
                    problems.push_back("рисунок " + Quoted(name) + ": " + err.Message());
                picture.failed = true;
                continue;
            }
            // The node list takes ownership only after the picture loaded. A fragment that fails
            // is deleted by its unique_ptr at continue.
            nodeList.Add(frag.release());
            ++read;
        }
    } catch (const Err& err) {
        problems.push_back(ReasonOf(err.Message()));
        // A fault after some fragments were read keeps them and falls through to the summary
        // below. With none read, the file is released and the single reason shown.
        if (read == 0) {
            storage_.Release();
            platform::ShowMessage(fail + problems.back() + ".");
            return false;
        }
    }
    // The pictures hold their bytes: the file need not stay locked.
    storage_.Release();
    // The sorted rebuild orders the copies by iPick.
    if (!nodeList.empty())
        RebuildDrawingList(true);
    if (!problems.empty()) {
        // A file of thousands of damaged fragments gives a message that fits
        // a screen.
        constexpr std::size_t kShown = 10;
        // For example, 25 problems show the first 10 joined by semicolons, then the total of 25.
        std::string text = fail;
        for (std::size_t i = 0; i < problems.size() && i < kShown; ++i)
            text += (i ? "; " : "") + problems[i];
        if (problems.size() > kShown)
            text += "; всего ошибок: " + std::to_string(problems.size());
        platform::ShowMessage(text + ".");
    } else if (read == 0) {
        platform::ShowMessage(fail + "в файле нет фрагментов.");
    }
    return read > 0;
}

// ---------------------------------------------------------------- writing

void ManagS::CreateFragmentFile(const std::string& path) {
    targetPath_ = path;
}

bool ManagS::WriteFragmentFile() {
    // The path is copied because every exit below calls Clear, which empties targetPath_.
    const std::string path = targetPath_;
    std::vector<BmpRectFrag*> frags;
    // Only BmpRectFrag shapes with a picture are written. The anchor node and other shapes are
    // not.
    for (Shape* s : nodeList)
        if (auto* f = dynamic_cast<BmpRectFrag*>(s); f && f->HasPicture())
            frags.push_back(f);
    if (frags.empty() || path.empty()) {
        Clear();
        return false;
    }
    bool ok = false;
    try {
        // Stream names are made distinct before SaveXml, so the XML of each fragment names the
        // stream written for it below.
        MakeStreamNamesDistinct(std::vector<BmpRect*>(frags.begin(), frags.end()));
        storage_.CreateStorage(path);
        XmlDoc& xml = storage_.Xml();
        xml.CreateRoot("name");
        for (BmpRectFrag* f : frags)
            f->SaveXml(xml);
        storage_.WriteXmlStream();
        // A name already in the storage is skipped, so each stream is written once even when
        // fragments share it.
        for (BmpRectFrag* f : frags) {
            if (storage_.HasStream(f->GetStreamName()))
                continue;
            if (!storage_.CreateStream(f->GetStreamName(), f->GetPictureBytes()))
                throw Err(storage_.LastError());
        }
        // Commit comes last. An Err from any earlier step skips it and is shown, and Clear still
        // runs after.
        storage_.Commit();
        ok = true;
    } catch (const Err& err) {
        platform::ShowMessage("Не удалось записать файл фрагмента " + Quoted(path) + ": " +
                              err.Message());
    }
    Clear();
    return ok;
}

bool ManagS::SaveFragmentFile(const std::string& path) {
    CreateFragmentFile(path);
    return WriteFragmentFile();
}

// ---------------------------------------------------------------- anchor

MapNode* ManagS::AnchorNode() const {
    for (Shape* s : nodeList)
        if (auto* n = dynamic_cast<MapNode*>(s))
            return n;
    return nullptr;
}

void ManagS::RemoveAnchorNode() {
    // Only the first node in the list is removed. Every entry holding that pointer is erased
    // before the delete, so the list keeps no dangling pointer.
    MapNode* node = AnchorNode();
    if (!node)
        return;
    for (auto it = nodeList.begin(); it != nodeList.end();) {
        if (*it == node)
            it = nodeList.Erase(it);
        else
            ++it;
    }
    delete node;
    RebuildDrawingList(true);
}

void ManagS::HighlightAnchorNode() {
    // The red pen is set on the node in the node list. The rebuild then makes a fresh copy that
    // carries it, because node copies are never kept.
    if (MapNode* node = AnchorNode()) {
        node->SetRedPen();
        RebuildDrawingList(true);
    }
}

void ManagS::FinishAnchorClick() {
    if (bCreating)
        EndCurrentTool();
    bCreating = false;
    currentTool = &idleTool;
    RebuildDrawingList(true);
}

bool ManagS::ClickAnchor(PointD point) {
    // A car with loaded templates counts as a picture here, through HasPicture.
    if (!HasPicture())
        return false;
    RemoveAnchorNode();
    auto* node = new MapNode;
    node->SetPoint3D(point.x, point.y, 0);
    node->MarkAsPlanNode();
    node->bComplete = true;
    nodeList.Add(node);
    // FinishAnchorClick ends any creation tool and rebuilds. The highlight then rebuilds once more
    // with the red pen.
    FinishAnchorClick();
    HighlightAnchorNode();
    return true;
}

BmpRectFrag* ManagS::FirstFragment() const {
    for (Shape* s : nodeList)
        if (auto* f = dynamic_cast<BmpRectFrag*>(s))
            return f;
    return nullptr;
}

BmpRectFrag* ManagS::CloneFirstFragment() const {
    BmpRectFrag* f = FirstFragment();
    // static_cast relies on Clone of a BmpRectFrag giving a BmpRectFrag.
    return f ? static_cast<BmpRectFrag*>(f->Clone()) : nullptr;
}

BmpRectFrag* ManagS::CloneFragmentWithAnchor() {
    MapNode* node = AnchorNode();
    if (!node) {
        platform::ShowMessage("Укажите точку привязки на фрагменте");
        return nullptr;
    }
    BmpRectFrag* f = FirstFragment();
    if (!f)
        return nullptr;
    // The anchor is set on the manager's own fragment before cloning, so the clone carries it and
    // the original keeps it too.
    f->SetAnchorNode(*node);
    return static_cast<BmpRectFrag*>(f->Clone());
}

BmpRectFrag* ManagS::SetFragmentSize(double lengthMm, double widthMm) {
    BmpRectFrag* f = FirstFragment();
    if (!f)
        return nullptr;
    const double scale = ProjectDataInstancePlanScale();
    // A size is millimetres times the plan scale: 4500 mm at scale 1 gives widthFactor 4500. A
    // width of 0 or below leaves heightFactor as it was.
    f->widthFactor = lengthMm * scale;
    if (widthMm > 0)
        f->heightFactor = widthMm * scale;
    // Whatever the base segment was, it is reset to run from the origin 10 units along +x.
    f->SetReferenceSegment({0, 0}, {10, 0});
    return f;
}

double ManagS::GetFragmentLength() const {
    // Whichever of a fragment or a car comes first in the list decides: a fragment gives
    // GetLengthMm, a car gives dlina.
    for (Shape* s : nodeList) {
        if (const auto* f = dynamic_cast<const BmpRectFrag*>(s))
            return f->GetLengthMm();
        if (const auto* c = dynamic_cast<const CarFrag*>(s))
            return c->dlina;
    }
    return 0.0;
}

CarFrag* ManagS::FindCar() const {
    for (Shape* s : nodeList)
        if (auto* c = dynamic_cast<CarFrag*>(s))
            return c;
    return nullptr;
}

CarFrag* ManagS::CloneCarWithAnchor() {
    MapNode* node = AnchorNode();
    if (!node) {
        platform::ShowMessage("Укажите точку привязки на фрагменте");
        return nullptr;
    }
    CarFrag* car = FindCar();
    if (!car)
        return nullptr;
    // As for fragments, the anchor goes to the manager's car before the clone is made.
    car->SetAnchorNode(*node);
    return static_cast<CarFrag*>(car->Clone());
}
