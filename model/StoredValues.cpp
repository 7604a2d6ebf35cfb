#include "model/StoredValues.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "model/PlanObjectWords.h"
#include "model/ValueRange.h"
#include "platform/Numbers.h"

namespace {

bool StartsWith(std::string_view text, std::string_view start) {
    return text.substr(0, start.size()) == start;
}

// The number after a name's letters ("Points5" -> 5), or -1.
long NumberAfter(std::string_view name, std::string_view start) {
    if (!StartsWith(name, start) || name.size() == start.size() || name.size() > start.size() + 9)
        return -1;
    long n = 0;
    for (char c : name.substr(start.size())) {
        if (c < '0' || c > '9')
            return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

// Where a point record stands in its drawing, by the element holding it.
std::string PointInWords(std::string_view holder) {
    if (holder == "vecBeg")
        return "начало";
    if (holder == "vecEnd")
        return "конец";
    if (holder == "real")
        return "положение размерной линии";
    if (holder == "DimPoint1")
        return "место текста";
    if (holder == "DimPoint2")
        return "конец выноски";
    if (const long n = NumberAfter(holder, "Points"); n >= 0)
        return "точка " + std::to_string(n + 1);
    if (const long n = NumberAfter(holder, "p"); n > 0)
        return "вершина " + std::to_string(n);
    if (const long n = NumberAfter(holder, "n"); n > 0)
        return "узел " + std::to_string(n);
    return "точка";
}

// The same in the genitive, as "нет ..." names one missing ("начала",
// "точки 3"); empty for an element that holds no point record.
std::string PointOfInWords(std::string_view holder, std::string_view type) {
    if (holder == "vecBeg")
        return "начала";
    if (holder == "vecEnd")
        return "конца";
    if (holder == "real")
        return "положения размерной линии";
    if (holder == "DimPoint1")
        return "места текста";
    if (holder == "DimPoint2")
        return "конца выноски";
    if (const long n = NumberAfter(holder, "Points"); n >= 0 && type == "Spline")
        return "точки " + std::to_string(n + 1);
    if (const long n = NumberAfter(holder, "p"); n > 0 && type == "RectShape")
        return "вершины " + std::to_string(n);
    if (const long n = NumberAfter(holder, "n"); n > 0 && type == "Voronka")
        return "узла " + std::to_string(n);
    return {};
}

// A part of a car, by the element holding its picture; null for another.
const char* CarPartInWords(std::string_view holder) {
    if (holder == "pered")
        return "передняя часть";
    if (holder == "center")
        return "средняя часть";
    if (holder == "zad")
        return "задняя часть";
    return nullptr;
}

// What a damaged value costs its object.
enum class Cost {
    LeftOut,  // the object cannot be read without it
    Kept,     // the object takes the value stated instead
    Count,    // a count of values stored: the values stored are taken
    Dropped,  // the object takes what its reader gives one stored without it
};

constexpr double kScene = std::numeric_limits<double>::quiet_NaN();  // the bound given
constexpr double kAnyInt = INT_MAX;
constexpr double kPages = 1000000;  // a page number, or a negative "none"

// One stored value: the kinds it belongs to ("*" every kind), the element
// it stands in ("" the object itself), its name, what it means, its range
// (kScene: within the bound the reader gives), whether it is whole, what a
// damaged one costs and, for a kept one, the text taken and its words.
struct StoredValue {
    const char* types;
    const char* holder;
    const char* name;
    const char* words;
    double lo, hi;
    bool whole;
    Cost cost;
    const char* taken = nullptr;
    const char* takenWords = nullptr;
    // The unit a range of its own is said in ("вне пределов 0..1 м").
    const char* unit = nullptr;
};

constexpr const char* kLines = "Sline SlineHide Spline Arc1 RectShape OrientLine";

const StoredValue kStoredValues[] = {
    // Places and sizes in the scene (on a photo: in its pixels).
    {"*", "DimPoint", "x", "координата x", -kScene, kScene, false, Cost::LeftOut},
    {"*", "DimPoint", "y", "координата y", -kScene, kScene, false, Cost::LeftOut},
    {"*", "DimPoint", "z", "координата z", -kScene, kScene, false, Cost::LeftOut},
    {"*", "PointD", "x", "координата x", -kScene, kScene, false, Cost::LeftOut},
    {"*", "PointD", "y", "координата y", -kScene, kScene, false, Cost::LeftOut},
    {"*", "", "cenx", "координата центра x", -kScene, kScene, false, Cost::LeftOut},
    {"*", "", "ceny", "координата центра y", -kScene, kScene, false, Cost::LeftOut},
    {"*", "", "rad", "радиус", -kScene, kScene, false, Cost::LeftOut},
    {"*", "", "startAng", "угол", -kScene, kScene, false, Cost::LeftOut},
    {"*", "", "endAng", "угол", -kScene, kScene, false, Cost::LeftOut},
    {"*", "", "smx", "смещение x", -kScene, kScene, false, Cost::LeftOut},
    {"*", "", "smy", "смещение y", -kScene, kScene, false, Cost::LeftOut},
    {"*", "", "legDist", "длина выносных линий", -kScene, kScene, false, Cost::LeftOut},
    {"*", "", "legZn", "сторона выносных линий", -kScene, kScene, false, Cost::LeftOut},
    {"Voronka", "vsloi", "z", "глубина", -kScene, kScene, false, Cost::LeftOut},
    {"Voronka", "vsloi", "k", "удельный расход", ranges::kConsumption.lo, ranges::kConsumption.hi,
     false, Cost::LeftOut, nullptr, nullptr, ranges::kConsumption.unit},
    {"Voronka", "", "rPrin", "радиус воронки", ranges::kCraterRadius.lo, ranges::kCraterRadius.hi,
     false, Cost::LeftOut, nullptr, nullptr, ranges::kCraterRadius.unit},
    {"Voronka", "", "hPrin", "высота воронки", -kScene, kScene, false, Cost::LeftOut},
    {"Voronka", "", "glubina", "глубина воронки", -kScene, kScene, false, Cost::LeftOut},
    {"CarFrag", "", "dlina", "длина автомобиля", ranges::kCarSizeMm.lo, ranges::kCarSizeMm.hi,
     false, Cost::LeftOut, nullptr, nullptr, ranges::kCarSizeMm.unit},
    {"CarFrag", "", "shirina", "ширина автомобиля", ranges::kCarSizeMm.lo, ranges::kCarSizeMm.hi,
     false, Cost::LeftOut, nullptr, nullptr, ranges::kCarSizeMm.unit},
    {"CarFrag", "", "baza", "колесная база", ranges::kCarSizeMm.lo, ranges::kCarSizeMm.hi, false,
     Cost::LeftOut, nullptr, nullptr, ranges::kCarSizeMm.unit},
    {"CarFrag", "", "kapot", "длина капота", ranges::kCarSizeMm.lo, ranges::kCarSizeMm.hi, false,
     Cost::LeftOut, nullptr, nullptr, ranges::kCarSizeMm.unit},
    {"DimSpline", "", "length", "длина", 0, kScene, false, Cost::LeftOut},

    // What a drawing hangs on: points by their numbers and pages, curves by
    // their numbers, series. A reference that names nothing sure is not
    // moved to something else.
    {"*", "DimPoint", "nodeNumber", "номер точки", -1000, kAnyInt, true, Cost::LeftOut},
    {"*", "DimPoint", "page1", "номер первого снимка точки", -1000, kPages, true, Cost::LeftOut},
    {"*", "DimPoint", "page2", "номер второго снимка точки", -1000, kPages, true, Cost::LeftOut},
    {"*", "DimPoint", "page3", "номер снимка точки", -1000, kPages, true, Cost::LeftOut},
    {"*", "DimPoint", "series", "номер мерного объекта", 0, 6, true, Cost::LeftOut},
    {"DimLine", "", "numbera", "номер первой точки", -1000, kAnyInt, true, Cost::LeftOut},
    {"DimLine", "", "numberb", "номер второй точки", -1000, kAnyInt, true, Cost::LeftOut},
    {"DimLine", "", "page1a", "номер снимка первой точки", -1000, kPages, true, Cost::LeftOut},
    {"DimLine", "", "page2a", "номер снимка первой точки", -1000, kPages, true, Cost::LeftOut},
    {"DimLine", "", "page1b", "номер снимка второй точки", -1000, kPages, true, Cost::LeftOut},
    {"DimLine", "", "page2b", "номер снимка второй точки", -1000, kPages, true, Cost::LeftOut},
    {"DimLine", "", "managNumbera", "номер снимка первой точки", -1000, kPages, true,
     Cost::LeftOut},
    {"DimLine", "", "managNumberb", "номер снимка второй точки", -1000, kPages, true,
     Cost::LeftOut},
    {"DimLine", "", "seriesa", "номер мерного объекта первой точки", 0, 6, true, Cost::LeftOut},
    {"DimLine", "", "seriesb", "номер мерного объекта второй точки", 0, 6, true, Cost::LeftOut},
    {"DimLine OrientLine", "", "zavodNumber", "номер второго снимка", -1000, kPages, true,
     Cost::LeftOut},
    {"MapNode", "", "zavodNumber", "номер второго снимка", 1, kPages, true, Cost::LeftOut},
    {"OrientLine", "", "nodeNumber1", "номер первой точки", -1000, kAnyInt, true, Cost::LeftOut},
    {"OrientLine", "", "nodeNumber2", "номер второй точки", -1000, kAnyInt, true, Cost::LeftOut},
    {"MapNode MapNodeMono", "", "number", "номер точки", 1, kAnyInt, true, Cost::LeftOut},
    {"MapNode", "", "page1", "номер первого снимка", -1000, kPages, true, Cost::LeftOut},
    {"MapNode", "", "page2", "номер второго снимка", -1000, kPages, true, Cost::LeftOut},
    {"Spline", "", "number", "номер линии", -1000, kAnyInt, true, Cost::LeftOut},
    {"DimSpline", "", "splNum", "номер криволинейной линии", -1000, kAnyInt, true, Cost::LeftOut},

    // A photo's point and stitch line belong to the photo's measuring object
    // unless they say otherwise.
    {"MapNode MapNodeMono OrientLine", "", "orientNumber", "номер мерного объекта", 1, 6, true,
     Cost::Dropped, nullptr, "номер мерного объекта снимка"},
    // So does a car's picture, the car's.
    {"CarPart", "", "orientNumber", "номер мерного объекта", 0, 6, true, Cost::Dropped, nullptr,
     "номер мерного объекта автомобиля"},

    // A photo's own values, in its page's header.
    {"photo", "", "rotCount", "число поворотов снимка", -3, 3, true, Cost::Kept, "0",
     "0 (снимок не повернут)"},
    {"photo", "", "bOrientChange", "мерный объект изменен", 0, 1, true, Cost::Kept, "0", "0 (нет)"},

    // How many values follow: those stored are what is kept.
    {"Spline", "", "vecSize", "число точек", 1, kAnyInt, true, Cost::Count},

    // How a drawing looks: a damaged value gives way to a stated one.
    {kLines, "", "r", "цвет: красная составляющая", 0, 255, true, Cost::Kept, "0", "0"},
    {kLines, "", "g", "цвет: зеленая составляющая", 0, 255, true, Cost::Kept, "0", "0"},
    {kLines, "", "b", "цвет: синяя составляющая", 0, 255, true, Cost::Kept, "0", "0"},
    // A dimension without its colour takes the document's dimension colour,
    // as the plan shown gives every dimension on it.
    {"DimLine DimPlan", "", "rc", "цвет: красная составляющая", 0, 255, true, Cost::Dropped,
     nullptr, "цвет размеров документа"},
    {"DimLine DimPlan", "", "gc", "цвет: зеленая составляющая", 0, 255, true, Cost::Dropped,
     nullptr, "цвет размеров документа"},
    {"DimLine DimPlan", "", "bc", "цвет: синяя составляющая", 0, 255, true, Cost::Dropped, nullptr,
     "цвет размеров документа"},
    {"DimSpline", "", "rc", "цвет: красная составляющая", 0, 255, true, Cost::Kept, "0", "0"},
    {"DimSpline", "", "gc", "цвет: зеленая составляющая", 0, 255, true, Cost::Kept, "0", "0"},
    {"DimSpline", "", "bc", "цвет: синяя составляющая", 0, 255, true, Cost::Kept, "0", "0"},
    {"MyText", "", "colref", "цвет", 0, 0xFFFFFF, true, Cost::Kept, "0", "0 (черный)"},
    {"Sline Spline Arc1", "", "picsPlan", "толщина линии", ranges::kPenWidth.lo,
     ranges::kPenWidth.hi, false, Cost::Kept, "0.02", "0,02 м", ranges::kPenWidth.unit},
    {"SlineHide", "", "picsHideLine", "толщина линии", 0, 10000, false, Cost::Kept, "30",
     "30 пикселей"},
    {"SlineHide", "", "wdt", "ширина полосы", -1, 10000, false, Cost::Kept, "-1",
     "-1 (тонкая линия)"},
    {"Sline SlineHide Spline", "", "dashType", "тип линии", 0, 1000, true, Cost::Kept, "0",
     "0 (сплошная)"},
    {"DimLine", "", "iLine", "тип линии", -1, 1000, true, Cost::Kept, "-1", "-1 (не задан)"},
    {"MyText", "", "shHeight", "высота текста", 1e-6, 1e6, false, Cost::Kept, "1", "1 (размер 16)"},
    {"MyText", "", "iRadio", "положение текста у точки", 0, 8, true, Cost::Kept, "0",
     "0 (по центру)"},
    {"BmpRect", "", "scale", "ширина рисунка", 1e-9, 1e9, false, Cost::Kept, "1",
     "1 (размер не задан)"},
    {"BmpRect", "", "scaley", "высота рисунка", 1e-9, 1e9, false, Cost::Kept, "1",
     "1 (размер не задан)"},
    {"BmpRect", "", "fsc", "масштаб рисунка", 1e-9, 1e9, false, Cost::Kept, "1", "1"},
    // A car's part is as long as the car's sizes make it: the overhang and
    // the rest behind the wheelbase may be nothing, and the car sizes its
    // parts anew when read.
    {"CarFrag", "BmpRect", "scale", "ширина рисунка", 0, 1e9, false, Cost::Kept, "1",
     "1 (размер не задан)"},
    {"CarFrag", "", "vid", "вид автомобиля", 0, 1000, true, Cost::Kept, "0", "0"},
    {"CarFrag", "", "type", "тип автомобиля", 0, 1000, true, Cost::Kept, "0", "0"},
    {"CarFrag", "", "kyzov", "тип кузова", 0, 1000, true, Cost::Kept, "0", "0"},
    {"Voronka", "vsloi", "icomb", "грунт слоя", 0, 1000, true, Cost::Kept, "0", "0"},
    {"Voronka", "vsloi", "bMerz", "мерзлый слой", 0, 1, true, Cost::Kept, "0", "0 (нет)"},
    {"Voronka", "", "bSetParam", "параметры заданы", 0, 1, true, Cost::Kept, "0", "0 (нет)"},
    {"Sline SlineHide", "", "bModify", "изменена вручную", 0, 1, true, Cost::Kept, "0", "0 (нет)"},
    {"Spline", "", "bOpenSpline", "незамкнутая", 0, 1, true, Cost::Kept, "1", "1 (да)"},
    {"Arc1", "", "bStrel", "со стрелками", 0, 1, true, Cost::Kept, "0", "0 (нет)"},
    {"MyText", "", "bVinLine", "с выноской", 0, 1, true, Cost::Kept, "0", "0 (нет)"},
    {"MapNode MapNodeMono", "", "bShowNomer", "номер показан", 0, 1, true, Cost::Kept, "1",
     "1 (да)"},
    {"MapNode MapNodeMono", "", "bShowInfo", "описание показано", 0, 1, true, Cost::Kept, "0",
     "0 (нет)"},
};

// What each kind's writer always writes and a drawing stands on, and so
// what its reader requires: one missing is named ("нет радиуса") and the
// object left out, never read as 0 or as "no point". Only point records
// and the places and sizes a drawing stands on are required: a missing
// colour, line type, width, flag, text, count or reference number keeps
// what its reader gives one stored without it. Not here either: what a writer writes only when set
// (a point record's "page3" and "series", a crater's sizes and layers before its charge is
// computed, a text's leader end without a leader), nor a plan dimension's
// line position: one stored without it is drawn through the middle of its
// ends, as one of the older form is.
struct Required {
    const char* types;   // the kinds ("CarPart": a picture in a car), "*" every kind
    const char* holder;  // the element holding it, "" the object itself
    const char* name;
    const char* ofWords;  // in the genitive, as "нет ..." names it
    // Written only while this flag of the object is set.
    const char* whenSet = nullptr;
    // One of a pair: missing only when the other is there (a document
    // without both is read as the reader always read it).
    const char* pairedWith = nullptr;
};

// A photo's picture ("PhotoPicture") stands on its ends alone; a picture on
// the plan and a car's picture on their anchor as well.
constexpr const char* kTwoEnds =
    "Sline SlineHide DimPlan DimSpline BmpRect CarFrag CarPart PhotoPicture";
constexpr const char* kAnchored = "BmpRect CarPart CarFrag";

const Required kRequired[] = {
    // A point record's values.
    {"*", "DimPoint", "x", "координаты x"},
    {"*", "DimPoint", "y", "координаты y"},
    {"*", "DimPoint", "z", "координаты z"},
    {"*", "DimPoint", "nodeNumber", "номера точки"},
    {"*", "DimPoint", "page1", "номера первого снимка точки"},
    {"*", "DimPoint", "page2", "номера второго снимка точки"},
    {"*", "PointD", "x", "координаты x"},
    {"*", "PointD", "y", "координаты y"},

    // The points, places and sizes a drawing stands on.
    {kTwoEnds, "", "vecBeg", "начала"},
    {kTwoEnds, "", "vecEnd", "конца"},
    {"MyText", "", "DimPoint1", "места текста"},
    {"MyText", "", "DimPoint2", "конца выноски", "bVinLine"},
    {"MapNode MapNodeMono", "", "PointD", "положения на снимке"},
    {"Arc1", "", "cenx", "координаты центра x"},
    {"Arc1", "", "ceny", "координаты центра y"},
    {"Arc1", "", "rad", "радиуса"},
    {"Arc1", "", "startAng", "начального угла"},
    {"Arc1", "", "endAng", "величины угла"},
    {"DimLine", "", "legDist", "длины выносных линий", nullptr, "legZn"},
    {"DimLine", "", "legZn", "стороны выносных линий", nullptr, "legDist"},
    {kAnchored, "", "smx", "смещения x"},
    {kAnchored, "", "smy", "смещения y"},
    {"CarFrag", "", "dlina", "длины автомобиля"},
    {"CarFrag", "", "shirina", "ширины автомобиля"},
    {"CarFrag", "", "baza", "колесной базы"},
    {"CarFrag", "", "kapot", "длины капота"},
    {"Voronka", "", "rPrin", "радиуса воронки", "bSetParam"},
    {"Voronka", "", "hPrin", "высоты воронки", "bSetParam"},
    {"Voronka", "", "glubina", "глубины воронки", "bSetParam"},
    {"Voronka", "vsloi", "z", "глубины"},
    {"Voronka", "vsloi", "k", "удельного расхода"},
};

// The numbered lists a drawing stores: the members' element names (the
// number after `start`, from `first`), how many a complete one holds
// (0: as many as its count says), and each member in words, in the
// nominative and in the genitive, and whether it is feminine.
struct NumberedList {
    const char* types;
    const char* start;
    long first;
    long members;
    const char* member;
    const char* ofMember;
    bool feminine;
};

const NumberedList kNumberedLists[] = {
    {"Spline", "Points", 0, 0, "точка", "точки", true},
    {"Voronka", "n", 1, 5, "узел", "узла", false},
    {"RectShape", "p", 1, 4, "вершина", "вершины", true},
};

bool OfType(const char* types, std::string_view type);

// Why the numbered lists of the object `el` of kind `type` cannot be read:
// a member written twice, or missing from a list of fixed length; empty when
// they can. A curve missing points inside its count keeps those stored,
// which `kept` then says (`highest`: one past its highest point stored).
std::string MembersFault(const XmlDoc& xml, XmlRange el, const std::string& type, long highest,
                         std::vector<std::string>& kept) {
    for (const NumberedList& list : kNumberedLists) {
        if (type == "*" || !OfType(list.types, type))
            continue;
        std::vector<int> count;
        for (const XmlDoc::Child& child : xml.Children(el)) {
            const long n = NumberAfter(child.name, list.start);
            if (n < list.first || n - list.first > 100000)
                continue;
            const std::size_t at = static_cast<std::size_t>(n - list.first);
            if (at >= count.size())
                count.resize(at + 1, 0);
            ++count[at];
        }
        const std::size_t members =
            list.members > 0 ? static_cast<std::size_t>(list.members) : count.size();
        count.resize(std::max(count.size(), members), 0);
        std::vector<std::string> missing;
        for (std::size_t i = 0; i < count.size(); ++i) {
            const std::string name = std::to_string(static_cast<long>(i) + 1);
            if (count[i] > 1)
                return std::string(list.member) + " " + name + " " +
                       (list.feminine ? "записана " : "записан ") + std::to_string(count[i]) +
                       (count[i] % 10 >= 2 && count[i] % 10 <= 4 &&
                                (count[i] % 100 < 12 || count[i] % 100 > 14)
                            ? " раза"
                            : " раз");
            if (count[i] == 0 && i < members)
                missing.push_back(name);
        }
        if (missing.empty())
            continue;
        std::string names;
        for (const std::string& name : missing)
            names += (names.empty() ? "" : ", ") + name;
        const std::string said = "нет " + std::string(list.ofMember) + " " + names;
        if (list.members > 0)
            return said;
        // A curve is still the curve through the points it has.
        const long stored = highest - static_cast<long>(missing.size());
        kept.push_back(said + " из " + std::to_string(highest) + " — взяты записанные (" +
                       std::to_string(stored) + ")");
    }
    return {};
}

bool OfType(const char* types, std::string_view type) {
    std::string_view list(types);
    if (list == "*" || type == "*")
        return true;
    while (!list.empty()) {
        const std::size_t end = std::min(list.find(' '), list.size());
        if (list.substr(0, end) == type)
            return true;
        list.remove_prefix(std::min(end + 1, list.size()));
    }
    return false;
}

// The table's entry for a value `name` standing in `holder` (empty for the
// object itself) of an object of kind `type`; null for a text.
const StoredValue* Entry(std::string_view type, std::string_view in, std::string_view name) {
    for (const StoredValue& v : kStoredValues)
        if (v.name == name && v.holder == in && OfType(v.types, type))
            return &v;
    return nullptr;
}

std::string NumberInWords(double v) {
    return v == kAnyInt ? std::to_string(INT_MAX) : platform::FormatGeneral(v, 10);
}

// A number written out whole that no double holds (5000 digits): a number
// out of any range, not a text that is not one.
bool NumberTooLarge(const std::string& stored) {
    double x = 0;
    std::size_t used = 0;
    if (!platform::ParseDoublePrefix(stored, x, &used) || std::isfinite(x))
        return false;
    return stored.find_first_not_of(" \t\r\n", used) == std::string::npos;
}

// Why `stored` cannot be taken as `v`; empty when it can.
std::string Fault(const StoredValue& v, const std::string& stored, double bound,
                  const std::string& limit) {
    double x = 0;
    if (NumberTooLarge(stored))
        x = stored.find('-') < stored.find_first_of("0123456789") ? -INFINITY : INFINITY;
    else if (!platform::ParseFiniteNumber(stored, x))
        return QuotedStoredValue(stored) + " не число";
    const bool scene = std::isnan(v.hi);
    const double lo = std::isnan(v.lo) ? -bound : v.lo, hi = scene ? bound : v.hi;
    if (x < lo || x > hi) {
        if (scene && std::isnan(v.lo))
            return QuotedStoredValue(stored) + " вне пределов ±" + limit;
        return QuotedStoredValue(stored) + " вне пределов " + NumberInWords(lo) + ".." +
               (scene ? limit : NumberInWords(hi)) + (v.unit ? std::string(" ") + v.unit : "");
    }
    if (v.whole && x != std::floor(x))
        return QuotedStoredValue(stored) + " не целое число";
    return {};
}

// Where a value stands in its object, as a message names it ("конец: ",
// "передняя часть: начало: "): `holderAt` is the place in `open` of the
// element holding it.
std::string WhereIn(const std::vector<std::string_view>& open, std::size_t holderAt) {
    std::string where;
    const std::string_view holder = open[holderAt];
    if ((holder == "DimPoint" || holder == "PointD") && holderAt >= 2)
        where = PointInWords(open[holderAt - 1]) + ": ";
    else if (holder == "vsloi")
        where = "слой: ";
    // Within a car's part: the part first.
    for (std::size_t k = 1; k <= holderAt; ++k)
        if (const char* part = CarPartInWords(open[k])) {
            where = std::string(part) + ", " + (where.empty() ? "" : where);
            if (where.size() >= 2 && where.compare(where.size() - 2, 2, ", ") == 0)
                where.replace(where.size() - 2, 2, ": ");
            break;
        }
    return where;
}

// The table's entry for a value `name` in the element at `holderAt` of
// `open` (0: the object itself) of an object of kind `type`: a picture
// nested in another object (a car's parts) holds what a picture of its own
// holds. Null for a text.
const StoredValue* EntryIn(const std::string& type, const std::vector<std::string_view>& open,
                           std::size_t holderAt, std::string_view name) {
    const StoredValue* entry =
        Entry(type, holderAt == 0 ? std::string_view() : open[holderAt], name);
    if (!entry && holderAt >= 2 && open[holderAt] == "BmpRect") {
        entry = Entry("CarPart", std::string_view(), name);
        if (!entry)
            entry = Entry("BmpRect", std::string_view(), name);
    }
    return entry;
}

// The stored values of an object itself, as the reader is to take them.
using TakenValues = std::vector<std::pair<std::string_view, std::string>>;

bool FlagSet(const TakenValues& taken, std::string_view name) {
    for (const auto& [stored, text] : taken)
        if (stored == name) {
            double v = 0;
            return platform::ParseFiniteNumber(text, v) && v != 0;
        }
    return false;
}

// What the writer always writes in the element closing now (the top of
// `open`, whose children were `held`) and is not there, named; empty when
// nothing is missing. `taken` holds the object's own values as its reader
// takes them, for what is written only while a flag is set.
std::string MissingIn(const std::vector<std::string_view>& open,
                      const std::vector<std::string_view>& held, const std::string& type,
                      const TakenValues& taken) {
    auto has = [&](std::string_view name) {
        return std::find(held.begin(), held.end(), name) != held.end();
    };
    const std::size_t at = open.size() - 1;
    const std::string_view closing = open[at];
    // A point's element directly in the object, or in a car's picture,
    // holds its record. Names are built only for what is missing: this runs
    // for every closing element of a document read.
    const bool inObject = at == 1 || (at >= 2 && open[at - 1] == "BmpRect");
    if (inObject && !has("DimPoint") && !has("PointD")) {
        const std::string point = PointOfInWords(closing, type);
        if (!point.empty())
            return WhereIn(open, at) + "нет " + point;
    }
    // Whose values: the object's, a car's picture's, or a record's.
    const bool carPart = at >= 2 && closing == "BmpRect" && CarPartInWords(open[at - 1]);
    const std::string kind = type == "*" ? type : carPart ? "CarPart" : type;
    const std::string_view holder = at == 0 || carPart ? std::string_view() : closing;
    auto missing = [&](const Required& r) {
        if (r.holder != holder || (std::string_view(r.types) != "*" && kind == "*") ||
            !OfType(r.types, kind) || has(r.name))
            return false;
        if (r.whenSet && !FlagSet(taken, r.whenSet))
            return false;
        if (r.pairedWith && !has(r.pairedWith))
            return false;
        return true;
    };
    for (const Required& r : kRequired)
        if (missing(r))
            return WhereIn(open, at) + "нет " + r.ofWords;
    return {};
}

}  // namespace

std::string StoredNumberFault(const std::string& stored, double lo, double hi, bool whole) {
    const StoredValue v{"", "", "", "", lo, hi, whole, Cost::Kept};
    return Fault(v, stored, 0, "");
}

std::string ShortStoredText(std::string_view text) {
    // Long enough to tell a value, short enough for any message box.
    constexpr std::size_t kMost = 30;
    std::string shown(text);
    if (shown.size() > kMost) {
        std::size_t cut = kMost;
        while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80)
            --cut;  // not inside a UTF-8 character
        shown = shown.substr(0, cut) + "...";
    }
    return shown;
}

std::string QuotedStoredValue(std::string_view text) {
    return "«" + ShortStoredText(text) + "»";
}

std::string DrawingKindInWords(const XmlDoc& xml, XmlRange el, const std::string& type) {
    // The kind as the menus name it, with what tells this one apart.
    const std::string kind = PlanKindInWords(type);
    std::string text;
    double v = 0;
    if (type == "Spline")
        return xml.ChildFinite(el, "number", v) == XmlDoc::Stored::Read && v >= 0 && v < 1e9
                   ? kind + " №" + std::to_string(static_cast<long>(v))
                   : kind;
    if (type == "MyText")
        return xml.ChildText(el, "str", text) && !text.empty()
                   ? kind + " " + QuotedStoredValue(text)
                   : kind;
    // An arc without arrows is the rounding of two lines; one whose arrows
    // cannot be read is named as the angle it was drawn as.
    if (type == "Arc1" && xml.ChildFinite(el, "bStrel", v) == XmlDoc::Stored::Read && v == 0)
        return "дуга скругления";
    if (type == "BmpRect" || type == "BmpRectFrag") {
        // The picture's stream name: the file's name, then '*' and a key.
        if (xml.ChildText(el, "name", text))
            text = text.substr(0, text.find('*'));
        return text.empty() ? "фрагмент" : "фрагмент " + QuotedStoredValue(text);
    }
    return kind;
}

CheckedValues CheckStoredValues(const XmlDoc& xml, XmlRange el, const std::string& type,
                                double bound, const std::string& limit) {
    CheckedValues checked;
    const std::vector<XmlToken>& tokens = xml.Tokens();
    const std::size_t end = std::min(el.end + 1, tokens.size());
    // The values each count stands for: the point elements a curve holds.
    long points = 0;
    for (const XmlDoc::Child& child : xml.Children(el))
        if (const long n = NumberAfter(child.name, "Points"); n >= 0)
            points = std::max(points, n + 1);
    // Every member of a numbered list once: a member missing or written
    // twice is named, never taken for another or read at 0.
    if (const std::string fault = MembersFault(xml, el, type, points, checked.replaced);
        !fault.empty()) {
        checked.leftOut = fault;
        return checked;
    }
    // The element's text, with each value replaced as it goes.
    std::string text;
    std::size_t lastOpenAt = 0;  // where the last start tag, with its line, begins in it
    bool changed = false;
    // The names of the elements open at each token, the object's own first.
    std::vector<std::string_view> open;
    // The children each open element has shown so far.
    std::vector<std::vector<std::string_view>> held;
    // The object's own values as the reader is to take them.
    TakenValues taken;
    for (std::size_t i = el.start; i < end; ++i) {
        const XmlToken& t = tokens[i];
        const std::string_view token(t.text);
        // One element a line, a value on its element's line, as written.
        const bool valueEnd =
            i > el.start && StartsWith(token, "</") && tokens[i - 1].closeAt == std::string::npos;
        if (i > el.start && token.front() == '<' && !valueEnd)
            text += '\n';
        if (t.closeAt == std::string::npos) {
            lastOpenAt = text.size();
            if (i > el.start && token.front() == '<' && !valueEnd)
                lastOpenAt -= 1;  // its line too
            text += token;
            if (t.tagAt == std::string::npos)
                continue;
            std::string_view tag = token.substr(t.tagAt + 1);
            tag.remove_suffix(1);
            open.push_back(tag.substr(0, tag.find_first_of(" \t\r\n")));
            if (!held.empty())
                held.back().push_back(open.back());
            held.emplace_back();
            continue;
        }
        std::string_view name = token.substr(t.closeAt + 2);
        name.remove_suffix(1);
        // A value's element is opened by the token just before its end.
        const bool value = open.size() >= 2 && open.back() == name && i > el.start &&
                           tokens[i - 1].closeAt == std::string::npos;
        const StoredValue* entry = value ? EntryIn(type, open, open.size() - 2, name) : nullptr;
        std::string replacement;
        bool replace = false, drop = false;
        if (entry) {
            const std::string stored = XmlUnescape(token.substr(0, t.closeAt));
            const std::string where = WhereIn(open, open.size() - 2);
            if (entry->cost == Cost::Count) {
                double n = 0;
                const bool number =
                    platform::ParseFiniteNumber(stored, n) || NumberTooLarge(stored);
                if (points > 0 && !(number && n == static_cast<double>(points))) {
                    const std::string count = std::to_string(points);
                    checked.replaced.push_back(where + entry->words + " " +
                                               QuotedStoredValue(stored) +
                                               (number ? ", а записано " + count : " не число") +
                                               " — взяты все записанные (" + count + ")");
                    replacement = count;
                    replace = true;
                }
            } else if (const std::string fault = Fault(*entry, stored, bound, limit);
                       !fault.empty()) {
                const std::string said = where + entry->words + " " + fault;
                if (entry->cost == Cost::LeftOut) {
                    if (checked.leftOut.empty())
                        checked.leftOut = said;
                } else if (entry->cost == Cost::Dropped) {
                    checked.replaced.push_back(said + " — взят " + entry->takenWords);
                    drop = true;
                } else {
                    checked.replaced.push_back(said + " — взято значение " + entry->takenWords);
                    replacement = entry->taken;
                    replace = true;
                }
            }
        }
        if (value && open.size() == 2)
            taken.emplace_back(name, drop      ? std::string()
                                     : replace ? replacement
                                               : XmlUnescape(token.substr(0, t.closeAt)));
        if (drop) {
            text.resize(lastOpenAt);
            changed = true;
        } else if (replace) {
            text += XmlEscape(replacement);
            text += token.substr(t.closeAt);
            changed = true;
        } else {
            text += token;
        }
        // A value the writer always writes is missing as surely as one
        // damaged: it is named, never read as 0.
        if (!open.empty() && open.back() == name && checked.leftOut.empty())
            checked.leftOut = MissingIn(open, held.back(), type, taken);
        if (!open.empty()) {
            open.pop_back();
            held.pop_back();
        }
    }
    if (changed)
        checked.text = std::move(text);
    return checked;
}

ObjectToRead TakenAsChecked(const XmlDoc& xml, XmlRange el, const CheckedValues& checked,
                            XmlDoc& doc) {
    if (checked.text.empty())
        return {&xml, el};
    doc.LoadString("<name>\n" + checked.text + "\n</name>\n");
    const std::vector<XmlDoc::Child> taken = doc.Children(doc.RootRange());
    if (taken.empty())
        return {&xml, el};
    return {&doc, taken.front().range};
}
