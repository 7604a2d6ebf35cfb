/*
 * Fills ShapeRegistry with what it needs to handle the line, rectangle, curve, dimension and text
 * shapes. For each kind it may register a creator keyed by ShapeType, a class test keyed by
 * ShapeKind, an exact copier in CopyOrder, and an XML reader for the Plan or for a page keyed by
 * the stored type name. It may also register a refresh after undo and redo and a reaction to a
 * moved node. Most readers pass the context's manager on so their loaders can tie stored ends to
 * live nodes. The node follow-ups here call FollowNodes only when the moved node is one of the
 * shape's two ends.
 */
#include "shapes/ShapesRegistration.h"

#include "model/BaseDraw.h"
#include "model/MapNode.h"
#include "model/ShapeRegistry.h"
#include "shapes/Arc1.h"
#include "shapes/ChangeParam.h"
#include "shapes/DimAngle.h"
#include "shapes/DimLine.h"
#include "shapes/DimSpline.h"
#include "shapes/DimPlan.h"
#include "shapes/FilletLine.h"
#include "shapes/ModifLine.h"
#include "shapes/MyText.h"
#include "shapes/ParalLine.h"
#include "shapes/PerpenLine.h"
#include "shapes/RectShape.h"
#include "shapes/Sline.h"
#include "shapes/StretchLine.h"
#include "shapes/SlineHide.h"
#include "shapes/Spline.h"

namespace {

// Arcs and the angle dimension.
void RegisterArcShapes() {
    ShapeRegistry::RegisterKind<Arc1>(ShapeKind::Arc1);
    ShapeRegistry::RegisterCopierExact<Arc1>(CopyOrder::Arc1);
    // The context goes unused: arcs are read without a manager, so their loader gets no nodes to
    // resolve.
    ShapeRegistry::RegisterPlanReader(
        "Arc1", [](const XmlDoc& xml, XmlRange el, const XmlReadContext&) -> Shape* {
            return LoadArc1Xml(xml, el);
        });
    // DimAngle gets only a creator and a class test here; nothing in this function copies or reads
    // it.
    ShapeRegistry::RegisterCreator(ShapeType::DimAngle, [] { return new DimAngle; });
    ShapeRegistry::RegisterKind<DimAngle>(ShapeKind::DimAngle);
}

// Filled rectangles.
void RegisterRectShapes() {
    ShapeRegistry::RegisterCreator(ShapeType::RectShape, [] { return new RectShape; });
    ShapeRegistry::RegisterKind<RectShape>(ShapeKind::RectShape);
    ShapeRegistry::RegisterCopierExact<RectShape>(CopyOrder::RectShape);
    ShapeRegistry::RegisterPlanReader(
        "RectShape", [](const XmlDoc& xml, XmlRange el, const XmlReadContext& ctx) -> Shape* {
            // With the manager, corners stored on a node are moved to that node's present place.
            return LoadRectShapeXml(xml, el, ctx.manager);
        });
}

// Curves.
void RegisterCurveShapes() {
    ShapeRegistry::RegisterCreator(ShapeType::Spline, [] { return new Spline; });
    ShapeRegistry::RegisterKind<Spline>(ShapeKind::Spline);
    ShapeRegistry::RegisterCopierExact<Spline>(CopyOrder::Spline);
    ShapeRegistry::RegisterPlanReader(
        "Spline", [](const XmlDoc& xml, XmlRange el, const XmlReadContext&) -> Shape* {
            return LoadSplineXml(xml, el);
        });
    // Their length labels.
    ShapeRegistry::RegisterCreator(ShapeType::DimSpline, [] { return new DimSpline; });
    ShapeRegistry::RegisterKind<DimSpline>(ShapeKind::DimSpline);
    ShapeRegistry::RegisterCopierExact<DimSpline>(CopyOrder::DimSpline);
    ShapeRegistry::RegisterPlanReader(
        "DimSpline", [](const XmlDoc& xml, XmlRange el, const XmlReadContext& ctx) -> Shape* {
            return LoadDimSplineXml(xml, el, ctx.manager);
        });
    // After reading, a length label is checked against the list; anything that is not a DimSpline
    // yields an empty string.
    ShapeRegistry::RegisterReadFigureCheck(ShapeKind::DimSpline, [](Shape& s, ShapeList& list) {
        auto* label = dynamic_cast<DimSpline*>(&s);
        return label ? MeasureReadLabelAgain(*label, list) : std::string();
    });
    // Returns false for a shape that is not a DimSpline; otherwise it returns whatever
    // FollowRetakenCurve reports.
    ShapeRegistry::RegisterFigureFollow(
        ShapeKind::DimSpline,
        [](Shape& s, const ShapeList& was, const ShapeList& now, const ShapeList& own) {
            auto* label = dynamic_cast<DimSpline*>(&s);
            return label && FollowRetakenCurve(*label, was, now, own);
        });
    // Registered for every shape rather than for one kind: only a Spline yields anything, namely
    // its length labels found in the list.
    ShapeRegistry::RegisterDependents([](Shape& s, ShapeList& list) {
        std::vector<Shape*> out;
        if (const auto* curve = dynamic_cast<const Spline*>(&s))
            for (DimSpline* label : LengthLabelsOf(*curve, list))
                out.push_back(label);
        return out;
    });
}

// XY dimensions of the Plan. DimLine's entries match only DimLine itself.
void RegisterDimPlanShapes() {
    ShapeRegistry::RegisterCreator(ShapeType::DimPlan, [] { return new DimPlan; });
    ShapeRegistry::RegisterKind<DimPlan>(ShapeKind::DimPlan);
    ShapeRegistry::RegisterCopierExact<DimPlan>(CopyOrder::DimPlan);
    ShapeRegistry::RegisterPlanReader(
        "DimPlan", [](const XmlDoc& xml, XmlRange el, const XmlReadContext& ctx) -> Shape* {
            return LoadDimPlanXml(xml, el, ctx.manager);
        });
    // One refresher serves both the undo/redo refresh and the MeasureOnPlan hook, and the hook
    // captures its own copy of it.
    auto follow = [](Shape& s) {
        if (auto* dim = dynamic_cast<DimPlan*>(&s))
            dim->FollowNodes();
    };
    ShapeRegistry::RegisterRestoreRefresh(RefreshOrder::DimPlan, follow);
    // A moved node recomputes only the dimensions that end on it.
    ShapeRegistry::RegisterNodeFollow(NodeFollowOrder::DimPlan, [](Shape& s, MapNode& node) {
        auto* dim = dynamic_cast<DimPlan*>(&s);
        if (dim && (dim->nodeA == &node || dim->nodeB == &node))
            dim->FollowNodes();
    });
    // The manager argument is not used.
    ShapeRegistry::RegisterHook(ShapeRegistry::Hook::MeasureOnPlan,
                                [follow](Shape& s, Manag&) { follow(s); });
}

}  // namespace

void RegisterLineShapes() {
    RegisterArcShapes();
    RegisterRectShapes();
    RegisterCurveShapes();
    RegisterDimensionShapes();
    RegisterDimPlanShapes();
    ShapeRegistry::RegisterCreator(ShapeType::Sline, [] { return new Sline; });
    ShapeRegistry::RegisterCreator(ShapeType::SlineHide, [] { return new SlineHide; });

    ShapeRegistry::RegisterKind<BaseDraw>(ShapeKind::BaseDraw);
    ShapeRegistry::RegisterKind<Sline>(ShapeKind::Sline);
    // Two tests look at a straight line's properties: ThinSline needs the width to be exactly
    // kThin, and AxialSline needs the dash-dash-dot type.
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

    // Straight lines are read on the Plan only, and hidden lines on pages only.
    ShapeRegistry::RegisterPlanReader(
        "Sline", [](const XmlDoc& xml, XmlRange el, const XmlReadContext& ctx) -> Shape* {
            return LoadSlineXml(xml, el, ctx.manager);
        });
    ShapeRegistry::RegisterPageReader(
        "SlineHide", [](const XmlDoc& xml, XmlRange el, const XmlReadContext& ctx) -> Shape* {
            return LoadSlineHideXml(xml, el, ctx.manager);
        });

    // FollowNodes itself does nothing while the line is marked as modified by a tool.
    ShapeRegistry::RegisterRestoreRefresh(RefreshOrder::Sline, [](Shape& s) {
        if (auto* line = dynamic_cast<Sline*>(&s))
            line->FollowNodes();
    });
    // Only lines tied to the moved node follow, with the same end check as the dimensions.
    ShapeRegistry::RegisterNodeFollow(NodeFollowOrder::Sline, [](Shape& s, MapNode& node) {
        auto* line = dynamic_cast<Sline*>(&s);
        if (line && (line->nodeA == &node || line->nodeB == &node))
            line->FollowNodes();
    });

    // The line tools: parallel, perpendicular, stretch, fillet.
    ShapeRegistry::RegisterCreator(ShapeType::ParalLine, [] { return new ParalLine; });
    ShapeRegistry::RegisterCreator(ShapeType::PerpenLine, [] { return new PerpenLine; });
    ShapeRegistry::RegisterCreator(ShapeType::StretchLine, [] { return new StretchLine; });
    ShapeRegistry::RegisterCreator(ShapeType::FilletLine, [] { return new FilletLine; });
    ShapeRegistry::RegisterKind<ModifLine>(ShapeKind::ModifLine);
    ShapeRegistry::RegisterCreator(ShapeType::ChangeParam, [] { return new ChangeParam; });
    ShapeRegistry::RegisterKind<ChangeParam>(ShapeKind::ChangeParam);
}

void RegisterTextShapes() {
    ShapeRegistry::RegisterCreator(ShapeType::MyText, [] { return new MyText; });
    ShapeRegistry::RegisterKind<MyText>(ShapeKind::MyText);
    ShapeRegistry::RegisterCopierExact<MyText>(CopyOrder::MyText);
    // One reader serves both the Plan and the page, and in either case the text resolves its node
    // through the context's manager.
    const ShapeRegistry::Reader read = [](const XmlDoc& xml, XmlRange el,
                                          const XmlReadContext& ctx) -> Shape* {
        return LoadMyTextXml(xml, el, ctx.manager);
    };
    ShapeRegistry::RegisterPlanReader("MyText", read);
    ShapeRegistry::RegisterPageReader("MyText", read);
    // Undo and redo re-seat each text on its nodes.
    ShapeRegistry::RegisterRestoreRefresh(RefreshOrder::MyText, [](Shape& s) {
        if (auto* text = dynamic_cast<MyText*>(&s))
            text->FollowNodes();
    });
    // On the Plan and on a photo page alike, a text follows the node it hangs on.
    auto follow = [](Shape& s, MapNode& node) {
        auto* text = dynamic_cast<MyText*>(&s);
        if (text && (text->nodeA == &node || text->nodeB == &node))
            text->FollowNodes();
    };
    ShapeRegistry::RegisterNodeFollow(NodeFollowOrder::MyText, follow);
    ShapeRegistry::RegisterPhotoNodeFollow(follow);
}
