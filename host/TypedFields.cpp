#include "host/TypedFields.h"

#include <QLineEdit>

#include "model/XmlDoc.h"
#include "platform/Numbers.h"

namespace typedfield {

double Stored(double value) {
    return XmlDoc::StoredDouble(value);
}

void Show(QLineEdit* edit, double value) {
    edit->setText(QString::fromStdString(platform::FormatGeneral(value, 15)));
}

namespace {

void Round(const numberedit::Field& f) {
    const double kept = Stored(*f.value);
    // A text the document keeps as it is stays as typed ("2,5" too).
    if (kept != *f.value) {
        *f.value = kept;
        Show(f.edit, kept);
    }
}

}  // namespace

bool Take(const std::vector<numberedit::Field>& fields) {
    if (!numberedit::Take(fields))
        return false;
    for (const numberedit::Field& f : fields)
        Round(f);
    return true;
}

bool TakeQuietly(const numberedit::Field& field) {
    if (!numberedit::TakeQuietly(field))
        return false;
    Round(field);
    return true;
}

}  // namespace typedfield
