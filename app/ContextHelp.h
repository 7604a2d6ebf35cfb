#pragma once

#include <string>

#include "app/MainFrame.h"
#include "host/DialogHelp.h"

class QDialog;

// The topic of what the main window is doing: the dimension mode, the
// stitch line and the joining of a partial plan, else the first open dialog
// of the help table, else the contents.
std::string ContextHelpTopic(const CMainFrame& frame);
// The topic of a modeless dialog's own help (F1 inside it); empty when it
// has none and the main window's topic applies.
std::string DialogHelpTopic(CMainFrame::Dialog which);
// F1 inside a modeless dialog the main window opened.
void AddDialogHelp(CMainFrame& frame, CMainFrame::Dialog which, QDialog* dialog);
