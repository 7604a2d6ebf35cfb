#include "document/ProjectData.h"

namespace {
ProjectData* g_installed = nullptr;
}

ProjectData& ProjectDataInstance() {
    static ProjectData fallback;
    return g_installed ? *g_installed : fallback;
}

void SetProjectDataInstance(ProjectData* data) { g_installed = data; }
