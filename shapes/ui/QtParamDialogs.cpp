#include "shapes/ui/QtParamDialogs.h"

#include <QApplication>

#include "shapes/ParamDialogs.h"
#include "shapes/ui/MapNodeInfoDlg.h"
#include "shapes/ui/ParamDlg1.h"

void InstallQtParamDialogHandlers() {
    SetShapeParamsHandler([](ShapeParams& params) {
        ParamDlg1 dialog(params, QApplication::activeWindow());
        if (dialog.exec() != QDialog::Accepted)
            return false;
        params = dialog.Result();
        return true;
    });
    SetNodeInfoHandler([](MapNode& node) {
        MapNodeInfoDlg dialog(QApplication::activeWindow());
        dialog.SetNode(&node);
        return dialog.exec() == QDialog::Accepted;
    });
}
