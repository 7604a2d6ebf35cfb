#include "model/NumberFormat.h"

#include <cmath>

#include "model/XmlDoc.h"
#include "platform/Numbers.h"

std::string FormatFixed(double value, int decimals) {
    return platform::FormatFixedPoint(value, decimals, false);
}

std::string FormatShown(double value, int decimals) {
    std::string text = FormatFixed(value, decimals);
    if (text.size() > 1 && text[0] == '-' &&
        text.find_first_not_of("0.", 1) == std::string::npos)
        text.erase(0, 1);
    return text;
}

std::string FormatInt(int value, int) { return platform::FormatInteger(value); }

std::string Int64ToText(std::int64_t value) { return platform::FormatInteger(value); }

// NaN and the infinities pass unchanged, as the C library reads them back.
double RoundTo6Decimals(double value) {
    if (!std::isfinite(value)) return value;
    return TextToDouble(platform::FormatFixedPoint(value, 6, false));
}

double RoundTo3Decimals(double value) {
    if (!std::isfinite(value)) return value;
    return TextToDouble(platform::FormatFixedPoint(value, 3, false));
}
