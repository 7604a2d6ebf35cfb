#include "model/PlanObjectWords.h"

#include <cmath>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "model/DimPoint.h"
#include "model/NumberFormat.h"
#include "model/StoredValues.h"

namespace {

struct Kind {
    std::string_view type;
    const char* words;
};

// As the menus and palettes name the tools that draw them.
constexpr Kind kKinds[] = {
    {"Sline", "линия"},
    {"Spline", "криволинейная линия"},
    {"MyText", "текст"},
    {"DimLine", "размер (XYZ)"},
    {"DimPlan", "размер (XY)"},
    {"Arc1", "угол между линиями"},
    {"DimSpline", "длина криволинейной линии"},
    {"RectShape", "прямоугольник"},
    {"BmpRect", "фрагмент"},
    {"CarFrag", "автомобиль"},
    {"Voronka", "воронка"},
};

std::string TypeOf(const XmlDoc& xml, XmlRange el) {
    std::string type;
    xml.AttributeValue(el, "type", type);
    return type;
}

std::string CornerLetter(int id) {
    return id >= -4 && id <= -1 ? std::string(1, static_cast<char>('A' - id - 1)) : std::string();
}

std::string Place(double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y) || std::abs(x) > 1e9 || std::abs(y) > 1e9)
        return "(место не задано)";
    return "(" + FormatShown(x, 2) + "; " + FormatShown(y, 2) + ")";
}

// A corner, in the instrumental case ("углом B мерного объекта серии 2")
// or where something stands ("на углу B ...").
std::string CornerWords(int id, int series, bool instrumental) {
    const std::string letter = CornerLetter(id);
    std::string words =
        letter.empty() ? (instrumental ? "несуществующим углом №" : "на несуществующем углу №") +
                             std::to_string(id) + " мерного объекта"
                       : (instrumental ? "углом " : "на углу ") + letter + " мерного объекта";
    if (series != DimPoint::kNone)
        words += " серии " + std::to_string(series);
    return words;
}

// A stored point record: the corner or point it names, else its place.
std::string PointWords(const DimPoint& p, bool instrumental) {
    if (p.nodeNumber < 0 && p.nodeNumber != DimPoint::kNone)
        return CornerWords(p.nodeNumber, p.series, instrumental);
    if (p.nodeNumber > 0)
        return (instrumental ? "точкой " : "на точке ") + std::to_string(p.nodeNumber);
    return (instrumental ? "" : "в ") + Place(p.x, p.y);
}

// The end of an XYZ dimension, which names its point by number only.
std::string DimLineEnd(const XmlDoc& xml, XmlRange el, const char* number, const char* mono,
                       const char* series) {
    int n = 0, photo = 0, s = DimPoint::kNone;
    if (!xml.ChildInt(el, number, n))
        return "точкой без номера";
    if (n < 0) {
        xml.ChildInt(el, series, s);
        return CornerWords(n, s, true);
    }
    std::string words = "точкой " + std::to_string(n);
    if (xml.ChildInt(el, mono, photo) && photo > 0)
        words += " снимка " + std::to_string(photo);
    return words;
}

std::vector<DimPoint> Records(const XmlDoc& xml, XmlRange el,
                              std::initializer_list<const char*> names) {
    std::vector<DimPoint> out;
    for (const char* name : names)
        for (const XmlRange& r : xml.FindChildren(el, name))
            if (!xml.FindChildren(r, "DimPoint").empty())
                out.push_back(DimPoint::LoadXml(xml, r));
    return out;
}

// "между A и B" / "у A" of the records' ends.
std::string Between(const std::vector<DimPoint>& ends) {
    if (ends.empty())
        return {};
    if (ends.size() == 1)
        return " " + PointWords(ends[0], false);
    return " между " + PointWords(ends[0], true) + " и " + PointWords(ends[1], true);
}

}  // namespace

std::string PlanKindInWords(const std::string& type) {
    for (const Kind& k : kKinds)
        if (k.type == type)
            return k.words;
    // The stored kind is a token of the file, in brackets as such tokens are.
    return type.empty() ? "объект без вида"
                        : "объект неизвестного вида (" + ShortStoredText(type) + ")";
}

std::string PlanObjectInWords(const XmlDoc& xml, XmlRange el) {
    const std::string type = TypeOf(xml, el);
    std::string words = PlanKindInWords(type);
    if (type == "DimLine")
        return words + " между " + DimLineEnd(xml, el, "numbera", "managNumbera", "seriesa") +
               " и " + DimLineEnd(xml, el, "numberb", "managNumberb", "seriesb");
    if (type == "MyText") {
        std::string text;
        if (xml.ChildText(el, "str", text) && !text.empty())
            words += " " + QuotedStoredValue(text);
        return words + Between(Records(xml, el, {"DimPoint1"}));
    }
    if (type == "BmpRect") {
        std::string name;
        // The stream name is the picture's file name and its time.
        if (xml.ChildText(el, "name", name) && !name.empty())
            words += " " + QuotedStoredValue(name.substr(0, name.find('*')));
        return words + Between(Records(xml, el, {"vecBeg"}));
    }
    if (type == "Arc1") {
        double x = NAN, y = NAN;
        xml.ChildNumber(el, "cenx", x);
        xml.ChildNumber(el, "ceny", y);
        return words + " с вершиной " + Place(x, y);
    }
    if (type == "Spline") {
        const std::vector<DimPoint> first = Records(xml, el, {"Points0"});
        return first.empty() ? words : words + " от " + Place(first[0].x, first[0].y);
    }
    if (type == "RectShape")
        return words + Between(Records(xml, el, {"p1", "p2"}));
    if (type == "CarFrag")
        return words + Between(Records(xml, el, {"vecBeg"}));
    return words + Between(Records(xml, el, {"vecBeg", "vecEnd"}));
}
