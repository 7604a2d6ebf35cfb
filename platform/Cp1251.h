#pragma once

#include <string>
#include <string_view>

// Windows-1251 is the code page of every file the program shares with the
// Windows version. Inside the program text is UTF-8; these two functions are
// the only crossing point.
namespace platform {

// Every byte has a character (0x98, unassigned in the code page, maps to
// U+0098 as Windows does), so any byte string survives a round trip.
std::string Cp1251ToUtf8(std::string_view bytes);

// Characters the code page cannot hold, and malformed UTF-8, become '?'.
// Callers that must keep every character write them as references first
// (CharRefsOutsideCp1251) or tell the user which are lost (CharsOutsideCp1251).
std::string Utf8ToCp1251(std::string_view utf8);

// Whether the code page has the character.
bool Cp1251Holds(char32_t cp);

// The text with every character the code page lacks written as a decimal
// character reference ("₽" -> "&#8381;"), as XML and HTML read them back;
// all else, malformed bytes too, as it is.
std::string CharRefsOutsideCp1251(std::string_view utf8);

// The characters of the text the code page lacks, each once in the order
// they first appear, separated by spaces (for a message); empty when the
// code page holds the whole text.
std::string CharsOutsideCp1251(std::string_view utf8);

// Decodes UTF-8 into code points; malformed sequences become '?'.
std::u32string Utf8ToCodePoints(std::string_view utf8);
// The same as UTF-16, characters beyond the basic plane as surrogate pairs.
std::u16string Utf8ToUtf16(std::string_view utf8);
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace platform
