#pragma once

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

#include "fragments/ManagS.h"
#include "model/ViewPort.h"

class BmpRectFrag;

// The preview of a fragment file: the library dialog's page. It zooms with
// the wheel, pans with the middle button, and a left click on the picture
// marks the anchor point by which the fragment will hang on the Plan.
class FragShowDlg : public QWidget {
    Q_OBJECT
public:
    explicit FragShowDlg(QWidget* parent = nullptr);
    ~FragShowDlg() override;

    // Shows the file, fitted; false when nothing could be read (the reason
    // was told).
    bool LoadFragment(const std::string& path);
    // Fits the view to what is shown; with nothing shown the user is told
    // to choose a fragment and false is returned.
    bool FitToWindow();
    // One wheel step about the last cursor position.
    void Zoom(bool in);
    // A copy of the shown fragment hanging by the anchor, for the Plan; the
    // caller owns it. Null (the user told) without an anchor.
    BmpRectFrag* CloneAnchoredFragment();

    ManagS& Manager() { return manager_; }
    ViewPort& Port() { return port_; }
    bool Panning() const { return panning_; }
    // The preview shows a kept image instead of drawing its shapes.
    bool Settled() const { return !frame_.isNull(); }
    // Paints that drew the shapes, since the preview was made.
    int ShapePaints() const { return shapePaints_; }

    // The cursor in the preview, millimetres ("x:.. y:.. мм").
    std::function<void(const std::string&)> onCursorText;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // What is shown changed (picture, anchor, zoom, pan, size): the next
    // paints draw the shapes again.
    void Changed();
    // Called after each paint of the shapes. A preview whose pictures need
    // more decoded pixels than the picture cache holds would decode for as
    // long as it is shown, every decode repainting it and pushing another
    // picture out. Once pictures are decoded again, what is shown is kept as
    // an image and shown until something changes.
    void SettleIfDecodingOn();
    // Pictures of the preview were pushed out of the cache and decoded again.
    bool Overflowing() const;

    // Asks for the pictures at the size shown without drawing them; true
    // when all are at hand, so that drawing them shows the finished preview.
    bool PicturesShownHeld(QPainter& g);

    ManagS manager_;
    bool loaded_ = false;     // no paint drew the shapes since the file was read
    QImage frame_;            // the settled preview; null while painting live
    bool capturing_ = false;  // painting live into frame_
    int paintsSinceChange_ = 0;
    std::uint64_t decodesAtChange_ = 0;
    ViewPort port_;
    bool panning_ = false;
    int shapePaints_ = 0;
    PointD lastCursor_;
};
