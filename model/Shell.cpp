#include "model/Shell.h"

#include <utility>

#include "model/MainFrameState.h"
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
