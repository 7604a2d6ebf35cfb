#pragma once

// Registers the crater with the shape factory, the class tests, the copy by
// class, the Plan reader and the node references. Called at start-up and by
// the tests.
void RegisterCraterShapes();
