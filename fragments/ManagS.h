#pragma once

#include <string>
#include <unordered_map>

#include "document/DocStorage.h"
#include "model/Manag.h"
#include "model/RectD.h"

class BmpRectFrag;
class CarFrag;
class MapNode;
class QPainter;
class ViewPort;

// The shapes of one fragment file, for the library's preview and the
// fragment creation page: it reads and writes fragment files ("*.frag": a
// compound file with one "xml" stream describing the fragments and one
// stream of bytes per picture) and lets the user mark a fragment's anchor
// point. Its node list is "the manager's list" (fragments and the anchor
// node); its drawing list holds independent copies of them, pictures first.
//
// A preview uses it like this:
//   manager.Clear(); manager.LoadFragmentFile(path);   // show a file
//   manager.PaintCopy(g, vp); manager.Bounds();         // draw, fit
//   manager.ClickAnchor(point);                          // the user's click
//   BmpRectFrag* f = manager.CloneFragmentWithAnchor(); // hand to the Plan
//   planView->StartPlacingPicture(f);
// and the creation page:
//   auto* f = new BmpRectFrag; f->LoadPictureFile(path); manager.AddShape(f);
//   manager.SetFragmentSize(lengthMm, widthMm); manager.SaveFragmentFile(path);
class ManagS : public Manag {
public:
    // A larger file is not read: no fragment needs it, and its streams are
    // read whole into memory.
    static constexpr long long kMaxFileBytes = 256ll << 20;
    // The sizes a fragment file may give a fragment, millimetres: from a
    // tenth of a millimetre to a kilometre.
    static constexpr double kMinSizeMm = 0.1;
    static constexpr double kMaxSizeMm = 1e6;
    // The farthest a fragment file may place a point from the origin, metres.
    static constexpr double kMaxCoordinate = 1e6;
    // Half the span of the anchor's cross in a preview, screen pixels.
    static constexpr double kAnchorMarkArm = 5;

    ManagS();
    ~ManagS() override;

    // Reads the file's fragments into the manager's list (after the shapes
    // already there). Every failure is told in Russian; a fragment whose
    // picture is missing, damaged, too large or no picture, or whose size or
    // place is no number within the bounds above, is left out.
    // True when at least one fragment was read.
    bool LoadFragmentFile(const std::string& path);
    // Writes the fragments of the manager's list to a new file at the path
    // (an existing file is replaced only once the new one is complete), then
    // clears the manager. Nothing is written for an empty manager. Failures
    // are told; true when the file was written.
    bool SaveFragmentFile(const std::string& path);
    // The same in the two steps of the Windows program: the target, then
    // the writing.
    void CreateFragmentFile(const std::string& path);
    bool WriteFragmentFile();

    // Deletes every shape of both lists and closes the file.
    void Clear();
    // Appends a shape (the manager owns it) and rebuilds the drawing list.
    void AddShape(Shape* shape);
    // The shapes of the manager's list were changed in place: the next
    // rebuild of the drawing list copies them anew.
    void ShapesChanged();
    // The drawing list; the anchor node as a small cross of screen pixels.
    void PaintCopy(QPainter& g, const ViewPort& vp);
    // Bounds of what the manager holds, y up; empty when it holds nothing.
    RectD Bounds() const;
    bool IsEmpty() const { return nodeList.empty(); }
    // The drawing list holds a picture.
    bool HasPicture() const;

    // The anchor click of a preview: the old anchor node goes, a new one is
    // put at the point (preview coordinates, metres, y up) and marked red.
    // Nothing happens without a picture. False then.
    bool ClickAnchor(PointD point);
    void RemoveAnchorNode();
    void HighlightAnchorNode();
    // Ends the creation tool, rebuilds the drawing list sorted by pick
    // priority (pictures under nodes).
    void FinishAnchorClick();
    MapNode* AnchorNode() const;

    // A copy of the first fragment that hangs by the anchor node, for the
    // Plan; the caller owns it. Without an anchor node the user is told
    // "Укажите точку привязки на фрагменте" and null is returned; without
    // a fragment null, silently.
    BmpRectFrag* CloneFragmentWithAnchor();
    BmpRectFrag* CloneFirstFragment() const;
    BmpRectFrag* FirstFragment() const;
    // The first fragment's size in millimetres (0 height: follows the
    // picture); its base segment goes back to the origin. Null without one.
    BmpRectFrag* SetFragmentSize(double lengthMm, double widthMm);
    // The length in millimetres of the first fragment or car; 0 without one.
    double GetFragmentLength() const;
    // The first car, and a copy of it that hangs by the anchor node (the
    // caller owns it; null, after telling the user, without an anchor node).
    CarFrag* FindCar() const;
    CarFrag* CloneCarWithAnchor();

    const ShapeList& DrawingList() const { return drawList; }
    DocStorage& Storage() { return storage_; }

private:
    void RebuildDrawingList(bool sorted);
    DocStorage storage_;
    std::string targetPath_;
    // Each shape of the manager's list and its copy in the drawing list.
    std::unordered_map<const Shape*, Shape*> copies_;
};
