#pragma once

// The document's settings. Only what the scene model reads so far; the
// settings stream and the camera come with the document code.
class ProjectData {
public:
    double nodeSize = 1.0;  // node size on photos in pixels ("nodeSize")

    // Kept in memory only: the sight drawn round the cursor.
    float sightRadius = 200.0f;
    float sightStretch = 1.0f;

    // Display of nodes and the measuring object.
    bool bShowNode = true;     // situation points shown and pickable ("bShowNode")
    bool bShowOrient = true;   // measuring objects shown and pickable ("bShowOrient")
    bool bShowTsNode = true;   // camera standpoints shown ("bShowTsNode")
    double nodeSizeP = 0.01;   // node size on the Plan in metres ("nodeSizeP")
    int iZnak = 2;             // decimals of coordinate labels, 1..3 ("iZnak")
    double zMoLeg = 0;         // height of the measuring object, added to shown heights ("zMoLeg")
    bool bVert = false;        // base side of the measuring object drawn on photos ("bVert")
    int iMoType = 0;           // measuring object: 0 square, 1 rectangle ("iMoType")
    bool b3dcoord = false;     // point heights shown in one view ("b3dcoord")
    int iRadio3d = 1;          // that view: 1 left photo, 2 right photo, 3 Plan ("iRadio3d")
    double zAngRot = 0;        // Plan rotation about Z in degrees ("zAngRot")
    double xAngRot = 0;        // Plan tilt about X in radians ("xAngRot")
    double yAngRot = 0;        // Plan tilt about Y in radians ("yAngRot")
    int iMultiOrient = 0;      // above 0: several measuring objects in use ("iMultiOrient")
    bool bCalib = false;       // calibration mode: points without a measuring object ("bCalib")
    float dimWid = 0.0166f;    // dimension and epipolar line width, world units ("dimWid")

    // Colour of the dimensions on the photos ("rDimLine", "gDimLine", "bDimLine").
    int rDimLine = 0;
    int gDimLine = 0;
    int bDimLine = 0;
    double dimFontView = 1.0;  // photo dimension font size, follows the photo node size

    // Colour of the dimensions on the Plan ("rDimLineP", "gDimLineP", "bDimLineP").
    int rDimLineP = 0;
    int gDimLineP = 0;
    int bDimLineP = 0;
};

// The settings of the open document. The main window installs its own; until
// then (and in tests) a default object answers.
ProjectData& ProjectDataInstance();
void SetProjectDataInstance(ProjectData* data);
