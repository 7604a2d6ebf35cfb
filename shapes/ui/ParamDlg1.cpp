/*
 * Edits a copy of a shape's parameters in a modal dialog: colour, line type and width (only in
 * line mode) and layer. The constructor builds the widgets and connects the colour button, the
 * spins and OK; OnInitDialog then fills the combo and ShowValues prints params_. Every spin step
 * and OK first runs TakeEdits, which checks the width and layer texts and stores them in params_,
 * so a typed value is where a step starts. A refused text stops the step or the OK. OK finally
 * takes the combo's type and accepts.
 */
#include "shapes/ui/ParamDlg1.h"

#include <QAbstractSpinBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <functional>
#include <string>

#include "host/TypedFields.h"
#include "model/BaseDraw.h"
#include "platform/MessageBox.h"
#include "platform/Numbers.h"
#include "platform/ui/NumberEdit.h"

// A text edit with spin arrows whose steps the dialog decides, as an edit
// with a buddy up-down control: the text stays free, each arrow calls back.
class ParamDlg1::SpinEdit : public QAbstractSpinBox {
public:
    // The step callback is the only link back to the dialog; the spin box keeps no number of its
    // own.
    SpinEdit(const char* name, std::function<void(int)> onStep, QWidget* parent)
        : QAbstractSpinBox(parent), onStep_(std::move(onStep)) {
        setObjectName(name);
        setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    }
    void SetText(const std::string& text) { lineEdit()->setText(QString::fromStdString(text)); }
    // Trimmed, so surrounding spaces neither fail parsing nor count as a change from shownWidth_.
    std::string Text() const { return lineEdit()->text().trimmed().toStdString(); }
    // A zero count is dropped; otherwise the signed count is passed whole, and the dialog uses
    // only its sign, one step per call.
    void stepBy(int steps) override {
        if (steps != 0)
            onStep_(steps);
    }

protected:
    // Both arrows stay enabled; the dialog applies any limits.
    StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }

private:
    std::function<void(int)> onStep_;
};

namespace {

// One arrow step of width, in the metres the width label names.
constexpr double kWidthStep = 0.02;

// The combo's entries and the line types they stand for.
constexpr int kComboTypes[] = {BaseDraw::kDashSolid, BaseDraw::kDashDashDot, BaseDraw::kDashDash};

// dashType's position in the combo, or -1 when it is not one of the three.
int ComboIndexOf(int dashType) {
    for (int i = 0; i < 3; ++i)
        if (kComboTypes[i] == dashType)
            return i;
    return -1;
}

// The whole text must be an integer, since from_chars stops at the first non-digit: "12a" fails at
// ptr != end, "+3" and "" fail with an error, as does a value out of int's range.
bool ParseInt(const std::string& text, int& out) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end;
}

constexpr numberedit::Rules kPenWidth{.comma = true, .length = numberedit::Length::PenWidth};

}  // namespace

// params_ is copied in, so Cancel leaves the caller's parameters untouched.
ParamDlg1::ParamDlg1(const ShapeParams& params, QWidget* parent)
    : QDialog(parent), params_(params) {
    setWindowTitle(QStringLiteral("Параметры"));
    auto* grid = new QGridLayout;
    colorButton_ = new QPushButton(this);
    colorButton_->setObjectName("10406");
    // Enter goes to the dialog's OK, not to the colour button.
    colorButton_->setAutoDefault(false);
    colorButton_->setMinimumWidth(60);
    grid->addWidget(new QLabel(QStringLiteral("Цвет"), this), 0, 0);
    grid->addWidget(colorButton_, 0, 1);

    typeLabel_ = new QLabel(QStringLiteral("Тип линии"), this);
    typeLabel_->setObjectName("10229");
    typeCombo_ = new QComboBox(this);
    typeCombo_->setObjectName("10225");
    grid->addWidget(typeLabel_, 1, 0);
    grid->addWidget(typeCombo_, 1, 1);

    widthLabel_ = new QLabel(QStringLiteral("Толщина, м"), this);
    widthLabel_->setObjectName("10230");
    widthEdit_ = new SpinEdit(
        "10228", [this](int steps) { OnWidthSpin(steps); }, this);
    grid->addWidget(widthLabel_, 2, 0);
    grid->addWidget(widthEdit_, 2, 1);

    layerEdit_ = new SpinEdit(
        "10373", [this](int steps) { OnLayerSpin(steps); }, this);
    grid->addWidget(new QLabel(QStringLiteral("Номер слоя"), this), 3, 0);
    grid->addWidget(layerEdit_, 3, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);

    connect(colorButton_, &QPushButton::clicked, this, [this] {
        const QColor chosen = QColorDialog::getColor(QColor(params_.r, params_.g, params_.b), this,
                                                     QStringLiteral("Цвет"));
        // An invalid colour means the colour dialog was cancelled, and nothing changes.
        if (chosen.isValid())
            OnColor(chosen);
    });
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOkClicked(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Runs after every widget exists, since it enables and fills them.
    OnInitDialog();
}

ParamDlg1::~ParamDlg1() = default;

// Outside line mode, the type and width controls are disabled and the combo stays empty, so
// OnOkClicked later reads index -1.
void ParamDlg1::OnInitDialog() {
    for (QWidget* w :
         std::initializer_list<QWidget*>{typeCombo_, widthEdit_, typeLabel_, widthLabel_})
        w->setEnabled(params_.lineMode);
    if (params_.lineMode) {
        typeCombo_->addItems(
            {QStringLiteral("сплошная"), QStringLiteral("осевая"), QStringLiteral("прерывистая")});
        // Other line types (older documents) leave the combo without a choice.
        typeCombo_->setCurrentIndex(ComboIndexOf(params_.dashType));
    }
    ShowValues();
}

void ParamDlg1::ShowColor() {
    colorButton_->setStyleSheet(
        QStringLiteral("background-color: %1").arg(QColor(params_.r, params_.g, params_.b).name()));
}

void ParamDlg1::ShowValues() {
    ShowColor();
    // The width text is kept exactly as shown, so TakeEdits can tell an untouched width from a
    // typed one.
    shownWidth_ = platform::FormatGeneral(params_.width, 15);
    widthEdit_->SetText(shownWidth_);
    layerEdit_->SetText(platform::FormatInteger(params_.layer));
}

bool ParamDlg1::TakeEdits() {
    double width = params_.width;
    int layer = params_.layer;
    // A width left as shown keeps its every digit: the text rounds it, and
    // an OK that changes nothing must give back what it was given.
    if (params_.lineMode && widthEdit_->Text() != shownWidth_) {
        const QString typed = QString::fromStdString(widthEdit_->Text());
        // An empty problem string means the text passed the pen-width rules, so Value below has a
        // number.
        if (const std::string problem = numberedit::Problem(typed, kPenWidth); !problem.empty()) {
            platform::ShowMessage(numberedit::NamedMessage("Толщина, м", problem));
            return false;
        }
        // As the document keeps it: what the field shows is what reopens.
        width = typedfield::Stored(*numberedit::Value(typed, kPenWidth));
    }
    // The layer is parsed in every mode, e.g. "3" gives 3, while "3.5" or an empty text is refused
    // with its message.
    if (!ParseInt(layerEdit_->Text(), layer)) {
        platform::ShowMessage(numberedit::NamedMessage("Номер слоя", numberedit::kNotANumber));
        return false;
    }
    // Both values are stored only after both pass, so a refusal leaves params_ as it was.
    params_.width = width;
    params_.layer = layer;
    return true;
}

// Up adds 0.02, capped at the pen-width maximum. Down subtracts 0.02 only while the width is at
// least 0.02, e.g. 0.03 gives 0.01, while 0.01 stays.
void ParamDlg1::OnWidthSpin(int steps) {
    if (!TakeEdits())
        return;
    if (steps > 0)
        params_.width = typedfield::Stored(
            std::min(params_.width + kWidthStep, numberedit::kMaxPenWidthMetres));
    else if (params_.width >= kWidthStep)
        params_.width = typedfield::Stored(params_.width - kWidthStep);
    ShowValues();
}

void ParamDlg1::OnLayerSpin(int steps) {
    if (!TakeEdits())
        return;
    // One layer per call, whatever the step count, e.g. layer 1 becomes 2 on up or 0 on down.
    params_.layer += steps > 0 ? 1 : -1;
    ShowValues();
}

void ParamDlg1::OnColor(const QColor& color) {
    params_.r = color.red();
    params_.g = color.green();
    params_.b = color.blue();
    // Only the swatch: what was typed into the edits stays.
    ShowColor();
}

// A refused entry keeps the dialog open. Outside line mode, or with no combo choice, dashType
// stays as it was given.
void ParamDlg1::OnOkClicked() {
    if (!TakeEdits())
        return;
    const int index = typeCombo_->currentIndex();
    if (params_.lineMode && index >= 0 && index < 3)
        params_.dashType = kComboTypes[index];
    accept();
}
