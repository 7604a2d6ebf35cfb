#pragma once

// Registers the straight lines, rectangles, curves and distance dimensions
// with the shape factory, the class tests, the
// copy by class, the Plan and page readers, the refresh after undo and redo
// and the follow-up of moved nodes. Called at start-up and by the tests.
void RegisterLineShapes();

// Registers the texts the same way.
void RegisterTextShapes();
