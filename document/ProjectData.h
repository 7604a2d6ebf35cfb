#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/DocStorage.h"
#include "model/PointD.h"
#include "model/Settings.h"

class ManagPlanSum;

// The placing of one partial plan in the general plan: the joining data of
// one extra measuring object. The document stores one per part
// ("multiMo1".."multiMo6").
struct MultiObjectRecord {
    int planNumber = 0;  // the measuring object's number, 1..6
    PointD initPoint;
    PointD rotPoint;
    PointD endPoint;
    double rotAngle = 0;
    // The turn the general plan shows the partial plan at: the plan's own
    // unless it was turned after joining. Stored only when it differs.
    PlanTurn turn;
    // The turn about Z the general plan shows the plan's drawings at
    // (ManagPlanSum::PlanPart): the turn's unless the plan's nodes were
    // turned alone after joining (unset: the turn's). Stored only when it
    // differs.
    std::optional<double> drawingsZ;
    // How much higher the general plan shows the plan's points than the
    // plan does (ManagPlanSum::PlanPart): the anchor's height. Stored
    // only when not 0; older documents have none.
    double lift = 0;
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
    // The placings (multiObjects) from the general plan as it is now, each
    // with the number of its plan: what a save writes of them.
    void TakePlacings(const ManagPlanSum& general);
    // Reads "commonData" of the open storage and applies it. Err "Failed
    // OpenWXmlStream", "Failed Read Xml" or "Empty loadList"; false when the
    // text has no "Xml3Data" block (nothing was read).
    bool ReadCommonData();
    // Applies the bytes of a "commonData" stream: what is present replaces
    // the field, what is absent leaves it; the camera is looked up. A page
    // count that is not a number becomes -1 (unknown). False, with nothing
    // read, when the text has no complete "Xml3Data" block.
    bool ApplyCommonData(std::string_view bytes);
    // The same from the text already parsed, its "Xml3Data" block given.
    void ApplyCommonData(const XmlDoc& xml, XmlRange block);
    // The page count ("ManagCount") of a "commonData" block into `count`:
    // -1 for one that is not a number. False, leaving `count`, without one.
    static bool ReadPageCount(const XmlDoc& xml, XmlRange block, int& count);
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
    // so the caller can offer another file. Notes holding characters that
    // Windows-1251 lacks are named to the user, who may save them as '?'
    // or answer No: nothing is written then, and *declined stays false.
    bool SaveDocument(const std::string& path, bool* declined = nullptr);
    // Reads a document into the cleared photo set and plans and rebuilds the
    // orientation and the views. Pages and streams that could not be read are
    // named in one message; false (with a message) when nothing usable could
    // be read.
    //
    // The file is opened and checked first: its settings block, every
    // stream the reader takes read whole (the page, Plan and settings XML
    // parsed and checked for damage), and whether anything would come of it.
    // A file refused then (no compound file, no settings, nothing readable)
    // leaves everything as it was and `discard` is not run. Otherwise
    // `discard` runs (the caller empties the open document) before the file
    // is read; parts missing, unreadable or damaged are named as losses then,
    // a damaged one with its damage.
    bool LoadDocument(const std::string& path, const std::function<void()>& discard = {});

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
    // What the settings block held that could not be taken, one line each,
    // for the message of the open.
    std::vector<std::string> readLosses;
    std::string docPath;  // the document file; empty when never saved
    DocStorage docStorage;
    // The file last read or written and how it was then; SaveDocument checks
    // it before writing over it.
    std::string stampPath;
    platform::FileStamp docStamp;
};

// The open document. The main window installs its own, which also answers
// Settings(); until then (and in tests) a default object answers both.
ProjectData& ProjectDataInstance();
void SetProjectDataInstance(ProjectData* data);
