#pragma once

#include "app/ToolPalette.h"

// The Plan palette at the left edge of the Plan view: four group buttons
// that each show their sub-palette beside it, the crater button, and undo
// and redo of the Plan.
class ButtDlg2 : public ToolPalette {
    Q_OBJECT
public:
    static constexpr int kGroupIds[4] = {10286, 10287, 10288, 10289};
    static constexpr int kCraterId = 10290;
    static constexpr int kUndoId = 10284;
    static constexpr int kRedoId = 10285;

    ButtDlg2(QWidget* view, CMainFrame& frame);
    // No group (and not the crater) selected.
    void UncheckGroups();
    bool AnyGroupSelected() const;
    bool IsSelected(int id) const;

private:
    void OnGroup(int group);
    void OnCrater();
    // Only this one of the five selected (none for null).
    void SelectOnly(PaletteButton* button);
};
