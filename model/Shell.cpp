#include "model/Shell.h"

#include <utility>

#include "model/MainFrameState.h"
#include "model/Manag.h"
#include "model/ToolMode.h"

bool Shell::ResetMode(bool) {
    FrameState().iMode = ToolMode::None;
    FrameState().bEditIdle = true;
    return true;
}

namespace {
Shell g_default;
Shell* g_shell = nullptr;
}  // namespace

Shell& ShellInstance() { return g_shell ? *g_shell : g_default; }

Shell* SetShellInstance(Shell* shell) { return std::exchange(g_shell, shell); }

void RefreshPlan() {
    Shell& shell = ShellInstance();
    if (shell.ActiveView() != ViewId::Plan) return;
    if (Manag* plan = shell.ShownPlan()) plan->SaveUndoPoint();
}
