#include "model/StoredValues.h"

#include <cmath>
#include <vector>

#include "model/PlanObjectWords.h"
#include "platform/Numbers.h"

namespace {

bool StartsWith(std::string_view text, std::string_view start) {
    return text.substr(0, start.size()) == start;
}

// A stored text shown in a message: long damaged ones cut short.
std::string Quoted(const std::string& text) {
    constexpr std::size_t kMost = 30;
    std::string shown = text;
    if (shown.size() > kMost) {
        std::size_t cut = kMost;
        while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80)
            --cut;  // not inside a UTF-8 character
        shown = shown.substr(0, cut) + "...";
    }
    return "«" + shown + "»";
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

// The stored values that place or size a drawing, in words; null for the
// others (colours, counts, flags), which their readers check themselves.
const char* ValueInWords(std::string_view name) {
    if (name == "x" || name == "y" || name == "z")
        return "координата";
    if (name == "cenx" || name == "ceny")
        return "координата центра";
    if (name == "rad")
        return "радиус";
    if (name == "startAng" || name == "endAng")
        return "угол";
    if (name == "smx" || name == "smy")
        return "смещение";
    if (name == "legDist")
        return "длина выносных линий";
    if (name == "legZn")
        return "сторона выносных линий";
    return nullptr;
}

}  // namespace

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
        return xml.ChildText(el, "str", text) && !text.empty() ? kind + " " + Quoted(text) : kind;
    if (type == "Arc1" && !(xml.ChildFinite(el, "bStrel", v) == XmlDoc::Stored::Read && v != 0))
        return "дуга";
    if (type == "BmpRect" || type == "BmpRectFrag") {
        // The picture's stream name: the file's name, then '*' and a key.
        if (xml.ChildText(el, "name", text))
            text = text.substr(0, text.find('*'));
        return text.empty() ? "фрагмент" : "фрагмент " + Quoted(text);
    }
    return kind;
}

std::string ImpossibleStoredValue(const XmlDoc& xml, XmlRange el, double bound,
                                  const std::string& limit) {
    const std::vector<XmlToken>& tokens = xml.Tokens();
    const std::size_t end = std::min(el.end + 1, tokens.size());
    // The names of the elements open at each token, the drawing's own first.
    std::vector<std::string_view> open;
    for (std::size_t i = el.start; i < end; ++i) {
        const XmlToken& t = tokens[i];
        const std::string_view text(t.text);
        if (t.closeAt == std::string::npos) {
            if (t.tagAt == std::string::npos)
                continue;
            std::string_view tag = text.substr(t.tagAt + 1);
            tag.remove_suffix(1);
            open.push_back(tag.substr(0, tag.find_first_of(" \t\r\n")));
            continue;
        }
        std::string_view name = text.substr(t.closeAt + 2);
        name.remove_suffix(1);
        // A value's element is opened by the token just before its end.
        const bool value = !open.empty() && open.back() == name && i > el.start &&
                           tokens[i - 1].closeAt == std::string::npos;
        if (value) {
            if (const char* what = ValueInWords(name)) {
                const std::string stored = XmlUnescape(text.substr(0, t.closeAt));
                double v = 0;
                const bool number = platform::ParseFiniteNumber(stored, v);
                if (!number || std::abs(v) > bound) {
                    std::string where;
                    const bool inPoint = open.size() >= 3 && (open[open.size() - 2] == "DimPoint" ||
                                                              open[open.size() - 2] == "PointD");
                    if (inPoint)
                        where = PointInWords(open[open.size() - 3]) + ": ";
                    // A crater's layer keeps its depth as "z".
                    const bool layer = open.size() >= 2 && open[open.size() - 2] == "vsloi";
                    if (layer)
                        where = "слой: ", what = "глубина";
                    std::string said = where + what;
                    const char axis = name.back();
                    if ((axis == 'x' || axis == 'y' || axis == 'z') && name != "rad" && !layer)
                        said += std::string(" ") + axis;
                    said += " ";
                    said += Quoted(stored);
                    if (number) {
                        said += " вне пределов ±";
                        said += limit;
                    } else {
                        said += " не число";
                    }
                    return said;
                }
            }
        }
        if (!open.empty())
            open.pop_back();
    }
    return {};
}
