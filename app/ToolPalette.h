#pragma once

#include <QFrame>
#include <QToolButton>

#include <functional>
#include <vector>

#include "app/PaletteIcons.h"

class CMainFrame;

// A palette button keeps its pressed look until the palette changes it: a
// click only reports, so the palette can decide from the state before it.
class PaletteButton : public QToolButton {
    Q_OBJECT
public:
    using QToolButton::QToolButton;

protected:
    void nextCheckState() override {}
};

// What a palette button is: its control id (also its object name), tooltip
// and picture or text.
struct PaletteButtonInfo {
    int id;
    const char* tip;
    PaletteIcon icon;
    const char* text = nullptr;  // a text button instead of a picture
};

// A small captionless panel that floats over a view's edge and gives the
// main window's tool commands to the mouse. Its buttons run the same
// commands as the menu; a button without a command is shown disabled.
class ToolPalette : public QFrame {
    Q_OBJECT
public:
    ToolPalette(QWidget* view, CMainFrame& frame);

    PaletteButton* Button(int id) const;
    // The ids of the buttons, in their order on the palette.
    std::vector<int> ButtonIds() const;

protected:
    // A button of the palette; a disabled one waits for its command.
    PaletteButton* AddButton(const PaletteButtonInfo& info, bool checkable,
                             std::function<void()> onClick, bool enabled);
    // Enter gives the keyboard back to the active view; Esc is answered by
    // OnEscape. Keys go no further than the palette.
    void keyPressEvent(QKeyEvent* event) override;
    virtual void OnEscape() {}

    CMainFrame& frame_;
    std::vector<PaletteButton*> buttons_;
};
