#pragma once

#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "platform/Numbers.h"

class QLineEdit;

// Numbers typed into edits. A text that is not one number is refused with a
// message; the edit keeps it for correction and gets the keyboard, and the
// value it stands for stays as it was.
namespace numberedit {

// How far from the origin a typed coordinate, distance or radius may lie.
inline constexpr double kSceneBoundMetres = platform::kSceneBoundMetres;

inline constexpr const char* kNotANumber = "Введите число.";

// The widest pen a line or curve of the Plan is drawn with, in metres: wide
// enough for any marking on a road, and far short of a band that covers the
// scene it documents.
inline constexpr double kMaxPenWidthMetres = 1;

// The unit of a length in the scene; None for a value that is no length.
// A pen width is a length in metres from 0 up to kMaxPenWidthMetres.
enum class Length { None, Metres, Millimetres, PenWidth };

struct Rules {
    bool comma = true;             // a decimal comma as well as a point
    Length length = Length::None;  // a length is held within the scene's bound
};

// The refusal of a length beyond the scene, naming the bound in its unit;
// for a pen width, its range.
std::string BeyondSceneMessage(Length length);

// The whole text as one finite number, spaces around it allowed; nothing for
// any other text.
std::optional<double> Parse(const QString& text, bool comma = true);

// The message the text earns under the rules; empty when it is taken.
std::string Problem(const QString& text, Rules rules = {});

// The number the text gives under the rules; nothing, and no message, when
// the text is refused.
std::optional<double> Value(const QString& text, Rules rules = {});

// The edit's number, or nothing after the refusal was shown.
std::optional<double> Read(QLineEdit* edit, Rules rules = {});

struct Field {
    QLineEdit* edit;
    double* value;
    Rules rules = {};
};

// Takes every field or none: the first refused one is reported and no value
// is written.
bool Take(const std::vector<Field>& fields);

// Takes the field when its text is taken, without a word otherwise: for an
// entry being left, whose wrong text waits for the step that says why.
bool TakeQuietly(const Field& field);

}  // namespace numberedit
