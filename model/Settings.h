#pragma once

#include <array>
#include <cstdint>

#include "model/PlanTurn.h"

// The document settings that start from a fixed value in every new or
// emptied document (ProjectData::SetDefaults restores them all at once).
// Fields are named by their "commonData" element where they have one.
struct ProjectSettings {
    int iZnak = 2;  // decimals of lengths and coordinates in labels, 1..3 ("iZnak")

    // The aiming marker drawn round the cursor, photo pixels; not saved.
    float sightRadius = 200.0f;
    float sightStretch = 1.0f;

    bool b2dPlan = true;       // only stored and restored ("b2dPlan")
    bool bShowOrient = true;   // measuring objects shown and pickable ("bShowOrient")
    bool bShowNode = true;     // situation points shown and pickable ("bShowNode")
    bool bShowDimLine = true;  // dimension lines shown and pickable ("bShowDimLine")
    bool bShowTsNode = true;   // camera standpoints shown ("bShowTsNode")
    bool bShowText = true;     // texts shown ("bShowText")
    bool bShowLine = true;     // lines shown and pickable ("bShowLine")
    bool b3dcoord = false;     // point heights shown in one view ("b3dcoord")
    bool bDeltaNode = false;   // node labels show the node's discrepancy ("bDeltaNode")
    int iPageTab1 = 0;         // last open tab of the settings sheet ("iPageTab1")
    int iRadio3d = 1;   // the view of the heights: 1 left photo, 2 right, 3 Plan ("iRadio3d")
    int iBaseLine = 2;  // only stored and restored ("iBaseLine")

    // Straight lines, hidden lines and stitch lines.
    int rLine = 0, gLine = 0, bLine = 0;
    double bandWidth = 0.1;  // band width of new lines when bLine1Pic is clear
    int rSpline = 0, gSpline = 0, bSpline = 0;

    // Choices of the print dialog; bPrintColor 0 prints monochrome.
    int bPrintLeft = 1, bPrintRight = 1, bPrintPlan = 1, bPrintColor = 0;

    // New texts.
    int iTextAnchor = 1;  // anchor mode 1..6
    bool bTextLeader = false;
    float textSize = 16.0f;
    int rText = 0, gText = 0, bText = 0;

    double dxfText = 0.3;     // text height of the DXF export ("dxfText")
    bool bShowSight = false;  // the aiming marker is shown while points are marked

    // Dimension colour on the photos ("rDimLine", "gDimLine", "bDimLine").
    int rDimLine = 252, gDimLine = 75, bDimLine = 217;
    // Dimension colour on the Plan ("rDimLineP", "gDimLineP", "bDimLineP").
    int rDimLineP = 252, gDimLineP = 75, bDimLineP = 217;
    int rRect = 0, gRect = 0, bRect = 0;  // fill colour of rectangles

    bool bCalib = false;      // calibration mode: points without a measuring object ("bCalib")
    bool bLine1Pic = true;    // new lines are thin lines of their pen width ("bLine1Pic")
    int iLineTool = 4;        // current kind of the line tool, 1..8
    double lineWidth = 0.02;  // pen width of lines and curves
    double hideLineWidth = 30.0;
    double filletRadius = 1.0;
    int iLineType = 0;        // dash kind of lines: 0 solid, 3 axial, 1 dashed
    int iSplineLineType = 0;  // the same for curves
    int ManagCount = -1;      // photo pages announced by the last document read ("ManagCount")
    bool bVert = false;       // base side of the measuring object drawn red on photos ("bVert")
    double planScale = 1.0;
    double dimFontPlan = 0.01;  // dimension label size on the Plan ("dimFontPlan")
    double dimFontView =
        1.0;  // dimension label size on photos, follows the node size ("dimFontView")
    float dimWid = 0.0166f;  // dimension and epipolar line width, world units ("dimWid")
    int iFragNoRotate = 0, iFragScaling = 0, iFragScaleX = 1, iFragScaleY = 1;
    double nodeSize = 1.0;    // node size on photos in pixels ("nodeSize")
    double nodeSizeP = 0.01;  // node size on the Plan in metres ("nodeSizeP")
    int progVersion = -1;     // format version of the last document read; -1 none ("progVersion")
    bool bSplineOpen = true;  // new curves are open
    int iMultiOrient = 1;     // measuring objects in use, 1..6 ("iMultiOrient")
    // The turn of partial plan 1, the document's own (an older program turns
    // every plan by it).
    double xAngRot = 0;       // Plan tilt about X in radians ("xAngRot")
    double yAngRot = 0;       // Plan tilt about Y in radians ("yAngRot")
    double zAngRot = 0;       // Plan rotation about Z in degrees, -360..360 ("zAngRot")
    // The turns of partial plans 2..6: each plan is turned on its own.
    std::array<PlanTurn, 5> laterPlanTurns{};
    double zMoLeg = 0;        // height of the measuring object, added to shown heights ("zMoLeg")
    int iCarView = 0, iCarBody = 0, iCarClass = 0;  // last choices of the car dialog
    bool bCarSizes = false;                         // carSizes hold entered car dimensions
    bool bfmod = false;                             // the focus was set by hand ("bfmod")
    double fmod = -1.0;                             // that focus ("fmod")
    int iMoType = 0;            // measuring object: 0 square, 1 rectangle ("iMoType")
    std::uint64_t ivtoch = 0;   // only stored and restored ("ivtoch")
    bool bNodeSizeSet = false;  // nodeSizeP was derived from the measuring object

    // The turn partial plan `series` (1..6) stands at; none for any other
    // (the general plan is never turned).
    PlanTurn PlanTurnOf(int series) const;
    void SetPlanTurn(int series, const PlanTurn& turn);
};

// The settings of the open document, read by nearly every class. The
// document's own object answers once the main window has installed it; until
// then (and in tests) a default object answers.
ProjectSettings& Settings();
// Installs the object Settings() answers; nullptr returns to the default.
void SetSettingsInstance(ProjectSettings* settings);
// The object answering while none is installed; the document layer supplies
// its default document, so both views of the settings stay one object.
void SetDefaultSettingsSource(ProjectSettings& (*source)());
