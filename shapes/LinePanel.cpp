/*
 * Keeps the one open line panel in a file-wide pointer and forwards each tool call to it.
 * SetParallDlgInstance swaps the pointer and returns the old one, so a caller can put it back.
 * Every forwarder does nothing when no panel is set, and the two Take calls then report
 * Typed::None, so a click uses its own value.
 */
#include "shapes/LinePanel.h"

#include <utility>

namespace {
LinePanel* g_panel = nullptr;
}  // namespace

LinePanel* ParallDlgInstance() {
    return g_panel;
}

LinePanel* SetParallDlgInstance(LinePanel* panel) {
    // std::exchange stores the new panel, null allowed, and returns the one it replaced.
    return std::exchange(g_panel, panel);
}

namespace linepanel {

void EnableDistanceEdit(bool enable) {
    if (LinePanel* p = ParallDlgInstance())
        p->EnableDistanceEdit(enable);
}

void EnableDistanceOk(bool enable) {
    if (LinePanel* p = ParallDlgInstance())
        p->EnableDistanceOk(enable);
}

void EnableKinds(bool parallel, bool perpendicular, bool stretch) {
    if (LinePanel* p = ParallDlgInstance()) {
        p->EnableKind(LinePanel::Kind::Parallel, parallel);
        p->EnableKind(LinePanel::Kind::Perpendicular, perpendicular);
        p->EnableKind(LinePanel::Kind::Stretch, stretch);
    }
}

void ShowDistance(double distance) {
    if (LinePanel* p = ParallDlgInstance())
        p->ShowDistance(distance);
}

void EnableRadius(bool enable) {
    if (LinePanel* p = ParallDlgInstance())
        p->EnableRadius(enable);
}

void ShowRadius(double radius) {
    if (LinePanel* p = ParallDlgInstance())
        p->ShowRadius(radius);
}

LinePanel::Typed TakeTypedDistance(double& distance) {
    LinePanel* p = ParallDlgInstance();
    return p ? p->TakeTypedDistance(distance) : LinePanel::Typed::None;
}

LinePanel::Typed TakeTypedRadius(double& radius) {
    LinePanel* p = ParallDlgInstance();
    return p ? p->TakeTypedRadius(radius) : LinePanel::Typed::None;
}

}  // namespace linepanel
