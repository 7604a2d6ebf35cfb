#pragma once

#include <string>

// The system's error texts in the user's words: a Russian reason with the
// system's token in parentheses for whoever looks into the fault, for
// example "слишком длинное имя файла (ENAMETOOLONG)".
namespace platform {

std::string SystemErrorText(int errorNumber);

// The same for a text the system or Qt already made from an error number,
// in English ("File name too long") or in the locale's language; any other
// text is returned unchanged.
std::string RussianErrorText(const std::string& text);

}  // namespace platform
