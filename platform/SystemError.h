#pragma once

#include <string>
#include <string_view>

// The system's error texts in the user's words: a Russian reason with the
// system's token in parentheses for whoever looks into the fault, for
// example "слишком длинное имя файла (ENAMETOOLONG)".
namespace platform {

// With a detail it follows the token, such as the step that failed:
// "диск заполнен (ENOSPC, Failed WriteStream)".
std::string SystemErrorText(int errorNumber, std::string_view detail = {});

// A reason the caller words itself, with the token and detail after it as
// above: "нет прав на запись (EACCES, Failed Commit)".
std::string ReasonWithToken(std::string_view reason, int errorNumber, std::string_view detail = {});

// The same for a text the system or Qt already made from an error number,
// in English ("File name too long") or in the locale's language; any other
// text is returned unchanged.
std::string RussianErrorText(const std::string& text);

}  // namespace platform
