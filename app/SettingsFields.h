#pragma once

#include <QString>

#include <optional>
#include <string>

#include "model/SettingsLimits.h"

class QGridLayout;
class QLineEdit;
class QToolButton;
class QWidget;

// The number fields of the settings sheet.
namespace settingsfields {

// The number a field's whole text gives, with a point or a comma; nothing
// for any other text.
std::optional<double> ReadTypedNumber(const QString& text);

// The values a field takes: the stored setting's range, and what a refused
// text is told, derived from that range and naming the field. Every
// refusal, a text that is no number included, says it, and the field shows
// the value in effect again.
struct Range {
    settingslimits::Limit limit;
    const char* what = "";  // the field in the user's words, UTF-8
    const char* unit = "";  // after the upper bound: " м" or nothing

    bool Holds(double value) const { return limit.Holds(value); }
    // "Введите число от 0.5 до 1000 (шрифт узлов на снимке)."
    std::string Says() const;
};

// The number the text gives, when it lies in the range, as the document
// will keep it (six significant digits, whole numbers as they are); nothing
// otherwise.
std::optional<double> InRange(const QString& text, const Range& range);

// The text of `edit` taken into `value` when the range holds it, as the
// document will keep it; otherwise `value` stays and the range is said.
// Either way the field shows the value in effect, before anything is said:
// a box that takes the keyboard from the field finds nothing more to take.
// False when the text was refused.
bool TakeTyped(QLineEdit* edit, const Range& range, double& value);

// Values as the fields show them: floats with 6 significant digits, doubles
// with 15.
QString ShowFloat(double value);
QString ShowDouble(double value);

// A field with its up and down arrows (up raises the value).
struct SpinField {
    QLineEdit* edit = nullptr;
    QToolButton* up = nullptr;
    QToolButton* down = nullptr;
};

// Adds the labelled field as a row of the grid; its widgets are named
// `name`, `name`+"Up" and `name`+"Down".
SpinField AddSpinField(QGridLayout* grid, int row, const char* label, const char* name,
                       QWidget* parent);

}  // namespace settingsfields
