#include "shapes/ShapesRegistration.h"

#include "model/BaseDraw.h"
#include "model/MapNode.h"
#include "model/ShapeRegistry.h"
#include "shapes/Arc1.h"
#include "shapes/DimAngle.h"
#include "shapes/FilletLine.h"
#include "shapes/ModifLine.h"
#include "shapes/ParalLine.h"
#include "shapes/PerpenLine.h"
#include "shapes/Sline.h"
#include "shapes/StretchLine.h"
#include "shapes/SlineHide.h"

namespace {

// Arcs and the angle dimension.
void RegisterArcShapes() {
    ShapeRegistry::RegisterKind<Arc1>(ShapeKind::Arc1);
    ShapeRegistry::RegisterCopierExact<Arc1>(CopyOrder::Arc1);
    ShapeRegistry::RegisterPlanReader(
        "Arc1", [](const XmlDoc& xml, XmlRange el, const XmlReadContext&) -> Shape* {
            return LoadArc1Xml(xml, el);
        });
    ShapeRegistry::RegisterCreator(ShapeType::DimAngle, [] { return new DimAngle; });
    ShapeRegistry::RegisterKind<DimAngle>(ShapeKind::DimAngle);
}

}  // namespace

void RegisterLineShapes() {
    RegisterArcShapes();
    ShapeRegistry::RegisterCreator(ShapeType::Sline, [] { return new Sline; });
    ShapeRegistry::RegisterCreator(ShapeType::SlineHide, [] { return new SlineHide; });

    ShapeRegistry::RegisterKind<BaseDraw>(ShapeKind::BaseDraw);
    ShapeRegistry::RegisterKind<Sline>(ShapeKind::Sline);
    ShapeRegistry::RegisterKindTest(ShapeKind::ThinSline, [](const Shape& s) {
        auto* line = dynamic_cast<const Sline*>(&s);
        return line && line->wdt == Sline::kThin;
    });
    ShapeRegistry::RegisterKindTest(ShapeKind::AxialSline, [](const Shape& s) {
        auto* line = dynamic_cast<const Sline*>(&s);
        return line && line->dashType == BaseDraw::kDashDashDot;
    });

    // Hidden lines are never copied by class.
    ShapeRegistry::RegisterCopierExact<Sline>(CopyOrder::Sline);

    ShapeRegistry::RegisterPlanReader(
        "Sline", [](const XmlDoc& xml, XmlRange el, const XmlReadContext& ctx) -> Shape* {
            return LoadSlineXml(xml, el, ctx.manager);
        });
    ShapeRegistry::RegisterPageReader(
        "SlineHide", [](const XmlDoc& xml, XmlRange el, const XmlReadContext& ctx) -> Shape* {
            return LoadSlineHideXml(xml, el, ctx.manager);
        });

    ShapeRegistry::RegisterRestoreRefresh(RefreshOrder::Sline, [](Shape& s) {
        if (auto* line = dynamic_cast<Sline*>(&s))
            line->FollowNodes();
    });
    ShapeRegistry::RegisterNodeFollow(NodeFollowOrder::Sline, [](Shape& s, MapNode& node) {
        auto* line = dynamic_cast<Sline*>(&s);
        if (line && (line->nodeA == &node || line->nodeB == &node))
            line->FollowNodes();
    });

    // The line tools: parallel, perpendicular, stretch, fillet.
    ShapeRegistry::RegisterCreator(ShapeType::ParalLine, [] { return new ParalLine; });
    ShapeRegistry::RegisterCreator(ShapeType::PerpenLine, [] { return new PerpenLine; });
    ShapeRegistry::RegisterCreator(ShapeType::StretchLine, [] { return new StretchLine; });
    ShapeRegistry::RegisterKind<ModifLine>(ShapeKind::ModifLine);
    ShapeRegistry::RegisterCreator(ShapeType::FilletLine, [] { return new FilletLine; });
}
