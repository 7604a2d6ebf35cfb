#include "orientation/CalibrationLimits.h"

#include <algorithm>
#include <cmath>

#include "platform/Numbers.h"

namespace {

struct Limits {
    double min = 0;
    double max = 0;
    bool aboveMin = false;  // the minimum itself is refused
    bool belowMax = false;  // the maximum itself is refused
    bool whole = false;
};

bool SideFits(double v) {
    return std::isfinite(v) && v >= 1 && v <= kMaxFrameSide && v == std::trunc(v);
}

// The frame the focal length and principal point are measured against.
bool FrameKnown(const CalibrationRecord& r) {
    return SideFits(r.width) && SideFits(r.height);
}

Limits LimitsOf(const CalibrationRecord& r, CalibrationField field) {
    const bool frame = FrameKnown(r);
    switch (field) {
        case CalibrationField::Width:
        case CalibrationField::Height:
            return {1, kMaxFrameSide, false, false, true};
        case CalibrationField::Focus: {
            // Without a frame of its own, the loosest bounds: those of the
            // smallest frame below and of the largest above. Divided, not
            // multiplied by a tenth, so that the bound is the decimal it reads.
            const double longer = std::max(r.width, r.height);
            return {(frame ? longer : 1) / kSidesPerMinFocus,
                    kMaxFocusPerSide * (frame ? longer : kMaxFrameSide), false, false, false};
        }
        case CalibrationField::Cx:
            return {0, frame ? r.width : kMaxFrameSide, true, true, false};
        case CalibrationField::Cy:
            return {0, frame ? r.height : kMaxFrameSide, true, true, false};
        case CalibrationField::K1:
        case CalibrationField::K2:
        case CalibrationField::K3:
            return {-kMaxRadialDistortion, kMaxRadialDistortion, false, false, false};
        case CalibrationField::P1:
        case CalibrationField::P2:
            break;
    }
    return {-kMaxTangentialDistortion, kMaxTangentialDistortion, false, false, false};
}

std::string Number(double v) {
    return platform::FormatGeneral(v, 15);
}

const char* Description(CalibrationField field) {
    switch (field) {
        case CalibrationField::Width:
            return "ширина снимка в пикселях";
        case CalibrationField::Height:
            return "высота снимка в пикселях";
        case CalibrationField::Focus:
            return "фокус в пикселях: от десятой доли до стократной большей стороны снимка";
        case CalibrationField::Cx:
            return "Cx в пикселях: главная точка лежит внутри снимка";
        case CalibrationField::Cy:
            return "Cy в пикселях: главная точка лежит внутри снимка";
        case CalibrationField::K1:
            return "коэффициент дисторсии K1";
        case CalibrationField::K2:
            return "коэффициент дисторсии K2";
        case CalibrationField::K3:
            return "коэффициент дисторсии K3";
        case CalibrationField::P1:
            return "коэффициент дисторсии P1";
        case CalibrationField::P2:
            break;
    }
    return "коэффициент дисторсии P2";
}

}  // namespace

const char* CalibrationFieldName(CalibrationField field) {
    switch (field) {
        case CalibrationField::Width:
            return "Ширина";
        case CalibrationField::Height:
            return "Высота";
        case CalibrationField::Focus:
            return "Фокус";
        case CalibrationField::Cx:
            return "Cx";
        case CalibrationField::Cy:
            return "Cy";
        case CalibrationField::K1:
            return "K1";
        case CalibrationField::K2:
            return "K2";
        case CalibrationField::K3:
            return "K3";
        case CalibrationField::P1:
            return "P1";
        case CalibrationField::P2:
            break;
    }
    return "P2";
}

double& CalibrationValueRef(CalibrationRecord& r, CalibrationField field) {
    switch (field) {
        case CalibrationField::Width:
            return r.width;
        case CalibrationField::Height:
            return r.height;
        case CalibrationField::Focus:
            return r.fpix;
        case CalibrationField::Cx:
            return r.cx;
        case CalibrationField::Cy:
            return r.cy;
        case CalibrationField::K1:
            return r.k1;
        case CalibrationField::K2:
            return r.k2;
        case CalibrationField::K3:
            return r.k3;
        case CalibrationField::P1:
            return r.p1;
        case CalibrationField::P2:
            break;
    }
    return r.p2;
}

double CalibrationValue(const CalibrationRecord& r, CalibrationField field) {
    return CalibrationValueRef(const_cast<CalibrationRecord&>(r), field);
}

bool CalibrationValueFits(const CalibrationRecord& r, CalibrationField field) {
    const double v = CalibrationValue(r, field);
    const Limits l = LimitsOf(r, field);
    if (!std::isfinite(v))
        return false;
    if (l.aboveMin ? !(v > l.min) : !(v >= l.min))
        return false;
    if (l.belowMax ? !(v < l.max) : !(v <= l.max))
        return false;
    return !l.whole || v == std::trunc(v);
}

std::string CalibrationRangeText(const CalibrationRecord& r, CalibrationField field) {
    const Limits l = LimitsOf(r, field);
    std::string text = l.whole ? "целое число " : "число ";
    if (!l.aboveMin && !l.belowMax)
        return text + "от " + Number(l.min) + " до " + Number(l.max);
    text += (l.aboveMin ? "больше " : "не меньше ") + Number(l.min);
    return text + " и " + (l.belowMax ? "меньше " : "не больше ") + Number(l.max);
}

std::string CalibrationRangeMessage(const CalibrationRecord& r, CalibrationField field) {
    return "Введите " + CalibrationRangeText(r, field) + " (" + Description(field) + ").";
}

std::string CalibrationFieldFault(const CalibrationRecord& r, CalibrationField field) {
    if (CalibrationValueFits(r, field))
        return {};
    return std::string(CalibrationFieldName(field)) + " = " +
           platform::FormatGeneral(CalibrationValue(r, field), 6) + " (нужно " +
           CalibrationRangeText(r, field) + ")";
}

std::string CalibrationFault(const CalibrationRecord& r, CalibrationField* field) {
    for (CalibrationField f : kCalibrationFields) {
        std::string fault = CalibrationFieldFault(r, f);
        if (!fault.empty()) {
            if (field)
                *field = f;
            return fault;
        }
    }
    return {};
}
