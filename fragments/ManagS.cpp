#include "fragments/ManagS.h"

#include <QPainter>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <memory>
#include <system_error>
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

double ProjectDataInstancePlanScale() {
    const double s = ProjectDataInstance().planScale;
    return s > 0 ? s : 1.0;
}

}  // namespace

ManagS::ManagS() = default;

ManagS::~ManagS() {
    Clear();
}

void ManagS::Clear() {
    if (bCreating)
        EndCurrentTool();
    currentTool = &idleTool;
    nodeList.DeleteAll();
    drawList.DeleteAll();
    storage_.Release();
    targetPath_.clear();
}

void ManagS::RebuildDrawingList(bool sorted) {
    drawList.DeleteAll();
    std::vector<Shape*> copies;
    for (Shape* s : nodeList) {
        // Every entry is a copy of its own: no shape stands in both lists.
        Shape* c = s->Clone();
        if (!c) {
            if (auto* node = dynamic_cast<MapNode*>(s))
                c = new MapNode(*node);
        }
        if (c)
            copies.push_back(c);
    }
    if (sorted)
        std::stable_sort(copies.begin(), copies.end(),
                         [](const Shape* a, const Shape* b) { return a->iPick < b->iPick; });
    for (Shape* c : copies)
        drawList.Add(c);
}

void ManagS::AddShape(Shape* shape) {
    if (!shape)
        return;
    nodeList.Add(shape);
    RebuildDrawingList(false);
}

void ManagS::PaintCopy(QPainter& g, const ViewPort& vp) {
    for (Shape* s : drawList)
        s->Draw(g, vp);
    if (currentTool)
        currentTool->PaintPass(g, vp);
}

RectD ManagS::Bounds() const {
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
    if (!ec && size > static_cast<std::uintmax_t>(kMaxFileBytes)) {
        platform::ShowMessage(fail + "файл больше " + std::to_string(kMaxFileBytes >> 20) + " МБ.");
        return false;
    }
    std::vector<std::string> problems;
    std::size_t read = 0;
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
            if (!xml.ChildText(el, "name", name))
                continue;
            const DocStream stream = storage_.OpenStream(name);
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
            const DimPoint p0{b.x, b.y, 0};
            const DimPoint p1{e.x, e.y, 0};
            Shape* made = Manag::CreateShape(static_cast<int>(ShapeType::BmpRectFrag));
            std::unique_ptr<BmpRectFrag> frag(dynamic_cast<BmpRectFrag*>(made));
            if (!frag) {
                delete made;
                throw Err("фрагменты не подключены к программе");
            }
            if (hasScale && scale != BmpRectFrag::kUnset)
                frag->widthFactor = scale * ProjectDataInstancePlanScale();
            if (hasScaleY && scaley != BmpRectFrag::kUnset)
                frag->heightFactor = scaley * ProjectDataInstancePlanScale();
            try {
                frag->LoadPictureFromStream(stream.SharedBytes(), name, p0, p1);
                // A picture whose headers look whole may still not decode: it
                // would place a blank.
                if (!frag->DecodesWhole())
                    throw Err("рисунок поврежден");
            } catch (const Err& err) {
                problems.push_back("рисунок " + Quoted(name) + ": " + err.Message());
                continue;
            }
            nodeList.Add(frag.release());
            ++read;
        }
    } catch (const Err& err) {
        problems.push_back(ReasonOf(err.Message()));
        if (read == 0) {
            storage_.Release();
            platform::ShowMessage(fail + problems.back() + ".");
            return false;
        }
    }
    // The pictures hold their bytes: the file need not stay locked.
    storage_.Release();
    if (!nodeList.empty())
        RebuildDrawingList(true);
    if (!problems.empty()) {
        std::string text = fail;
        for (std::size_t i = 0; i < problems.size(); ++i)
            text += (i ? "; " : "") + problems[i];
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
    const std::string path = targetPath_;
    std::vector<BmpRectFrag*> frags;
    for (Shape* s : nodeList)
        if (auto* f = dynamic_cast<BmpRectFrag*>(s); f && f->HasPicture())
            frags.push_back(f);
    if (frags.empty() || path.empty()) {
        Clear();
        return false;
    }
    bool ok = false;
    try {
        MakeStreamNamesDistinct(std::vector<BmpRect*>(frags.begin(), frags.end()));
        storage_.CreateStorage(path);
        XmlDoc& xml = storage_.Xml();
        xml.CreateRoot("name");
        for (BmpRectFrag* f : frags)
            f->SaveXml(xml);
        storage_.WriteXmlStream();
        for (BmpRectFrag* f : frags) {
            if (storage_.HasStream(f->GetStreamName()))
                continue;
            if (!storage_.CreateStream(f->GetStreamName(), f->GetPictureBytes()))
                throw Err(storage_.LastError());
        }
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
    if (!HasPicture())
        return false;
    RemoveAnchorNode();
    auto* node = new MapNode;
    node->SetPoint3D(point.x, point.y, 0);
    node->MarkAsPlanNode();
    node->bComplete = true;
    nodeList.Add(node);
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
    f->SetAnchorNode(*node);
    return static_cast<BmpRectFrag*>(f->Clone());
}

BmpRectFrag* ManagS::SetFragmentSize(double lengthMm, double widthMm) {
    BmpRectFrag* f = FirstFragment();
    if (!f)
        return nullptr;
    const double scale = ProjectDataInstancePlanScale();
    f->widthFactor = lengthMm * scale;
    if (widthMm > 0)
        f->heightFactor = widthMm * scale;
    f->SetReferenceSegment({0, 0}, {10, 0});
    return f;
}

double ManagS::GetFragmentLength() const {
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
    car->SetAnchorNode(*node);
    return static_cast<CarFrag*>(car->Clone());
}
