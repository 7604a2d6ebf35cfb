#pragma once

#include <QLineEdit>
#include <QString>

#include <optional>

#include "host/TypedFields.h"
#include "model/ValueRange.h"
#include "platform/Numbers.h"
#include "platform/ui/NumberEdit.h"

// The number edits of the crater wizard, independent of the user's locale.
namespace crater_edits {

// Depths and heights are lengths in the scene.
inline constexpr numberedit::Rules kLength{.comma = true, .length = numberedit::Length::Metres};
// The accepted radius and a layer's consumption have ranges of their own.
inline constexpr numberedit::Rules kRadius = typedfield::In(ranges::kCraterRadius);
inline constexpr numberedit::Rules kConsumption = typedfield::In(ranges::kConsumption);

// The fields as their labels name them in a refusal.
inline constexpr const char* kDepthName = "Глубина воронки: принятое значение, м";
inline constexpr const char* kRadiusName = "Радиус воронки: принятое значение, м";
inline constexpr const char* kHeightName = "Высота слоя, м";
inline constexpr const char* kConsumptionName = "Удельный расход: принятое значение, кг/м^3";
inline constexpr const char* kChargeDepthName = "Глубина заложения заряда, м";

// A number typed in an edit, with a point or a comma, as the document keeps
// it; `value` stays as it was, and nothing is said, when the text is
// refused. The wizard's steps check the edits with typedfield::Take, which
// says why.
inline void Take(QLineEdit* edit, double& value, numberedit::Rules rules = kLength) {
    typedfield::TakeQuietly({edit, &value, rules});
}

// The same without touching the edit: for a value read while it is typed.
inline void Peek(const QLineEdit* edit, double& value, numberedit::Rules rules = kLength) {
    if (const std::optional<double> typed = numberedit::Value(edit->text(), rules))
        value = typedfield::Stored(*typed);
}

using typedfield::Show;

}  // namespace crater_edits
