#pragma once

#include <vector>

#include "app/ToolPalette.h"

// One of the four sub-palettes that a group button of the Plan palette
// shows beside it (ButtDlg3 drawing primitives, ButtDlg4 fragments,
// ButtDlg5 dimensions, ButtDlg6 editing). A button arms its tool and stays
// pressed while the tool runs; pressed again, it switches the tool off.
class SubButtDlg : public ToolPalette {
    Q_OBJECT
public:
    struct Entry {
        PaletteButtonInfo button;
        bool activatesPlan;  // the Plan view becomes the active view
    };
    // The buttons of each group, 0..3.
    static const std::vector<Entry>& Entries(int group);

    SubButtDlg(QWidget* view, CMainFrame& frame, int group);
    int Group() const { return group_; }
    bool IsPressed(int id) const;
    // All buttons released; with `hide` the palette is hidden too and no
    // group of the Plan palette stays selected.
    void ReleaseButtons(bool hide);
    void ShowPalette(bool show) { setVisible(show); }

protected:
    // Esc ends whatever runs (a second Esc also hides the sub-palettes).
    void OnEscape() override;

private:
    void OnButton(PaletteButton* button, const Entry& entry);
    // This button pressed, the others released.
    void PressOnly(PaletteButton* button);

    int group_;
};
