#pragma once

class CMainFrame;

// A text typed and confirmed, a placed text whose new words were confirmed
// in the move mode, or a curve's length label measured, waits on the shown
// plan for a click that only places it.

// What waits is placed where the Plan shows it (the clicks it waits for, at
// the pointer's last place on the Plan), as one step of the plan's undo
// history, and the status line says so: ending its mode (a save, Esc,
// another command) or showing another plan never drops it in silence, nor
// leaves it to wait on a plan not shown. Nothing when nothing waits.
void PlaceWaitingObject(CMainFrame& frame);

// The status line says what a click on the Plan places while something
// waits for it (a fragment or car on the pointer too), and clears that once
// nothing waits.
void UpdatePlacingHint(CMainFrame& frame);
