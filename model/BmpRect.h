#pragma once

#include <QPointF>

#include <opencv2/core/mat.hpp>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/PointD.h"
#include "model/Shape.h"

class EncodedPicture;

// A raster picture placed in a y-up plane: the photo of a photo page, a
// fragment's picture. One picture pixel is one unit; the picture is turned
// and moved, never scaled. The picture is held as the bytes of its file,
// which the document stores; pixels are decoded only for drawing (at the
// size the view needs) and for GetMat. Drawn onto a widget, the decode runs
// in the background and the widget repaints when it lands.
class BmpRect : public Shape {
public:
    struct Info {
        int height = 0;
        int width = 0;
        std::string title;
    };

    BmpRect();
    // Member by member; the copy gets a picture of its own with the same
    // bytes (for the copies of subclasses: Clone stays null).
    BmpRect(const BmpRect& other);
    ~BmpRect() override;

    void Draw(QPainter& g, const ViewPort& vp) override;
    // Places the picture at the cursor, as a click would, and draws it.
    void DrawPreview(QPainter& g, const ViewPort& vp) override;
    void OnClick(const ViewPort& vp) override;
    // Corners 0..3 while a picture is present.
    std::vector<PointD> GetOutlinePoints() override;
    std::optional<XmlDoc::Position> SaveXml(XmlDoc& xml) override;

    // Drops the picture and its pixels and forgets where they came from;
    // title, caption, points and size stay.
    void Release();
    // A picture file: true when it was read and placed at the origin. The
    // file's bytes are kept, so later changes to the file do not matter.
    // Only the headers are read; on false LoadProblem() says why.
    bool LoadFromFile(const std::string& path);
    // Why the last LoadFromFile refused a picture it could read the size
    // of: it is too large (Russian, for the user). Empty otherwise: a file
    // that is no picture needs no reason beyond its name.
    const std::string& LoadProblem() const { return loadProblem_; }
    // A picture stored in a document, given the stream's bytes. Throws
    // Err("Failed to load picture.") when they are not a picture.
    void LoadFromStream(std::string bytes, const std::string& streamName,
                        const std::string& filePath, const std::string& title);
    void LoadFromStream(std::shared_ptr<const std::string> bytes, const std::string& streamName,
                        const std::string& filePath, const std::string& title);
    // A picture of a document, sharing the stream's bytes. Bytes that fail
    // the header checks are kept all the same, so that saving writes them
    // back unchanged; the picture then shows nothing, and the problem is
    // returned (empty when the picture looks whole).
    std::string LoadFromDocument(std::shared_ptr<const std::string> bytes,
                                 const std::string& streamName, const std::string& filePath,
                                 const std::string& title);

    void SetImageSize(double w, double h);
    void SetReferencePoints(PointD r1, PointD r2);
    // Turns and moves the picture so that reference point 1 lies on s1 and
    // the reference direction points along s1 -> s2.
    void PlaceByPoints(PointD s1, PointD s2);
    // The caption "title, make, model, date" from the title and the EXIF tags.
    void SetCaption(const std::string& title);
    // EXIF Make, Model and DateTime (UTF-8); outputs of absent tags, and all
    // of them without a picture, are left as they are.
    void ReadExifTags(std::string& make, std::string& model, std::string& date) const;

    // Quarter turns: clockwise for n > 0, counter-clockwise for n < 0. Each
    // turn places the picture at the origin again.
    void RotateQuarterTurns(int n);
    void TurnRight();
    void TurnLeft();

    // The picture as 8-bit BGR, H rows by W columns, as currently turned; built
    // on the first call and kept. Empty without a picture or when it cannot be
    // decoded.
    cv::Mat GetMat();
    // The same picture in grey (8-bit, as cv::cvtColor makes it from GetMat's
    // matrix), for whoever needs no colour: decoded on each call and never
    // kept, so that a pass over many photos holds no pixels afterwards. The
    // matrix GetMat keeps is used when there is one; with a debug folder the
    // call goes through GetMat, which writes its matrix there.
    cv::Mat GetGreyMat();

    Info GetInfo() const;
    // Whether a point of the plane falls on a pixel of the picture as placed
    // and turned (0 <= x < width, 0 <= y < height in picture pixels); never
    // without a picture.
    bool ContainsPoint(PointD p) const;
    // The document stream the picture is stored in; empty when none is loaded.
    const std::string& GetStreamName() const { return streamName_; }
    // Another picture of the file being written holds other bytes under
    // the same name: this one is stored under a name of its own.
    void SetStreamName(const std::string& name) { streamName_ = name; }
    bool HasPicture() const { return picture_ != nullptr; }
    // The bytes of the picture's file as loaded (empty without a picture):
    // what the document stores.
    const std::string& GetPictureBytes() const;
    // The same bytes as held: shared with the document stream they came
    // from and with every copy of the picture. Null without a picture. A
    // test seam on purpose: tests prove the sharing by pointer.
    std::shared_ptr<const std::string> GetSharedPictureBytes() const;
    // Why the picture cannot be shown (Russian); empty while it can. A test
    // seam on purpose: the program tells the user through the loaders'
    // answers and the draw-time message.
    std::string GetPictureProblem() const;
    // The decode size the picture was last drawn at; 0 before any drawing.
    int LastDrawnDivisor() const { return lastDivisor_; }
    // It was last drawn from its pixels at the size it needs (or they cannot
    // be had); otherwise the decode asked for will repaint the view.
    bool ShownPixelsHeld() const;
    // Decodes the picture at that size in the background, so that it shows
    // at once when drawn there.
    void Prefetch(int divisor);
    bool IsFromFile() const { return fromFile_; }
    bool IsLoaded() const { return loaded_; }
    const std::string& GetFilePath() const { return filePath_; }
    const std::string& GetTitle() const { return title_; }

    PointD vecBeg, vecEnd;            // the placing points
    PointD refPoint1, refPoint2;      // picture pixels, y up from the lower-left corner
    std::array<PointD, 4> corners{};  // lower-left, lower-right, upper-right, upper-left
    bool bCaption = false;
    double imageWidth = 0;   // pixels
    double imageHeight = 0;  // pixels
    double refDistance = 0;  // |refPoint1 - refPoint2|
    std::u16string captionText;

protected:
    // Draws the picture's pixels onto the parallelogram given in drawing space
    // under the painter's current transform, decoded at the size the device
    // needs.
    void DrawPicture(QPainter& g, QPointF topLeft, QPointF topRight, QPointF bottomLeft);

    bool loaded_ = false;    // came from a document stream
    bool fromFile_ = false;  // came from a picture file
    std::string filePath_;
    std::string title_;
    std::string streamName_;
    std::unique_ptr<EncodedPicture> picture_;
    cv::Mat mat_;
    std::string loadProblem_;
    int lastDivisor_ = 0;
    bool lastDrawnWanted_ = true;

private:
    void DropPicture();
    // Placing and naming common to the document loads.
    void TakeDocumentPicture(std::unique_ptr<EncodedPicture> picture, const std::string& streamName,
                             const std::string& filePath, const std::string& title);
    // Tells the user once that the picture cannot be shown.
    void ReportFailure();
    // One quarter turn; clockwise when `clockwise`.
    void Turn(bool clockwise);
};

// Registers the factory entries of the picture shapes.
void RegisterPictureShapes();
