#include "app/SaveProcDlg.h"

SaveProcDlg::SaveProcDlg(QWidget* parent)
    : ProgressWindow(parent, QStringLiteral("Сохранение файла")) {}

void SaveProcDlg::OnEnterOrEsc() {
    if (parentWidget())
        parentWidget()->setFocus();
}
