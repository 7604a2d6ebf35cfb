#pragma once

#include <string>

#include "app/MainFrame.h"

class QDialog;

// The help pages installed with the program (data folder + "help/"), shown
// by the desktop's viewer. A topic is a page's file name, "begin.htm"; the
// empty topic is the contents page.

// The full path of a topic's page.
std::string HelpPagePath(const std::string& topic);
// Opens the topic's page; false when it could not be opened.
bool ShowHelpTopic(const std::string& topic);

// The topic of what the main window is doing: the first open dialog of the
// help table, else the dimension mode, else the contents.
std::string ContextHelpTopic(const CMainFrame& frame);
// The topic of a modeless dialog's own help (F1 inside it); empty when it
// has none and the main window's topic applies.
std::string DialogHelpTopic(CMainFrame::Dialog which);
// F1 inside a modeless dialog the main window opened.
void AddDialogHelp(CMainFrame& frame, CMainFrame::Dialog which, QDialog* dialog);

// The calibration guide installed with the program.
std::string CalibrationGuidePath();
