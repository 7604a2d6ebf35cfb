#include "model/Settings.h"

namespace {

ProjectSettings* g_installed = nullptr;
ProjectSettings& (*g_defaultSource)() = nullptr;

}  // namespace

ProjectSettings& Settings() {
    if (g_installed)
        return *g_installed;
    if (g_defaultSource)
        return g_defaultSource();
    static ProjectSettings fallback;
    return fallback;
}

void SetSettingsInstance(ProjectSettings* settings) {
    g_installed = settings;
}

void SetDefaultSettingsSource(ProjectSettings& (*source)()) {
    g_defaultSource = source;
}

PlanTurn ProjectSettings::PlanTurnOf(int series) const {
    if (series == 1)
        return PlanTurn{xAngRot, yAngRot, zAngRot};
    if (series >= 2 && series < 2 + static_cast<int>(laterPlanTurns.size()))
        return laterPlanTurns[series - 2];
    return PlanTurn{};
}

void ProjectSettings::SetPlanTurn(int series, const PlanTurn& turn) {
    if (series == 1) {
        xAngRot = turn.x;
        yAngRot = turn.y;
        zAngRot = turn.z;
    } else if (series >= 2 && series < 2 + static_cast<int>(laterPlanTurns.size())) {
        laterPlanTurns[series - 2] = turn;
    }
}
