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
