/*
 * Runs the focus refinement dialog for the simple camera model, whose focus in metres appears on a
 * vertical slider in whole micrometres. Dragging the slider changes the focus and its label only,
 * and the poses and residuals are recomputed when the mouse lets go. The default button returns to
 * the nominal focus. Refine hands SearchFocus a callback that sets a trial focus, recomputes and
 * answers the mean residual, then applies the focus the search keeps. The document settings record
 * whether a refined focus is in use, and which one.
 */
#include "calibration/ui/NewFocusDlg.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include <cmath>
#include <limits>

#include "calibration/FocusSearch.h"
#include "calibration/PairResiduals.h"
#include "calibration/ui/ResidualList.h"
#include "calibration/ui/TrackBar.h"
#include "host/DialogHost.h"
#include "model/MainFrameState.h"
#include "model/NumberFormat.h"
#include "model/Settings.h"
#include "orientation/CameraModel.h"
#include "platform/MessageBox.h"
#include "platform/Numbers.h"

namespace {

// That is 2.5 mm on each side of the focus, so the slider spans 5000 positions.
constexpr int kHalfRange = 2500;  // micrometres each side of the focus

int Micrometres(double metres) {
    // The value is truncated toward zero, so 0.0351234 m gives position 35123 and the fraction of
    // a micrometre is lost.
    return static_cast<int>(std::trunc(metres * 1e6));
}

}  // namespace

NewFocusDlg::NewFocusDlg(DialogHost& host) : ToolDialog(host), camera_(host.Camera()) {
    setWindowTitle(QStringLiteral("Уточнение фокуса объектива"));

    slider_ = new TrackBar(Qt::Vertical, this);
    slider_->setObjectName("1103");
    slider_->setTickPosition(QSlider::TicksBothSides);
    focusLabel_ = new QLabel(QStringLiteral("Фокус:"), this);
    focusLabel_->setObjectName("1105");
    auto* defaultFocus = new QPushButton(QStringLiteral("Фокус по умолчанию"), this);
    defaultFocus->setObjectName("1031");
    defaultFocus->setAutoDefault(false);
    list_ = new ResidualList(this);
    list_->setObjectName("10433");
    summary_ = new QLabel(this);
    summary_->setObjectName("10417");
    auto* refine = new QPushButton(QStringLiteral("Уточнение фокуса"), this);
    refine->setObjectName("10418");
    refine->setAutoDefault(false);

    auto* layout = new QGridLayout(this);
    layout->addWidget(focusLabel_, 0, 0, 1, 2);
    layout->addWidget(slider_, 1, 0, 3, 1);
    layout->addWidget(list_, 1, 1);
    layout->addWidget(summary_, 2, 1);
    layout->addWidget(defaultFocus, 3, 1);
    layout->addWidget(refine, 4, 0, 1, 2);

    connect(slider_, &QSlider::valueChanged, this, [this] { OnVScroll(); });
    connect(slider_, &TrackBar::released, this, [this] { OnFocusReleased(); });
    connect(defaultFocus, &QPushButton::clicked, this, [this] { OnDefaultFocus(); });
    connect(refine, &QPushButton::clicked, this, [this] { OnRefineFocus(); });

    OnInitDialog();
}

void NewFocusDlg::CentreSlider() {
    // The range is rebuilt around the current focus, so a default focus far from the old range is
    // still reachable.
    const int p = Micrometres(camera_.focus);
    slider_->SetRangeQuietly(p - kHalfRange, p + kHalfRange);
    // Ticks only at the two ends.
    slider_->setTickInterval(2 * kHalfRange);
    slider_->SetPositionQuietly(p);
}

void NewFocusDlg::SetFocusLabel() {
    focusLabel_->setText(
        QString::fromStdString("Фокус: " + FormatFixed(camera_.focus * 1000.0, 3) + " мм"));
}

void NewFocusDlg::OnInitDialog() {
    CentreSlider();
    SetFocusLabel();
    RefreshResiduals();
}

void NewFocusDlg::OnVScroll() {
    // Only the label follows a drag or a key step, and nothing is recomputed here. The released
    // signal does the recomputation, so keyboard steps change the focus without updating the
    // residuals.
    camera_.focus = slider_->value() / 1e6;
    SetFocusLabel();
    camera_.simpleModelEdited = true;
}

void NewFocusDlg::OnFocusReleased() {
    camera_.focus = slider_->value() / 1e6;
    camera_.RecomputeOrientation(true);
    host_.DocumentSettings().bfmod = true;
    // The refined focus is stored in the document settings together with the bfmod flag.
    // OnDefaultFocus clears that flag.
    host_.DocumentSettings().fmod = camera_.focus;
    RefreshResiduals();
}

void NewFocusDlg::OnDefaultFocus() {
    camera_.focus = camera_.nominalFocus;
    CentreSlider();
    SetFocusLabel();
    camera_.RecomputeOrientation(true);
    host_.DocumentSettings().bfmod = false;
    RefreshResiduals();
}

void NewFocusDlg::RefreshResiduals() {
    const PairResiduals pairs = list_->Fill(host_.ShownPage(ViewId::LeftPhoto),
                                            host_.ShownPage(ViewId::RightPhoto), 1000.0);
    summary_->setText(QString::fromStdString("Суммарная погрешность\n" +
                                             FormatFixed(pairs.MeanAbs() * 1000.0, 4)));
}

double NewFocusDlg::MeanAbsResidual() const {
    const PairResiduals pairs = CollectPairResiduals(host_.ShownPage(ViewId::LeftPhoto),
                                                     host_.ShownPage(ViewId::RightPhoto));
    if (pairs.delts.empty())
        return std::numeric_limits<double>::quiet_NaN();
    return pairs.MeanAbs() * 1000.0;
}

void NewFocusDlg::OnRefineFocus() {
    MainFrameState& state = FrameState();
    // bRedraw is cleared for the whole search, which recomputes many times, and is set again
    // before the single final redraw.
    state.bRedraw = false;
    const FocusSearchResult found =
        SearchFocus(camera_.focus, camera_.nominalFocus, [this](double f) {
            camera_.focus = f;
            camera_.RecomputeOrientation(true);
            return MeanAbsResidual();
        });
    // The camera holds the last focus tried: the kept one is applied again.
    camera_.focus = found.focus;
    camera_.RecomputeOrientation(true);
    SetFocusLabel();
    state.bRedraw = true;
    // Only the position moves and the range is not re-centred. A found focus outside the current
    // range leaves the thumb clamped at an end.
    slider_->SetPositionQuietly(Micrometres(camera_.focus));
    RefreshResiduals();
    host_.RedrawAllViews();
    if (found.improved)
        platform::ShowMessage(platform::FormatGeneral(found.focus, 6) + "      pogr" +
                              platform::FormatGeneral(found.mean, 6));
    else
        platform::ShowMessage("Уточнение не улучшило расхождения: фокус оставлен прежним (" +
                              FormatFixed(camera_.focus * 1000.0, 3) + " мм).");
}
