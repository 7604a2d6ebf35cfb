#pragma once

#include <QLabel>

#include "model/PointD.h"
#include "app/ToolPalette.h"

// The all-in-one Plan palette: hidden until the key A shows it in place of
// the group palette. Its tool buttons stay pressed while their tool runs;
// undo and redo have no pressed state. It also shows the cursor's Plan
// coordinates.
class ButtDlg : public ToolPalette {
    Q_OBJECT
public:
    static constexpr int kUndoId = 10254;
    static constexpr int kRedoId = 10255;
    static constexpr int kFragmentId = 1035;
    static constexpr int kCraterId = 1127;
    static constexpr int kPrintId = 1011;
    // The ten tool buttons, in their order on the palette.
    static const std::vector<PaletteButtonInfo>& ToolButtons();

    ButtDlg(QWidget* view, CMainFrame& frame);
    // Every tool button released (undo and redo have no state).
    void ReleaseAllButtons();
    bool IsPressed(int id) const;
    // A tool button's click, also when the palette is hidden (the menu's
    // fragment command acts through it).
    void RunButton(int id);
    // The cursor's Plan point in the readout, with the document's decimals.
    void ShowCursorPosition(PointD world);
    QString CursorText() const { return position_->text(); }

private:
    QLabel* position_;
};
