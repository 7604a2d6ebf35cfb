#include "platform/ui/QtColorDialog.h"

#include <QApplication>
#include <QColorDialog>

#include "platform/ColorDialog.h"

namespace platform {

void InstallQtColorDialogHandler() {
    SetColorHandler([](const Rgb& initial) -> std::optional<Rgb> {
        QColorDialog dialog(QColor(initial.r, initial.g, initial.b), QApplication::activeWindow());
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        const QColor c = dialog.selectedColor();
        return Rgb{c.red(), c.green(), c.blue()};
    });
}

}  // namespace platform
