// Opening a Plan that holds one curve of 10^3 .. 10^6 points: the Plan
// stream read as a document's opening reads it (the partial plans, then the
// general plan's own drawings), timed per point beside the plain parse of
// the same stream by pugixml, and the ratio. Reading must grow with the
// stream's size: the ratio stays about the same from the smallest curve to
// the largest.
#include <QGuiApplication>

#include <pugixml.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "document/ProjectData.h"
#include "model/MapNode.h"
#include "model/PlanManagers.h"
#include "model/ShapeRegistry.h"
#include "model/XmlDoc.h"
#include "orientation/SceneShell.h"
#include "platform/Numbers.h"
#include "shapes/ShapesRegistration.h"
#include "shapes/Spline.h"

namespace {

using bench::Clock;
using bench::Median;
using bench::MsSince;

// One curve point as the writer writes it.
void AppendPoint(std::string& out, std::size_t i) {
    const std::string n = std::to_string(i);
    const double x = static_cast<double>(i % 1000) * 0.01;
    const double y = static_cast<double>(i / 1000) * 0.01;
    out += "<Points" + n + ">\n<DimPoint>\n<x>" + platform::FormatGeneral(x, 6) + "</x>\n<y>" +
           platform::FormatGeneral(y, 6) +
           "</y>\n<z>0</z>\n<nodeNumber>-1000</nodeNumber>\n<page1>-1000</page1>\n<page2>-1000</"
           "page2>\n"
           "</DimPoint>\n</Points" +
           n + ">\n";
}

// The Plan stream of one curve of `points` points, in the writer's layout.
std::string PlanText(std::size_t points) {
    std::string out = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<name>\n";
    out.reserve(points * 170 + 512);
    out +=
        "<Object type=\"Spline\">\n<orientNumber>1</orientNumber>\n<r>0</r>\n<g>0</g>\n<b>0</b>\n"
        "<picsPlan>1</picsPlan>\n<bOpenSpline>1</bOpenSpline>\n<dashType>0</dashType>\n"
        "<number>1</number>\n<vecSize>" +
        std::to_string(points) + "</vecSize>\n";
    for (std::size_t i = 0; i < points; ++i)
        AppendPoint(out, i);
    out += "</Object>\n</name>\n";
    return out;
}

// The same stream as the program's writer makes it, for a small curve: the
// generated text must be exactly that.
std::string WrittenText(std::size_t points) {
    Spline curve;
    curve.orientNumber = 1;
    curve.number = 1;
    curve.rc = curve.gc = curve.bc = 0;
    curve.picsPlan = 1;
    curve.dashType = 0;
    curve.bOpenSpline = true;
    for (std::size_t i = 0; i < points; ++i)
        curve.points.push_back(DimPoint{static_cast<double>(i % 1000) * 0.01,
                                        static_cast<double>(i / 1000) * 0.01, 0});
    XmlDoc xml;
    xml.CreateRoot("name");
    curve.SaveXml(xml);
    return xml.Serialize();
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);

    ProjectData data;
    SetProjectDataInstance(&data);
    SceneShell shell;
    SetShellInstance(&shell);
    RegisterNodeShapes();
    RegisterLineShapes();

    if (PlanText(1500) != WrittenText(1500)) {
        std::fprintf(stderr, "the generated stream is not what the writer writes\n");
        return 1;
    }

    std::printf("%10s %12s %16s %16s %8s\n", "points", "stream, MB", "opening, us/pt",
                "pugixml, us/pt", "ratio");
    for (std::size_t points :
         {std::size_t{1000}, std::size_t{10000}, std::size_t{100000}, std::size_t{1000000}}) {
        const std::string text = PlanText(points);
        // Fewer rounds for the larger curves: the largest is read once.
        const int rounds = points >= 1000000 ? 1 : points >= 100000 ? 3 : 9;
        std::vector<double> opening, parse;
        for (int r = 0; r < rounds; ++r) {
            {
                PlanManagers plans;
                std::vector<std::string> lost;
                const auto start = Clock::now();
                plans.ReadPlanXml(text, &lost, PlanManagers::Which::Partial);
                plans.ReadPlanXml(text, &lost, PlanManagers::Which::General);
                opening.push_back(MsSince(start));
                const auto* curve =
                    plans.Plan(1).drawList.empty()
                        ? nullptr
                        : dynamic_cast<const Spline*>(plans.Plan(1).drawList.front());
                if (!lost.empty() || !curve || curve->points.size() != points) {
                    std::fprintf(stderr, "the curve of %zu points was not read whole\n", points);
                    return 1;
                }
            }
            {
                pugi::xml_document doc;
                const auto start = Clock::now();
                const pugi::xml_parse_result result = doc.load_buffer(text.data(), text.size());
                parse.push_back(MsSince(start));
                if (!result) {
                    std::fprintf(stderr, "pugixml refused the stream\n");
                    return 1;
                }
            }
        }
        const double perPoint = Median(opening) * 1000 / static_cast<double>(points);
        const double pugiPerPoint = Median(parse) * 1000 / static_cast<double>(points);
        std::printf("%10zu %12.1f %16.3f %16.3f %8.1f\n", points,
                    static_cast<double>(text.size()) / (1 << 20), perPoint, pugiPerPoint,
                    perPoint / pugiPerPoint);
    }
    return 0;
}
