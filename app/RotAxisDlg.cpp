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
#include "document/ProjectData.h"
#include "model/Geometry.h"
#include "model/MainFrameState.h"
#include "model/ManagPlan.h"
#include "model/PlanManagers.h"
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
    const ProjectData& pd = ProjectDataInstance();
    angleX = RadToDeg(pd.xAngRot);
    angleY = RadToDeg(pd.yAngRot);
    angleZ = pd.zAngRot;
    ShowAngles();
}

void RotAxisDlg::ShowAngles() {
    editX_->setText(Text(angleX));
    editY_->setText(Text(angleY));
    editZ_->setText(Text(angleZ));
}

void RotAxisDlg::OnDeltaPosRotX(int delta) {
    if (delta != 0) {
        const double turn = delta > 0 ? -step : step;
        angleX += turn;
        frame_.plans.Shown().RotateAboutXAxis(DegToRad(turn));
    }
    ProjectDataInstance().xAngRot = DegToRad(angleX);
    ShowAngles();
}

void RotAxisDlg::OnDeltaPosRotY(int delta) {
    if (delta != 0) {
        const double turn = delta > 0 ? -step : step;
        angleY += turn;
        frame_.plans.Shown().RotateAboutYAxis(DegToRad(turn));
    }
    ProjectDataInstance().yAngRot = DegToRad(angleY);
    ShowAngles();
}

void RotAxisDlg::OnDeltaPosRotZ(int delta) {
    if (delta != 0) {
        const double turn = delta > 0 ? -step : step;
        angleZ += turn;
        frame_.plans.Shown().RotatePlan(DegToRad(turn), PointD{0, 0}, true);
    }
    ProjectDataInstance().zAngRot = angleZ;
    ShowAngles();
}

void RotAxisDlg::OnResetPosition() {
    frame_.plans.Shown().RestoreOriginalPositions();
    LoadAngles();
}

void RotAxisDlg::OnLoadSavedAngles() {
    // The turn about Z is never lost: every point is rebuilt turned by it, so
    // turning again would count it twice. The tilts last only until the next
    // pose pass or reopening, and are what comes back here.
    const ProjectData& pd = ProjectDataInstance();
    ManagPlan& plan = frame_.plans.Shown();
    // No angle, no turn: even a turn by 0 would round every point afresh.
    if (pd.xAngRot != 0)
        plan.RotateAboutXAxis(pd.xAngRot);
    if (pd.yAngRot != 0)
        plan.RotateAboutYAxis(pd.yAngRot);
}
