// The XML text of a photo page: its header and the objects of its node list.
#include <algorithm>
#include <cmath>
#include <map>

#include "model/BmpRect.h"
#include "model/BmpRectStream.h"
#include "model/Manag.h"
#include "model/MapNode.h"
#include "model/MapNodeMono.h"
#include "model/Orientir.h"
#include "model/ShapeRegistry.h"
#include "model/StoredValues.h"
#include "orientation/PhotoSet.h"
#include "platform/MessageBox.h"
#include "platform/Numbers.h"

namespace {

std::string TypeOf(const XmlDoc& xml, XmlRange el) {
    std::string type;
    xml.AttributeValue(el, "type", type);
    return type;
}

void Skip(std::vector<std::string>* skipped, const std::string& what) {
    if (skipped)
        skipped->push_back(what);
}

// A stored int that must lie in [lo, hi]; false leaves `out` alone.
bool ReadIntIn(const XmlDoc& xml, XmlRange el, const char* name, int lo, int hi, int& out) {
    double v;
    if (!xml.ChildNumber(el, name, v) || !std::isfinite(v) || v < lo || v >= hi + 1.0)
        return false;
    out = static_cast<int>(v);
    return true;
}

// The series a photo's page stands in by what its own objects say, for a
// page whose own number is damaged: its measuring object's number (the object
// is what places the photo), else the number its points share, else the
// number most of them name; 1 for a page without either, which no series
// computation uses. `series` takes it; said as the open says it.
std::string SeriesOfOwnPage(const XmlDoc& xml, XmlRange root, int& series) {
    int object = 0;
    std::map<int, int> points;  // number -> points naming it
    for (const XmlRange& el : xml.FindChildren(root, "Object")) {
        const std::string type = TypeOf(xml, el);
        const bool point = type == "MapNode" || type == "MapNodeMono";
        if (!point && type != "Orientir")
            continue;
        std::string text;
        double v = 0;
        if (!xml.ChildText(el, "orientNumber", text) ||
            !StoredNumberFault(text, 1, 6, true).empty() || !platform::ParseFiniteNumber(text, v))
            continue;
        if (point)
            ++points[static_cast<int>(v)];
        else if (object == 0)
            object = static_cast<int>(v);
    }
    const bool pointsAgree = points.size() == 1;
    if (object > 0) {
        series = object;
        const std::string n = std::to_string(object);
        if (points.empty())
            return "взят номер " + n + " мерного объекта снимка";
        if (pointsAgree && points.begin()->first == object)
            return "взят номер " + n + ", общий у мерного объекта и точек снимка";
        return "взят номер " + n +
               " мерного объекта снимка (его точки называют и другие номера и сохраняют их)";
    }
    if (points.empty()) {
        series = 1;
        return "взято значение 1: на снимке нет ни мерного объекта, ни точек";
    }
    series = points.begin()->first;
    for (const auto& [number, count] : points)
        if (count > points.at(series))
            series = number;
    return "взят номер " + std::to_string(series) +
           (pointsAgree ? ", общий у точек снимка" : ", который называет большинство точек снимка");
}

// A reader registered by a later folder, given this page as its context.
Shape* ReadRegistered(Manag& page, const XmlDoc& xml, XmlRange el, const std::string& type) {
    const ShapeRegistry::Reader* reader = ShapeRegistry::PageReader(type);
    if (!reader)
        return nullptr;
    return (*reader)(xml, el, XmlReadContext{&page});
}

// Where a photo's points and corners may stand: its frame with a margin of
// its larger side all round (marks go a little beyond the edge). A page
// whose picture is not there takes any pixel a photo could have.
struct Frame {
    double width = 0, height = 0;

    static constexpr double kAnyPhoto = 1e6;

    explicit Frame(const Manag& page) {
        if (page.pagePicture) {
            width = page.pagePicture->imageWidth;
            height = page.pagePicture->imageHeight;
        }
    }
    bool Known() const { return width > 0 && height > 0; }
    double Margin() const { return std::max(width, height); }
    bool HoldsX(double x) const {
        return Known() ? x >= -Margin() && x <= width + Margin() : std::abs(x) <= kAnyPhoto;
    }
    bool HoldsY(double y) const {
        return Known() ? y >= -Margin() && y <= height + Margin() : std::abs(y) <= kAnyPhoto;
    }
};

// Every stored number of a photo's object checked before its reader takes
// it: false when the object is left out, which `skipped` then names with
// `what` and `lost`, what becomes of it. `taken` is what the reader is
// handed, with the values it keeps instead of damaged ones, each named.
bool Checked(const XmlDoc& xml, XmlRange el, const std::string& type, const std::string& what,
             const char* lost, XmlDoc& repaired, ObjectToRead& taken,
             std::vector<std::string>* skipped) {
    const CheckedValues checked =
        CheckStoredValues(xml, el, type, Frame::kAnyPhoto, "1000000 пикселей");
    const std::string named = what.empty() ? what : what + ": ";
    if (!checked.leftOut.empty()) {
        Skip(skipped, named + checked.leftOut + " — " + lost);
        return false;
    }
    for (const std::string& replaced : checked.replaced)
        Skip(skipped, named + replaced + "; так и будет сохранено");
    taken = TakenAsChecked(xml, el, checked, repaired);
    return true;
}

// Why a stored place on the photo cannot be taken: "координата x «-inf» не
// число", "... далеко за краем снимка"; empty when both are sound or one is
// missing (the reader then refuses the object as it is).
std::string PlaceFault(const XmlDoc& xml, XmlRange place, const Frame& frame) {
    for (const char* axis : {"x", "y"}) {
        double v = 0;
        std::string text;
        const XmlDoc::Stored read = xml.ChildFinite(place, axis, v, &text);
        if (read == XmlDoc::Stored::Missing)
            return {};
        if (read == XmlDoc::Stored::Unreadable)
            return std::string("координата ") + axis + " " + QuotedStoredValue(text) + " не число";
        if (!(axis[0] == 'x' ? frame.HoldsX(v) : frame.HoldsY(v))) {
            xml.ChildText(place, axis, text);
            return std::string("координата ") + axis + " " + QuotedStoredValue(text) +
                   " далеко за краем снимка";
        }
    }
    return {};
}

// A point's name in a message: its kind and stored number.
std::string PointInWords(const XmlDoc& xml, XmlRange el, const char* kind) {
    double n = 0;
    if (xml.ChildFinite(el, "number", n) == XmlDoc::Stored::Read && n >= 1 && n < 2147483648.0)
        return std::string(kind) + " " + std::to_string(static_cast<long>(n));
    return kind;
}

// A point an object names by its number, in the genitive: "стереоточки 3".
std::string EndInWords(const XmlDoc& xml, XmlRange el, const char* number, const char* mono) {
    double n = 0;
    const bool single = mono && xml.ChildFinite(el, mono, n) == XmlDoc::Stored::Read;
    if (xml.ChildFinite(el, number, n) != XmlDoc::Stored::Read || n < 1 || n >= 2147483648.0)
        return single ? "моно точки" : "точки";
    return std::string(single ? "моно точки " : "стереоточки ") +
           std::to_string(static_cast<long>(n));
}

// A photo's dimension or stitch line by the points it joins.
std::string LineInWords(const XmlDoc& xml, XmlRange el, const std::string& type) {
    if (type == "DimLine")
        return "размер (XYZ) от " + EndInWords(xml, el, "numbera", "managNumbera") + " до " +
               EndInWords(xml, el, "numberb", "managNumberb");
    if (type == "OrientLine")
        return "линия сшивки от " + EndInWords(xml, el, "nodeNumber1", nullptr) + " до " +
               EndInWords(xml, el, "nodeNumber2", nullptr);
    if (type == "MyText") {
        std::string text;
        return xml.ChildText(el, "str", text) && !text.empty() ? "текст " + QuotedStoredValue(text)
                                                               : "текст";
    }
    if (type == "BmpRect")
        return "рисунок";
    return "линия";
}

// Corners from the first one named on: the measuring object keeps those
// before it, as when it is being marked.
std::string CornersFrom(std::size_t first) {
    static const char* const kNames[] = {"A", "B", "C", "D"};
    std::string names;
    for (std::size_t i = first; i < 4; ++i)
        names += std::string(names.empty() ? "" : ", ") + kNames[i];
    return names;
}

std::string CornersLost(const std::string& fault, std::size_t kept) {
    const std::string lost =
        kept == 3 ? "угол D не восстановлен" : "углы " + CornersFrom(kept) + " не восстановлены";
    return "мерный объект: " + fault + "; " + lost +
           ", положение снимка не вычисляется, пока объект не указан или не распознан заново";
}

}  // namespace

std::string Manag::WritePageXml() {
    try {
        xmlDoc.ClearLines();
        auto root = xmlDoc.CreateRoot("name");
        auto header = xmlDoc.AddElement(root, "BmpRect");
        xmlDoc.AddValueString(header, "name", pagePicture->GetStreamName());
        xmlDoc.AddValueString(header, "filePath", pagePicture->GetFilePath());
        xmlDoc.AddValueText(header, "titleName", pagePicture->GetTitle().c_str());
        xmlDoc.AddValueBool(header, "bOrientChange", bOrientChange);
        xmlDoc.AddValueInt(header, "orientNumber", orientNumber);
        xmlDoc.AddValueInt(header, "rotCount", rotCount);
        for (Shape* s : nodeList)
            s->SaveXml(xmlDoc);
        return xmlDoc.Serialize();
    } catch (const Err& e) {
        platform::ShowMessage(e.Message());
        return {};
    }
}

void Manag::ReadPageHeaderXml(std::vector<std::string>* skipped) {
    try {
        const XmlRange root = xmlDoc.RootRange();
        const auto headers = xmlDoc.FindChildren(root, "BmpRect");
        // Objects of type "BmpRect" also match the tag: the header is the one
        // without a type.
        for (const XmlRange& stored : headers) {
            if (!TypeOf(xmlDoc, stored).empty())
                continue;
            // The photo's numbers checked as every stored number is.
            XmlDoc repaired;
            ObjectToRead taken{&xmlDoc, stored};
            Checked(xmlDoc, stored, "photo", "", "", repaired, taken, skipped);
            const XmlDoc& doc = *taken.xml;
            const XmlRange h = taken.el;
            doc.ChildText(h, "name", name);
            doc.ChildText(h, "filePath", filePath);
            doc.ChildText(h, "titleName", titleName);
            double v;
            if (doc.ChildNumber(h, "bOrientChange", v))
                bOrientChange = v != 0;
            if (std::string text; doc.ChildText(h, "orientNumber", text)) {
                if (const std::string fault = StoredNumberFault(text, 1, 6, true); fault.empty())
                    ReadIntIn(doc, h, "orientNumber", 1, 6, orientNumber);
                else
                    Skip(skipped, "номер мерного объекта снимка " + fault + " — " +
                                      SeriesOfOwnPage(xmlDoc, root, orientNumber) +
                                      "; так и будет сохранено");
            }
            ReadIntIn(doc, h, "rotCount", -3, 3, rotCount);
            break;
        }
        for (const XmlRange& el : xmlDoc.FindChildren(root, "Object")) {
            if (TypeOf(xmlDoc, el) != "Orientir")
                continue;
            // A corner that is no pixel leaves the object unfinished rather
            // than put it at 0; its photo's points stay with it.
            std::string fault;
            Orientir* o = Orientir::LoadPageXml(xmlDoc, el, Frame::kAnyPhoto, fault);
            // The page's measuring object is the object of its series,
            // whatever number an earlier save wrote for a recognised one.
            o->orientNumber = orientNumber;
            nodeList.Add(o);
            if (!fault.empty())
                Skip(skipped, CornersLost(fault, o->corners.size()));
        }
    } catch (const Err& e) {
        platform::ShowMessage(e.Message());
    }
}

void Manag::DropRefusedCorners(std::vector<std::string>* skipped) {
    Orientir* o = FindOrientir();
    if (!o)
        return;
    // Two corners as near as the finest zoom lets a click place them.
    Orientir::CornerRoom room;
    if (pagePicture) {
        room.width = pagePicture->imageWidth;
        room.height = pagePicture->imageHeight;
    }
    const std::vector<PointD> all = o->CornerPositions();
    for (std::size_t i = 0; i < all.size(); ++i) {
        const std::vector<PointD> placed(all.begin(),
                                         all.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        if (const Orientir::CornerFault fault = Orientir::CheckCorner(placed, i, room)) {
            Skip(skipped, CornersLost(fault.Words(), i));
            o->corners.erase(o->corners.begin() + static_cast<std::ptrdiff_t>(i), o->corners.end());
            return;
        }
    }
}

void Manag::ReadPageNodesXml(const std::vector<int>& failed, std::vector<std::string>* skipped) {
    PhotoSet* photos = PhotoSetInstance();
    auto partnerOf = [&](int stored) -> ShapeList* {
        if (std::find(failed.begin(), failed.end(), stored) != failed.end())
            return nullptr;
        if (!photos)
            return nullptr;
        const int k = photos->TranslateSavedNumber(stored);
        Manag* partner = photos->FindByNumber(k);
        return partner ? &partner->nodeList : nullptr;
    };
    const Frame frame(*this);
    try {
        const XmlRange root = xmlDoc.RootRange();
        // A point keeps the measuring object it was saved with; one saved
        // without belongs to its photo's, as when it was marked.
        auto readSeries = [&](MapNode& node, const XmlDoc& doc, XmlRange el) {
            if (!ReadIntIn(doc, el, "orientNumber", 1, 6, node.orientNumber))
                node.orientNumber = orientNumber;
        };
        for (const XmlRange& stored : xmlDoc.FindChildren(root, "Object")) {
            const std::string type = TypeOf(xmlDoc, stored);
            const bool point = type == "MapNode" || type == "MapNodeMono";
            if (!point && type != "MyText" && type != "BmpRect")
                continue;
            const std::string what =
                point
                    ? PointInWords(xmlDoc, stored, type == "MapNode" ? "стереоточка" : "моно точка")
                    : LineInWords(xmlDoc, stored, type);
            if (const auto places =
                    point ? xmlDoc.FindChildren(stored, "PointD") : std::vector<XmlRange>{};
                !places.empty()) {
                if (const std::string fault = PlaceFault(xmlDoc, places.front(), frame);
                    !fault.empty()) {
                    Skip(skipped, what + ": " + fault + " — точка не восстановлена");
                    continue;
                }
            }
            XmlDoc repaired;
            ObjectToRead taken{&xmlDoc, stored};
            // A photo's picture is written with its ends alone, not as a
            // picture on the plan is.
            if (!Checked(xmlDoc, stored, type == "BmpRect" ? "PhotoPicture" : type, what,
                         point ? "точка не восстановлена" : "не восстановлен", repaired, taken,
                         skipped))
                continue;
            const XmlDoc& doc = *taken.xml;
            const XmlRange el = taken.el;
            if (type == "MapNode") {
                if (MapNode* n = MapNode::LoadXml(doc, el, pageNumber, partnerOf)) {
                    readSeries(*n, doc, el);
                    nodeList.Add(n);
                } else {
                    // Counted, not named one by one: a photo lost takes every pair.
                    Skip(skipped,
                         "стереоточки, второй снимок пары которых не прочитан, — не "
                         "восстановлены");
                }
            } else if (type == "MapNodeMono") {
                if (MapNodeMono* m = MapNodeMono::LoadXml(doc, el, pageNumber)) {
                    readSeries(*m, doc, el);
                    nodeList.Add(m);
                } else
                    Skip(skipped, what + ": неполная запись — точка не восстановлена");
            } else if (type == "MyText") {
                if (Shape* t = ReadRegistered(*this, doc, el, type))
                    nodeList.Add(t);
                else
                    Skip(skipped, what + ": неполная запись — не восстановлен");
            } else if (type == "BmpRect") {
                std::string pictureName;
                const auto begs = doc.FindChildren(el, "vecBeg");
                const auto ends = doc.FindChildren(el, "vecEnd");
                auto point = [&](const std::vector<XmlRange>& outer) {
                    if (outer.empty())
                        return false;
                    const auto p = doc.FindChildren(outer.front(), "PointD");
                    double x, y;
                    return !p.empty() && doc.ChildNumber(p.front(), "x", x) &&
                           doc.ChildNumber(p.front(), "y", y);
                };
                if (!doc.ChildText(el, "name", pictureName) || !point(begs) || !point(ends)) {
                    Skip(skipped, "рисунок");
                    continue;
                }
                Shape* shape = CreateShape(static_cast<int>(ShapeType::BmpRectStream));
                if (!dynamic_cast<BmpRectStream*>(shape)) {
                    delete shape;
                    throw Err("Failed to create BmpRectStream");
                }
                nodeList.Add(shape);
            }
        }
    } catch (const Err& e) {
        platform::ShowMessage(e.Message());
    }
}

void Manag::ReadPageLinesXml(std::vector<std::string>* skipped) {
    try {
        const XmlRange root = xmlDoc.RootRange();
        for (const XmlRange& stored : xmlDoc.FindChildren(root, "Object")) {
            const std::string type = TypeOf(xmlDoc, stored);
            if (type != "DimLine" && type != "OrientLine" && type != "SlineHide")
                continue;
            // A value that is no number would put the line at 0, or on
            // another point.
            const std::string what = LineInWords(xmlDoc, stored, type);
            XmlDoc repaired;
            ObjectToRead taken{&xmlDoc, stored};
            if (!Checked(xmlDoc, stored, type, what,
                         type == "DimLine" ? "размер не восстановлен" : "линия не восстановлена",
                         repaired, taken, skipped))
                continue;
            if (Shape* s = ReadRegistered(*this, *taken.xml, taken.el, type))
                nodeList.Add(s);
            else
                Skip(skipped, what + ": нет точки, на которой " +
                                  (type == "DimLine" ? std::string("он стоял — размер")
                                                     : std::string("она стояла — линия")) +
                                  " не восстановлен" + (type == "DimLine" ? "" : "а"));
        }
    } catch (const Err& e) {
        platform::ShowMessage(e.Message());
    }
}
