/*
 * Turns the bytes of a text file into UTF-8: any NUL byte refuses them, a leading UTF-8 mark is
 * dropped, well-formed UTF-8 is kept, and anything else is converted from Windows-1251.
 */
#include "platform/TextFile.h"

#include "platform/Cp1251.h"

namespace platform {

bool IsValidUtf8(std::string_view bytes) {
    // Malformed sequences are the only ones that do not survive the round trip.
    std::string back;
    back.reserve(bytes.size());
    for (char32_t cp : Utf8ToCodePoints(bytes))
        AppendUtf8(back, cp);
    return back == bytes;
}

bool DecodeTextFile(std::string_view bytes, std::string& text, bool cp1251) {
    if (bytes.find('\0') != std::string_view::npos)
        return false;
    // With the mark present, the rest is taken as UTF-8 unchecked, even when `cp1251` is set.
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        text = std::string(bytes.substr(3));
        return true;
    }
    text = !cp1251 && IsValidUtf8(bytes) ? std::string(bytes) : Cp1251ToUtf8(bytes);
    return true;
}

std::string NotATextMessage(std::string_view path) {
    const std::string file = path.empty() ? "Файл" : "Файл «" + std::string(path) + "»";
    return file + " не является текстовым (возможно, он в кодировке UTF-16).";
}

}  // namespace platform
