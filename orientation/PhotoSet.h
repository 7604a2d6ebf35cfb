#pragma once

#include <functional>
#include <list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "model/Shell.h"
#include "model/StitchRecord.h"
#include "orientation/Stitch.h"
#include "orientation/StitchHistory.h"

class Manag;
class MapNode;
class ShapeList;

// The loaded photographs: one page (a Manag) each, in photo order, never
// fewer than two; which pages the left and right photo views show; the
// measuring object's sides; the stitch records; the order before and after
// the last renumbering.
class PhotoSet {
public:
    using Pages = std::list<Manag*>;

    struct PhotoSize {
        int height = 0;
        int width = 0;
        std::string title;
    };

    PhotoSet();
    ~PhotoSet();
    PhotoSet(const PhotoSet&) = delete;
    PhotoSet& operator=(const PhotoSet&) = delete;

    // --- loading ---
    bool HasPhotoPath(const std::string& path) const;
    void AddPhoto(const std::string& path);

    // --- reading a document ---
    // The page of a document's photo stream `slot` (1, 2, ...): slot 1 is the
    // first page, slot 2 the last one, a higher slot a new page at the end.
    // Loads the text (the stream's Windows-1251 bytes), reads the header and
    // the measuring object and gives the picture stream's name. Err when the
    // text holds no page.
    Manag* LoadPhotoXml(std::string_view bytes, int slot, std::string& pictureName,
                        std::vector<std::string>* skipped = nullptr);
    // Once every page exists, each page with a measuring object reads its
    // points and texts, then (after the Plan points) its lines; what a page
    // could not read is handed to `lost` with the page.
    using PageLosses = std::function<void(const Manag& page, const std::vector<std::string>&)>;
    void LoadAllNodes(const std::vector<int>& failed, const PageLosses& lost);
    void LoadAllDimensions(const PageLosses& lost);

    // --- navigation and showing ---
    void LeftPrevious();
    void LeftNext();
    void RightPrevious();
    void RightNext();
    void SyncWithViews();
    void UpdateNavigationButtons();
    void ShowPhoto(int index);
    void SelectPhoto(int index) { ShowPhoto(index); }
    void ShowPair(int n, int m);
    // The view that shows photo n afterwards, or ViewId::Other when no page has
    // that position.
    ViewId ShowPhotoNumber(int n);
    // The page comes into the photo view beside `keep`, which keeps its
    // photo and stays the active view.
    void ShowBeside(ViewId keep, Manag& page);

    // --- deleting ---
    // What deleting photo `index` takes besides the photo itself (its
    // picture, measuring object and standpoint): its situation points, each
    // stereo point with its partner on the other photo, the drawings tied
    // to their Plan nodes or to its standpoint on the plan of its series
    // and on the general plan, which no undo brings back, the dimension
    // lines on its own photo and on the photos of those partners, and the
    // stitch lines that go with it. Nothing for an index that names no page.
    struct Companions {
        int points = 0;
        int planObjects = 0;     // on the plan of the photo's series
        int generalObjects = 0;  // the general plan's own drawings
        // Dimension lines on the photos: its own, and those on other photos
        // that end at the partners of its points, which go with them.
        int photoLines = 0;
        int partnerLines = 0;  // of photoLines, on other photos
        StitchLoss stitch;
        bool Nothing() const {
            return points == 0 && planObjects == 0 && generalObjects == 0 && photoLines == 0 &&
                   stitch.Empty();
        }
    };
    Companions WhatGoesWith(int index);
    void DeletePhoto(int index);
    void RemoveNodeReferences(Manag& page);
    void Clear();

    // --- numbering ---
    void Renumber();
    // Without poses to order them by: the photos with a measuring object are
    // numbered in the order the document stored them, which is the order
    // their stored numbers name.
    void NumberInStoredOrder();
    // A partner page number saved with a point, in today's numbering.
    int TranslateSavedNumber(int saved) const;
    // The listed pages take these numbers as they are, and the camera
    // standpoints, the Plan's points and the photos' points follow: a
    // document is read with its pages under the numbers it stored them
    // with, so that every number it stored finds its page also when a page
    // before it could not be read, and then they get today's back.
    void NumberPages(const std::map<const Manag*, int>& numbers);

    // --- queries ---
    // 1-based position of the page among the pages with a measuring object; 0: none.
    int OrientedIndexOf(const Manag* page) const;
    bool AnyOriented() const;
    // The highest number of a stereo point on any photo; 0 without any.
    int HighestStereoNumber() const;
    // The document's list of stereo-point names by number, as a reader that
    // knows no other shows them on every pair: name i is that of point i on
    // the first photo (in photo order) holding a point i.
    std::vector<std::string> StereoNamesByNumber() const;
    // Stereo points without a name of their own (read from a document that
    // kept only the list by number) take name i of the list for number i,
    // whichever pair they belong to.
    void NameStereoPointsByNumber(const std::vector<std::string>& names);
    // The page whose node list this is, or null.
    Manag* FindByOwnerList(const ShapeList* list) const;
    Manag* FindByNumber(int pageNumber) const;
    bool FirstImageSize(double& width, double& height) const;
    std::vector<std::string> ImagePaths() const;
    std::vector<std::string> OrientMarks() const;
    std::vector<std::string> NodeMarks() const;
    std::vector<PhotoSize> PhotoSizes() const;
    std::vector<Manag*> PhotosWithStitchLine() const;

    // --- stitch records ---
    // The record of a series (2..6) takes its place at series - 2, where the
    // reconstruction looks for it, replacing the one there; places before it
    // hold records that change nothing.
    void SetStitch(int series, const StitchRecord& record);
    // After a document is read: the first and the last photo with a stitch
    // line are shown side by side and the stitch is computed.
    void ShowStitchPair();

    // --- handed to every page with a measuring object ---
    // The mono points whose rays miss the ground ahead are handed to
    // `offGround` with their page, each when it goes off the ground.
    void UpdatePlanPoints(const PageLosses& offGround = {});
    void AddAllPlanPoints(const PageLosses& offGround = {});
    void EndToolAll();
    void SelectEditToolAll();
    void StartNewShapeAll(int shapeType);
    // The Delete command on one page (the one under the pointer).
    void DeleteSelectedOn(Manag& page);
    void SetNodeSizeAll(float size);
    std::vector<int> GetCurrVert() const;
    void SetCurrVert(const std::vector<int>& values);

    // Display flags and description of a situation point to the other nodes
    // of the same point (the partner photo and the Plan).
    void PropagateNodeFlags(MapNode& node);
    // The titles of the oriented photos, the first with the camera of the
    // first page: the caption of the printed Plan.
    std::string Describe() const;
    std::u16string DescribeWide() const;

    Pages pages;  // owned
    Pages::iterator leftPos;
    Pages::iterator rightPos;
    std::vector<StitchRecord> stitches;
    // The stitch lines drawn and deleted, for undo and redo.
    StitchHistory stitchHistory;
    double dAB = 1.7, dBC = 1.7, dCA = 1.7;     // sides of the last pose pass, metres
    double dABi = 1.7, dBCi = 1.7, dCAi = 1.7;  // sides as entered
    Pages orderBefore;
    Pages orderAfter;
    bool bSameOrder = true;
    // A document was opened without poses (no camera, wrong sides): its
    // pairs have no Plan points until a pose pass can run.
    bool planPointsPending = false;

private:
    Pages::iterator At(int index);
    int IndexOf(Pages::const_iterator pos) const;
    // Shows the page in that photo view and makes the view the active one.
    void ShowOn(ViewId view, Pages::iterator pos);
    // The next or previous page, never the other view's, in that photo view.
    void StepView(ViewId view, bool forward);
    Pages::iterator Step(Pages::iterator from, bool forward, Pages::iterator avoid);
};

// The photo set of the main window; the last one constructed (null before).
PhotoSet* PhotoSetInstance();

// A mono point just placed on a photo goes onto the Plan of the photo's series.
void PlaceMonoNodeOnPlan(int number, Manag& page);
