#include "app/RotAxisDlg.h"

#include <QAbstractSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cstdlib>
#include <functional>
#include <utility>

#include "app/MainFrame.h"
#include "model/Geometry.h"
#include "model/MainFrameState.h"
#include "model/ManagPlan.h"
#include "model/PlanManagers.h"
#include "model/PlanTurn.h"
#include "model/SettingsLimits.h"
#include "model/XmlDoc.h"
#include "platform/MessageBox.h"
#include "platform/Numbers.h"

namespace {

// The arrows of an up-down control alone; each click reports its delta as
// the control does: -1 for the up arrow, +1 for the down arrow.
class DeltaArrows : public QAbstractSpinBox {
public:
    DeltaArrows(std::function<void(int delta)> onDelta, QWidget* parent)
        : QAbstractSpinBox(parent), onDelta_(std::move(onDelta)) {
        setButtonSymbols(QAbstractSpinBox::UpDownArrows);
        setFixedWidth(18);
    }
    void stepBy(int steps) override {
        for (int i = 0; i < std::abs(steps); ++i)
            onDelta_(steps > 0 ? -1 : 1);
    }

protected:
    StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }

private:
    std::function<void(int)> onDelta_;
};

QString Text(double value) {
    return QString::fromStdString(platform::FormatGeneral(value, 6));
}

}  // namespace

RotAxisDlg::RotAxisDlg(CMainFrame& frame) : ToolDialog(frame), frame_(frame) {
    setObjectName("221");
    setWindowTitle(QString::fromUtf8("Вращение осей"));
    auto* grid = new QGridLayout(this);
    auto row = [&](int r, const char* label, const char* editId, const char* spinId,
                   void (RotAxisDlg::*onDelta)(int)) {
        grid->addWidget(new QLabel(QString::fromUtf8(label), this), r * 2, 0, 1, 2);
        auto* edit = new QLineEdit(this);
        edit->setObjectName(editId);
        // The edits only show the angles: a typed value would turn nothing.
        edit->setReadOnly(true);
        grid->addWidget(edit, r * 2 + 1, 0);
        auto* spin = new DeltaArrows([this, onDelta](int d) { (this->*onDelta)(d); }, this);
        spin->setObjectName(spinId);
        grid->addWidget(spin, r * 2 + 1, 1);
        return edit;
    };
    editX_ =
        row(0, "Вращение оси X  (YZ плоскость)", "10334", "10335", &RotAxisDlg::OnDeltaPosRotX);
    editY_ = row(1, "Вращение оси Y (XZ плоскость)", "10336", "10337", &RotAxisDlg::OnDeltaPosRotY);
    editZ_ = row(2, "Вращение оси Z (XY плоскость)", "10338", "10339", &RotAxisDlg::OnDeltaPosRotZ);
    auto* reset = new QPushButton(QString::fromUtf8("Исходное положение"), this);
    reset->setObjectName("10341");
    reset->setAutoDefault(false);
    connect(reset, &QPushButton::clicked, this, [this] { OnResetPosition(); });
    grid->addWidget(reset, 6, 0, 1, 2);
    auto* load = new QPushButton(QString::fromUtf8("Загрузить сохр.углы"), this);
    load->setObjectName("10340");
    load->setAutoDefault(false);
    connect(load, &QPushButton::clicked, this, [this] { OnLoadSavedAngles(); });
    grid->addWidget(load, 7, 0, 1, 2);
    LoadAngles();
}

void RotAxisDlg::LoadAngles() {
    // The angles of the plan shown; the general plan has none.
    const PlanTurn turn = PlanTurn::OfPlan(frame_.plans.ShownIndex());
    angleX = RadToDeg(turn.x);
    angleY = RadToDeg(turn.y);
    angleZ = turn.z;
    ShowAngles();
}

void RotAxisDlg::ShowAngles() {
    editX_->setText(Text(angleX));
    editY_->setText(Text(angleY));
    editZ_->setText(Text(angleZ));
}

bool RotAxisDlg::RefusedOnGeneralPlan() const {
    if (!frame_.plans.IsGeneralPlanShown())
        return false;
    platform::ShowMessage(kGeneralPlanNotTurned);
    return true;
}

// A click turns by one step: the angle's total changes and the shown plan
// goes to the new totals. The tilts are about the measuring object's axes,
// the turn about Z last, so a turn about Z turns the Plan as it stands and
// the tilts level it whatever its heading.
void RotAxisDlg::StepAngle(double& angle, int delta, bool turnDrawings) {
    if (RefusedOnGeneralPlan())
        return;
    // From the turn of the plan shown now, which need not be the one the
    // fields were read from.
    LoadAngles();
    if (delta != 0) {
        // Past a full turn the total goes on from the same heading: it stays
        // within one turn, the range the document keeps a turn in.
        angle = settingslimits::WrapDegrees(angle + (delta > 0 ? -step : step));
        // The turn about Z is kept to six digits, the tilts with every digit.
        if (&angle == &angleZ)
            angle = XmlDoc::StoredDouble(angle);
    }
    frame_.plans.TurnPlan(frame_.plans.ShownIndex(),
                          PlanTurn{DegToRad(angleX), DegToRad(angleY), angleZ}, turnDrawings);
    ShowAngles();
}

void RotAxisDlg::OnDeltaPosRotX(int delta) {
    StepAngle(angleX, delta, false);
}

void RotAxisDlg::OnDeltaPosRotY(int delta) {
    StepAngle(angleY, delta, false);
}

void RotAxisDlg::OnDeltaPosRotZ(int delta) {
    StepAngle(angleZ, delta, true);
}

void RotAxisDlg::OnResetPosition() {
    if (RefusedOnGeneralPlan())
        return;
    // The nodes back where they were measured; the drawings stay.
    frame_.plans.TurnPlan(frame_.plans.ShownIndex(), PlanTurn{}, false);
    LoadAngles();
}

void RotAxisDlg::OnLoadSavedAngles() {
    if (RefusedOnGeneralPlan())
        return;
    // Every plan is built turned by its stored angles, also when a document
    // is read: turning it by them again would count them twice.
    LoadAngles();
}
