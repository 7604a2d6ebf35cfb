#pragma once

// Shows the change-parameters tool's dialogs as real modal dialogs over the
// active window.
void InstallQtParamDialogHandlers();
