#pragma once

#include "model/NodeRef.h"

// The main window's state that the core reads and writes: tool mode,
// selection and flags. The window owns the real one; the core reaches it
// through FrameState() so it never needs a widget.
struct MainFrameState {
    int iMode = 0;  // the current tool mode
    // The current selection, laid out like a NodeRef.
    int iSelNode = NodeRef::kNone;
    int iSelPage1 = NodeRef::kNone;
    int iSelPage2 = NodeRef::kNone;
    int iSelPage3 = NodeRef::kNone;
    NodeRefList listSelNodes;
    bool bCtrlDown = false;
    bool bEditIdle = true;
    bool bModified = false;
    bool bRedraw = true;
    bool stereoPending = false;
};

MainFrameState& FrameState();
