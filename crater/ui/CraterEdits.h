#pragma once

#include <QLineEdit>
#include <QString>

#include "platform/Numbers.h"
#include "platform/ui/NumberEdit.h"

// The number edits of the crater wizard, independent of the user's locale.
namespace crater_edits {

// Depths, heights and radii are lengths in the scene.
inline constexpr numberedit::Rules kLength{.comma = true, .length = numberedit::Length::Metres};

// A number typed in an edit, with a point or a comma; `value` stays as it
// was, and nothing is said, when the text is refused. The wizard's steps
// check the edits with numberedit::Take, which says why.
inline void Take(const QLineEdit* edit, double& value, numberedit::Rules rules = kLength) {
    value = numberedit::Value(edit->text(), rules).value_or(value);
}

inline void Show(QLineEdit* edit, double value) {
    edit->setText(QString::fromStdString(platform::FormatGeneral(value, 15)));
}

}  // namespace crater_edits
