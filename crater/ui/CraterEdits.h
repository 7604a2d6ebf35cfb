#pragma once

#include <QLineEdit>
#include <QString>

#include <cctype>
#include <string>

#include "platform/Numbers.h"

// The number edits of the crater wizard, independent of the user's locale.
namespace crater_edits {

// A number typed in an edit, with a point or a comma; `value` stays as it
// was when the text is not a number.
inline void Take(const QLineEdit* edit, double& value) {
    const std::string s = edit->text().trimmed().replace(',', '.').toStdString();
    double v = 0;
    std::size_t used = 0;
    if (!platform::ParseDoublePrefix(s, v, &used))
        return;
    for (std::size_t i = used; i < s.size(); ++i)
        if (!std::isspace(static_cast<unsigned char>(s[i])))
            return;
    value = v;
}

inline void Show(QLineEdit* edit, double value) {
    edit->setText(QString::fromStdString(platform::FormatGeneral(value, 15)));
}

}  // namespace crater_edits
