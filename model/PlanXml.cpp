// The "Plan" stream: every drawing object of the seven Plans in one text.
#include <cmath>
#include <iterator>
#include <map>

#include "model/ManagPlan.h"
#include "model/ManagPlanSum.h"
#include "model/MapNodeMono.h"
#include "model/PlanObjectWords.h"
#include "model/Shape.h"
#include "model/PlanManagers.h"
#include "model/ShapeRegistry.h"
#include "model/StoredValues.h"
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
// a value that names no plan, with the value as stored in `stored`.
bool SeriesOf(const XmlDoc& xml, XmlRange el, int& series, std::string* stored = nullptr) {
    double v = 1;
    if (xml.ChildFinite(el, "orientNumber", v) == XmlDoc::Stored::Unreadable || v < 0 ||
        v >= PlanManagers::kCount || v != std::floor(v)) {
        // Refused, the value is there: a missing one counts as 1.
        if (stored)
            xml.ChildText(el, "orientNumber", *stored);
        return false;
    }
    series = static_cast<int>(v);
    return true;
}

// How a loss names the plan an object was read for: the general plan, or a
// partial plan by its measuring object.
std::string PlanInWords(int series) {
    return series == 0 ? "общий план: " : "план мерного объекта " + std::to_string(series) + ": ";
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
    // The general plan's own drawing measures its parts as they are now: a
    // part changed while another plan was shown is taken again first.
    general_->TakeStaleParts();
    try {
        XmlDoc xml;
        xml.CreateRoot("name");
        for (auto& plan : plans_)
            plan->SaveShapesXml(xml);
        std::string text = xml.Serialize();
        // The drawings still waiting for their points, as they were read,
        // with the numbers their pages have today.
        std::string waiting;
        for (auto& plan : plans_)
            for (const std::string& object : plan->WaitingTextsNow())
                waiting += object + '\n';
        if (!waiting.empty()) {
            const std::size_t end = text.rfind("</name>");
            if (end != std::string::npos)
                text.insert(end, waiting);
        }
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

// Whether a partial plan's drawing that was not taken misses only photo
// points that are there, on its photos, with no place on the Plan yet; one
// with pictures of its own is not kept so, as the pictures would not be.
bool WaitsForItsPoints(const XmlDoc& xml, XmlRange el,
                       const std::vector<ManagPlan::PointLookup>& looked,
                       const std::function<const Manag*(int)>& pageOf) {
    if (!pageOf || TextOf(xml, el).find("type=\"BmpRect\"") != std::string::npos)
        return false;
    bool missed = false;
    for (const ManagPlan::PointLookup& l : looked) {
        if (l.found)
            continue;
        missed = true;
        if (l.number <= 0)
            return false;  // a corner of the plan's own object, or no point
        if (l.monoPage > 0) {
            const Manag* page = pageOf(l.monoPage);
            if (!page || !page->FindMapNodeMono(l.number))
                return false;
            continue;
        }
        const Manag* first = pageOf(l.page1);
        const Manag* second = pageOf(l.page2);
        // A pair is there only with both its halves.
        if (!first || !second ||
            !first->FindMapNode(const_cast<ShapeList*>(&second->nodeList), l.number) ||
            !second->FindMapNode(const_cast<ShapeList*>(&first->nodeList), l.number))
            return false;
    }
    return missed;
}

}  // namespace

void PlanManagers::ReadPlanXml(const std::string& text, std::vector<std::string>* lost, Which which,
                               const std::function<int(int)>& storedPages,
                               const std::function<const Manag*(int)>& pageOf) {
    if (which != Which::General)
        KeepDebugCopy(text);
    struct Pages {
        ManagPlanSum& general;
        ~Pages() { general.storedPages = nullptr; }
    } pages{*general_};
    general_->storedPages = storedPages;
    XmlDoc xml;
    xml.LoadString(text);
    std::map<std::string, int> skipped;  // the line, its plan first -> count
    // With no part placed, the general plan's own objects that stood on a
    // part's point have nothing to hang on: they are kept as read.
    const bool unshown = which == Which::General && general_->Parts().empty();
    int kept = 0;
    // The drawings taken, with how a loss names them.
    struct Taken {
        ManagPlan* plan;
        Shape* shape;
        std::string named;
    };
    std::vector<Taken> readShapes;
    try {
        for (const XmlRange& stored : xml.FindChildren(xml.RootRange(), "Object")) {
            int series = 1;
            std::string badSeries;
            if (!SeriesOf(xml, stored, series, &badSeries)) {
                if (which != Which::General)
                    ++skipped["план: " + DrawingKindInWords(xml, stored, TypeOf(xml, stored)) +
                              ", номер мерного объекта " + QuotedStoredValue(badSeries) +
                              " неверен — объект не показан и при сохранении не будет записан"];
                continue;
            }
            if ((which == Which::Partial && series == 0) ||
                (which == Which::General && series != 0))
                continue;
            std::string why;
            const std::string type = TypeOf(xml, stored);
            const std::string plan = PlanInWords(series);
            // Every stored number is checked first. A drawing with a value
            // it cannot stand on is left out, on any plan: read, it would
            // stand at 0 or shrink the rest to nothing. One with a damaged
            // look takes the stated value, and is saved so.
            const CheckedValues checked =
                CheckStoredValues(xml, stored, type, platform::kSceneBoundMetres, "100 км");
            if (!checked.leftOut.empty()) {
                ++skipped[plan + DrawingKindInWords(xml, stored, type) + ", " + checked.leftOut +
                          " — объект не показан и при сохранении не будет записан"];
                continue;
            }
            XmlDoc repaired;
            const ObjectToRead taken = TakenAsChecked(xml, stored, checked, repaired);
            // Named as it is read, with the values it takes; an angle whose
            // arrows were damaged is named as it was drawn, not as the
            // rounding arc the default makes of it.
            const std::string kind = type == "Arc1"
                                         ? DrawingKindInWords(xml, stored, type)
                                         : DrawingKindInWords(*taken.xml, taken.el, type);
            for (const std::string& replaced : checked.replaced)
                ++skipped[plan + kind + ", " + replaced + "; так и будет сохранено"];
            const XmlDoc& doc = *taken.xml;
            const XmlRange el = taken.el;
            if (series == 0) {
                // The general plan's drawing stands on the parts' nodes or
                // at its stored place (one with an impossible place was
                // left out above): one whose node is not there stays at its
                // place, one that cannot be placed at all is kept as it was
                // stored.
                const std::string what = PlanObjectInWords(doc, el);
                general_->readMisses = 0;
                general_->readAmbiguous = 0;
                general_->readGuessedSeries = DimPoint::kNone;
                const std::size_t before = general_->drawList.size();
                const bool read = general_->ReadPlanObject(doc, el, type, &why);
                if (unshown && (!read || general_->readMisses > 0)) {
                    // It stood on a part that is not placed: kept as read.
                    if (general_->drawList.size() > before) {
                        Shape* shape = general_->drawList.back();
                        general_->drawList.Erase(std::prev(general_->drawList.end()));
                        delete shape;
                    }
                    general_->unshownObjects.push_back(TextOf(doc, el));
                    ++kept;
                    continue;
                }
                if (!read) {
                    // Nothing to show it on: the next save writes it back
                    // as it was, so a part joined again finds it there.
                    general_->unshownObjects.push_back(TextOf(doc, el));
                    std::string reason;
                    if (general_->readAmbiguous > 0)
                        reason =
                            "в файле не сказано, на мерном объекте какой серии стоит "
                            "его угол, а такой угол есть у нескольких";
                    else if (general_->readMisses > 0 || why.rfind("неполный объект", 0) == 0)
                        reason = "нет точки или угла, на котором он стоял";
                    else
                        reason = WhyInWords(why);
                    ++skipped[plan + what + ": " + reason +
                              "; он не показан и сохранится в файле без изменений"];
                    continue;
                }
                if (general_->readGuessedSeries != DimPoint::kNone)
                    ++skipped[plan + what +
                              ": в файле не сказано, на мерном объекте какой серии стоит "
                              "его угол; он поставлен на мерный объект серии " +
                              std::to_string(general_->readGuessedSeries) +
                              ", на котором стоит другой его конец, и так будет сохранен"];
                if (general_->readMisses > 0)
                    ++skipped[plan + what +
                              ": нет точки, на которой он стоял; он оставлен на своем "
                              "месте и так будет сохранен"];
                readShapes.push_back({general_, general_->drawList.back(), plan + kind});
                continue;
            }
            ManagPlan& partial = *plans_[series];
            std::vector<ManagPlan::PointLookup> looked;
            partial.lookups = pageOf ? &looked : nullptr;
            const bool read = partial.ReadPlanObject(doc, el, type, &why);
            partial.lookups = nullptr;
            if (read)
                readShapes.push_back({&partial, partial.drawList.back(), plan + kind});
            if (!read) {
                // A reader's own reason names the part it failed on.
                const bool incomplete = why.rfind("неполный объект", 0) == 0;
                if (incomplete && WaitsForItsPoints(doc, el, looked, pageOf)) {
                    const std::string object = TextOf(doc, el);
                    partial.AddWaitingObject({object, ManagPlan::PagesNamed(object, pageOf)},
                                             looked);
                    ++skipped[plan + PlanObjectInWords(doc, el) +
                              ": его точки есть на снимках, но ещё не нанесены на план (снимок "
                              "без положения или моно точка не на земле); объект не показан, "
                              "сохранится в файле без изменений и появится на плане, как только "
                              "его точки будут нанесены"];
                    continue;
                }
                if (incomplete || why.rfind("неизвестный тип", 0) == 0)
                    why = PlanObjectInWords(doc, el) +
                          (incomplete ? ": нет точки или угла, на котором он стоял" : "") +
                          " — объект не показан и при сохранении не будет записан";
                ++skipped[plan + why];
            }
        }
        // A figure stored with a drawing that measures another (a curve's
        // length) is what it measures, whatever the file says: read whole,
        // the plan has what it measures.
        // The general plan's drawing measures what it shows: its parts'
        // drawings with its own, gathered once.
        ShapeList* gathered = nullptr;
        for (const Taken& t : readShapes) {
            if (t.plan == general_ && !gathered)
                gathered = &general_->GatherShapes();
            ShapeList& shown = t.plan == general_ ? *gathered : t.plan->drawList;
            const std::string changed = ShapeRegistry::CheckReadFigure(*t.shape, shown);
            if (!changed.empty())
                ++skipped[t.named + ", " + changed + "; так и будет сохранено"];
        }
    } catch (const Err& e) {
        // A text that is not even a Plan (no tags): a saved document always
        // has the root, so this is damage worth telling (once).
        if (!text.empty() && which != Which::General)
            ++skipped["план: поток поврежден (" + e.Message() + ")"];
    }
    if (kept > 0)
        skipped["общий план: его объекты (" + std::to_string(kept) +
                ") не показаны: на нем не размещен ни один частный план (в документе "
                "осталась серия только одного мерного объекта, или размещения утеряны); "
                "они сохранятся в файле без изменений"] = 1;
    if (lost) {
        for (const auto& [line, count] : skipped)
            lost->insert(lost->end(), count, line);
        return;
    }
    if (skipped.empty())
        return;
    std::string message = "План прочитан не полностью. Не восстановлено:";
    for (const auto& [line, count] : skipped)
        message += "\n" + line + (count > 1 ? " — " + std::to_string(count) : "");
    message += "\nПри сохранении документа эти объекты будут потеряны.";
    platform::ShowMessage(message, platform::MsgButtons::Ok, platform::MsgIcon::Warning);
}
