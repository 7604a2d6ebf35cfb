/*
 * Checks and reads numbers typed into line edits. ParseWhole accepts a trimmed text only when
 * ParseDoublePrefix consumes all of it. Problem then applies the rules' own range when both ends
 * are set, else the scene bound for the length kind, and returns the refusal text. Parse, Value,
 * Read, Take and TakeQuietly build on Problem and Parse. Those given an edit show the refusal and
 * return the keyboard to that edit with its text selected.
 */
#include "platform/ui/NumberEdit.h"

#include <QLineEdit>

#include <cmath>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/Numbers.h"

namespace numberedit {

namespace {

// The whole text as a number; infinite when it is too large for a double.
std::optional<double> ParseWhole(const QString& text, bool comma) {
    std::string s = text.trimmed().toStdString();
    // With commas allowed, every comma becomes a point, so "1,5" reads as 1.5.
    if (comma)
        for (char& c : s)
            if (c == ',')
                c = '.';
    double value = 0;
    std::size_t used = 0;
    // A text with anything left after the number is refused, as is an empty one.
    if (s.empty() || !platform::ParseDoublePrefix(s, value, &used) || used != s.size())
        return std::nullopt;
    return value;
}

double Bound(Length length) {
    // The same bound expressed in millimetres is a thousand times the metres figure.
    return length == Length::Millimetres ? kSceneBoundMetres * 1000 : kSceneBoundMetres;
}

bool OwnRange(const Rules& rules) {
    return !std::isnan(rules.lo) && !std::isnan(rules.hi);
}

bool WithinBound(double value, Length length) {
    if (length == Length::None)
        return true;
    if (length == Length::PenWidth)
        return value >= 0 && value <= kMaxPenWidthMetres;
    return std::fabs(value) <= Bound(length);
}

}  // namespace

std::string BeyondSceneMessage(Length length) {
    if (length == Length::PenWidth)
        return "Введите число от 0 до " + platform::FormatGeneral(kMaxPenWidthMetres, 15) +
               " м (толщина линии на Плане в метрах).";
    const std::string bound = platform::FormatGeneral(Bound(length), 15);
    const char* unit = length == Length::Millimetres ? " мм" : " м";
    return "Введите число от -" + bound + " до " + bound + unit + " (не больше 100 км).";
}

// The unit gets a space before it only when it is not empty, giving "… до 10 мм." or "… до 10.".
std::string OutOfRangeMessage(const Rules& rules) {
    return "Введите число от " + platform::FormatGeneral(rules.lo, 15) + " до " +
           platform::FormatGeneral(rules.hi, 15) + (*rules.unit ? " " : "") + rules.unit + ".";
}

std::string NamedMessage(const char* name, const std::string& message) {
    if (!name || !*name)
        return message;
    // The message goes on after the name: its first letter small.
    QString rest = QString::fromStdString(message);
    if (!rest.isEmpty())
        rest[0] = rest[0].toLower();
    return std::string("«") + name + "»: " + rest.toStdString();
}

std::optional<double> Parse(const QString& text, bool comma) {
    const std::optional<double> value = ParseWhole(text, comma);
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

std::string Problem(const QString& text, Rules rules) {
    const std::optional<double> value = ParseWhole(text, rules.comma);
    if (!value)
        return kNotANumber;
    // The own range is checked first and replaces the scene bound; the test is negated so that a
    // NaN value is refused as well.
    if (OwnRange(rules)) {
        if (!(*value >= rules.lo && *value <= rules.hi))
            return OutOfRangeMessage(rules);
        return {};
    }
    // An overflowing text parses as infinite. For a length it is refused as beyond the scene; with
    // Length::None it passes the bound and is refused at the finiteness check as no number.
    if (!WithinBound(*value, rules.length))
        return BeyondSceneMessage(rules.length);
    if (!std::isfinite(*value))
        return kNotANumber;
    return {};
}

std::optional<double> Value(const QString& text, Rules rules) {
    if (!Problem(text, rules).empty())
        return std::nullopt;
    return Parse(text, rules.comma);
}

namespace {

void Refuse(QLineEdit* edit, const std::string& message) {
    platform::ShowMessage(message);
    // The text stays for correction, selected and under the keyboard.
    edit->setFocus();
    edit->selectAll();
}

}  // namespace

std::optional<double> Read(QLineEdit* edit, Rules rules) {
    const std::string problem = Problem(edit->text(), rules);
    if (!problem.empty()) {
        Refuse(edit, problem);
        return std::nullopt;
    }
    return Parse(edit->text(), rules.comma);
}

// Fields are checked in order, stopping at the first refused one; the returned pointer points into
// `fields`, so it is valid only while that vector lives.
std::optional<FieldRefusal> FirstRefusal(const std::vector<Field>& fields) {
    for (const Field& f : fields) {
        const std::string problem = Problem(f.edit->text(), f.rules);
        if (!problem.empty())
            return FieldRefusal{&f, NamedMessage(f.name, problem)};
    }
    return std::nullopt;
}

bool Take(const std::vector<Field>& fields) {
    // All fields are checked before any is written, so a refusal leaves every value as it was, and
    // only the first refused field is reported.
    if (const std::optional<FieldRefusal> refusal = FirstRefusal(fields)) {
        Refuse(refusal->field->edit, refusal->message);
        return false;
    }
    // Every text is taken: writing a value changes no edit's text.
    for (const Field& f : fields)
        *f.value = *Parse(f.edit->text(), f.rules.comma);
    return true;
}

// The value is written only when Value gives one; no message is shown and the keyboard stays where
// it is.
bool TakeQuietly(const Field& field) {
    const std::optional<double> value = Value(field.edit->text(), field.rules);
    if (value)
        *field.value = *value;
    return value.has_value();
}

}  // namespace numberedit
