#pragma once

class CMainFrame;

// A text typed and confirmed, or a curve's length label measured, waits on
// the shown plan for a click that only places it.

// What waits is placed where the Plan shows it (the clicks it waits for, at
// the pointer's last place on the Plan), as one step of the plan's undo
// history, and the status line says so: ending its mode (a save, Esc,
// another command) never drops it in silence. Nothing when nothing waits.
void PlaceWaitingObject(CMainFrame& frame);

// The status line says what a click on the Plan places while something
// waits for it, and clears that once nothing waits.
void UpdatePlacingHint(CMainFrame& frame);
