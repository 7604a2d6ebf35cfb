#pragma once

#include <vector>

#include "model/ValueRange.h"
#include "platform/ui/NumberEdit.h"

// Numbers typed into the fields of the drawing dialogs, taken as a document
// keeps them: the field shows, the drawing uses and the file holds one value.
namespace typedfield {

// The rules of a field that takes the values of `range`.
constexpr numberedit::Rules In(const ValueRange& range) {
    return {.comma = true,
            .length = numberedit::Length::None,
            .lo = range.lo,
            .hi = range.hi,
            .unit = range.unit};
}

// The value a document reads back for `value` (six significant digits).
double Stored(double value);

// numberedit::Take, then each value rounded to what a document keeps and
// shown so in its edit: what the field shows is what reopens.
bool Take(const std::vector<numberedit::Field>& fields);
// numberedit::TakeQuietly, rounded the same way.
bool TakeQuietly(const numberedit::Field& field);
// The value as an edit shows it.
void Show(QLineEdit* edit, double value);

}  // namespace typedfield
