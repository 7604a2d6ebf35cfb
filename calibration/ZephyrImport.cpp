#include "calibration/ZephyrImport.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <tuple>

#include <pugixml.hpp>

#include "orientation/CalibrationLimits.h"
#include "platform/Cp1251.h"
#include "platform/FileIO.h"
#include "platform/Numbers.h"
#include "platform/TextFile.h"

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

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsWhite(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsWhite(text.back()))
        text.remove_suffix(1);
    return text;
}

// The refusal of the whole file for one value: the field as the dialog names
// it, the text the file gives, cut when it is long, and the field's range.
std::string Refusal(CalibrationField field, std::string_view text, const CalibMrvValues& values) {
    constexpr std::size_t kShown = 40;
    const std::u32string chars = platform::Utf8ToCodePoints(Trim(text));
    std::string shown;
    for (std::size_t i = 0; i < chars.size() && i < kShown; ++i)
        platform::AppendUtf8(shown, chars[i]);
    if (chars.size() > kShown)
        shown += "…";
    return "Неверное значение поля «" + std::string(CalibrationFieldName(field)) + "»: «" + shown +
           "» (нужно " + CalibrationRangeText(RecordOf(values), field) + ").";
}

// The values a file named, with their texts: each is checked against its
// range once the values around it (the frame) are known.
using Named = std::vector<std::pair<CalibrationField, std::string>>;

// Empty when every named value lies in its range with the frame of `values`.
bool CheckNamed(const Named& named, const CalibMrvValues& values, std::string& refused) {
    const CalibrationRecord record = RecordOf(values);
    for (const auto& [field, text] : named) {
        if (!CalibrationValueFits(record, field)) {
            refused = Refusal(field, text, values);
            return false;
        }
    }
    return true;
}

// A number of the file for a field: taken when it is a finite number, else
// the refusal. With `decimals` it is rounded as the dialog shows it. Its
// range is checked with the others (CheckNamed).
bool SetNumber(CalibrationField field, std::string_view text, const CalibMrvValues& values,
               double& out, Named& named, std::string& refused, int decimals = -1) {
    double v = 0;
    bool ok = ReadNumber(text, v);
    if (ok && decimals >= 0)
        ok = ReadNumber(platform::FormatFixedPoint(v, decimals, false), v);
    if (!ok) {
        refused = Refusal(field, text, values);
        return false;
    }
    out = v;
    named.emplace_back(field, std::string(Trim(text)));
    return true;
}

// A text without the one blank that follows the colon of its line.
std::string WithoutLeadingBlank(std::string_view text) {
    if (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    return std::string(text);
}

// Stream-like reading of "W x H": an integer, a word, an integer, each after
// white space. Reading stops quietly where the text ends; an integer that is
// there but is no size refuses the line.
void ReadResolution(std::string_view text, CalibMrvValues& values, Named& named,
                    std::string& refused) {
    std::size_t pos = 0;
    auto skipWhite = [&] {
        while (pos < text.size() && IsWhite(text[pos]))
            ++pos;
    };
    auto word = [&](std::size_t from) {
        std::size_t end = from;
        while (end < text.size() && !IsWhite(text[end]))
            ++end;
        return text.substr(from, end - from);
    };
    // True when a size was read; false, with `refused` set or not, otherwise.
    auto readSize = [&](CalibrationField field, int& out) {
        skipWhite();
        if (pos == text.size())
            return false;
        const char* begin = text.data() + pos;
        const char* end = text.data() + text.size();
        if (*begin == '+')
            ++begin;
        long long v = 0;
        auto [ptr, ec] = std::from_chars(begin, end, v);
        if (ec != std::errc() || v < 1 || v > static_cast<long long>(kMaxFrameSide)) {
            refused = Refusal(field, word(pos), values);
            return false;
        }
        named.emplace_back(field, std::string(word(pos)));
        pos = static_cast<std::size_t>(ptr - text.data());
        out = static_cast<int>(v);
        return true;
    };
    int width = 0, height = 0;
    if (!readSize(CalibrationField::Width, width))
        return;
    values.width = width;
    skipWhite();
    if (word(pos).empty())
        return;
    pos += word(pos).size();
    if (readSize(CalibrationField::Height, height))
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

// The bytes of a text file as UTF-8 (see platform::DecodeTextFile).
bool DecodeText(std::string_view bytes, bool forceCp1251, std::string& text, std::string& error) {
    if (bytes.size() > kMaxZephyrFileBytes) {
        error = "Файл слишком велик для файла калибровки.";
        return false;
    }
    if (!platform::DecodeTextFile(bytes, text, forceCp1251)) {
        error = platform::NotATextMessage();
        return false;
    }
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

namespace {

// One line of the report: its values into `read`, what it named into `named`.
bool ReadZephyrTxtLine(std::string_view line, CalibMrvValues& read, Named& named,
                       std::string& refused) {
    std::vector<std::string> pieces;
    SplitString(line, ':', pieces);
    std::string word;
    // Each value in turn; the first refused one ends the line.
    auto number = [&](CalibrationField field, std::string_view text, double& out) {
        return refused.empty() && SetNumber(field, text, read, out, named, refused);
    };
    using F = CalibrationField;
    if (pieces.size() == 2) {
        if (Contains(pieces[0], "Camera Make")) {
            read.make = WithoutLeadingBlank(pieces[1]);
        } else if (Contains(pieces[0], "Camera Model")) {
            read.model = WithoutLeadingBlank(pieces[1]);
        } else if (Contains(pieces[0], "Image Resolution")) {
            ReadResolution(pieces[1], read, named, refused);
        } else if (Contains(line, "Error:")) {
            if (FirstOfTwoWords(pieces[1], word))
                read.serial = word;
        }
    } else if (pieces.size() == 3) {
        if (Contains(line, "Fx:")) {
            if (FirstOfTwoWords(pieces[1], word))
                number(F::Focus, word, read.focus);
        } else if (Contains(line, "Cx:")) {
            if (FirstOfTwoWords(pieces[1], word))
                number(F::Cx, word, read.cx);
            number(F::Cy, pieces[2], read.cy);
        } else if (Contains(line, "P1:")) {
            if (FirstOfTwoWords(pieces[1], word))
                number(F::P1, word, read.p1);
            number(F::P2, pieces[2], read.p2);
        }
    } else if (pieces.size() == 4) {
        if (Contains(line, "K1:")) {
            if (FirstOfTwoWords(pieces[1], word))
                number(F::K1, word, read.k1);
            if (FirstOfTwoWords(pieces[2], word))
                number(F::K2, word, read.k2);
            number(F::K3, pieces[3], read.k3);
        }
    }
    return refused.empty();
}

}  // namespace

bool ParseZephyrTxtLine(std::string_view line, CalibMrvValues& values, std::string& error) {
    CalibMrvValues read = values;
    Named named;
    std::string refused;
    if (!ReadZephyrTxtLine(line, read, named, refused) || !CheckNamed(named, read, refused)) {
        error = refused;
        return false;
    }
    values = read;
    return true;
}

bool ParseZephyrTxt(std::string_view bytes, CalibMrvValues& values, std::string& error) {
    std::string text;
    if (!DecodeText(bytes, false, text, error))
        return false;
    CalibMrvValues read = values;
    Named named;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t lf = text.find('\n', pos);
        if (lf == std::string::npos)
            lf = text.size();
        std::string_view line(text.data() + pos, lf - pos);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        std::string refused;
        if (!line.empty() && !ReadZephyrTxtLine(line, read, named, refused)) {
            error = refused;
            return false;
        }
        pos = lf + 1;
    }
    // The frame may come after the values measured against it.
    if (!CheckNamed(named, read, error))
        return false;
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
    Named named;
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
    // Every value or none: the first one the camera cannot have refuses the file.
    using F = CalibrationField;
    for (auto [name, field, out] :
         {std::tuple{"w", F::Width, &read.width}, std::tuple{"h", F::Height, &read.height}}) {
        double v = 0;
        if (!attribute(name, value))
            continue;
        if (!SetNumber(field, value, read, v, named, error))
            return false;
        // Truncated toward zero; a size beyond int is refused with the others.
        v = std::trunc(v);
        if (!(v >= 1 && v <= kMaxFrameSide)) {
            error = Refusal(field, value, read);
            return false;
        }
        *out = static_cast<int>(v);
    }
    const std::tuple<const char*, F, double*, int> numbers[] = {
        // Two decimals, as the number shows in the dialog.
        {"fx", F::Focus, &read.focus, 2}, {"cx", F::Cx, &read.cx, 2},  {"cy", F::Cy, &read.cy, 2},
        {"k1", F::K1, &read.k1, -1},      {"k2", F::K2, &read.k2, -1}, {"k3", F::K3, &read.k3, -1},
        {"p1", F::P1, &read.p1, -1},      {"p2", F::P2, &read.p2, -1}};
    for (const auto& [name, field, out, decimals] : numbers) {
        if (attribute(name, value) && !SetNumber(field, value, read, *out, named, error, decimals))
            return false;
    }
    if (!CheckNamed(named, read, error))
        return false;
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
