#include "document/ProjectData.h"
#include "document/SettingsRead.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <variant>

#include "calibration/CameraBase.h"
#include "model/BmpRect.h"
#include "model/Manag.h"
#include "model/SettingsLimits.h"
#include "model/Shell.h"
#include "model/StoredValues.h"
#include "model/XmlDoc.h"
#include "orientation/CameraModel.h"
#include "orientation/PhotoSet.h"
#include "platform/Folders.h"
#include "platform/MessageBox.h"
#include "platform/Numbers.h"

namespace {

// Six digits keep a whole-degree total only to a hundred-thousandth of a
// degree once it is in radians; such a value is written with every digit, so
// the Plan comes back at the tilt it was saved at. Values six digits hold
// are written as always.
void AddTiltAngle(XmlDoc& xml, XmlDoc::Position at, const std::string& name, double value) {
    const std::string six = platform::FormatGeneral(value, 6);
    double back = 0;
    std::from_chars(six.data(), six.data() + six.size(), back);
    if (back == value || !std::isfinite(value))
        xml.AddValueDouble(at, name, value);
    else
        xml.AddValueString(at, name, platform::FormatGeneral(value, 17));
}

ProjectData* g_installed = nullptr;

constexpr const char* kCommonDataStream = "commonData";
constexpr int kFormatVersion = 2;
constexpr int kMaxPlacings = 6;

// Numbers of a document from elsewhere may be anything; an int field takes
// the value truncated toward zero, held within the range of int.
int ToInt(double v) {
    if (std::isnan(v))
        return 0;
    if (v >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (v <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

float ToFloat(double v) {
    constexpr double kMax = std::numeric_limits<float>::max();
    if (v > kMax)
        return std::numeric_limits<float>::infinity();
    if (v < -kMax)
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

// Reads the values of one element into fields: each present value replaces
// its field, each absent one leaves it.
// A stored value taken only when its text is a finite number; the reader
// takes any other text for 0.
bool SoundNumber(const std::string& text, double& v) {
    return platform::ParseDoublePrefix(text, v) && std::isfinite(v);
}

class Reader {
public:
    Reader(const XmlDoc& xml, XmlRange range) : xml_(xml), range_(range) {}

    bool Number(const char* name, double& out) const { return xml_.ChildNumber(range_, name, out); }
    bool Double(const char* name, double& field) const { return Number(name, field); }
    bool Float(const char* name, float& field) const { return Converted(name, field, ToFloat); }
    bool Int(const char* name, int& field) const { return Converted(name, field, ToInt); }
    bool Bool(const char* name, bool& field) const {
        return Converted(name, field, [](double v) { return v != 0; });
    }
    bool Text(const char* name, std::string& field) const {
        return xml_.ChildText(range_, name, field);
    }

private:
    template <class T, class Convert>
    bool Converted(const char* name, T& field, Convert convert) const {
        double v;
        if (!Number(name, v))
            return false;
        field = convert(v);
        return true;
    }

    const XmlDoc& xml_;
    XmlRange range_;
};

using SettingField =
    std::variant<bool ProjectSettings::*, int ProjectSettings::*, float ProjectSettings::*,
                 double ProjectSettings::*, std::uint64_t ProjectSettings::*>;

void SetField(bool& field, double v) {
    field = v != 0;
}
void SetField(int& field, double v) {
    field = ToInt(v);
}
void SetField(float& field, double v) {
    field = ToFloat(v);
}
void SetField(double& field, double v) {
    field = v;
}
void SetField(std::uint64_t& field, double v) {
    field = static_cast<std::uint64_t>(v);
}

// A number as a Russian text writes it.
std::string DecimalComma(std::string text) {
    std::replace(text.begin(), text.end(), '.', ',');
    return text;
}

using settingslimits::Limit;
constexpr double kAnyInt = std::numeric_limits<int>::max();
constexpr Limit kFlag = settingslimits::kFlag;
// Values no field of the window sets: stored and restored within these.
constexpr Limit kWholeAny{.lo = -kAnyInt, .hi = kAnyInt, .whole = true};
constexpr Limit kColour{.lo = 0, .hi = 255, .whole = true};
constexpr Limit kHeightsView{.lo = 1, .hi = 3, .whole = true};
constexpr Limit kSheetTab{.lo = 0, .hi = 3, .whole = true};
constexpr Limit kVersion{.lo = -1, .hi = kAnyInt, .whole = true};
constexpr Limit kObjectCount{.lo = 1, .hi = 6, .whole = true};
constexpr Limit kFocus{.lo = -1, .hi = 1000};
constexpr Limit kObjectKind{.lo = 0, .hi = 1, .whole = true};
constexpr Limit kAnyCount{.lo = 0, .hi = 18446744073709551615.0, .whole = true};
// A turn or tilt in its stored unit; the same for the turns of each plan.
constexpr Limit kTurn = settingslimits::kPlanTurn;
constexpr Limit kTilt = settingslimits::kPlanTilt;

// One value of the settings block: its element, what it is to the user, the
// values it may hold (those the window's field takes, where it has one) and
// its field. A damaged one takes a new document's value, said in its unit,
// unless `takenWords` says what it takes.
struct SettingValue {
    const char* name;
    const char* words;
    Limit limit;
    SettingField field;
    const char* unit = "";
    const char* takenWords = nullptr;
};

namespace sl = settingslimits;
using PS = ProjectSettings;
const SettingValue kSettingValues[] = {
    {"b2dPlan", "плоский план", kFlag, &PS::b2dPlan, "", "взято значение 1 (да)"},
    {"b3dcoord", "высоты точек показаны", kFlag, &PS::b3dcoord, "", "взято значение 0 (нет)"},
    {"iRadio3d", "вид, в котором показаны высоты точек", kHeightsView, &PS::iRadio3d, "",
     "взято значение 1 (левый снимок)"},
    {"iZnak", "число знаков после запятой", sl::kDecimals, &PS::iZnak},
    {"iPageTab1", "открытая вкладка настроек", kSheetTab, &PS::iPageTab1},
    {"iBaseLine", "базовая линия", kWholeAny, &PS::iBaseLine},
    {"dxfText", "высота текста для DXF", sl::kDxfText, &PS::dxfText, " м"},
    {"bShowOrient", "мерные объекты показаны", kFlag, &PS::bShowOrient, "",
     "взято значение 1 (да)"},
    {"bShowNode", "точки показаны", kFlag, &PS::bShowNode, "", "взято значение 1 (да)"},
    {"bShowTsNode", "точки стояния камер показаны", kFlag, &PS::bShowTsNode, "",
     "взято значение 1 (да)"},
    {"bShowDimLine", "размеры показаны", kFlag, &PS::bShowDimLine, "", "взято значение 1 (да)"},
    {"bShowText", "тексты показаны", kFlag, &PS::bShowText, "", "взято значение 1 (да)"},
    {"bShowLine", "линии показаны", kFlag, &PS::bShowLine, "", "взято значение 1 (да)"},
    {"rDimLine", "цвет размеров на снимках: красная составляющая", kColour, &PS::rDimLine},
    {"gDimLine", "цвет размеров на снимках: зеленая составляющая", kColour, &PS::gDimLine},
    {"bDimLine", "цвет размеров на снимках: синяя составляющая", kColour, &PS::bDimLine},
    {"rDimLineP", "цвет размеров на плане: красная составляющая", kColour, &PS::rDimLineP},
    {"gDimLineP", "цвет размеров на плане: зеленая составляющая", kColour, &PS::gDimLineP},
    {"bDimLineP", "цвет размеров на плане: синяя составляющая", kColour, &PS::bDimLineP},
    {"bCalib", "режим калибровки", kFlag, &PS::bCalib, "", "взято значение 0 (нет)"},
    {"bLine1Pic", "тонкие линии", kFlag, &PS::bLine1Pic, "", "взято значение 1 (да)"},
    {"bVert", "базовая сторона мерного объекта выделена", kFlag, &PS::bVert, "",
     "взято значение 0 (нет)"},
    {"nodeSize", "размер точек на снимках", sl::kPhotoNodeSize, &PS::nodeSize},
    {"nodeSizeP", "размер точек на плане", sl::kPlanNodeSize, &PS::nodeSizeP, " м"},
    {"dimFontPlan", "размер надписей размеров на плане", sl::kPlanDimFont, &PS::dimFontPlan, " м"},
    {"dimFontView", "размер надписей размеров на снимках", sl::kPhotoDimFont, &PS::dimFontView},
    {"dimWid", "толщина размерных линий", sl::kDimWidth, &PS::dimWid, " м"},
    // Only a document of this format stores its version: a damaged one is
    // still of it, and an older document's texts would be scaled again.
    {"progVersion", "версия формата документа", kVersion, &PS::progVersion, "", "взято значение 2"},
    {"iMultiOrient", "число мерных объектов", kObjectCount, &PS::iMultiOrient, "",
     "взят наибольший номер мерного объекта снимков"},
    {"bDeltaNode", "невязки точек показаны", kFlag, &PS::bDeltaNode, "", "взято значение 0 (нет)"},
    {"xAngRot", "наклон плана по X", kTilt, &PS::xAngRot},
    {"yAngRot", "наклон плана по Y", kTilt, &PS::yAngRot},
    {"zAngRot", "поворот плана", kTurn, &PS::zAngRot},
    {"zMoLeg", "высота ножки мерного объекта", sl::kLeg, &PS::zMoLeg, " м"},
    {"bfmod", "фокус задан вручную", kFlag, &PS::bfmod, "", "взято значение 0 (нет)"},
    {"fmod", "фокус, заданный вручную", kFocus, &PS::fmod},
    {"iMoType", "вид мерного объекта", kObjectKind, &PS::iMoType, "", "взято значение 0 (квадрат)"},
    {"ivtoch", "признак точности", kAnyCount, &PS::ivtoch},
};

// The three angles of a plan's turn, those present replacing the turn's; one
// that is no angle is named after `where` and gives way to `fallback`'s,
// which `fallbackWords` names.
void ReadTurn(const XmlDoc& xml, XmlRange range, PlanTurn& turn, const std::string& where,
              const std::string& fallbackWords, std::vector<std::string>& losses) {
    const PlanTurn fallback = turn;
    const struct {
        const char* name;
        const char* words;
        double& field;
        double taken;
        Limit limit;
    } angles[] = {{"xAngRot", "наклон по X", turn.x, fallback.x, kTilt},
                  {"yAngRot", "наклон по Y", turn.y, fallback.y, kTilt},
                  {"zAngRot", "поворот", turn.z, fallback.z, kTurn}};
    for (const auto& angle : angles) {
        std::string text;
        if (!xml.ChildText(range, angle.name, text))
            continue;
        const std::string fault =
            StoredNumberFault(text, angle.limit.lo, angle.limit.hi, angle.limit.whole);
        if (fault.empty()) {
            platform::ParseFiniteNumber(text, angle.field);
            continue;
        }
        angle.field = angle.taken;
        losses.push_back(where + angle.words + " " + fault + " — взят " + fallbackWords);
    }
}

// Pages announced by the document: a set of two pages counts its second
// page only when it holds a picture.
int CountPages(const PhotoSet& photos) {
    const int pages = static_cast<int>(photos.pages.size());
    if (pages != 2)
        return pages;
    const Manag* last = photos.pages.back();
    return last->pagePicture && last->pagePicture->HasPicture() ? 2 : 1;
}

}  // namespace

namespace {

ProjectData& DefaultProjectData() {
    static ProjectData fallback;
    return fallback;
}

ProjectSettings& DefaultSettings() {
    return DefaultProjectData();
}

// Before any test or start-up code runs, so the model's settings and the
// document's default object are one from the start.
const bool g_defaultSettingsSet = (SetDefaultSettingsSource(&DefaultSettings), true);

}  // namespace

bool SeriesCountTakenFromPhotos(const ProjectData& data) {
    const std::string said = "настройки документа: число мерных объектов ";
    return std::any_of(data.readLosses.begin(), data.readLosses.end(),
                       [&](const std::string& line) { return line.rfind(said, 0) == 0; });
}

ProjectData& ProjectDataInstance() {
    return g_installed ? *g_installed : DefaultProjectData();
}

void SetProjectDataInstance(ProjectData* data) {
    g_installed = data;
    SetSettingsInstance(data);
}

void ProjectData::Clear() {
    if (PhotoSet* photos = PhotoSetInstance()) {
        photos->dAB = photos->dABi;
        photos->dBC = photos->dBCi;
        photos->dCA = photos->dCAi;
    }
    docStorage.Release();
    marka.clear();
    model.clear();
    nomer.clear();
    path1.clear();
    path2.clear();
    // The notes belong to the document they were written for.
    notes.clear();
    vecInfo.clear();
    docPath.clear();
    stampPath.clear();
    docStamp = {};
    currVert.clear();
    multiObjects.clear();
    SetDefaults();
}

// ---------------------------------------------------------------- writing

std::string ProjectData::WriteCommonData() {
    XmlDoc xml;
    const XmlDoc::Position root = xml.CreateRoot("name");
    const XmlDoc::Position data = xml.AddElement(root, "Xml3Data");
    PhotoSet* photos = PhotoSetInstance();

    xml.AddValueInt(data, "ManagCount", photos ? CountPages(*photos) : 0);
    if (photos) {
        xml.AddValueDouble(data, "dABi", photos->dABi);
        xml.AddValueDouble(data, "dBCi", photos->dBCi);
        xml.AddValueDouble(data, "dCAi", photos->dCAi);
    }
    xml.AddValueBool(data, "b2dPlan", b2dPlan);
    xml.AddValueInt(data, "iZnak", iZnak);
    xml.AddValueString(data, "marka", marka);
    xml.AddValueString(data, "model", model);
    xml.AddValueString(data, "nomer", nomer);
    xml.AddValueString(data, "path1", path1);
    xml.AddValueString(data, "path2", path2);
    xml.AddValueBool(data, "bShowOrient", bShowOrient);
    xml.AddValueBool(data, "bShowNode", bShowNode);
    xml.AddValueBool(data, "bShowTsNode", bShowTsNode);
    xml.AddValueBool(data, "bShowDimLine", bShowDimLine);
    xml.AddValueBool(data, "bShowText", bShowText);
    xml.AddValueBool(data, "bShowLine", bShowLine);
    xml.AddValueInt(data, "iPageTab1", iPageTab1);
    xml.AddValueInt(data, "iBaseLine", iBaseLine);
    xml.AddValueDouble(data, "dxfText", dxfText);
    xml.AddValueBool(data, "b3dcoord", b3dcoord);
    xml.AddValueInt(data, "iRadio3d", iRadio3d);
    xml.AddValueInt(data, "rDimLine", rDimLine);
    xml.AddValueInt(data, "gDimLine", gDimLine);
    xml.AddValueInt(data, "bDimLine", bDimLine);
    xml.AddValueInt(data, "rDimLineP", rDimLineP);
    xml.AddValueInt(data, "gDimLineP", gDimLineP);
    xml.AddValueInt(data, "bDimLineP", bDimLineP);
    xml.AddValueBool(data, "bCalib", bCalib);
    xml.AddValueBool(data, "bLine1Pic", bLine1Pic);
    xml.AddValueBool(data, "bVert", bVert);
    xml.AddValueDouble(data, "nodeSize", nodeSize);
    xml.AddValueDouble(data, "nodeSizeP", nodeSizeP);
    xml.AddValueDouble(data, "dimFontPlan", dimFontPlan);
    xml.AddValueDouble(data, "dimFontView", dimFontView);
    xml.AddValueFloat(data, "dimWid", dimWid);
    xml.AddValueInt(data, "progVersion", kFormatVersion);
    xml.AddValueInt(data, "iMultiOrient", iMultiOrient);
    xml.AddValueBool(data, "bDeltaNode", bDeltaNode);
    AddTiltAngle(xml, data, "xAngRot", xAngRot);
    AddTiltAngle(xml, data, "yAngRot", yAngRot);
    xml.AddValueDouble(data, "zAngRot", zAngRot);
    // Every later plan turned otherwise than plan 1, whose turn an older
    // reader takes for every plan.
    for (int series = 2; series <= kMaxPlacings; ++series) {
        const PlanTurn turn = PlanTurnOf(series);
        if (turn == PlanTurnOf(1))
            continue;
        const XmlDoc::Position el = xml.AddElement(data, "angRot" + std::to_string(series));
        AddTiltAngle(xml, el, "xAngRot", turn.x);
        AddTiltAngle(xml, el, "yAngRot", turn.y);
        AddTiltAngle(xml, el, "zAngRot", turn.z);
    }
    xml.AddValueDouble(data, "zMoLeg", zMoLeg);
    if (bfmod) {
        xml.AddValueBool(data, "bfmod", bfmod);
        xml.AddValueDouble(data, "fmod", fmod);
    }
    xml.AddValueInt(data, "iMoType", iMoType);
    xml.AddValueSize(data, "ivtoch", ivtoch);

    for (const std::string& info : vecInfo)
        xml.AddValueString(xml.AddElement(data, "vecInfo"), "str", info);

    if (photos)
        currVert = photos->GetCurrVert();
    for (int value : currVert)
        xml.AddValueInt(xml.AddElement(data, "currVert"), "value", value);

    if (iMultiOrient > 1) {
        // Each placing is named by its plan's number, which is all a reader
        // (this one or an older one) takes the number from: parts joined out
        // of order still reopen on their own plans.
        std::vector<MultiObjectRecord> byPlan = multiObjects;
        std::stable_sort(byPlan.begin(), byPlan.end(),
                         [](const auto& a, const auto& b) { return a.planNumber < b.planNumber; });
        int k = 0;
        for (const MultiObjectRecord& rec : byPlan) {
            ++k;
            const int number =
                rec.planNumber >= 1 && rec.planNumber <= kMaxPlacings ? rec.planNumber : k;
            const XmlDoc::Position mo = xml.AddElement(data, "multiMo" + std::to_string(number));
            // Every digit: six would move a reopened part by up to a
            // millimetre and turn it by a visible angle.
            auto exact = [&](const char* name, double value) {
                char text[32];
                const auto end = std::to_chars(text, text + sizeof text, value).ptr;
                xml.AddValueString(mo, name, std::string_view(text, end - text));
            };
            exact("initPointx", rec.initPoint.x);
            exact("initPointy", rec.initPoint.y);
            exact("rotPointx", rec.rotPoint.x);
            exact("rotPointy", rec.rotPoint.y);
            exact("endPointx", rec.endPoint.x);
            exact("endPointy", rec.endPoint.y);
            exact("rotAngle", rec.rotAngle);
            // A reader that knows only the seven values above leaves it.
            if (rec.lift != 0)
                exact("rotPointz", rec.lift);
            if (!(rec.turn == PlanTurnOf(rec.planNumber))) {
                exact("xAngRot", rec.turn.x);
                exact("yAngRot", rec.turn.y);
                exact("zAngRot", rec.turn.z);
            }
            if (rec.drawingsZ && *rec.drawingsZ != rec.turn.z)
                exact("zAngDraw", *rec.drawingsZ);
        }
    }
    return xml.SerializeCp1251();
}

// ---------------------------------------------------------------- reading

bool ProjectData::ReadCommonData() {
    return ApplyCommonData(docStorage.ReadStringStream(kCommonDataStream));
}

bool ProjectData::ReadPageCount(const XmlDoc& xml, XmlRange block, int& count) {
    // A count that is not a number ("abc") is as unknown as a missing one:
    // the reader must not take it for a document without photos.
    std::string text;
    if (!xml.ChildText(block, "ManagCount", text))
        return false;
    double v = 0;
    count = platform::ParseDoublePrefix(text, v) ? ToInt(v) : -1;
    return true;
}

bool ProjectData::ApplyCommonData(std::string_view bytes) {
    XmlDoc xml;
    xml.LoadCp1251(bytes);
    const std::vector<XmlRange> blocks = xml.FindChildren(xml.RootRange(), "Xml3Data");
    if (blocks.empty())
        return false;
    ApplyCommonData(xml, blocks.front());
    return true;
}

void ProjectData::ApplyCommonData(const XmlDoc& xml, XmlRange block) {
    const Reader in(xml, block);
    readLosses.clear();

    ReadPageCount(xml, block, ManagCount);
    if (PhotoSet* photos = PhotoSetInstance()) {
        // Older documents name the sides without the "i"; the newer names win.
        struct Side {
            const char* oldName;
            const char* name;
            double& entered;
            double& working;
        };
        const Side sides[] = {{"dAB", "dABi", photos->dABi, photos->dAB},
                              {"dBC", "dBCi", photos->dBCi, photos->dBC},
                              {"dCA", "dCAi", photos->dCAi, photos->dCA}};
        for (bool newer : {false, true})
            for (const Side& s : sides) {
                const char* name = newer ? s.name : s.oldName;
                double v;
                if (!in.Number(name, v))
                    continue;
                // Sides A-B and B-C have their own question when no pose
                // can be computed with them; side C-A is only kept.
                std::string text;
                xml.ChildText(block, name, text);
                if (&s.entered == &photos->dCAi &&
                    !(SoundNumber(text, v) && v >= 0 && v <= platform::kSceneBoundMetres)) {
                    readLosses.push_back("настройки документа: сторона C-A мерного объекта " +
                                         QuotedStoredValue(text) +
                                         " не принята (допустимо от 0 до 100000 м), оставлено " +
                                         platform::FormatGeneral(s.entered, 6) + " м");
                    continue;
                }
                s.entered = s.working = v;
            }
    }
    // Every value of the block is checked as the objects' values are: one
    // that is no number in its range is named and the field takes what a
    // new document has, never 0 in silence.
    const ProjectSettings fresh;
    auto take = [&](const SettingValue& value) {
        std::string text;
        if (!xml.ChildText(block, value.name, text))
            return;
        double v = 0;
        std::string fault;
        if (value.field.index() == 4) {
            // A 64-bit count is exact only as plain decimal digits.
            std::uint64_t exact = 0;
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), exact);
            if (ec == std::errc() && end == text.data() + text.size() && !text.empty()) {
                this->*std::get<4>(value.field) = exact;
                return;
            }
            fault = QuotedStoredValue(text) + " не целое число от 0 до 18446744073709551615";
        } else {
            const Limit& limit = value.limit;
            fault = StoredNumberFault(text, limit.lo, limit.hi, limit.whole);
            if (fault.empty() && limit.aboveLo && platform::ParseFiniteNumber(text, v) &&
                v <= limit.lo)
                fault =
                    QuotedStoredValue(text) + " не больше " + platform::FormatGeneral(limit.lo, 10);
        }
        if (fault.empty()) {
            platform::ParseFiniteNumber(text, v);
            std::visit([&](auto member) { SetField(this->*member, v); }, value.field);
            return;
        }
        std::visit([&](auto member) { this->*member = fresh.*member; }, value.field);
        if (value.field == SettingField(&ProjectSettings::progVersion))
            progVersion = kFormatVersion;
        const std::string taken =
            value.takenWords
                ? value.takenWords
                : "взято значение " +
                      DecimalComma(std::visit(
                          [&](auto member) {
                              return platform::FormatGeneral(static_cast<double>(fresh.*member), 6);
                          },
                          value.field)) +
                      value.unit;
        readLosses.push_back(std::string("настройки документа: ") + value.words + " " + fault +
                             " — " + taken);
    };
    auto takeAll = [&](std::initializer_list<const char*> names) {
        for (const char* name : names)
            for (const SettingValue& value : kSettingValues)
                if (std::string_view(value.name) == name)
                    take(value);
    };
    takeAll({"b2dPlan", "b3dcoord", "iRadio3d", "iZnak", "iPageTab1", "iBaseLine", "dxfText"});
    in.Text("marka", marka);
    in.Text("model", model);
    in.Text("nomer", nomer);
    in.Text("path1", path1);
    in.Text("path2", path2);
    takeAll({"bShowOrient", "bShowNode", "bShowTsNode", "bShowDimLine", "bShowText",  "bShowLine",
             "rDimLine",    "gDimLine",  "bDimLine",    "rDimLineP",    "gDimLineP",  "bDimLineP",
             "bCalib",      "bLine1Pic", "bVert",       "nodeSize",     "nodeSizeP",  "dimFontPlan",
             "dimFontView", "dimWid",    "progVersion", "iMultiOrient", "bDeltaNode", "xAngRot",
             "yAngRot",     "zAngRot"});
    // A later plan stands at plan 1's turn unless the document names its own.
    for (int series = 2; series <= kMaxPlacings; ++series) {
        PlanTurn turn = PlanTurnOf(1);
        const auto found = xml.FindChildren(block, "angRot" + std::to_string(series));
        if (!found.empty())
            ReadTurn(xml, found.front(), turn,
                     "настройки документа: поворот плана мерного объекта " +
                         std::to_string(series) + ": ",
                     "поворот плана мерного объекта 1", readLosses);
        SetPlanTurn(series, turn);
    }
    takeAll({"zMoLeg", "bfmod"});
    if (std::string text; xml.ChildText(block, "bfmod", text))
        takeAll({"fmod"});
    takeAll({"iMoType", "ivtoch"});

    // The camera: the older description supplies a name the document lacks.
    if (marka.empty() || model.empty() || nomer.empty())
        ReadPhotoCameraFile();
    if (!marka.empty() && !model.empty() && !nomer.empty()) {
        CalibrationRecord record;
        bool hasMain = false;
        CameraBase* cameras = ShellInstance().CameraDatabase();
        if (cameras && cameras->GetCalibration(marka, model, nomer, record, hasMain)) {
            if (CameraModel* camera = CameraModelInstance())
                camera->TakeCalibration(record);
        } else {
            // No camera is better than the one a previous document left: the
            // photos stay without poses until a camera is chosen.
            if (CameraModel* camera = CameraModelInstance())
                camera->TakeCalibration(CalibrationRecord{});
            const std::string problem =
                cameras ? cameras->CalibrationProblem(marka, model, nomer) : std::string();
            if (problem.empty() || problem == CameraBase::kNotFoundText)
                platform::ShowMessage(CameraBase::kNotFoundText);
            else
                platform::ShowMessage(problem +
                                          "\nПоложение камер по снимкам не вычисляется, пока "
                                          "калибровка не исправлена или не выбрана другая "
                                          "фотокамера (окно «Загрузка снимков»).",
                                      platform::MsgButtons::Ok, platform::MsgIcon::Warning);
        }
    }

    for (const XmlRange& r : xml.FindChildren(block, "vecInfo")) {
        std::string text;
        if (xml.ChildText(r, "str", text))
            vecInfo.push_back(text);
    }
    for (const XmlRange& r : xml.FindChildren(block, "currVert")) {
        double v;
        if (xml.ChildNumber(r, "value", v))
            currVert.push_back(ToInt(v));
    }

    for (int k = 1; k <= kMaxPlacings; ++k) {
        const auto found = xml.FindChildren(block, "multiMo" + std::to_string(k));
        if (found.empty())
            continue;
        const Reader mo(xml, found.front());
        MultiObjectRecord rec;
        rec.planNumber = k;
        if (found.size() > 1)
            readLosses.push_back("общий план: размещение мерного объекта №" + std::to_string(k) +
                                 " записано в файле " + std::to_string(found.size()) +
                                 (found.size() % 10 >= 2 && found.size() % 10 <= 4 &&
                                          (found.size() % 100 < 12 || found.size() % 100 > 14)
                                      ? " раза"
                                      : " раз") +
                                 "; взято первое, остальные при сохранении не будут записаны");
        // A placement with a value missing, no number or beyond any scene
        // would put the plan nowhere or anywhere: it is left out, and said.
        // Each value with what it is to the user: the point clicked on the
        // partial plan, where it was put on the general plan, the point
        // the plan was turned towards, and the turn.
        const struct {
            const char* name;
            const char* missing;
            const char* wrongAs;
            double& field;
            double bound;
        } values[] = {
            {"initPointx", "нет точки привязки на частном плане",
             "точка привязки на частном плане: x", rec.initPoint.x, platform::kSceneBoundMetres},
            {"initPointy", "нет точки привязки на частном плане",
             "точка привязки на частном плане: y", rec.initPoint.y, platform::kSceneBoundMetres},
            {"rotPointx", "нет места привязки на общем плане", "место привязки на общем плане: x",
             rec.rotPoint.x, platform::kSceneBoundMetres},
            {"rotPointy", "нет места привязки на общем плане", "место привязки на общем плане: y",
             rec.rotPoint.y, platform::kSceneBoundMetres},
            {"endPointx", "нет точки направления", "точка направления: x", rec.endPoint.x,
             platform::kSceneBoundMetres},
            {"endPointy", "нет точки направления", "точка направления: y", rec.endPoint.y,
             platform::kSceneBoundMetres},
            {"rotAngle", "нет угла поворота", "угол поворота", rec.rotAngle, 360}};
        std::string wrong;
        for (const auto& value : values) {
            std::string text;
            if (!xml.ChildText(found.front(), value.name, text)) {
                wrong = value.missing;
                break;
            }
            if (!SoundNumber(text, value.field) || std::abs(value.field) > value.bound) {
                wrong = std::string(value.wrongAs) + " = " + ShortStoredText(text);
                break;
            }
        }
        // The anchor's height: documents without it have the plan's own.
        if (std::string text;
            wrong.empty() && xml.ChildText(found.front(), "rotPointz", text) &&
            (!SoundNumber(text, rec.lift) || std::abs(rec.lift) > platform::kSceneBoundMetres))
            wrong = "высота места привязки на общем плане = " + ShortStoredText(text);
        if (!wrong.empty()) {
            readLosses.push_back("общий план: размещение мерного объекта №" + std::to_string(k) +
                                 " повреждено (" + wrong +
                                 "), его план не показан на общем плане и без нового "
                                 "присоединения сохранится без размещения; присоедините его "
                                 "заново");
            continue;
        }
        // Documents this program wrote before naming the element by the
        // plan carry the number as a child.
        int plan = 0;
        if (mo.Int("planNumber", plan) && plan >= 1 && plan <= kMaxPlacings)
            rec.planNumber = plan;
        // Two records of one plan contradict each other: the first holds.
        if (std::any_of(multiObjects.begin(), multiObjects.end(), [&](const MultiObjectRecord& r) {
                return r.planNumber == rec.planNumber;
            })) {
            readLosses.push_back("общий план: размещение мерного объекта №" +
                                 std::to_string(rec.planNumber) +
                                 " записано в файле еще раз (в записи №" + std::to_string(k) +
                                 "); взято первое, второе при сохранении не будет записано");
            continue;
        }
        rec.turn = PlanTurnOf(rec.planNumber);
        const std::string where =
            "общий план: размещение мерного объекта №" + std::to_string(k) + ": ";
        ReadTurn(xml, found.front(), rec.turn, where, "поворот его плана", readLosses);
        if (std::string text; xml.ChildText(found.front(), "zAngDraw", text)) {
            const std::string fault = StoredNumberFault(text, kTurn.lo, kTurn.hi, kTurn.whole);
            double z = 0;
            if (fault.empty() && platform::ParseFiniteNumber(text, z))
                rec.drawingsZ = z;
            else
                readLosses.push_back(where + "поворот рисунков " + fault +
                                     " — взят поворот его плана");
        }
        multiObjects.push_back(rec);
    }
}

bool ProjectData::ReadPhotoCameraFile() {
    // Only the copy installed with the program: a document never names a
    // file to be read.
    XmlDoc xml;
    if (!xml.LoadFile(platform::DataFolder() + "PhotoCamera.xml"))
        return false;
    if (xml.Tokens().size() < 2)
        return true;
    const std::vector<XmlRange> calibs = xml.FindChildren(xml.RootRange(), "Calib");
    if (calibs.empty())
        return true;
    const Reader in(xml, calibs.front());
    in.Text("marka", marka);
    in.Text("model", model);
    in.Text("nomer", nomer);
    if (CameraModel* camera = CameraModelInstance()) {
        in.Double("diag", camera->diag);
        in.Double("focus", camera->focus);
        in.Double("xf", camera->xf);
        in.Double("yf", camera->yf);
        in.Double("distor", camera->distor);
        in.Double("xm", camera->xm);
        in.Double("ym", camera->ym);
    }
    return true;
}

// ---------------------------------------------------------------- small operations

void ProjectData::SetDefaultNodeSize() {
    if (bNodeSizeSet)
        return;
    const PhotoSet* photos = PhotoSetInstance();
    if (!photos)
        return;
    // 3 cm for the usual 1.7 m square, rounded as printed to 3 decimals; a
    // small square's size is not rounded to nothing, but to the least a
    // Plan node may have.
    nodeSizeP = settingslimits::kPlanNodeSize.Clamp(
        TextToDouble(platform::FormatFixedPoint(photos->dABi * 0.03 / 1.7, 3, false)));
    bNodeSizeSet = true;
}

void ProjectData::ApplyRadio3d() {
    if (!b3dcoord || iRadio3d < 1 || iRadio3d > 3)
        return;
    Shell& shell = ShellInstance();
    shell.ShowPointHeights(ViewId::LeftPhoto, iRadio3d == 1);
    shell.ShowPointHeights(ViewId::RightPhoto, iRadio3d == 2);
    shell.ShowPointHeights(ViewId::Plan, iRadio3d == 3);
}
