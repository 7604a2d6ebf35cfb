// The "Plan" stream: every drawing object of the seven Plans in one text.
#include <cmath>
#include <map>

#include "model/ManagPlan.h"
#include "model/Shape.h"
#include "model/PlanManagers.h"
#include "model/ShapeRegistry.h"
#include "platform/FileIO.h"
#include "platform/Folders.h"
#include "platform/MessageBox.h"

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
    if (!std::isfinite(v) || v < 0 || v >= PlanManagers::kCount) return false;
    series = static_cast<int>(v);
    return true;
}

void KeepDebugCopy(const std::string& text) {
    const std::string folder = platform::DebugFolder();
    if (!folder.empty()) platform::WriteFileAtomic(folder + "testPlan.xml", text);
}

}  // namespace

void ManagPlan::SaveShapesXml(XmlDoc& xml) {
    for (Shape* s : drawList) s->SaveXml(xml);
}

bool ManagPlan::ReadPlanObject(const XmlDoc& xml, XmlRange el, const std::string& type,
                               std::string* whyNot) {
    const ShapeRegistry::Reader* reader = ShapeRegistry::PlanReader(type);
    if (!reader) {
        if (whyNot) *whyNot = "неизвестный тип \"" + type + "\"";
        return false;
    }
    // The object's nodes are looked up on this plan, not on the one shown.
    // A reader's failure loses its own object only, not the rest of the Plan.
    Shape* shape = nullptr;
    try {
        shape = (*reader)(xml, el, XmlReadContext{this});
    } catch (const Err& e) {
        if (whyNot) *whyNot = e.Message();
        return false;
    }
    if (!shape) {
        if (whyNot) *whyNot = "неполный объект \"" + type + "\"";
        return false;
    }
    if (shape->orientNumber != orientNumber) {
        delete shape;
        if (whyNot) *whyNot = "объект \"" + type + "\" другой серии";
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
            if (!SeriesOf(xml, el, series) || series != orientNumber) continue;
            std::string why;
            if (!ReadPlanObject(xml, el, TypeOf(xml, el), &why)) skipped.push_back(why);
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
        for (auto& plan : plans_) plan->SaveShapesXml(xml);
        return xml.Serialize();
    } catch (const Err& e) {
        platform::ShowMessage(e.Message());
        return {};
    }
}

void PlanManagers::ReadPlanXml(const std::string& text, std::vector<std::string>* lost,
                               Which which, const std::function<int(int)>& storedPages) {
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
    try {
        for (const XmlRange& el : xml.FindChildren(xml.RootRange(), "Object")) {
            int series = 1;
            if (!SeriesOf(xml, el, series)) {
                if (which != Which::General) ++skipped["объект с неверным номером серии"];
                continue;
            }
            if ((which == Which::Partial && series == 0) ||
                (which == Which::General && series != 0))
                continue;
            std::string why;
            if (!plans_[series]->ReadPlanObject(xml, el, TypeOf(xml, el), &why)) ++skipped[why];
        }
    } catch (const Err& e) {
        // A text that is not even a Plan (no tags): a saved document always
        // has the root, so this is damage worth telling (once).
        if (!text.empty() && which != Which::General)
            ++skipped["поток поврежден (" + e.Message() + ")"];
    }
    if (lost) {
        for (const auto& [why, count] : skipped) lost->insert(lost->end(), count, "план: " + why);
        return;
    }
    if (skipped.empty()) return;
    std::string message = "План прочитан не полностью. Не восстановлено:";
    for (const auto& [why, count] : skipped)
        message += "\n" + why + (count > 1 ? " — " + std::to_string(count) : "");
    message += "\nПри сохранении документа эти объекты будут потеряны.";
    platform::ShowMessage(message, platform::MsgButtons::Ok, platform::MsgIcon::Warning);
}
