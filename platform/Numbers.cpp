#include "platform/Numbers.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace platform {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

std::string FormatGeneral(double value, int precision) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general,
                             precision < 1 ? 1 : precision);
    return std::string(buf, res.ptr);
}

std::string FormatFixedPoint(double value, int decimals, bool alwaysPoint) {
    if (decimals < 0) decimals = 0;
    // Fixed notation of a large double can run to 300+ digits.
    std::string out(400 + decimals, '\0');
    auto res = std::to_chars(out.data(), out.data() + out.size(), value,
                             std::chars_format::fixed, decimals);
    out.resize(res.ptr - out.data());
    if (alwaysPoint && decimals == 0 && std::isfinite(value)) out += '.';
    return out;
}

std::string FormatInteger(std::int64_t value) {
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}

std::string FormatUnsigned(std::uint64_t value) {
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}

bool ParseDoublePrefix(std::string_view text, double& value, std::size_t* used) {
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t mantissa = i;
    std::size_t digits = 0;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    std::size_t end = i;
    // An exponent counts only when it has digits: "1e" and "1e+" read as 1.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        if (j < text.size() && IsDigit(text[j])) {
            while (j < text.size() && IsDigit(text[j])) ++j;
            end = j;
        }
    }
    double v = 0;
    auto res = std::from_chars(text.data() + mantissa, text.data() + end, v,
                               std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
        // Too large gives infinity, too small zero, as strtod does.
        const auto e = text.find_first_of("eE", mantissa);
        const bool tiny = e < end && text.substr(e + 1, 1) == "-";
        v = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    value = negative ? -v : v;
    if (used) *used = end;
    return true;
}

bool ParseFiniteNumber(std::string_view text, double& value) {
    double v = 0;
    std::size_t used = 0;
    if (!ParseDoublePrefix(text, v, &used) || !std::isfinite(v))
        return false;
    for (std::size_t i = used; i < text.size(); ++i)
        if (!IsSpace(text[i]))
            return false;
    value = v;
    return true;
}

}  // namespace platform
