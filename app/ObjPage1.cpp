#include "app/ObjPage1.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QToolButton>

#include <cmath>

#include "app/MainFrame.h"
#include "model/Geometry.h"
#include "model/ManagPlan.h"
#include "model/PlanManagers.h"
#include "model/PlanTurn.h"
#include "platform/MessageBox.h"
#include "platform/ui/NumberEdit.h"
#include "shapes/DimLine.h"

using settingsfields::SpinField;

namespace {

constexpr float kPhotoStep = 0.1f;
constexpr float kPlanStep = 0.002f;
constexpr float kPhotoMin = 0.5f;
constexpr float kPlanMin = 0.002f;
constexpr float kWidthPerFont = 1.66f;
// The largest size a typed value may give: the scene's bound, which a float
// also holds (a larger number would turn into an infinite size).
constexpr double kSizeMax = numberedit::kSceneBoundMetres;

// The values each field takes; a refusal names the range.
constexpr settingsfields::Range kDecimalsRange{
    .min = 1,
    .max = 3,
    .whole = true,
    .says = "Введите целое число от 1 до 3 (знаков после запятой на размерной линии)."};
constexpr settingsfields::Range kPhotoNodeRange{
    .min = kPhotoMin,
    .max = kSizeMax,
    .says = "Введите число от 0.5 до 100000 (шрифт узлов на снимке)."};
// The float arrows' smallest size is 0.002f, a hair above the 0.002 typed.
constexpr settingsfields::Range kPlanNodeRange{
    .min = 0.002,
    .max = kSizeMax,
    .says = "Введите число от 0.002 до 100000 м (шрифт узлов на Плане в метрах)."};
constexpr settingsfields::Range kDimFontRange{
    .min = 0.002,
    .max = kSizeMax,
    .says = "Введите число от 0.002 до 100000 м (шрифт размеров на Плане в метрах)."};
constexpr settingsfields::Range kRotationRange{
    .min = 0,
    .max = 360,
    .belowMax = true,
    .says = "Введите число не меньше 0 и меньше 360 (разворот плана в градусах)."};

double Round3(double v) {
    return std::round(v * 1000.0) / 1000.0;
}

}  // namespace

ObjPage1::ObjPage1(CMainFrame& frame) : frame_(frame) {
    const ProjectData& pd = frame.projectData;
    decimals_ = pd.iZnak;
    photoNodeSize_ = static_cast<float>(pd.nodeSize);
    planNodeSize_ = static_cast<float>(pd.nodeSizeP);
    dimFont_ = static_cast<float>(pd.dimFontPlan);
    rotation_ = PlanTurn::OfPlan(frame.plans.ShownIndex()).z;

    auto* grid = new QGridLayout(this);
    using settingsfields::AddSpinField;
    decimalsField_ =
        AddSpinField(grid, 0, "Кол-во знаков после запятой на размерной линии:", "decimals", this);
    photoNodeField_ = AddSpinField(grid, 1, "Шрифт узлов на снимке", "photoNodeSize", this);
    planNodeField_ = AddSpinField(grid, 2, "Шрифт узлов на Плане", "planNodeSize", this);
    dimFontField_ = AddSpinField(grid, 3, "Шрифт размеров на Плане", "planDimFont", this);
    rotationField_ = AddSpinField(grid, 4, "Разворот плана, град", "planRotation", this);
    grid->setRowStretch(5, 1);

    const std::pair<SpinField*, void (ObjPage1::*)(int)> spins[] = {
        {&decimalsField_, &ObjPage1::OnDecimalsSpin},
        {&photoNodeField_, &ObjPage1::OnPhotoNodeFontSpin},
        {&planNodeField_, &ObjPage1::OnPlanNodeFontSpin},
        {&dimFontField_, &ObjPage1::OnPlanDimFontSpin},
        {&rotationField_, &ObjPage1::OnPlanRotationSpin},
    };
    for (auto [field, step] : spins) {
        connect(field->up, &QToolButton::clicked, this, [this, step = step] { (this->*step)(-1); });
        connect(field->down, &QToolButton::clicked, this,
                [this, step = step] { (this->*step)(1); });
        connect(field->edit, &QLineEdit::editingFinished, this,
                [this, field = field] { OnTyped(*field); });
    }
    ShowFields();
}

void ObjPage1::ShowFields() {
    using settingsfields::ShowDouble;
    using settingsfields::ShowFloat;
    decimalsField_.edit->setText(QString::number(decimals_));
    photoNodeField_.edit->setText(ShowFloat(photoNodeSize_));
    planNodeField_.edit->setText(ShowFloat(planNodeSize_));
    dimFontField_.edit->setText(ShowFloat(dimFont_));
    rotationField_.edit->setText(ShowDouble(rotation_));
}

void ObjPage1::Store() {
    frame_.projectData.iZnak = decimals_;
}

// ---------------------------------------------------------------- the steps

void ObjPage1::OnDecimalsSpin(int delta) {
    if (delta > 0 && decimals_ > 1)
        SetDecimals(decimals_ - 1);
    else if (delta < 0 && decimals_ < 3)
        SetDecimals(decimals_ + 1);
    ShowFields();
}

void ObjPage1::OnPhotoNodeFontSpin(int delta) {
    if (delta > 0 && photoNodeSize_ > kPhotoMin)
        SetPhotoNodeSize(photoNodeSize_ - kPhotoStep);
    else if (delta < 0)
        SetPhotoNodeSize(photoNodeSize_ + kPhotoStep);
    ShowFields();
}

void ObjPage1::OnPlanNodeFontSpin(int delta) {
    if (delta > 0 && planNodeSize_ > kPlanMin) {
        if (PlanSizesTogether())
            OnPlanDimFontSpin(delta);
        SetPlanNodeSize(planNodeSize_ - kPlanStep, false);
    } else if (delta < 0) {
        if (PlanSizesTogether())
            OnPlanDimFontSpin(delta);
        SetPlanNodeSize(planNodeSize_ + kPlanStep, true);
    }
    ShowFields();
}

void ObjPage1::OnPlanDimFontSpin(int delta) {
    if (delta > 0 && dimFont_ > kPlanMin)
        SetDimFont(dimFont_ - kPlanStep);
    else if (delta < 0)
        SetDimFont(dimFont_ + kPlanStep);
    ShowFields();
}

void ObjPage1::OnPlanRotationSpin(int delta) {
    if (delta > 0)
        TurnPlan(-rotationStep_);
    else if (delta < 0)
        TurnPlan(rotationStep_);
    ShowFields();
}

// ---------------------------------------------------------------- the changes

bool ObjPage1::PlanSizesTogether() const {
    const ProjectData& pd = frame_.projectData;
    return Round3(pd.nodeSizeP) == Round3(pd.dimFontPlan);
}

void ObjPage1::SetDecimals(int value) {
    decimals_ = value;
    frame_.projectData.iZnak = value;
    // Lengths and labels are written again with the new decimals.
    frame_.RecomputeOrientation(false);
    frame_.RedrawAllViews();
}

void ObjPage1::SetPhotoNodeSize(float value) {
    photoNodeSize_ = value;
    frame_.projectData.nodeSize = value;
    frame_.photoSet.SetNodeSizeAll(value);
    frame_.RedrawView(ViewId::LeftPhoto);
    frame_.RedrawView(ViewId::RightPhoto);
}

void ObjPage1::SetPlanNodeSize(float value, bool raised) {
    planNodeSize_ = value;
    ProjectData& pd = frame_.projectData;
    if (raised)
        pd.dimWid = value * kWidthPerFont;
    pd.nodeSizeP = value;
    frame_.plans.Shown().SetNodeSize(value);
    frame_.RedrawView(ViewId::Plan);
}

void ObjPage1::SetDimFont(float value) {
    dimFont_ = value;
    ProjectData& pd = frame_.projectData;
    pd.dimWid = value * kWidthPerFont;
    pd.dimFontPlan = value;
    // The dimensions of the Plan draw with pens of the new width.
    for (Shape* s : frame_.plans.Shown().drawList)
        if (auto* dimension = dynamic_cast<DimLine*>(s))
            dimension->RebuildPens();
    frame_.RedrawView(ViewId::Plan);
}

void ObjPage1::TurnPlan(double degrees) {
    // The turn of the shown partial plan (see PlanManagers::TurnPlan); the
    // general plan is not turned.
    if (frame_.plans.IsGeneralPlanShown()) {
        platform::ShowMessage(kGeneralPlanNotTurned);
        return;
    }
    double z = rotation_ + degrees;
    if (z >= 360)
        z -= 360;
    else if (z < 0)
        z += 360;
    const int shown = frame_.plans.ShownIndex();
    PlanTurn to = PlanTurn::OfPlan(shown);
    to.z = z;
    frame_.plans.TurnPlan(shown, to, true);
    rotation_ = z;
}

// ---------------------------------------------------------------- typed values

const settingsfields::Range& ObjPage1::RangeOf(const SpinField& field) const {
    if (&field == &decimalsField_)
        return kDecimalsRange;
    if (&field == &photoNodeField_)
        return kPhotoNodeRange;
    if (&field == &planNodeField_)
        return kPlanNodeRange;
    if (&field == &dimFontField_)
        return kDimFontRange;
    return kRotationRange;
}

void ObjPage1::OnTyped(SpinField& field) {
    // What lies outside the field's range, a text that is no number
    // included, gives way to the value kept, and the user is told the range.
    const settingsfields::Range& range = RangeOf(field);
    const std::optional<double> typed = settingsfields::InRange(field.edit->text(), range);
    if (typed) {
        const double v = *typed;
        // The sizes are floats.
        const float size = static_cast<float>(v);
        if (&field == &decimalsField_) {
            if (static_cast<int>(v) != decimals_)
                SetDecimals(static_cast<int>(v));
        } else if (&field == &photoNodeField_) {
            if (size != photoNodeSize_)
                SetPhotoNodeSize(size);
        } else if (&field == &planNodeField_) {
            if (size != planNodeSize_) {
                if (PlanSizesTogether())
                    SetDimFont(size);
                SetPlanNodeSize(size, size > planNodeSize_);
            }
        } else if (&field == &dimFontField_) {
            if (size != dimFont_)
                SetDimFont(size);
        } else if (&field == &rotationField_) {
            if (v != rotation_)
                TurnPlan(v - rotation_);
        }
    }
    ShowFields();
    if (!typed)
        platform::ShowMessage(range.says);
}
