#include "crater/CraterRegistration.h"

#include "crater/Voronka.h"
#include "model/ShapeRegistry.h"

void RegisterCraterShapes() {
    ShapeRegistry::RegisterCreator(ShapeType::Voronka, [] { return new Voronka; });
    ShapeRegistry::RegisterKind<Voronka>(ShapeKind::Voronka);
    ShapeRegistry::RegisterCopierExact<Voronka>(CopyOrder::Voronka);
    ShapeRegistry::RegisterPlanReader(
        "Voronka", [](const XmlDoc& xml, XmlRange el, const XmlReadContext& ctx) -> Shape* {
            return LoadVoronkaXml(xml, el, ctx.manager);
        });
    // The five nodes, so that the general plan's copy redirects them and
    // deleting any of them removes the crater.
    ShapeRegistry::RegisterNodeRefs(ShapeKind::Voronka,
                                    [](Shape& s) { return static_cast<Voronka&>(s).NodeRefs(); });
}
