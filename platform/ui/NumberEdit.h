#pragma once

#include <QString>

#include <limits>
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

inline constexpr double kMaxPenWidthMetres = platform::kMaxPenWidthMetres;

// The unit of a length in the scene; None for a value that is no length.
// A pen width is a length in metres from 0 up to kMaxPenWidthMetres.
enum class Length { None, Metres, Millimetres, PenWidth };

struct Rules {
    bool comma = true;             // a decimal comma as well as a point
    Length length = Length::None;  // a length is held within the scene's bound
    // A range of the value's own, when both are numbers: from `lo` to `hi`,
    // said with `unit` after it; it takes the place of `length`.
    double lo = std::numeric_limits<double>::quiet_NaN();
    double hi = std::numeric_limits<double>::quiet_NaN();
    const char* unit = "";
};

// The refusal of a value outside the rules' own range.
std::string OutOfRangeMessage(const Rules& rules);

// A refusal said of the field `name` ("«Расстояние»: введите число.");
// `message` alone without a name.
std::string NamedMessage(const char* name, const std::string& message);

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
    // The field as its label names it, for the refusal; none: unnamed.
    const char* name = nullptr;
};

// The first of `fields` whose text is refused (a pointer into them), with the
// refusal naming it.
struct FieldRefusal {
    const Field* field;
    std::string message;
};
std::optional<FieldRefusal> FirstRefusal(const std::vector<Field>& fields);

// Takes every field or none: the first refused one is reported and no value
// is written.
bool Take(const std::vector<Field>& fields);

// Takes the field when its text is taken, without a word otherwise: for an
// entry being left, whose wrong text waits for the step that says why.
bool TakeQuietly(const Field& field);

}  // namespace numberedit
