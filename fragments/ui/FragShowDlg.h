#pragma once

#include <QWidget>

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
    ManagS manager_;
    ViewPort port_;
    bool panning_ = false;
    PointD lastCursor_;
};
