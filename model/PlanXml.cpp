// The "Plan" stream: every drawing object of the seven Plans in one text.
#include <cmath>
#include <iterator>
#include <map>

#include "model/ManagPlan.h"
#include "model/ManagPlanSum.h"
#include "model/PlanObjectWords.h"
#include "model/Shape.h"
#include "model/PlanManagers.h"
#include "model/ShapeRegistry.h"
#include "platform/FileIO.h"
#include "platform/Folders.h"
#include "platform/MessageBox.h"
#include "platform/Numbers.h"

namespace {

std::string TypeOf(const XmlDoc& xml, XmlRange el) {
    std::string type;
    xml.AttributeValue(el, "type", type);
    return type;
}

// The series an object was drawn on; a missing value counts as 1. False for
// a value that names no plan.
bool SeriesOf(const XmlDoc& xml, XmlRange el, int& series) {
    double v = 1;
    xml.ChildNumber(el, "orientNumber", v);
    if (!std::isfinite(v) || v < 0 || v >= PlanManagers::kCount)
        return false;
    series = static_cast<int>(v);
    return true;
}

// A stored place of a general-plan object (the ends and the points its
// records hold) that is no number, or lies beyond any scene: the text of
// the first such value, empty when all are sound. The reader takes a text
// that is no number for 0, which would put the object where it never was.
std::string BadPlace(const XmlDoc& xml, XmlRange el) {
    static const char* const kRecords[] = {"vecBeg", "vecEnd", "real", "DimPoint1", "DimPoint2"};
    for (const char* name : kRecords)
        for (const XmlRange& record : xml.FindChildren(el, name))
            for (const XmlRange& point : xml.FindChildren(record, "DimPoint"))
                for (const char* axis : {"x", "y", "z"}) {
                    std::string text;
                    if (!xml.ChildText(point, axis, text))
                        continue;
                    double v = 0;
                    std::size_t used = 0;
                    const bool number = platform::ParseDoublePrefix(text, v, &used);
                    if (!number || !std::isfinite(v) || std::abs(v) > platform::kSceneBoundMetres)
                        return std::string(axis) + " = " + text;
                }
    return {};
}

// A reader's reason in the user's words: a picture stream that cannot be
// opened is said so, with the storage's token after it.
std::string WhyInWords(const std::string& why) {
    static const std::string kToken = "Failed OpenStream";
    if (why.size() >= kToken.size() &&
        why.compare(why.size() - kToken.size(), kToken.size(), kToken) == 0)
        return "рисунок не прочитан (" + kToken + ")";
    if (why.rfind("неизвестный тип", 0) == 0)
        return "этот вид рисунков программа не знает";
    return why;
}

void KeepDebugCopy(const std::string& text) {
    const std::string folder = platform::DebugFolder();
    if (!folder.empty())
        platform::WriteFileAtomic(folder + "testPlan.xml", text);
}

}  // namespace

void ManagPlan::SaveShapesXml(XmlDoc& xml) {
    for (Shape* s : drawList)
        s->SaveXml(xml);
}

bool ManagPlan::ReadPlanObject(const XmlDoc& xml, XmlRange el, const std::string& type,
                               std::string* whyNot) {
    const ShapeRegistry::Reader* reader = ShapeRegistry::PlanReader(type);
    if (!reader) {
        if (whyNot)
            *whyNot = "неизвестный тип \"" + type + "\"";
        return false;
    }
    // The object's nodes are looked up on this plan, not on the one shown.
    // A reader's failure loses its own object only, not the rest of the Plan.
    Shape* shape = nullptr;
    try {
        shape = (*reader)(xml, el, XmlReadContext{this});
    } catch (const Err& e) {
        if (whyNot)
            *whyNot = e.Message();
        return false;
    }
    if (!shape) {
        if (whyNot)
            *whyNot = "неполный объект \"" + type + "\"";
        return false;
    }
    if (shape->orientNumber != orientNumber) {
        delete shape;
        if (whyNot)
            *whyNot = "объект \"" + type + "\" другой серии";
        return false;
    }
    drawList.Add(shape);
    shape->SetOwner(&nodeList);
    shape->bPlan = true;
    return true;
}

std::vector<std::string> ManagPlan::ReadPlanXml(const std::string& text) {
    std::vector<std::string> skipped;
    KeepDebugCopy(text);
    XmlDoc xml;
    xml.LoadString(text);
    try {
        for (const XmlRange& el : xml.FindChildren(xml.RootRange(), "Object")) {
            int series = 1;
            if (!SeriesOf(xml, el, series) || series != orientNumber)
                continue;
            std::string why;
            if (!ReadPlanObject(xml, el, TypeOf(xml, el), &why))
                skipped.push_back(why);
        }
    } catch (const Err& e) {
        skipped.push_back(e.Message());
    }
    return skipped;
}

std::string PlanManagers::BuildPlanXml() {
    try {
        XmlDoc xml;
        xml.CreateRoot("name");
        for (auto& plan : plans_)
            plan->SaveShapesXml(xml);
        std::string text = xml.Serialize();
        if (!general_->unshownObjects.empty()) {
            // Right after the root's line, where the general plan's own go.
            std::size_t at = text.find("<name>");
            at = at == std::string::npos ? std::string::npos : text.find('\n', at);
            if (at != std::string::npos) {
                std::string kept;
                for (const std::string& object : general_->unshownObjects)
                    kept += object + '\n';
                text.insert(at + 1, kept);
            }
        }
        return text;
    } catch (const Err& e) {
        platform::ShowMessage(e.Message());
        return {};
    }
}

namespace {

// An element as the writer wrote it: one element a line, a value on its
// element's line.
std::string TextOf(const XmlDoc& xml, XmlRange range) {
    const std::vector<XmlToken>& tokens = xml.Tokens();
    std::string text;
    for (std::size_t i = range.start; i <= range.end && i < tokens.size(); ++i) {
        const std::string& token = tokens[i].text;
        const bool onItsLine =
            token.front() == '<' && !(i > range.start && token.compare(0, 2, "</") == 0 &&
                                      tokens[i - 1].closeAt == std::string::npos &&
                                      tokens[i - 1].text.find(' ') == std::string::npos);
        if (i > range.start && onItsLine)
            text += '\n';
        text += token;
    }
    return text;
}

}  // namespace

void PlanManagers::ReadPlanXml(const std::string& text, std::vector<std::string>* lost, Which which,
                               const std::function<int(int)>& storedPages) {
    if (which != Which::General)
        KeepDebugCopy(text);
    struct Pages {
        ManagPlanSum& general;
        ~Pages() { general.storedPages = nullptr; }
    } pages{*general_};
    general_->storedPages = storedPages;
    XmlDoc xml;
    xml.LoadString(text);
    std::map<std::string, int> skipped;  // reason -> count
    // With no part placed, the general plan's own objects that stood on a
    // part's point have nothing to hang on: they are kept as read.
    const bool unshown = which == Which::General && general_->Parts().empty();
    int kept = 0;
    try {
        for (const XmlRange& el : xml.FindChildren(xml.RootRange(), "Object")) {
            int series = 1;
            if (!SeriesOf(xml, el, series)) {
                if (which != Which::General)
                    ++skipped["объект с неверным номером серии"];
                continue;
            }
            if ((which == Which::Partial && series == 0) ||
                (which == Which::General && series != 0))
                continue;
            std::string why;
            const std::string type = TypeOf(xml, el);
            if (series == 0) {
                // The general plan's drawing stands on the parts' nodes or
                // at its stored place: one with an impossible place is left
                // out, one whose node is not there stays at its place, one
                // that cannot be placed at all is kept as it was stored.
                const std::string what = PlanObjectInWords(xml, el);
                if (const std::string bad = BadPlace(xml, el); !bad.empty()) {
                    ++skipped[what + ": неверная координата (" + bad +
                              "); он не показан и при сохранении не будет записан"];
                    continue;
                }
                general_->readMisses = 0;
                general_->readAmbiguous = 0;
                general_->readGuessedSeries = DimPoint::kNone;
                const std::size_t before = general_->drawList.size();
                const bool read = general_->ReadPlanObject(xml, el, type, &why);
                if (unshown && (!read || general_->readMisses > 0)) {
                    // It stood on a part that is not placed: kept as read.
                    if (general_->drawList.size() > before) {
                        Shape* shape = general_->drawList.back();
                        general_->drawList.Erase(std::prev(general_->drawList.end()));
                        delete shape;
                    }
                    general_->unshownObjects.push_back(TextOf(xml, el));
                    ++kept;
                    continue;
                }
                if (!read) {
                    // Nothing to show it on: the next save writes it back
                    // as it was, so a part joined again finds it there.
                    general_->unshownObjects.push_back(TextOf(xml, el));
                    std::string reason;
                    if (general_->readAmbiguous > 0)
                        reason =
                            "в файле не сказано, на мерном объекте какой серии стоит "
                            "его угол, а такой угол есть у нескольких";
                    else if (general_->readMisses > 0 || why.rfind("неполный объект", 0) == 0)
                        reason = "нет точки или угла, на котором он стоял";
                    else
                        reason = WhyInWords(why);
                    ++skipped[what + ": " + reason +
                              "; он не показан и сохранится в файле без изменений"];
                    continue;
                }
                if (general_->readGuessedSeries != DimPoint::kNone)
                    ++skipped[what +
                              ": в файле не сказано, на мерном объекте какой серии стоит "
                              "его угол; он поставлен на мерный объект серии " +
                              std::to_string(general_->readGuessedSeries) +
                              ", на котором стоит другой его конец, и так будет сохранен"];
                if (general_->readMisses > 0)
                    ++skipped[what +
                              ": нет точки, на которой он стоял; он оставлен на своем "
                              "месте и так будет сохранен"];
                continue;
            }
            if (!plans_[series]->ReadPlanObject(xml, el, type, &why))
                ++skipped[why];
        }
    } catch (const Err& e) {
        // A text that is not even a Plan (no tags): a saved document always
        // has the root, so this is damage worth telling (once).
        if (!text.empty() && which != Which::General)
            ++skipped["поток поврежден (" + e.Message() + ")"];
    }
    if (kept > 0)
        skipped["его объекты (" + std::to_string(kept) +
                ") не показаны: на нем не размещен ни один частный план (в документе "
                "осталась серия только одного мерного объекта, или размещения утеряны); "
                "они сохранятся в файле без изменений"] = 1;
    if (lost) {
        const std::string prefix = which == Which::General ? "общий план: " : "план: ";
        for (const auto& [why, count] : skipped)
            lost->insert(lost->end(), count, prefix + why);
        return;
    }
    if (skipped.empty())
        return;
    std::string message = "План прочитан не полностью. Не восстановлено:";
    for (const auto& [why, count] : skipped)
        message += "\n" + why + (count > 1 ? " — " + std::to_string(count) : "");
    message += "\nПри сохранении документа эти объекты будут потеряны.";
    platform::ShowMessage(message, platform::MsgButtons::Ok, platform::MsgIcon::Warning);
}
