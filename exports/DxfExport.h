#pragma once

#include <string>

class ManagPlan;

// The plan's points (with their labels), its measuring object and its
// straight lines (for the general plan those of its placed parts, with every
// part's measuring object) as an AutoCAD release 10 DXF file (Windows-1251 texts,
// CR LF line ends; label height dxfText) at `path`, which the caller chose. An empty path writes
// nothing; a file that cannot be written is reported in a message box. Labels
// with characters Windows-1251 lacks are named first, and the user may cancel.
// True when the file was written.
bool ExportPlanToDxf(ManagPlan& plan, const std::string& path);

// The same for the plan the Plan view shows.
bool ExportPlanToDxf(const std::string& path);

// The file's text (UTF-8, CR LF) without writing it.
std::string BuildPlanDxf(ManagPlan& plan);
