#pragma once

#include <QString>

#include <optional>

class QGridLayout;
class QLineEdit;
class QToolButton;
class QWidget;

// The number fields of the settings sheet.
namespace settingsfields {

// The number a field's whole text gives, with a point or a comma; nothing
// for any other text.
std::optional<double> ReadTypedNumber(const QString& text);

// The values a field takes, and what a refused text is told: the range,
// named with the field. Every refusal, a text that is no number included,
// says it, and the field shows the value in effect again.
struct Range {
    double min = 0;
    double max = 0;
    bool aboveMin = false;  // the minimum itself is refused
    bool belowMax = false;  // the maximum itself is refused
    bool whole = false;     // whole numbers only
    const char* says = "";  // UTF-8

    bool Holds(double value) const;
};

// The number the text gives when it lies in the range; nothing otherwise.
std::optional<double> InRange(const QString& text, const Range& range);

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
