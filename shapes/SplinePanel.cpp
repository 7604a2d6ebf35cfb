/*
 * Keeps the single registered curve panel pointer; setting it hands back the one it replaces.
 */
#include "shapes/SplinePanel.h"

#include <utility>

namespace {
SplinePanel* g_panel = nullptr;
}  // namespace

SplinePanel* SplineDlgInstance() {
    return g_panel;
}

SplinePanel* SetSplineDlgInstance(SplinePanel* panel) {
    return std::exchange(g_panel, panel);
}
