// Writing and reading a Plan-sized XML text: 10,000 objects of a few values.
#include <benchmark/benchmark.h>

#include "model/DimPoint.h"
#include "model/XmlDoc.h"

namespace {

std::string MakeText(int objects) {
    XmlDoc xml;
    auto root = xml.CreateRoot("name");
    for (int i = 0; i < objects; ++i) {
        auto obj = xml.AddElement(root, "Object");
        xml.SetAttribute(obj, "type", "Sline");
        xml.AddValueInt(obj, "orientNumber", 1);
        xml.AddValueInt(obj, "color", -16777216);
        DimPoint{i * 0.5, i * 0.25, 0, i, 1, 2}.SaveXml(xml, obj);
        DimPoint{i * 0.5 + 1, i * 0.25, 0, i + 1, 1, 2}.SaveXml(xml, obj);
    }
    return xml.Serialize();
}

void BM_WritePlan(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(MakeText(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_WritePlan)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ReadPlan(benchmark::State& state) {
    const std::string text = MakeText(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        XmlDoc xml;
        xml.LoadString(text);
        double sum = 0;
        for (const auto& obj : xml.FindChildren(xml.RootRange(), "Object"))
            sum += DimPoint::LoadXml(xml, obj).x;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_ReadPlan)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
