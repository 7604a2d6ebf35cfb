#pragma once

#include <string>

#include "orientation/CalibrationRecord.h"

// The values a camera's calibration can have. Every place a calibration
// enters the program (typed, imported, read from the camera database, taken
// as the document's camera) holds it to these ranges, so no value the pose
// pass cannot compute with is stored or used.
//
// The ranges are generous for real lenses:
//  - width and height: whole pixels from 1 to 100000 (no sensor comes near);
//  - focal length: from a tenth of the frame's longer side to 100 times it.
//    The widest rectilinear lenses made are about a quarter of the frame
//    (9 mm on a 36 mm frame, 127 degrees across), a fisheye's nominal focal
//    length about a fifth; a tenth is a view of 157 degrees across the
//    frame, more than a pinhole model with distortion describes; far below
//    it (1e-5 px) every corner of a measuring object falls on one point.
//    The longest lens is 1200 mm on a 36 mm frame, 33 times;
//  - principal point: inside the frame, 0 < cx < width, 0 < cy < height;
//  - radial distortion K1, K2, K3 within -100 .. 100, tangential P1, P2
//    within -1 .. 1 (real lenses stay well under 1 and 0.01).
enum class CalibrationField { Width, Height, Focus, Cx, Cy, K1, K2, K3, P1, P2 };

inline constexpr CalibrationField kCalibrationFields[] = {
    CalibrationField::Width, CalibrationField::Height, CalibrationField::Focus,
    CalibrationField::Cx,    CalibrationField::Cy,     CalibrationField::K1,
    CalibrationField::K2,    CalibrationField::K3,     CalibrationField::P1,
    CalibrationField::P2};

inline constexpr double kMaxFrameSide = 100000;
inline constexpr double kSidesPerMinFocus = 10;  // the shortest focal length: side / 10
inline constexpr double kMaxFocusPerSide = 100;
inline constexpr double kMaxRadialDistortion = 100;
inline constexpr double kMaxTangentialDistortion = 1;

// The field as the camera dialogs label it: "Ширина", "Фокус", "Cx", "K1" ...
const char* CalibrationFieldName(CalibrationField field);

// The record's value of the field.
double CalibrationValue(const CalibrationRecord& record, CalibrationField field);
double& CalibrationValueRef(CalibrationRecord& record, CalibrationField field);

// Whether the value lies in the field's range. The focal length and the
// principal point are measured against the record's frame when its width
// and height are in range themselves, against the largest frame otherwise.
bool CalibrationValueFits(const CalibrationRecord& record, CalibrationField field);

// The range in words, for "нужно ..." and "Введите ...": "целое число от 1
// до 100000", "число от 600 до 600000", "число больше 0 и меньше 6000",
// "число от -100 до 100".
std::string CalibrationRangeText(const CalibrationRecord& record, CalibrationField field);

// The refusal of a typed value in the words of the settings sheet: the
// range, then the field: "Введите число от -100 до 100 (коэффициент
// дисторсии K1)."
std::string CalibrationRangeMessage(const CalibrationRecord& record, CalibrationField field);

// Empty when every value is in range; otherwise the first value that is
// not, named with its field and range: "Фокус = 1e+300 (нужно число от 600
// до 600000)". The field is handed back when asked for.
std::string CalibrationFault(const CalibrationRecord& record, CalibrationField* field = nullptr);

// The same for one field.
std::string CalibrationFieldFault(const CalibrationRecord& record, CalibrationField field);
