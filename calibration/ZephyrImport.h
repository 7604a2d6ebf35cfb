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
// A value the file does not name leaves the field as it was. A value the
// camera cannot have (no number, or out of the field's range, see
// CalibrationLimits.h; the focal length and principal point measured against
// the frame in effect after the file) refuses the whole file, as does a file
// that cannot be read as such a calibration: nothing changes and the reason
// names the field, the value and the range.

// Larger files are not calibration reports (a real one is a few kilobytes):
// they are refused before they are read.
inline constexpr std::size_t kMaxZephyrFileBytes = 1024 * 1024;

// Cuts the text at every delimiter; the non-empty pieces, in order, form the
// list. True when the delimiter occurs in the text at all.
bool SplitString(std::string_view text, char delimiter, std::vector<std::string>& pieces);

// One line of the text report (UTF-8, without its line end). False, with
// `values` untouched and the reason in `error`, for a value that is refused.
bool ParseZephyrTxtLine(std::string_view line, CalibMrvValues& values, std::string& error);

// The whole text report as read from its file (UTF-8, or Windows-1251 when it
// is not valid UTF-8; LF or CR LF line ends). False, with `values` untouched
// and the reason in `error`, when the bytes are not a text (NUL bytes, such
// as UTF-16), too long, or name a value that is refused.
bool ParseZephyrTxt(std::string_view bytes, CalibMrvValues& values, std::string& error);

// The XML export. The text is made UTF-8 first (a Windows-1251 file is
// converted). False, with `values` untouched, when it is not well-formed XML,
// has no element calibrations/camera, is too long, or names a value that is
// refused.
bool ParseZephyrXml(std::string_view bytes, CalibMrvValues& values, std::string& error);

// The same from files; a file that cannot be opened, is not a regular file or
// is larger than kMaxZephyrFileBytes is refused without being read.
bool ImportZephyrTxt(const std::string& path, CalibMrvValues& values, std::string& error);
bool ImportZephyrXml(const std::string& path, CalibMrvValues& values, std::string& error);
