#pragma once

class Manag;

// The views, as the core names them.
enum class ViewId { Other, LeftPhoto, RightPhoto, Plan };

// What the core asks of the main window and its views. The Qt main window
// implements it; without one (tests, start-up) the defaults below answer: no
// views, nothing to redraw, the mode reset only clears the tool mode.
class Shell {
public:
    virtual ~Shell() = default;

    // Ends the current mode: closes the modeless dialogs, puts the shown
    // plan's tool back to idle, tool mode None.
    virtual bool ResetMode(bool hidePalettes);
    // The view that has the keyboard focus.
    virtual ViewId ActiveView() const { return ViewId::Other; }
    // The photo page shown in a photo view, or null.
    virtual Manag* ShownPage(ViewId view) const { return nullptr; }
    virtual void RedrawView(ViewId view) {}
    virtual void RedrawAllViews() {}
    // Lets pending paint and timer events run, never user input.
    virtual void PumpOneMessage() {}
};

Shell& ShellInstance();
// Installs the shell (null restores the default); returns the previous one.
Shell* SetShellInstance(Shell* shell);
