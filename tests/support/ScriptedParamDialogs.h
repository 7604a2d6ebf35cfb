#pragma once

// The change-parameters dialogs, real but never modal: each time the tool
// asks, the next step of a script acts on the dialog's controls and answers
// OK (true) or Cancel (false). With no step left the answer is Cancel.

#include <deque>
#include <functional>
#include <vector>

#include <QDialog>

#include "model/MapNode.h"
#include "shapes/ParamDialogs.h"
#include "shapes/ui/MapNodeInfoDlg.h"
#include "shapes/ui/ParamDlg1.h"

namespace testenv {

struct ScriptedParamDialogs {
    std::deque<std::function<bool(ParamDlg1&)>> objectSteps;
    std::deque<std::function<bool(MapNodeInfoDlg&)>> nodeSteps;
    std::vector<ShapeParams> objectsAsked;  // what each object dialog was given
    std::vector<MapNode*> nodesAsked;
    ShapeParamsHandler previousObject;
    NodeInfoHandler previousNode;

    ScriptedParamDialogs() {
        previousObject = SetShapeParamsHandler([this](ShapeParams& params) {
            objectsAsked.push_back(params);
            if (objectSteps.empty())
                return false;
            auto step = std::move(objectSteps.front());
            objectSteps.pop_front();
            ParamDlg1 dialog(params);
            if (!step(dialog))
                return false;
            dialog.OnOkClicked();
            if (dialog.result() != QDialog::Accepted)
                return false;
            params = dialog.Result();
            return true;
        });
        previousNode = SetNodeInfoHandler([this](MapNode& node) {
            nodesAsked.push_back(&node);
            if (nodeSteps.empty())
                return false;
            auto step = std::move(nodeSteps.front());
            nodeSteps.pop_front();
            MapNodeInfoDlg dialog;
            dialog.SetNode(&node);
            if (!step(dialog))
                return false;
            dialog.OnOkClicked();
            return dialog.result() == QDialog::Accepted;
        });
    }
    ~ScriptedParamDialogs() {
        SetShapeParamsHandler(previousObject);
        SetNodeInfoHandler(previousNode);
    }
    ScriptedParamDialogs(const ScriptedParamDialogs&) = delete;
    ScriptedParamDialogs& operator=(const ScriptedParamDialogs&) = delete;
};

}  // namespace testenv
