#include "calibration/ZephyrImport.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <system_error>

#include <pugixml.hpp>

#include "platform/Cp1251.h"
#include "platform/FileIO.h"
#include "platform/Numbers.h"

namespace {

bool IsWhite(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// The words of a text: its pieces between blanks (a tab is part of a word).
std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> words;
    SplitString(text, ' ', words);
    return words;
}

// A number read from the start of the text as a C-locale stream reads it;
// false for no number and for one that is not finite (too large).
bool ReadNumber(std::string_view text, double& value) {
    double v = 0;
    if (!platform::ParseDoublePrefix(text, v) || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

void SetNumber(std::string_view text, double& field) {
    ReadNumber(text, field);
}

// A text without the one blank that follows the colon of its line.
std::string WithoutLeadingBlank(std::string_view text) {
    if (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    return std::string(text);
}

// Stream-like reading of "W x H": an integer, a word, an integer, each after
// white space. Reading stops at the first item that does not fit.
void ReadResolution(std::string_view text, CalibMrvValues& values) {
    std::size_t pos = 0;
    auto skipWhite = [&] {
        while (pos < text.size() && IsWhite(text[pos]))
            ++pos;
    };
    auto readInt = [&](int& out) {
        skipWhite();
        const char* begin = text.data() + pos;
        const char* end = text.data() + text.size();
        if (begin < end && *begin == '+')
            ++begin;
        int v = 0;
        auto [ptr, ec] = std::from_chars(begin, end, v);
        if (ec != std::errc())
            return false;  // no digits, or too large for the field
        pos = static_cast<std::size_t>(ptr - text.data());
        out = v;
        return true;
    };
    int width = 0, height = 0;
    if (!readInt(width))
        return;
    values.width = width;
    skipWhite();
    const std::size_t wordStart = pos;
    while (pos < text.size() && !IsWhite(text[pos]))
        ++pos;
    if (pos == wordStart)
        return;
    if (readInt(height))
        values.height = height;
}

// Two words in the piece: the first one is the value, the second its unit or
// the next label.
bool FirstOfTwoWords(std::string_view piece, std::string& word) {
    std::vector<std::string> words = Words(piece);
    if (words.size() != 2)
        return false;
    word = words[0];
    return true;
}

bool IsValidUtf8(std::string_view bytes) {
    // Malformed sequences are the only ones that do not survive the round trip.
    std::string back;
    back.reserve(bytes.size());
    for (char32_t cp : platform::Utf8ToCodePoints(bytes))
        platform::AppendUtf8(back, cp);
    return back == bytes;
}

// The bytes of a text file as UTF-8: a UTF-8 mark dropped, Windows-1251
// converted when the text is not valid UTF-8.
bool DecodeText(std::string_view bytes, bool forceCp1251, std::string& text, std::string& error) {
    if (bytes.size() > kMaxZephyrFileBytes) {
        error = "Файл слишком велик для файла калибровки.";
        return false;
    }
    if (bytes.find('\0') != std::string_view::npos) {
        error = "Файл не является текстовым (возможно, он в кодировке UTF-16).";
        return false;
    }
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        text = std::string(bytes.substr(3));
        return true;
    }
    text = !forceCp1251 && IsValidUtf8(bytes) ? std::string(bytes) : platform::Cp1251ToUtf8(bytes);
    return true;
}

// The encoding named by the XML declaration, lower-cased; empty without one.
std::string DeclaredEncoding(std::string_view bytes) {
    if (!bytes.starts_with("<?xml"))
        return {};
    const std::string_view declaration = bytes.substr(0, bytes.find("?>"));
    const std::size_t at = declaration.find("encoding");
    if (at == std::string_view::npos)
        return {};
    const std::size_t open = declaration.find_first_of("\"'", at);
    if (open == std::string_view::npos)
        return {};
    const std::size_t close = declaration.find(declaration[open], open + 1);
    if (close == std::string_view::npos)
        return {};
    std::string name(declaration.substr(open + 1, close - open - 1));
    for (char& c : name)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return name;
}

bool ReadLimitedFile(const std::string& path, std::string& bytes, std::string& error) {
    return platform::ReadFileBytes(path, bytes, kMaxZephyrFileBytes, &error);
}

// pugixml's reason for a failed parse, in Russian.
std::string XmlParseReason(pugi::xml_parse_status status) {
    switch (status) {
        case pugi::status_no_document_element:
            return "в файле нет корневого элемента";
        case pugi::status_unrecognized_tag:
            return "нераспознанный тег";
        case pugi::status_bad_pi:
            return "ошибка в объявлении XML или инструкции обработки";
        case pugi::status_bad_comment:
            return "ошибка в комментарии";
        case pugi::status_bad_cdata:
            return "ошибка в разделе CDATA";
        case pugi::status_bad_doctype:
            return "ошибка в объявлении типа документа";
        case pugi::status_bad_pcdata:
            return "ошибка в тексте элемента";
        case pugi::status_bad_start_element:
            return "ошибка в открывающем теге";
        case pugi::status_bad_attribute:
            return "ошибка в атрибуте элемента";
        case pugi::status_bad_end_element:
            return "ошибка в закрывающем теге";
        case pugi::status_end_element_mismatch:
            return "закрывающий тег не соответствует открывающему";
        case pugi::status_append_invalid_root:
            return "недопустимый корневой элемент";
        case pugi::status_out_of_memory:
            return "недостаточно памяти";
        default:
            return "ошибка разбора";
    }
}

}  // namespace

bool SplitString(std::string_view text, char delimiter, std::vector<std::string>& pieces) {
    pieces.clear();
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t next = text.find(delimiter, pos);
        if (next == std::string_view::npos)
            next = text.size();
        if (next > pos)
            pieces.emplace_back(text.substr(pos, next - pos));
        pos = next + 1;
    }
    return text.find(delimiter) != std::string_view::npos;
}

void ParseZephyrTxtLine(std::string_view line, CalibMrvValues& values) {
    std::vector<std::string> pieces;
    SplitString(line, ':', pieces);
    std::string word;
    if (pieces.size() == 2) {
        if (Contains(pieces[0], "Camera Make")) {
            values.make = WithoutLeadingBlank(pieces[1]);
        } else if (Contains(pieces[0], "Camera Model")) {
            values.model = WithoutLeadingBlank(pieces[1]);
        } else if (Contains(pieces[0], "Image Resolution")) {
            ReadResolution(pieces[1], values);
        } else if (Contains(line, "Error:")) {
            if (FirstOfTwoWords(pieces[1], word))
                values.serial = word;
        }
    } else if (pieces.size() == 3) {
        if (Contains(line, "Fx:")) {
            if (FirstOfTwoWords(pieces[1], word))
                SetNumber(word, values.focus);
        } else if (Contains(line, "Cx:")) {
            if (FirstOfTwoWords(pieces[1], word))
                SetNumber(word, values.cx);
            SetNumber(pieces[2], values.cy);
        } else if (Contains(line, "P1:")) {
            if (FirstOfTwoWords(pieces[1], word))
                SetNumber(word, values.p1);
            SetNumber(pieces[2], values.p2);
        }
    } else if (pieces.size() == 4) {
        if (Contains(line, "K1:")) {
            if (FirstOfTwoWords(pieces[1], word))
                SetNumber(word, values.k1);
            if (FirstOfTwoWords(pieces[2], word))
                SetNumber(word, values.k2);
            SetNumber(pieces[3], values.k3);
        }
    }
}

bool ParseZephyrTxt(std::string_view bytes, CalibMrvValues& values, std::string& error) {
    std::string text;
    if (!DecodeText(bytes, false, text, error))
        return false;
    CalibMrvValues read = values;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t lf = text.find('\n', pos);
        if (lf == std::string::npos)
            lf = text.size();
        std::string_view line(text.data() + pos, lf - pos);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (!line.empty())
            ParseZephyrTxtLine(line, read);
        pos = lf + 1;
    }
    values = read;
    return true;
}

bool ParseZephyrXml(std::string_view bytes, CalibMrvValues& values, std::string& error) {
    // pugixml does not convert Windows-1251 itself.
    const std::string encoding = DeclaredEncoding(bytes);
    const bool cp1251 = encoding == "windows-1251" || encoding == "cp1251";
    std::string text;
    if (!DecodeText(bytes, cp1251, text, error))
        return false;
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed =
        doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) {
        // The line of the fault, counted in the text as parsed.
        const std::size_t offset = std::min(
            text.size(), static_cast<std::size_t>(std::max<std::ptrdiff_t>(parsed.offset, 0)));
        const auto line =
            1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n');
        error = "Файл не является файлом XML: " + XmlParseReason(parsed.status) + " (строка " +
                std::to_string(line) + ").";
        return false;
    }
    const pugi::xml_node camera = doc.child("calibrations").child("camera");
    if (!camera) {
        error = "В файле нет калибровки камеры (элемента calibrations/camera).";
        return false;
    }

    CalibMrvValues read = values;
    auto attribute = [&](const char* name, std::string& value) {
        const pugi::xml_attribute a = camera.attribute(name);
        if (!a)
            return false;
        value = a.value();
        return true;
    };
    std::string value;
    if (attribute("cameraMaker", value)) {
        std::size_t start = 0;
        while (start < value.size() && IsWhite(value[start]))
            ++start;
        std::size_t end = start;
        while (end < value.size() && !IsWhite(value[end]))
            ++end;
        read.make = value.substr(start, end - start);
    }
    if (attribute("cameraModel", value))
        read.model = value;
    for (auto [name, field] : {std::pair{"w", &read.width}, std::pair{"h", &read.height}}) {
        double v = 0;
        if (attribute(name, value) && ReadNumber(value, v) && v > -2147483649.0 && v < 2147483648.0)
            *field = static_cast<int>(v);  // truncated toward zero
    }
    for (auto [name, field] :
         {std::pair{"fx", &read.focus}, std::pair{"cx", &read.cx}, std::pair{"cy", &read.cy}}) {
        double v = 0;
        // Two decimals, as the number shows in the dialog.
        if (attribute(name, value) && ReadNumber(value, v))
            ReadNumber(platform::FormatFixedPoint(v, 2, false), *field);
    }
    for (auto [name, field] :
         {std::pair{"k1", &read.k1}, std::pair{"k2", &read.k2}, std::pair{"k3", &read.k3},
          std::pair{"p1", &read.p1}, std::pair{"p2", &read.p2}})
        if (attribute(name, value))
            SetNumber(value, *field);
    values = read;
    return true;
}

bool ImportZephyrTxt(const std::string& path, CalibMrvValues& values, std::string& error) {
    std::string bytes;
    return ReadLimitedFile(path, bytes, error) && ParseZephyrTxt(bytes, values, error);
}

bool ImportZephyrXml(const std::string& path, CalibMrvValues& values, std::string& error) {
    std::string bytes;
    return ReadLimitedFile(path, bytes, error) && ParseZephyrXml(bytes, values, error);
}
