#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document/DocStorage.h"
#include "model/PointD.h"

// The placing of one partial plan in the general plan: the joining data of
// one extra measuring object. The document stores one per part
// ("multiMo1".."multiMo6").
struct MultiObjectRecord {
    int planNumber = 0;  // the measuring object's number, 1..6
    PointD initPoint;
    PointD rotPoint;
    PointD endPoint;
    double rotAngle = 0;
};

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
    double xAngRot = 0;       // Plan tilt about X in radians ("xAngRot")
    double yAngRot = 0;       // Plan tilt about Y in radians ("yAngRot")
    double zAngRot = 0;       // Plan rotation about Z in degrees, 0..360 ("zAngRot")
    double zMoLeg = 0;        // height of the measuring object, added to shown heights ("zMoLeg")
    int iCarView = 0, iCarBody = 0, iCarClass = 0;  // last choices of the car dialog
    bool bCarSizes = false;                         // carSizes hold entered car dimensions
    bool bfmod = false;                             // the focus was set by hand ("bfmod")
    double fmod = -1.0;                             // that focus ("fmod")
    int iMoType = 0;            // measuring object: 0 square, 1 rectangle ("iMoType")
    std::uint64_t ivtoch = 0;   // only stored and restored ("ivtoch")
    bool bNodeSizeSet = false;  // nodeSizeP was derived from the measuring object
};

// The settings and state of the open document that belong neither to a photo
// page nor to the Plan. The document's share of them is its "commonData"
// stream. The main window owns the one instance; every part reads and writes
// the fields directly.
class ProjectData : public ProjectSettings {
public:
    // Every field of ProjectSettings to its default; texts, lists, the car
    // sizes, the camera database, the paths and the storage stay.
    void SetDefaults() { static_cast<ProjectSettings&>(*this) = ProjectSettings{}; }
    // A new or emptied document: the working sides of the measuring object
    // back to the entered ones, the storage released, the camera, paths,
    // names, notes, vertex choices and placings emptied, then the defaults.
    void Clear();

    std::string GetPath() const { return docPath; }

    // The "commonData" stream's bytes (Windows-1251). Takes the vertex
    // choices from the photo set first.
    std::string WriteCommonData();
    // Reads "commonData" of the open storage and applies it. Err "Failed
    // OpenWXmlStream", "Failed Read Xml" or "Empty loadList"; false when the
    // text has no "Xml3Data" block (nothing was read).
    bool ReadCommonData();
    // Applies the bytes of a "commonData" stream: what is present replaces
    // the field, what is absent leaves it; the camera is looked up. A page
    // count that is not a number becomes -1 (unknown). False, with nothing
    // read, when the text has no complete "Xml3Data" block.
    bool ApplyCommonData(std::string_view bytes);
    // The older camera description "PhotoCamera.xml" of the data folder: its
    // make, model and serial into the fields, its simple model into the
    // camera model. False when the file cannot be read.
    bool ReadPhotoCameraFile();

    // Writes the whole document to the path: settings, Plan, notes, photo
    // pages and the bytes of every picture held. The file at the path is
    // replaced only when everything was written; a failure is shown, leaves
    // it and docPath as they were, and answers false.
    //
    // When the path is the file this document was last read from or written
    // to and another program has changed that file since, the user is asked
    // first; answering No leaves the file, answers false and sets *declined,
    // so the caller can offer another file.
    bool SaveDocument(const std::string& path, bool* declined = nullptr);
    // Reads a document into the cleared photo set and plans and rebuilds the
    // orientation and the views. Pages and streams that could not be read are
    // named in one message; false (with a message) when nothing usable could
    // be read.
    bool LoadDocument(const std::string& path);

    // Once per document: the Plan node size from side A-B as entered.
    void SetDefaultNodeSize();
    // Shows point heights in the view iRadio3d names and hides them in the
    // other two, while b3dcoord is set.
    void ApplyRadio3d();

    std::string marka;  // camera make ("marka")
    std::string model;  // camera model ("model")
    std::string nomer;  // camera serial number ("nomer")
    std::string path1;  // photo paths kept with the document, never opened ("path1", "path2")
    std::string path2;
    std::string notes;                 // the notes text, UTF-8 (stream "info")
    std::vector<std::string> vecInfo;  // names of the situation points in list order
    std::vector<int> currVert;         // per photo with a measuring object, in photo order
    std::array<double, 6> carSizes{};  // last entered car dimensions
    std::string lastFolder;            // folder of the last document opened or saved
    // Placings of the partial plans: filled before writing, as read after reading.
    std::vector<MultiObjectRecord> multiObjects;
    std::string docPath;  // the document file; empty when never saved
    DocStorage docStorage;
    // The file last read or written and how it was then; SaveDocument checks
    // it before writing over it.
    std::string stampPath;
    platform::FileStamp docStamp;
};

// The settings of the open document. The main window installs its own; until
// then (and in tests) a default object answers.
ProjectData& ProjectDataInstance();
void SetProjectDataInstance(ProjectData* data);
