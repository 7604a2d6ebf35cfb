// The XML text of a photo page: its header and the objects of its node list.
#include <algorithm>
#include <cmath>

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
            return std::string("координата ") + axis + " «" + text + "» не число";
        if (!(axis[0] == 'x' ? frame.HoldsX(v) : frame.HoldsY(v))) {
            xml.ChildText(place, axis, text);
            return std::string("координата ") + axis + " «" + text + "» далеко за краем снимка";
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
        for (const XmlRange& h : headers) {
            if (!TypeOf(xmlDoc, h).empty())
                continue;
            xmlDoc.ChildText(h, "name", name);
            xmlDoc.ChildText(h, "filePath", filePath);
            xmlDoc.ChildText(h, "titleName", titleName);
            double v;
            if (xmlDoc.ChildNumber(h, "bOrientChange", v))
                bOrientChange = v != 0;
            if (xmlDoc.ChildNumber(h, "orientNumber", v) &&
                !ReadIntIn(xmlDoc, h, "orientNumber", 1, 6, orientNumber))
                Skip(skipped, "номер мерного объекта снимка");
            if (xmlDoc.ChildNumber(h, "rotCount", v) &&
                !ReadIntIn(xmlDoc, h, "rotCount", -3, 3, rotCount))
                Skip(skipped, "число поворотов снимка");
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
        auto readSeries = [&](MapNode& node, XmlRange el) {
            if (!ReadIntIn(xmlDoc, el, "orientNumber", 1, 6, node.orientNumber))
                node.orientNumber = orientNumber;
        };
        for (const XmlRange& el : xmlDoc.FindChildren(root, "Object")) {
            const std::string type = TypeOf(xmlDoc, el);
            const bool point = type == "MapNode" || type == "MapNodeMono";
            if (const auto places =
                    point ? xmlDoc.FindChildren(el, "PointD") : std::vector<XmlRange>{};
                !places.empty()) {
                if (const std::string fault = PlaceFault(xmlDoc, places.front(), frame);
                    !fault.empty()) {
                    Skip(skipped, PointInWords(xmlDoc, el,
                                               type == "MapNode" ? "стереоточка" : "моно точка") +
                                      ": " + fault + " — точка не восстановлена");
                    continue;
                }
            }
            if (type == "MapNode") {
                if (MapNode* n = MapNode::LoadXml(xmlDoc, el, pageNumber, partnerOf)) {
                    readSeries(*n, el);
                    nodeList.Add(n);
                } else
                    Skip(skipped, "ситуационная точка");
            } else if (type == "MapNodeMono") {
                if (MapNodeMono* m = MapNodeMono::LoadXml(xmlDoc, el, pageNumber)) {
                    readSeries(*m, el);
                    nodeList.Add(m);
                } else
                    Skip(skipped, "точка на одном снимке");
            } else if (type == "MyText") {
                if (Shape* t = ReadRegistered(*this, xmlDoc, el, type))
                    nodeList.Add(t);
                else
                    Skip(skipped, "текст");
            } else if (type == "BmpRect") {
                std::string pictureName;
                const auto begs = xmlDoc.FindChildren(el, "vecBeg");
                const auto ends = xmlDoc.FindChildren(el, "vecEnd");
                auto point = [&](const std::vector<XmlRange>& outer) {
                    if (outer.empty())
                        return false;
                    const auto p = xmlDoc.FindChildren(outer.front(), "PointD");
                    double x, y;
                    return !p.empty() && xmlDoc.ChildNumber(p.front(), "x", x) &&
                           xmlDoc.ChildNumber(p.front(), "y", y);
                };
                if (!xmlDoc.ChildText(el, "name", pictureName) || !point(begs) || !point(ends)) {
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
        for (const XmlRange& el : xmlDoc.FindChildren(root, "Object")) {
            const std::string type = TypeOf(xmlDoc, el);
            if (type != "DimLine" && type != "OrientLine" && type != "SlineHide")
                continue;
            // A dimension's leader that is no number would be drawn at 0.
            if (type == "DimLine") {
                if (const std::string bad =
                        ImpossibleStoredValue(xmlDoc, el, Frame::kAnyPhoto, "1000000 пикселей");
                    !bad.empty()) {
                    Skip(skipped, "размер (XYZ): " + bad + " — размер не восстановлен");
                    continue;
                }
            }
            if (Shape* s = ReadRegistered(*this, xmlDoc, el, type))
                nodeList.Add(s);
            else
                Skip(skipped, type == "DimLine"      ? "размер"
                              : type == "OrientLine" ? "линия сшивки"
                                                     : "линия");
        }
    } catch (const Err& e) {
        platform::ShowMessage(e.Message());
    }
}
