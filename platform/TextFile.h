#pragma once

#include <string>
#include <string_view>

// Text files that do not name their encoding (calibration reports, the notes
// template): the Windows version wrote them in Windows-1251, other programs
// and editors here write UTF-8.
namespace platform {

// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(std::string_view bytes);

// The bytes of such a file as UTF-8: a leading UTF-8 mark dropped, bytes
// that are valid UTF-8 taken as they are, any others read as Windows-1251;
// with `cp1251` set (the file says so) always as Windows-1251. False for
// bytes that are no text at all: NUL bytes, as UTF-16 and binary files hold.
bool DecodeTextFile(std::string_view bytes, std::string& text, bool cp1251 = false);

// Why DecodeTextFile refused the bytes, as a sentence; the file is named
// when its path is given.
std::string NotATextMessage(std::string_view path = {});

}  // namespace platform
