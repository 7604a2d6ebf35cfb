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
