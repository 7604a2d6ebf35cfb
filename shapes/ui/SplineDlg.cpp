/*
 * Builds the curve panel, registers it as the current curve panel while it exists, and fills its
 * controls from the host document's curve settings with their change signals blocked. Each later
 * change by the user is written straight back into those settings and, where it concerns the curve
 * on the shown plan, applied to that curve or followed by a plan redraw. The width takes one path.
 * Text from the spin's edit is checked by typedfield, and only an accepted value reaches UseWidth,
 * which stores it, applies it and shows it again.
 */
#include "shapes/ui/SplineDlg.h"

#include <QAbstractSpinBox>
#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>
#include <functional>

#include "host/TypedFields.h"
#include "host/DialogHost.h"
#include "host/HostView.h"
#include "model/ManagPlan.h"
#include "model/PlanManagers.h"
#include "model/Settings.h"
#include "platform/Numbers.h"
#include "platform/ui/NumberEdit.h"
#include "shapes/Spline.h"

namespace {

// The line types the panel offers, by list position.
constexpr int kDashOfIndex[] = {0, 3, 1};

// Rules passed to every width check below: comma allowed and the pen-width length kind; kWidthName
// is the field name those checks use.
constexpr numberedit::Rules kPenWidth{.comma = true, .length = numberedit::Length::PenWidth};
constexpr const char* kWidthName = "Толщина, м";

// The width edit with its two arrows. The arrows step only through the
// panel; a typed width is taken by Enter, the arrows or leaving the edit.
class WidthSpin : public QAbstractSpinBox {
public:
    // The spin keeps no value of its own. Each step count goes to the callback unchanged, so all
    // limits are kept there.
    explicit WidthSpin(QWidget* parent, std::function<void(int)> step)
        : QAbstractSpinBox(parent), step_(std::move(step)) {
        setKeyboardTracking(false);
    }
    // Qt calls this for the arrows, the Up and Down keys and the wheel, each time with a signed
    // count; OnWidthStep then decides from the edit's text.
    void stepBy(int steps) override { step_(steps); }

protected:
    // Both arrows stay enabled at every width because this spin has no range; a step past the
    // limits is refused or ignored in OnWidthStep instead.
    StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }

private:
    std::function<void(int)> step_;
};

}  // namespace

SplineDlg::SplineDlg(DialogHost& host) : ToolDialog(host) {
    // Registered here and cleared in OnFinish, so the instance pointer names this panel while it
    // exists.
    SetSplineDlgInstance(this);
    setWindowTitle(QStringLiteral("Сплайн"));
    kindCombo = new QComboBox(this);
    kindCombo->setObjectName("10299");
    dashCombo = new QComboBox(this);
    dashCombo->setObjectName("10301");
    widthSpin = new WidthSpin(this, [this](int steps) { OnWidthStep(steps); });
    widthSpin->setObjectName("10303");
    // The spin's built-in line edit; the width is read from and written to this text, never
    // through a spin value.
    widthEdit = widthSpin->findChild<QLineEdit*>();
    finishButton = new QPushButton(QStringLiteral("Завершить сплайн"), this);
    finishButton->setObjectName("10307");
    undoButton = new QPushButton(QStringLiteral("<<"), this);
    undoButton->setObjectName("10305");
    redoButton = new QPushButton(QStringLiteral(">>"), this);
    redoButton->setObjectName("10306");
    colorButton = new QPushButton(this);
    colorButton->setObjectName("10404");
    // Enter alone must not finish a curve or take a point back.
    for (QPushButton* b : {finishButton, undoButton, redoButton, colorButton})
        b->setAutoDefault(false);

    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Вид сплайна"), this), 0, 0);
    layout->addWidget(kindCombo, 0, 1);
    layout->addWidget(new QLabel(QStringLiteral("Тип линии:"), this), 1, 0);
    layout->addWidget(dashCombo, 1, 1);
    layout->addWidget(new QLabel(QStringLiteral("Толщина, м"), this), 2, 0);
    layout->addWidget(widthSpin, 2, 1);
    layout->addWidget(new QLabel(QStringLiteral("Цвет линии:"), this), 3, 0);
    layout->addWidget(colorButton, 3, 1);
    layout->addWidget(undoButton, 4, 0);
    layout->addWidget(redoButton, 4, 1);
    layout->addWidget(finishButton, 5, 0, 1, 2);

    connect(kindCombo, &QComboBox::currentIndexChanged, this, [this](int i) { OnKindChanged(i); });
    connect(dashCombo, &QComboBox::currentIndexChanged, this, [this](int i) { OnDashChanged(i); });
    connect(undoButton, &QPushButton::clicked, this, [this] { OnUndoPoint(); });
    connect(redoButton, &QPushButton::clicked, this, [this] { OnRedoPoint(); });
    connect(finishButton, &QPushButton::clicked, this, [this] { OnFinishCurve(); });
    connect(widthSpin, &QAbstractSpinBox::editingFinished, this, [this] { OnWidthLeft(); });
    // The colour dialog opens on the document's current curve colour. A cancelled dialog returns
    // an invalid colour and changes nothing.
    connect(colorButton, &QPushButton::clicked, this, [this] {
        const ProjectSettings& data = host_.DocumentSettings();
        const QColor chosen = QColorDialog::getColor(
            QColor(data.rSpline, data.gSpline, data.bSpline), this, QStringLiteral("Цвет линии"));
        if (chosen.isValid())
            OnColorChosen(chosen.red(), chosen.green(), chosen.blue());
    });
    // Filled after the connections above; the blockers inside keep the first index settings from
    // reaching the handlers.
    OnInitDialog();
}

SplineDlg::~SplineDlg() {
    // Clears the instance pointer if no mode reset did so earlier; a second OnFinish is harmless
    // because of its check.
    OnFinish();
}

void SplineDlg::OnFinish() {
    // Clears only while the registration still names this panel, so a newer panel registered in
    // the meantime keeps its place.
    if (SplineDlgInstance() == this)
        SetSplineDlgInstance(nullptr);
}

void SplineDlg::OnInitDialog() {
    finishButton->setToolTip(QStringLiteral("Закончить сплайн и начать новый"));
    undoButton->setToolTip(QStringLiteral("Отменить последнюю точку"));
    redoButton->setToolTip(QStringLiteral("Вернуть предыдущую точку"));
    const ProjectSettings& data = host_.DocumentSettings();
    {
        // Blocked so that filling and preselecting the list do not run OnKindChanged, which would
        // write the setting back and redraw the plan.
        const QSignalBlocker block(kindCombo);
        kindCombo->addItems({QStringLiteral("открытый"), QStringLiteral("замкнутый")});
        openCurve_ = data.bSplineOpen;
        // Position 0 is open and position 1 is closed.
        kindCombo->setCurrentIndex(openCurve_ ? 0 : 1);
    }
    {
        const QSignalBlocker block(dashCombo);
        dashCombo->addItems(
            {QStringLiteral("сплошная"), QStringLiteral("осевая"), QStringLiteral("прерывистая")});
        int index = 0;
        // Finds the list position whose code matches the setting. A code of 1 ends on position 2,
        // and a code not in the table leaves position 0.
        for (int i = 0; i < 3; ++i)
            if (kDashOfIndex[i] == data.iSplineLineType)
                index = i;
        dashCombo->setCurrentIndex(index);
    }
    // The width is only shown here, not applied, so opening the panel changes neither the settings
    // nor any curve.
    width_ = data.lineWidth;
    ShowWidth();
    ShowColor(data.rSpline, data.gSpline, data.bSpline);
}

void SplineDlg::ShowWidth() {
    // Replaces whatever the edit holds with width_ in general format at precision 15.
    widthEdit->setText(QString::fromStdString(platform::FormatGeneral(width_, 15)));
}

void SplineDlg::ShowColor(int r, int g, int b) {
    colorButton->setStyleSheet(QStringLiteral("background-color: %1").arg(QColor(r, g, b).name()));
}

void SplineDlg::RedrawPlan() {
    host_.RedrawView(ViewId::Plan);
}

void SplineDlg::OnKindChanged(int index) {
    // Stored in the settings at once and shown by the redraw; OpenCurve() answers from openCurve_.
    openCurve_ = index == 0;
    host_.DocumentSettings().bSplineOpen = openCurve_;
    RedrawPlan();
}

void SplineDlg::OnDashChanged(int index) {
    // An emptied list reports -1. The range check keeps kDashOfIndex from being read outside its
    // three entries.
    if (index < 0 || index > 2)
        return;
    host_.DocumentSettings().iSplineLineType = kDashOfIndex[index];
    // The new type reaches the curve on the shown plan as well as later curves.
    ApplyDashToNewSpline(host_.Plans().Shown());
}

void SplineDlg::OnWidthStep(int steps) {
    // A typed width is where the step starts; a text that is no number stops it.
    if (!typedfield::Take({{widthEdit, &width_, kPenWidth, kWidthName}}))
        return;
    if (steps > 0) {
        // Up: 0.01 is added and the sum is capped at numberedit::kMaxPenWidthMetres, so 0.25
        // becomes 0.26. The result passes through typedfield::Stored before it is kept.
        width_ = typedfield::Stored(std::min(width_ + 0.01, numberedit::kMaxPenWidthMetres));
    } else if (steps < 0) {
        // Down: the width is compared as written with two decimals. 0.02 is above 0.01 and drops
        // to 0.01, while 0.012 reads as 0.01 and is left as it is.
        double shown = 0;
        platform::ParseDoublePrefix(platform::FormatFixedPoint(width_, 2, false), shown);
        if (shown > 0.01)
            width_ = typedfield::Stored(width_ - 0.01);
    }
    // Runs even for a count of zero, so a typed width that Take accepted is still applied and
    // shown again.
    UseWidth();
}

void SplineDlg::ReadFields() {
    // Enter: the typed width is the width of the curve being drawn and of
    // the next ones, or it is refused with the reason.
    if (typedfield::Take({{widthEdit, &width_, kPenWidth, kWidthName}}))
        UseWidth();
}

void SplineDlg::OnWidthLeft() {
    // A wrong text stays for Enter or the arrows to say why.
    if (typedfield::TakeQuietly({widthEdit, &width_, kPenWidth, kWidthName}))
        UseWidth();
}

void SplineDlg::UseWidth() {
    // Settings first, then the curve on the shown plan, then the edit, which is rewritten from
    // width_ so a typed form gives way to the formatted one.
    host_.DocumentSettings().lineWidth = width_;
    ApplyLineWidthToNewSpline(host_.Plans().Shown());
    ShowWidth();
}

void SplineDlg::OnUndoPoint() {
    // With no curve in progress nothing is taken back, but the plan is still redrawn.
    if (Spline* curve = SplineBeingBuilt(host_.Plans().Shown()))
        curve->UndoPoint();
    RedrawPlan();
}

void SplineDlg::OnRedoPoint() {
    if (Spline* curve = SplineBeingBuilt(host_.Plans().Shown()))
        curve->RedoPoint();
    RedrawPlan();
}

void SplineDlg::OnFinishCurve() {
    // Without a Plan view the click does nothing.
    if (HostView* plan = host_.ViewOf(ViewId::Plan))
        plan->FinishSpline();
}

void SplineDlg::OnColorChosen(int r, int g, int b) {
    // The Plan view gets the colour for the shape being drawn. The settings keep it for later
    // curves and for the next colour dialog, and the button shows it.
    if (HostView* plan = host_.ViewOf(ViewId::Plan))
        plan->SetNewShapeColor(r, g, b);
    ProjectSettings& data = host_.DocumentSettings();
    data.rSpline = r;
    data.gSpline = g;
    data.bSpline = b;
    ShowColor(r, g, b);
}
