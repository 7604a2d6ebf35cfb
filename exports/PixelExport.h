#pragma once

#include <optional>
#include <string>

class Manag;

// The pixel coordinates of what is marked on the two shown photos: the
// corners A, B, C of each photo's measuring object and every situation
// point, the left photo first.

// The file's text (UTF-8, CR LF): "Первый снимок", the left page's block,
// two empty lines, "Второй снимок", the right page's block. A missing page
// gives a block without points.
std::string BuildPixelCoordinates(const Manag* left, const Manag* right);

// Asks for the text file to write ("Сохранить файл", *.txt); nothing when
// the user cancelled.
std::optional<std::string> AskTextFileName(const std::string& folder);

// Writes the text in Windows-1251 to `path`, replacing a file there only
// when the new one is complete. A failure is reported in a message box.
bool ExportPixelCoordinates(const Manag* left, const Manag* right, const std::string& path);
