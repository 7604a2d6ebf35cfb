#pragma once

// The program closed and started again as a user starts it: the state of
// the main window is made afresh, as a new process has it.

#include <gtest/gtest.h>

#include <QStringList>

#include <optional>

#include "app/MainFrame.h"
#include "app/ZelmarApp.h"
#include "model/MainFrameState.h"

namespace programstart {

// `start` ends (closing its main window) and the program starts anew with
// these arguments; `frame` is its main window, null when it did not start.
inline void Anew(std::optional<StartUp>& start, CMainFrame*& frame, const QStringList& arguments) {
    frame = nullptr;
    start.reset();
    FrameState() = MainFrameState{};
    start.emplace(StartProgram(arguments));
    ASSERT_EQ(start->exitCode, 0);
    frame = start->frame.get();
}

}  // namespace programstart
