#include "platform/Cp1251.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>

namespace platform {
namespace {

// Unicode code points of the bytes 0x80..0xFF.
constexpr std::array<char16_t, 128> kHigh = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // C0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // C8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // D0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // D8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // E0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // E8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // F0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // F8
};

// The same table sorted by code point, for encoding.
struct Reverse {
    std::array<std::pair<char16_t, unsigned char>, 128> entries{};
    Reverse() {
        for (int i = 0; i < 128; ++i) entries[i] = {kHigh[i], static_cast<unsigned char>(0x80 + i)};
        std::sort(entries.begin(), entries.end());
    }
    int Find(char32_t cp) const {
        auto it = std::lower_bound(entries.begin(), entries.end(), cp,
                                   [](const auto& e, char32_t c) { return e.first < c; });
        if (it == entries.end() || it->first != cp) return -1;
        return it->second;
    }
};

const Reverse& ReverseTable() {
    static const Reverse table;
    return table;
}

}  // namespace

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string Cp1251ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        auto b = static_cast<unsigned char>(c);
        if (b < 0x80)
            out += c;
        else
            AppendUtf8(out, kHigh[b - 0x80]);
    }
    return out;
}

namespace {

// The character that starts at s[i]: its code point and length in bytes;
// false for a malformed sequence (then `len` is 1).
bool DecodeOne(std::string_view s, std::size_t i, char32_t& cp, std::size_t& len) {
    auto b = static_cast<unsigned char>(s[i]);
    char32_t min = 0;
    len = 1;
    if (b < 0x80) {
        cp = b;
        return true;
    } else if ((b & 0xE0) == 0xC0) {
        len = 2, cp = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        len = 3, cp = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        len = 4, cp = b & 0x07, min = 0x10000;
    } else {
        return false;
    }
    bool ok = i + len <= s.size();
    for (std::size_t k = 1; ok && k < len; ++k) {
        auto cb = static_cast<unsigned char>(s[i + k]);
        if ((cb & 0xC0) != 0x80)
            ok = false;
        else
            cp = (cp << 6) | (cb & 0x3F);
    }
    if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
        ok = false;
    if (!ok)
        len = 1;
    return ok;
}

// Calls `take` with each code point of the UTF-8 text; a malformed sequence
// gives one '?' and the decoding goes on at the next character.
template <class Take>
void DecodeUtf8(std::string_view s, Take take) {
    std::size_t i = 0;
    while (i < s.size()) {
        char32_t cp = 0;
        std::size_t len = 1;
        if (DecodeOne(s, i, cp, len)) {
            take(cp);
            i += len;
        } else {
            take(U'?');
            ++i;  // resynchronise on the next byte
            while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
        }
    }
}

bool IsAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::u32string Utf8ToCodePoints(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    DecodeUtf8(s, [&](char32_t cp) { out += cp; });
    return out;
}

std::u16string Utf8ToUtf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    DecodeUtf8(s, [&](char32_t cp) {
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    });
    return out;
}

std::string Utf8ToCp1251(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    // Plain ASCII needs no decoding.
    if (IsAscii(utf8)) {
        out.assign(utf8);
        return out;
    }
    const Reverse& table = ReverseTable();
    for (char32_t cp : Utf8ToCodePoints(utf8)) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else {
            int b = table.Find(cp);
            out += b < 0 ? '?' : static_cast<char>(b);
        }
    }
    return out;
}

bool Cp1251Holds(char32_t cp) {
    return cp < 0x80 || ReverseTable().Find(cp) >= 0;
}

std::string CharRefsOutsideCp1251(std::string_view utf8) {
    if (IsAscii(utf8))
        return std::string(utf8);
    std::string out;
    out.reserve(utf8.size() + 8);
    std::size_t i = 0;
    while (i < utf8.size()) {
        char32_t cp = 0;
        std::size_t len = 1;
        if (DecodeOne(utf8, i, cp, len) && !Cp1251Holds(cp))
            out.append("&#").append(std::to_string(static_cast<std::uint32_t>(cp))).append(";");
        else
            out.append(utf8, i, len);
        i += len;
    }
    return out;
}

std::string CharsOutsideCp1251(std::string_view utf8) {
    std::string out;
    if (IsAscii(utf8))
        return out;
    std::u32string seen;
    for (char32_t cp : Utf8ToCodePoints(utf8)) {
        if (Cp1251Holds(cp) || seen.find(cp) != std::u32string::npos)
            continue;
        seen += cp;
        if (!out.empty())
            out += ' ';
        AppendUtf8(out, cp);
    }
    return out;
}

}  // namespace platform
