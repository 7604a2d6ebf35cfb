#pragma once

#include <string>
#include <string_view>

// The system's error texts in the user's words: a Russian reason with the
// system's token in parentheses for whoever looks into the fault, for
// example "слишком длинное имя файла (ENAMETOOLONG)".
namespace platform {

std::string SystemErrorText(int errorNumber);

// The same with a detail for whoever looks into the fault after the token,
// such as the step that failed: "диск заполнен (ENOSPC, Failed WriteStream)".
std::string SystemErrorText(int errorNumber, std::string_view detail);

// The system's name of the error number ("ENOSPC"), or the number itself.
std::string SystemErrorToken(int errorNumber);

// The same for a text the system or Qt already made from an error number,
// in English ("File name too long") or in the locale's language; any other
// text is returned unchanged.
std::string RussianErrorText(const std::string& text);

}  // namespace platform
