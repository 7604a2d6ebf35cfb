#pragma once

#include <string>

// The help pages installed with the program (data folder + "help/"), shown
// by the desktop's viewer. A topic is a page's file name, "begin.htm"; the
// empty topic is the contents page.

// The full path of a topic's page.
std::string HelpPagePath(const std::string& topic);
// Opens the topic's page; false when it could not be opened.
bool ShowHelpTopic(const std::string& topic);
// The calibration guide installed with the program.
std::string CalibrationGuidePath();
