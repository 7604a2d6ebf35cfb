#include "exports/DxfExport.h"

#include <array>
#include <vector>

#include "document/ProjectData.h"
#include "model/ManagPlan.h"
#include "model/ManagPlanSum.h"
#include "model/MapNode.h"
#include "model/PlanManagers.h"
#include "model/TsNode.h"
#include "orientation/Orientir.h"
#include "platform/Cp1251.h"
#include "platform/FileIO.h"
#include "platform/MessageBox.h"
#include "platform/Numbers.h"
#include "shapes/Sline.h"

namespace {

std::string PadLeft(std::string text, std::size_t columns) {
    if (text.size() < columns)
        text.insert(0, columns - text.size(), ' ');
    return text;
}

// Group code and value lines, CR LF each. Codes are right-aligned in three
// columns, except the file's first, which the original wrote in five.
class DxfWriter {
public:
    void Pair(int code, const std::string& value) {
        out_ += PadLeft(platform::FormatInteger(code), out_.empty() ? 5 : 3);
        out_ += "\r\n";
        out_ += value;
        out_ += "\r\n";
    }
    // At most 6 significant digits, as a default C++ stream writes a double.
    void Real(int code, double v) { Pair(code, platform::FormatGeneral(v, 6)); }
    // Flags and colours: right-aligned in six columns.
    void Int(int code, int v) { Pair(code, PadLeft(platform::FormatInteger(v), 6)); }
    void Point(int code, double x, double y, double z) {
        Real(code, x);
        Real(code + 10, y);
        Real(code + 20, z);
    }
    // A point of the plane: the constant z is written as the integer zero.
    void FlatPoint(int code, double x, double y) {
        Real(code, x);
        Real(code + 10, y);
        Pair(code + 20, "0");
    }
    const std::string& Text() const { return out_; }

private:
    std::string out_;
};

struct Extents {
    bool any = false;
    double min[3] = {0, 0, 0};
    double max[3] = {0, 0, 0};

    void Add(double x, double y, double z) {
        const double v[3] = {x, y, z};
        for (int i = 0; i < 3; ++i) {
            if (!any || v[i] < min[i])
                min[i] = v[i];
            if (!any || v[i] > max[i])
                max[i] = v[i];
        }
        any = true;
    }
};

std::string LabelText(const MapNode& node) {
    if (auto* ts = dynamic_cast<const TsNode*>(&node))
        return "TC" + platform::FormatInteger(ts->number);
    const std::string info = node.GetInfoOneLine();
    return info.empty() ? node.GetLabel() : info;
}

void Layer(DxfWriter& w, const char* name, int colour) {
    w.Pair(0, "LAYER");
    w.Pair(2, name);
    w.Int(70, 0);
    w.Int(62, colour);
    w.Pair(6, "CONTINUOUS");
}

void Text(DxfWriter& w, double x, double y, double z, bool flat, double height,
          const std::string& text) {
    w.Pair(0, "TEXT");
    w.Pair(8, "TEXT");
    if (flat)
        w.FlatPoint(10, x, y);
    else
        w.Point(10, x, y, z);
    w.Real(40, height);
    w.Pair(1, text);
    w.Pair(41, "1.000000");
    w.Pair(51, "0.000000");
}

// Lines carry no handle: the file has no handle seed, and a handle shared by
// several entities (as the original wrote) makes readers drop all but one.
void LineStart(DxfWriter& w) {
    w.Pair(0, "LINE");
    w.Pair(8, "LINES");
    w.Pair(6, "CONTINUOUS");
}

}  // namespace

std::string BuildPlanDxf(ManagPlan& plan) {
    const double h = ProjectDataInstance().dxfText;

    // The general plan shows its parts: their nodes, lines and measuring
    // objects, one per part, as gathered for snapping.
    auto* general = dynamic_cast<ManagPlanSum*>(&plan);
    const ShapeList& nodeList = general ? general->GatherNodes() : plan.nodeList;
    const ShapeList& drawList = general ? general->GatherShapes() : plan.drawList;
    std::vector<const MapNode*> nodes;
    std::vector<const Orientir*> orientirs;
    for (Shape* s : nodeList) {
        if (auto* node = dynamic_cast<const MapNode*>(s)) {
            nodes.push_back(node);
        } else if (auto* o = dynamic_cast<const Orientir*>(s); o && o->corners.size() >= 3) {
            // On a partial plan the last one gives A, B, C.
            if (!general)
                orientirs.clear();
            orientirs.push_back(o);
        }
    }
    std::vector<const Sline*> lines;
    for (Shape* s : drawList)
        if (auto* line = dynamic_cast<const Sline*>(s); line && line->points.size() == 2)
            lines.push_back(line);
    // Without a measuring object there are no corners to write.
    std::vector<PointD> corners;
    for (const Orientir* o : orientirs)
        for (int i = 0; i < 3; ++i)
            corners.push_back(o->corners[i].position);

    Extents ext;
    for (const MapNode* n : nodes)
        ext.Add(n->position.x, n->position.y, n->Z);
    for (const Sline* line : lines)
        for (const DimPoint& p : line->points)
            ext.Add(p.x, p.y, p.z);
    for (const PointD& c : corners)
        ext.Add(c.x, c.y, 0);

    DxfWriter w;
    w.Pair(0, "SECTION");
    w.Pair(2, "HEADER");
    w.Pair(9, "$ACADVER");
    w.Pair(1, "AC1006");
    // Readers take texts as Windows-1252 unless the header names the code page.
    w.Pair(9, "$DWGCODEPAGE");
    w.Pair(3, "ANSI_1251");
    w.Pair(9, "$EXTMIN");
    w.Point(10, ext.min[0], ext.min[1], ext.min[2]);
    w.Pair(9, "$EXTMAX");
    w.Point(10, ext.max[0], ext.max[1], ext.max[2]);
    w.Pair(9, "$LIMMIN");
    w.Real(10, ext.min[0]);
    w.Real(20, ext.min[1]);
    w.Pair(9, "$LIMMAX");
    w.Real(10, ext.max[0]);
    w.Real(20, ext.max[1]);
    w.Pair(9, "$TEXTSIZE");
    w.Pair(40, "3.500000");
    w.Pair(9, "$ANGBASE");
    w.Pair(50, "0.000000");
    w.Pair(9, "$ANGDIR");
    w.Int(70, 0);
    w.Pair(9, "$PDMODE");
    w.Int(70, 2);
    w.Pair(9, "$PDSIZE");
    w.Real(40, h / 10 * 2.5);
    w.Pair(0, "ENDSEC");

    w.Pair(0, "SECTION");
    w.Pair(2, "TABLES");
    w.Pair(0, "TABLE");
    w.Pair(2, "LAYER");
    w.Int(70, 4);
    Layer(w, "POINTS", 1);
    Layer(w, "TEXT", 3);
    Layer(w, "LINES", 4);
    w.Pair(0, "ENDTAB");
    w.Pair(0, "ENDSEC");

    w.Pair(0, "SECTION");
    w.Pair(2, "ENTITIES");
    for (const MapNode* n : nodes) {
        w.Pair(0, "POINT");
        w.Pair(8, "POINTS");
        w.Point(10, n->position.x, n->position.y, n->Z);
    }
    for (const PointD& c : corners) {
        w.Pair(0, "POINT");
        w.Pair(8, "POINTS");
        w.FlatPoint(10, c.x, c.y);
    }
    for (const MapNode* n : nodes)
        Text(w, n->X, n->Y, n->Z, false, h, LabelText(*n));
    static const char* const kCornerNames[3] = {"A", "B", "C"};
    for (std::size_t i = 0; i < corners.size(); ++i)
        Text(w, corners[i].x, corners[i].y, 0, true, h, kCornerNames[i % 3]);
    for (std::size_t first = 0; first + 3 <= corners.size(); first += 3) {
        const std::array<std::pair<int, int>, 3> sides{{{0, 1}, {1, 2}, {0, 2}}};
        for (const auto& [a, b] : sides) {
            LineStart(w);
            w.FlatPoint(10, corners[first + a].x, corners[first + a].y);
            w.FlatPoint(11, corners[first + b].x, corners[first + b].y);
        }
    }
    for (const Sline* line : lines) {
        DimPoint s, e;
        line->GetEndPoints3D(s, e);
        LineStart(w);
        w.Point(10, s.x, s.y, s.z);
        w.Point(11, e.x, e.y, e.z);
    }
    w.Pair(0, "ENDSEC");
    w.Pair(0, "EOF");
    return w.Text();
}

bool ExportPlanToDxf(ManagPlan& plan, const std::string& path) {
    if (path.empty())
        return false;
    const std::string text = BuildPlanDxf(plan);
    // The release's texts are bytes of the code page and it has no escape for
    // others: the user is told what cannot be kept before the file is written.
    const std::string lost = platform::CharsOutsideCp1251(text);
    if (!lost.empty() &&
        platform::ShowMessage("В подписях плана есть символы, которых нет в кодировке "
                              "Windows-1251: " +
                                  lost +
                                  "\nВ файле DXF они будут заменены знаком «?».\n"
                                  "Продолжить экспорт?",
                              platform::MsgButtons::YesNo,
                              platform::MsgIcon::Warning) != platform::MsgResult::Yes)
        return false;
    std::string error;
    if (platform::WriteFileAtomic(path, platform::Utf8ToCp1251(text), &error))
        return true;
    platform::ShowMessage(error, platform::MsgButtons::Ok, platform::MsgIcon::Error);
    return false;
}

bool ExportPlanToDxf(const std::string& path) {
    PlanManagers* plans = PlanManagersInstance();
    if (!plans)
        return false;
    return ExportPlanToDxf(plans->Shown(), path);
}
