/*
 * Installs two core handlers that open Qt modal dialogs owned by platform::DialogOwner(): edited
 * shape parameters are copied back only on OK, and the node dialog reports whether it was
 * accepted.
 */
#include "shapes/ui/QtParamDialogs.h"

#include "platform/ui/ModalDialog.h"
#include "shapes/ParamDialogs.h"
#include "shapes/ui/MapNodeInfoDlg.h"
#include "shapes/ui/ParamDlg1.h"

void InstallQtParamDialogHandlers() {
    SetShapeParamsHandler([](ShapeParams& params) {
        ParamDlg1 dialog(params, platform::DialogOwner());
        if (platform::ExecModal(dialog) != QDialog::Accepted)
            return false;
        params = dialog.Result();
        return true;
    });
    SetNodeInfoHandler([](MapNode& node) {
        MapNodeInfoDlg dialog(platform::DialogOwner());
        dialog.SetNode(&node);
        return platform::ExecModal(dialog) == QDialog::Accepted;
    });
}
