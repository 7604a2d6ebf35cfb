#pragma once

#include <QWidget>

#include <cstdint>
#include <string>

#include "host/HostView.h"
#include "model/Shell.h"
#include "model/ViewPort.h"

class ManagPlan;
class PlanManagers;
class Shape;

// The status-bar text for a click beside the photo in a mode that places points.
inline constexpr const char* kOutsidePhotoText = "Точка вне снимка";
// "Завершить сплайн" before a curve has its two points.
inline constexpr const char* kCurveWithoutPointsText =
    "Сплайн строится не менее чем по двум точкам. Укажите точки сплайна на Плане.";
inline constexpr const char* kCurveOfOnePointText =
    "Сплайн строится не менее чем по двум точкам. Укажите вторую точку сплайна.";
// "Завершить сплайн" when every point of the curve was clicked on one spot.
inline constexpr const char* kCurveOfOneSpotText =
    "Сплайн строится не менее чем по двум разным точкам, а все его точки совпадают. Укажите "
    "следующую точку сплайна в другом месте Плана.";
// The status-bar text for a Plan click after a fragment or car was placed.
inline constexpr const char* kPlacedText =
    "Фрагмент установлен. Чтобы установить еще один, нажмите \"Установить фрагмент\".";

// One of the three views of the main window: a photo view (left or right)
// or the Plan view. It owns its view transform and paints what it shows
// into a back buffer, so a repaint never flickers.
class ViewWidget : public QWidget, public HostView {
    Q_OBJECT
public:
    ViewWidget(ViewId id, QWidget* parent = nullptr);

    ViewId Id() const { return id_; }
    // The window comes to the front and the view takes the keyboard.
    void TakeFocus() override {
        activateWindow();
        setFocus();
    }
    void Repaint() override { update(); }
    ViewPort& Port() { return port_; }
    int LastStereoNumber() const { return lastStereoNumber_; }
    // A click on a photo view that is not the active view only makes it the
    // active one, except in the modes that put or pick points on a photo,
    // where every click acts; the active view takes every click, also the
    // first after a menu or a dialog closed.
    bool WillIgnoreNextClick() const { return ignoreFirstClick_; }
    void ActOnNextClick() { ignoreFirstClick_ = false; }
    // Fits what the view shows into its window, unless locked.
    void FitToWindow();
    // The Plan view fits the Plan on its next paint, once the start-up has
    // laid out the window; from then on a size change fits it again, as
    // the new size loses the old transform.
    void ArmFirstFit() {
        if (firstFit_ == FirstFit::Off)
            firstFit_ = FirstFit::Armed;
    }
    void StopPanning();
    bool IsPanning() const { return panning_; }
    // The pointer over the view: a closed hand while the middle button pans
    // it, a text cursor in the text mode, the arrow otherwise. Set whenever
    // panning or the mode changes, not only at the next move.
    void UpdatePointer();
    // Whether the pointer is in the view (over a palette on it counts): only
    // there is anything hovered, and only there does Delete act.
    bool PointerInside() const { return port_.pointerInside; }
    bool fitLocked = false;
    // Shown in place of the caption while a stereo point waits for its partner.
    std::string readout;
    // The page number, with the measuring object's number when the document
    // uses several; empty for an unnumbered page.
    static std::string PageCaption(int pageNumber, int orientNumber, int multiOrient);
    void UpdateCaption(int multiOrient);
    void ClearCaption();
    const std::string& Caption() const { return caption_; }
    // The Plan view's cursor coordinates and, with several measuring objects,
    // the title of the plan shown (index 0 is the general plan).
    static std::string PlanReadout(PointD world, int decimals);
    static std::string PlanTitle(int planIndex, int multiOrient);

    // The Plan view takes a picture fragment or a car outline to place with
    // the next two clicks, the first of which may be the one that brings the
    // focus back to the Plan; any other shape is not taken (false).
    bool StartPlacingPicture(Shape* shape) override;
    // The Plan's creation tool: leave the shape under construction; a line
    // point typed as coordinates (a line it completes is an undo step, as a
    // clicked one is); the colour of the line, rectangle or curve being
    // drawn; a crater started.
    void LeaveCurrentTool() override;
    void AddTypedLinePoint(PointD point) override;
    // Called by the line panel's colour buttons.
    void SetNewShapeColor(int r, int g, int b) override;
    // The line panel's typed offset for the parallel tool being built: a
    // placed copy joins the Plan as an undo step and the tool is armed again.
    void ApplyTypedDistance(double distance) override;
    // The curve panel's "Завершить сплайн": the curve being drawn joins the
    // Plan as an undo step with the next curve number, and a new curve is
    // started. A curve without two points apart is not a curve: nothing
    // joins, the user is told why, and the points clicked stay.
    void FinishSpline() override;
    // The curve mode ends (Esc, another command, the curve panel closed):
    // the curve being drawn joins the Plan as "Завершить сплайн" would join
    // it, when it has two points apart; otherwise it goes.
    void KeepCurveBeingDrawn();
    // Ctrl+Z and Ctrl+Y while a curve is being drawn: its clicks are the
    // latest work, so Ctrl+Z takes its last point back first (as the curve
    // panel's "<<" does), and the history steps only once no point is left;
    // Ctrl+Y brings back, latest first, what Ctrl+Z took: a history step
    // taken under the curve, then its points. The curve stays being drawn
    // and the history is stepped as the user left it: nothing joins and no
    // redo is dropped. True when the curve took the command.
    bool UndoCurvePoint();
    bool RedoCurvePoint();
    // The history took a step back (or forth) while a curve was being drawn.
    void NoteHistoryStepUnderCurve(bool undo);
    // The line panel's typed radius (already stored) for the fillet tool
    // armed on the shown Plan, if any: a finished fillet joins the Plan as
    // an undo step and the tool is armed again.
    void ApplyTypedRadius() override;
    void StartCrater() override;
    // The shown partial plan joins the general plan: the next click puts
    // its anchor marker, the general plan is then shown with the plan
    // following the cursor; a click anchors it there, the next one turns
    // it to face that point. False while the general plan is shown.
    bool StartJoiningPlan();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // The click now coming is swallowed when this photo view is not the
    // active one.
    void NoteActivatingClick();
    // The pointer is in this view, and so in no other.
    void PointerArrived();
    // The pointer is elsewhere: nothing of the view stays hovered.
    void PointerLeft();
    // Placing a picture, the click that brings the focus back to the Plan
    // (often the click that brings the main window back) must not place it:
    // a focus gained while placing takes a time stamp, and only the clicks a
    // second after it place the picture.
    void NotePictureFocus();
    // Every event to the Plan while placing: once that second is over the
    // next focus gain stamps again.
    void CheckPictureSecond();
    // Placing clicks are refused within the second after the stamp.
    bool WithinPictureSecond() const;
    std::int64_t pictureFocusStamp_ = 0;  // platform::ElapsedMs at the focus gain
    bool stampPending_ = true;
    // The clicks of the three joining modes.
    void JoinClick(int mode);
    // Where a joining click at the cursor puts the anchor or turns the part
    // to: a click within a few pixels of the spot that joins the plan
    // without a shift is that spot; one within a few pixels of the anchor's
    // height, to its right, leaves the plan unturned.
    PointD JoinPoint(int mode) const;
    std::string caption_;
    // A left click on the Plan or on a photo, by tool mode.
    void PlanClick();
    // The shape of the Plan's creation tool is complete, by its last click
    // or by a typed value: it (or what the tool made) joins the drawing
    // list, the history takes that as one step, and a new shape of `mode`
    // is armed. Every way of finishing a shape comes through here, so none
    // can leave the drawing ahead of the history, where the next undo would
    // take two steps at once and the redo give back only one.
    void CompletePlanShape(ManagPlan& plan, int mode, bool remeasure = false);
    void PhotoClick();
    // A curve joined or its mode ended: what was counted under it is over.
    void ForgetStepsUnderCurve();

    ViewId id_;
    bool panning_ = false;
    int lastStereoNumber_ = 0;  // the stereo point this view placed last
    bool ignoreFirstClick_ = false;
    PointD lastCursor_;
    ViewPort port_;
    // The Plan view's fit: none until armed, then one on the next paint,
    // then one on every size change.
    enum class FirstFit { Off, Armed, Done };
    FirstFit firstFit_ = FirstFit::Off;
    // The labels of points and dimensions keep a legible size on the screen,
    // so the part of the Plan they cover, which a fit takes in, is known only
    // once they are drawn at the scale fitted: a fit of the Plan is settled
    // by the next paint. `fitted_` is the transform the fit gave; a zoom or a
    // pan since then is left as it is.
    bool settleFit_ = false;
    ViewPort::Matrix fitted_;
    // Fits the shown plan into the view and keeps the transform in `fitted_`.
    void FitPlan(PlanManagers& plans);
    // Draws the shown plan; a fit still to settle is drawn, fitted again and
    // drawn again until it holds.
    void PaintPlan(QPainter& g);
    // The curve being drawn when the history was last stepped under it, and
    // how many steps back it then stood: those come back before its points.
    const Shape* curveOfSteps_ = nullptr;
    int stepsUnderCurve_ = 0;
};
