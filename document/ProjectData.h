#pragma once

// The document's settings. Only what the scene model reads so far; the
// settings stream and the camera come with the document code.
class ProjectData {
public:
    double nodeSize = 1.0;  // node size on photos in pixels ("nodeSize")

    // Kept in memory only: the sight drawn round the cursor.
    float sightRadius = 200.0f;
    float sightStretch = 1.0f;
};

// The settings of the open document. The main window installs its own; until
// then (and in tests) a default object answers.
ProjectData& ProjectDataInstance();
void SetProjectDataInstance(ProjectData* data);
