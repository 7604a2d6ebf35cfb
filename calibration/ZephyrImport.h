#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "calibration/CalibMrvValues.h"

// Reading a camera calibration made by 3DF Zephyr: its text report
// ("Camera Make: ...", "Fx: ... Fy: ...") and its XML export
// (<calibrations><camera cameraMaker=... fx=... /></calibrations>).
//
// A value the file does not name, or names with a text that is not a finite
// number (or, for the sizes, not a whole number of int range), leaves the
// field as it was. A file that cannot be read as such a calibration changes
// nothing at all and gives the reason.

// Larger files are not calibration reports (a real one is a few kilobytes):
// they are refused before they are read.
inline constexpr std::size_t kMaxZephyrFileBytes = 1024 * 1024;

// Cuts the text at every delimiter; the non-empty pieces, in order, form the
// list. True when the delimiter occurs in the text at all.
bool SplitString(std::string_view text, char delimiter, std::vector<std::string>& pieces);

// One line of the text report (UTF-8, without its line end).
void ParseZephyrTxtLine(std::string_view line, CalibMrvValues& values);

// The whole text report as read from its file (UTF-8, or Windows-1251 when it
// is not valid UTF-8; LF or CR LF line ends). False, with `values` untouched
// and the reason in `error`, when the bytes are not a text (NUL bytes, such
// as UTF-16) or too long.
bool ParseZephyrTxt(std::string_view bytes, CalibMrvValues& values, std::string& error);

// The XML export. The text is made UTF-8 first (a Windows-1251 file is
// converted). False, with `values` untouched, when it is not well-formed XML,
// has no element calibrations/camera, or is too long.
bool ParseZephyrXml(std::string_view bytes, CalibMrvValues& values, std::string& error);

// The same from files; a file that cannot be opened, is not a regular file or
// is larger than kMaxZephyrFileBytes is refused without being read.
bool ImportZephyrTxt(const std::string& path, CalibMrvValues& values, std::string& error);
bool ImportZephyrXml(const std::string& path, CalibMrvValues& values, std::string& error);
