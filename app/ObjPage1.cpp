/*
 * Edits the label decimals, the photo and Plan node sizes, the Plan's dimension font and the turn
 * of the shown partial plan. The page holds its own copy of each value, loaded from the project
 * data and the shown plan's turn. Each change goes through a Set method that writes the project
 * data, updates the photos or the shown plan and redraws. Arrow clicks and finished edits both
 * begin with TakeTyped, which applies every changed field's text and reports refusals only once
 * the fields show the values in effect again. The Plan's node size and dimension font step
 * together while their stored values agree to three decimals.
 */
#include "app/ObjPage1.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "app/MainFrame.h"
#include "model/Geometry.h"
#include "model/ManagPlan.h"
#include "model/PlanManagers.h"
#include "model/PlanTurn.h"
#include "model/XmlDoc.h"
#include "platform/MessageBox.h"
#include "shapes/DimLine.h"

using settingsfields::SpinField;

namespace {

// One arrow click moves a photo node size by 0.1 and a Plan size, in metres, by 0.002.
constexpr double kPhotoStep = 0.1;
constexpr double kPlanStep = 0.002;

// The values each field takes, those its setting may hold; a refusal names
// the field and the range.
const settingsfields::Range kRanges[] = {
    {settingslimits::kDecimals, "знаков после запятой на размерной линии"},
    {settingslimits::kPhotoNodeSize, "шрифт узлов на снимке"},
    {settingslimits::kPlanNodeSize, "шрифт узлов на Плане в метрах", " м"},
    {settingslimits::kPlanDimFont, "шрифт размеров на Плане в метрах", " м"},
    {settingslimits::kPlanTurn, "разворот плана в градусах"},
};

// Rounding to three decimals turns both 0.0104 and 0.0099 into 0.01, so close Plan sizes count as
// moving together.
double Round3(double v) {
    return std::round(v * 1000.0) / 1000.0;
}

// A step's result as the document keeps it, within the range.
double Stepped(double value, const settingslimits::Limit& limit) {
    return limit.Clamp(XmlDoc::StoredDouble(value));
}

// The pen width the dimension font gives, as stored and within its range.
float DimWidthFor(double font) {
    // The font is narrowed to float before scaling, and the product is capped at kDimWidth.hi;
    // only the upper end is applied here.
    const double width =
        static_cast<double>(static_cast<float>(font) * settingslimits::kWidthPerFont);
    return static_cast<float>(
        XmlDoc::StoredDouble(std::min(width, settingslimits::kDimWidth.hi)));
}

}  // namespace

ObjPage1::ObjPage1(CMainFrame& frame) : frame_(frame) {
    const ProjectData& pd = frame.projectData;
    decimals_ = pd.iZnak;
    photoNodeSize_ = pd.nodeSize;
    planNodeSize_ = pd.nodeSizeP;
    dimFont_ = pd.dimFontPlan;
    rotation_ = PlanTurn::OfPlan(frame.plans.ShownIndex()).z;

    auto* grid = new QGridLayout(this);
    using settingsfields::AddSpinField;
    fields_[kDecimals] =
        AddSpinField(grid, 0, "Кол-во знаков после запятой на размерной линии:", "decimals", this);
    fields_[kPhotoNode] = AddSpinField(grid, 1, "Шрифт узлов на снимке", "photoNodeSize", this);
    fields_[kPlanNode] = AddSpinField(grid, 2, "Шрифт узлов на Плане", "planNodeSize", this);
    fields_[kDimFont] = AddSpinField(grid, 3, "Шрифт размеров на Плане", "planDimFont", this);
    fields_[kRotation] = AddSpinField(grid, 4, "Разворот плана, град", "planRotation", this);
    grid->setRowStretch(5, 1);

    // Listed in Field order, so spins[i] steps fields_[i]; the up arrow passes -1, which raises
    // the value, and the down arrow passes 1, which lowers it.
    void (ObjPage1::*const spins[kFieldCount])(int) = {
        &ObjPage1::OnDecimalsSpin, &ObjPage1::OnPhotoNodeFontSpin, &ObjPage1::OnPlanNodeFontSpin,
        &ObjPage1::OnPlanDimFontSpin, &ObjPage1::OnPlanRotationSpin};
    for (int i = 0; i < kFieldCount; ++i) {
        const SpinField& field = fields_[i];
        const auto step = spins[i];
        connect(field.up, &QToolButton::clicked, this, [this, step] { (this->*step)(-1); });
        connect(field.down, &QToolButton::clicked, this, [this, step] { (this->*step)(1); });
        connect(field.edit, &QLineEdit::editingFinished, this, [this] { TakeTyped(); });
    }
    ShowFields();
}

QString ObjPage1::Shown(Field field) const {
    using settingsfields::ShowDouble;
    using settingsfields::ShowFloat;
    switch (field) {
        case kDecimals:
            return QString::number(decimals_);
        case kPhotoNode:
            return ShowFloat(photoNodeSize_);
        case kPlanNode:
            return ShowFloat(planNodeSize_);
        case kDimFont:
            return ShowFloat(dimFont_);
        default:
            return ShowDouble(rotation_);
    }
}

void ObjPage1::ShowFields() {
    for (int i = 0; i < kFieldCount; ++i)
        fields_[i].edit->setText(Shown(static_cast<Field>(i)));
}

// Only the decimals are written here: the other values reached the project data or the plan when
// their Set method or TurnPlanTo ran.
void ObjPage1::Store() {
    TakeTyped();
    frame_.projectData.iZnak = decimals_;
}

// ---------------------------------------------------------------- typed values

bool ObjPage1::TakeTyped() {
    // A message box takes the keyboard from the field, which then reports
    // its text as finished: that text is already the value in effect.
    if (taking_)
        return true;
    taking_ = true;
    // The texts typed, found before any is taken: taking one changes what
    // another field stands for (the Plan's sizes move together).
    std::vector<std::pair<Field, QString>> typed;
    // A field counts as typed only when its text differs from Shown for the value in effect, so
    // untouched fields are not applied again.
    for (int i = 0; i < kFieldCount; ++i)
        if (fields_[i].edit->text() != Shown(static_cast<Field>(i)))
            typed.emplace_back(static_cast<Field>(i), fields_[i].edit->text());
    std::vector<std::string> refusals;
    for (const auto& [field, text] : typed) {
        // kRanges is indexed by Field, so its entries must stay in the enum's order.
        const std::optional<double> value = settingsfields::InRange(text, kRanges[field]);
        // A text outside the range, or one that is not a number, gets the range's message. An
        // accepted value can still be refused by Apply, as the rotation is while the general plan
        // is shown.
        std::string refused = value ? Apply(field, *value) : kRanges[field].Says();
        if (!refused.empty())
            refusals.push_back(std::move(refused));
    }
    // The fields show the values in effect before anything is said.
    ShowFields();
    for (const std::string& said : refusals)
        platform::ShowMessage(said);
    taking_ = false;
    return refusals.empty();
}

std::string ObjPage1::Apply(Field field, double v) {
    switch (field) {
        case kDecimals:
            if (static_cast<int>(v) != decimals_)
                SetDecimals(static_cast<int>(v));
            break;
        case kPhotoNode:
            if (v != photoNodeSize_)
                SetPhotoNodeSize(v);
            break;
        case kPlanNode:
            if (v != planNodeSize_) {
                // The test runs before the node size changes, while both stored sizes can still
                // agree. For example, with both at 0.01 and 0.02 typed, the font follows to 0.02
                // and then the node size is set as raised, which sets the pen width from it too.
                if (PlanSizesTogether())
                    SetDimFont(v);
                SetPlanNodeSize(v, v > planNodeSize_);
            }
            break;
        case kDimFont:
            if (v != dimFont_)
                SetDimFont(v);
            break;
        default:
            if (v != rotation_ && !TurnPlanTo(v))
                return kGeneralPlanNotTurned;
            break;
    }
    return {};
}

// ---------------------------------------------------------------- the steps

void ObjPage1::OnDecimalsSpin(int delta) {
    if (!TakeTyped())
        return;
    // The arrows keep the decimals from 1 to 3; a step past either end changes nothing.
    if (delta > 0 && decimals_ > 1)
        SetDecimals(decimals_ - 1);
    else if (delta < 0 && decimals_ < 3)
        SetDecimals(decimals_ + 1);
    ShowFields();
}

void ObjPage1::OnPhotoNodeFontSpin(int delta) {
    if (!TakeTyped())
        return;
    const settingslimits::Limit& limit = settingslimits::kPhotoNodeSize;
    // A step starts only inside the range, and Stepped limits the result to the range. So a size
    // 0.05 above lo is lowered to lo, not below it.
    if (delta > 0 && photoNodeSize_ > limit.lo)
        SetPhotoNodeSize(Stepped(photoNodeSize_ - kPhotoStep, limit));
    else if (delta < 0 && photoNodeSize_ < limit.hi)
        SetPhotoNodeSize(Stepped(photoNodeSize_ + kPhotoStep, limit));
    ShowFields();
}

void ObjPage1::OnPlanNodeFontSpin(int delta) {
    if (!TakeTyped())
        return;
    const settingslimits::Limit& limit = settingslimits::kPlanNodeSize;
    // Lowering is bounded by the step size, not by the range's low end, so the size stays above
    // zero. When the two Plan sizes agree, the font steps first, before the node size change would
    // make them differ.
    if (delta > 0 && planNodeSize_ > kPlanStep) {
        if (PlanSizesTogether())
            StepDimFont(delta);
        // Only a raise rewrites the pen width from the node size; a lowering leaves the width as
        // the font step, if any, set it.
        SetPlanNodeSize(Stepped(planNodeSize_ - kPlanStep, limit), false);
    } else if (delta < 0 && planNodeSize_ < limit.hi) {
        if (PlanSizesTogether())
            StepDimFont(delta);
        SetPlanNodeSize(Stepped(planNodeSize_ + kPlanStep, limit), true);
    }
    ShowFields();
}

void ObjPage1::OnPlanDimFontSpin(int delta) {
    if (!TakeTyped())
        return;
    StepDimFont(delta);
    ShowFields();
}

void ObjPage1::StepDimFont(int delta) {
    const settingslimits::Limit& limit = settingslimits::kPlanDimFont;
    if (delta > 0 && dimFont_ > kPlanStep)
        SetDimFont(Stepped(dimFont_ - kPlanStep, limit));
    else if (delta < 0 && dimFont_ < limit.hi)
        SetDimFont(Stepped(dimFont_ + kPlanStep, limit));
}

void ObjPage1::OnPlanRotationSpin(int delta) {
    if (!TakeTyped())
        return;
    if (delta != 0) {
        // One step, then one wrap into 0..360.
        double z = rotation_ + (delta > 0 ? -rotationStep_ : rotationStep_);
        if (z >= 360)
            z -= 360;
        else if (z < 0)
            z += 360;
        if (!TurnPlanTo(XmlDoc::StoredDouble(z))) {
            // The fields show the values in effect before the message box takes the keyboard, so
            // the finished edit it raises finds nothing typed.
            ShowFields();
            platform::ShowMessage(kGeneralPlanNotTurned);
            return;
        }
    }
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

void ObjPage1::SetPhotoNodeSize(double value) {
    photoNodeSize_ = value;
    ProjectData& pd = frame_.projectData;
    pd.nodeSize = value;
    frame_.photoSet.SetNodeSizeAll(static_cast<float>(value));
    // The pages gave the dimension labels the size as a float: kept as the
    // document keeps it.
    pd.dimFontView = XmlDoc::StoredDouble(pd.dimFontView);
    frame_.RedrawView(ViewId::LeftPhoto);
    frame_.RedrawView(ViewId::RightPhoto);
}

void ObjPage1::SetPlanNodeSize(double value, bool raised) {
    planNodeSize_ = value;
    ProjectData& pd = frame_.projectData;
    if (raised)
        pd.dimWid = DimWidthFor(value);
    pd.nodeSizeP = value;
    frame_.plans.Shown().SetNodeSize(static_cast<float>(value));
    frame_.RedrawView(ViewId::Plan);
}

void ObjPage1::SetDimFont(double value) {
    dimFont_ = value;
    ProjectData& pd = frame_.projectData;
    pd.dimWid = DimWidthFor(value);
    pd.dimFontPlan = value;
    // The dimensions of the Plan draw with pens of the new width.
    for (Shape* s : frame_.plans.Shown().drawList)
        if (auto* dimension = dynamic_cast<DimLine*>(s))
            dimension->RebuildPens();
    frame_.RedrawView(ViewId::Plan);
}

bool ObjPage1::TurnPlanTo(double z) {
    // The turn of the shown partial plan (see PlanManagers::TurnPlan).
    if (frame_.plans.IsGeneralPlanShown())
        return false;
    // Only z is replaced; the other parts of the shown plan's turn are kept, and rotation_ follows
    // only once TurnPlan was called.
    const int shown = frame_.plans.ShownIndex();
    PlanTurn to = PlanTurn::OfPlan(shown);
    to.z = z;
    frame_.plans.TurnPlan(shown, to, true);
    rotation_ = z;
    return true;
}
