#include "app/SettingsFields.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <cmath>

#include "model/XmlDoc.h"
#include "platform/MessageBox.h"
#include "platform/Numbers.h"
#include "platform/ui/NumberEdit.h"

namespace settingsfields {

std::optional<double> ReadTypedNumber(const QString& text) {
    return numberedit::Parse(text);
}

std::string Range::Says() const {
    const std::string lo = platform::FormatGeneral(limit.lo, 10);
    const std::string hi = platform::FormatGeneral(limit.hi, 10);
    std::string text = limit.whole ? "Введите целое число от " + lo + " до " + hi
                       : limit.aboveLo ? "Введите число больше " + lo + " и не больше " + hi
                                       : "Введите число от " + lo + " до " + hi;
    return text + unit + " (" + what + ").";
}

std::optional<double> InRange(const QString& text, const Range& range) {
    const std::optional<double> value = ReadTypedNumber(text);
    if (!value || !range.Holds(*value))
        return std::nullopt;
    // What reopens is what is taken and shown. The bounds are numbers the
    // document keeps, so a value within them stays within them.
    return range.limit.whole ? *value : XmlDoc::StoredDouble(*value);
}

bool TakeTyped(QLineEdit* edit, const Range& range, double& value) {
    if (edit->text() == ShowDouble(value))
        return true;
    // What lies outside the range, a text that is no number included, gives
    // way to the value kept.
    const std::optional<double> v = InRange(edit->text(), range);
    if (v)
        value = *v;
    edit->setText(ShowDouble(value));
    if (!v)
        platform::ShowMessage(range.Says());
    return v.has_value();
}

QString ShowFloat(double value) {
    return QString::fromStdString(platform::FormatGeneral(static_cast<float>(value), 6));
}

QString ShowDouble(double value) {
    return QString::fromStdString(platform::FormatGeneral(value, 15));
}

SpinField AddSpinField(QGridLayout* grid, int row, const char* label, const char* name,
                       QWidget* parent) {
    SpinField f;
    f.edit = new QLineEdit(parent);
    f.edit->setObjectName(QString::fromLatin1(name));
    f.up = new QToolButton(parent);
    f.up->setObjectName(QString::fromLatin1(name) + "Up");
    f.up->setArrowType(Qt::UpArrow);
    f.down = new QToolButton(parent);
    f.down->setObjectName(QString::fromLatin1(name) + "Down");
    f.down->setArrowType(Qt::DownArrow);
    auto* arrows = new QHBoxLayout;
    arrows->setSpacing(0);
    arrows->addWidget(f.edit);
    arrows->addWidget(f.up);
    arrows->addWidget(f.down);
    grid->addWidget(new QLabel(QString::fromUtf8(label), parent), row, 0);
    grid->addLayout(arrows, row, 1);
    return f;
}

}  // namespace settingsfields
