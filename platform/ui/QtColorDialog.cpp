/*
 * Answers the program's colour questions with a modal Qt colour dialog owned by DialogOwner's
 * window.
 */
#include "platform/ui/QtColorDialog.h"

#include <QColorDialog>

#include "platform/ColorDialog.h"
#include "platform/ui/ModalDialog.h"

namespace platform {

void InstallQtColorDialogHandler() {
    SetColorHandler([](const Rgb& initial) -> std::optional<Rgb> {
        QColorDialog dialog(QColor(initial.r, initial.g, initial.b), DialogOwner());
        // Closing the dialog any way other than accepting it returns nothing.
        if (ExecModal(dialog) != QDialog::Accepted)
            return std::nullopt;
        const QColor c = dialog.selectedColor();
        return Rgb{c.red(), c.green(), c.blue()};
    });
}

}  // namespace platform
