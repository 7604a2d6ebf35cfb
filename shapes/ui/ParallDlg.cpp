/*
 * Builds and runs the modeless line-tool panel: eight kind radios, each followed by the entries it
 * uses, plus width, line type and two colour swatches, all reading and writing the project
 * settings. The constructor registers the panel as the line-panel instance; OnFinish or the
 * destructor clears it. OnKind selects a kind, enables its controls, stores it and rearms the tool
 * through the host. The line tools then call the LinePanel overrides to enable entries, show live
 * values and take typed ones. Typed flags keep user text from being overwritten by live values
 * until an OK, Enter or a tool's request uses it.
 */
#include "shapes/ui/ParallDlg.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

#include "host/DialogHost.h"
#include "host/HostView.h"
#include "host/TypedFields.h"
#include "model/Settings.h"
#include "model/ManagPlan.h"
#include "model/PlanManagers.h"
#include "platform/ColorDialog.h"
#include "platform/Numbers.h"
#include "platform/ui/NumberEdit.h"
#include "shapes/Sline.h"

namespace {

// The radio of each kind, 1..8, with its text.
struct KindButton {
    const char* id;
    const char* text;
};
// Index i holds kind i + 1, the number OnKind receives.
constexpr KindButton kKindButtons[8] = {
    {"10199", "Параллельная линия или кривая"},
    {"10200", "Перпендикулярная линия"},
    {"10201", "Растянуть линию"},
    {"10202", "Новая линия"},
    {"10207", "Скруглить пересечение"},
    {"10216", "Прямоугольник"},
    {"10283", "Удалить объект"},
    {"10358", "Изменить объект"},
};

// The line types the combo offers, in its order, as stored dash kinds.
constexpr int kLineTypes[3] = {0, 3, 1};

// Only the arrows of a spin: each step goes to the panel, which keeps the
// value in the edit beside it.
class StepArrows : public QAbstractSpinBox {
public:
    // The spin keeps no value of its own; its fixed narrow width leaves only the arrows beside the
    // width edit.
    StepArrows(std::function<void(bool up)> onStep, QWidget* parent)
        : QAbstractSpinBox(parent), onStep_(std::move(onStep)) {
        setButtonSymbols(QAbstractSpinBox::UpDownArrows);
        setFixedWidth(18);
    }
    // A step count of -3 gives three calls with up false, so the panel applies three separate
    // steps.
    void stepBy(int steps) override {
        for (int i = 0; i < std::abs(steps); ++i)
            onStep_(steps > 0);
    }

protected:
    // Both arrows stay enabled: the width limits are kept in OnWidthSpin, not here.
    StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }

private:
    std::function<void(bool)> onStep_;
};

// Formats with FormatGeneral at 15, the form the distance, X, Y and width entries show; the radius
// uses three fixed decimals instead.
QString Text(double value) {
    return QString::fromStdString(platform::FormatGeneral(value, 15));
}

// Coordinates, distances and radii lie within the scene.
constexpr numberedit::Rules kInScene{.comma = true, .length = numberedit::Length::Metres};
// Width entries are checked against the pen-width rules rather than the scene's metres.
constexpr numberedit::Rules kPenWidth{.comma = true, .length = numberedit::Length::PenWidth};

// The entries as their labels name them in a refusal.
constexpr const char* kDistanceName = "Расстояние";
constexpr const char* kXName = "Координата, XY: X";
constexpr const char* kYName = "Координата, XY: Y";
constexpr const char* kRadiusName = "Радиус";
constexpr const char* kWidthName = "Толщина, м";

// Rounds by formatting at two fixed decimals and parsing the text back, e.g. 0.012 becomes 0.01.
double Round2(double value) {
    double out = value;
    platform::ParseDoublePrefix(platform::FormatFixedPoint(value, 2, false), out);
    return out;
}

// The swatch colour is shown through the button's style sheet background.
void Paint(QPushButton* button, int r, int g, int b) {
    button->setStyleSheet(QStringLiteral("background-color: rgb(%1, %2, %3)").arg(r).arg(g).arg(b));
}

QPushButton* Button(const char* id, const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(id);
    // Enter belongs to the panel, not to whichever button has the focus.
    button->setAutoDefault(false);
    return button;
}

QLineEdit* Edit(const char* id, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(id);
    return edit;
}

}  // namespace

// Registers itself before building anything, so line tools can reach the panel.
ParallDlg::ParallDlg(DialogHost& host) : ToolDialog(host) {
    SetParallDlgInstance(this);
    setObjectName("ParallDlg");
    setWindowTitle(QStringLiteral("Построение линий"));

    auto* grid = new QGridLayout(this);
    // row moves on once a grid row is complete, so each kind's entries sit on the row below its
    // radio.
    int row = 0;
    for (int i = 0; i < 8; ++i) {
        auto* radio = new QRadioButton(QString::fromUtf8(kKindButtons[i].text), this);
        radio->setObjectName(kKindButtons[i].id);
        // Each radio is a group of its own: the panel sets them all.
        radio->setAutoExclusive(false);
        // i is captured by value, so each radio reports its own kind, 1..8.
        connect(radio, &QRadioButton::clicked, this, [this, i] { OnKind(i + 1); });
        kinds_[i] = radio;
    }
    // The parallel kind with its distance, the others, each kind's entries
    // beside it.
    grid->addWidget(kinds_[0], row++, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Расстояние"), this), row, 0);
    distanceEdit_ = Edit("10195", this);
    grid->addWidget(distanceEdit_, row, 1);
    distanceOk_ = Button("10196", QStringLiteral("OK"), this);
    grid->addWidget(distanceOk_, row++, 2);
    grid->addWidget(kinds_[1], row++, 0, 1, 3);
    grid->addWidget(kinds_[2], row++, 0, 1, 3);
    grid->addWidget(kinds_[3], row++, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Координата, XY"), this), row, 0);
    auto* xy = new QHBoxLayout;
    xEdit_ = Edit("10203", this);
    yEdit_ = Edit("10204", this);
    xy->addWidget(xEdit_);
    xy->addWidget(yEdit_);
    grid->addLayout(xy, row, 1);
    coordinateOk_ = Button("1012", QStringLiteral("OK"), this);
    grid->addWidget(coordinateOk_, row++, 2);
    grid->addWidget(kinds_[4], row++, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Радиус"), this), row, 0);
    radiusEdit_ = Edit("10208", this);
    grid->addWidget(radiusEdit_, row, 1);
    radiusOk_ = Button("10181", QStringLiteral("OK"), this);
    grid->addWidget(radiusOk_, row++, 2);
    // The rectangle kind shares its row with the rectangle colour button, so row does not advance
    // until after that button.
    grid->addWidget(kinds_[5], row, 0);
    grid->addWidget(new QLabel(QStringLiteral("Цвет:"), this), row, 1, Qt::AlignRight);
    rectColor_ = Button("10403", QString(), this);
    grid->addWidget(rectColor_, row++, 2);
    grid->addWidget(kinds_[6], row++, 0, 1, 3);
    grid->addWidget(kinds_[7], row++, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Толщина, м"), this), row, 0);
    auto* widthRow = new QHBoxLayout;
    widthEdit_ = Edit("10210", this);
    // The arrows call OnWidthSpin; the number itself lives in widthEdit_.
    widthSpin_ = new StepArrows([this](bool up) { OnWidthSpin(up); }, this);
    widthSpin_->setObjectName("10211");
    widthRow->addWidget(widthEdit_);
    widthRow->addWidget(widthSpin_);
    grid->addLayout(widthRow, row++, 1);
    lineType_ = new QComboBox(this);
    lineType_->setObjectName("10224");
    grid->addWidget(lineType_, row, 0);
    grid->addWidget(new QLabel(QStringLiteral("Цвет:"), this), row, 1, Qt::AlignRight);
    lineColor_ = Button("10402", QString(), this);
    grid->addWidget(lineColor_, row++, 2);

    connect(distanceOk_, &QPushButton::clicked, this, [this] { OnDistanceOk(); });
    connect(coordinateOk_, &QPushButton::clicked, this, [this] { OnCoordinateOk(); });
    connect(radiusOk_, &QPushButton::clicked, this, [this] { OnRadiusOk(); });
    // editingFinished fires on Enter and on focus loss; both reach the quiet take in
    // OnRadiusKillFocus.
    connect(radiusEdit_, &QLineEdit::editingFinished, this, [this] { OnRadiusKillFocus(); });
    // Text the user types is his until it is used; emptied, the entry shows
    // the pointer's value again.
    connect(distanceEdit_, &QLineEdit::textEdited, this,
            [this](const QString& text) { distanceTyped_ = !text.trimmed().isEmpty(); });
    connect(radiusEdit_, &QLineEdit::textEdited, this,
            [this](const QString& text) { radiusTyped_ = !text.trimmed().isEmpty(); });
    // Any edit of X or Y marks both as typed; unlike distance and radius, emptying them does not
    // clear the flag.
    for (QLineEdit* edit : {xEdit_, yEdit_})
        connect(edit, &QLineEdit::textEdited, this, [this] { coordinatesTyped_ = true; });
    connect(widthEdit_, &QLineEdit::editingFinished, this, [this] { OnWidthKillFocus(); });
    connect(lineColor_, &QPushButton::clicked, this, [this] { OnLineColor(); });
    connect(rectColor_, &QPushButton::clicked, this, [this] { OnRectangleColor(); });

    // Fills the combo and entries from the settings before the combo's signal is connected below.
    OnInitDialog();
    // Connected after the combo is filled: filling it is no user's choice.
    connect(lineType_, &QComboBox::currentIndexChanged, this, [this] { OnLineTypeChanged(); });
}

// Clears the instance only while it still points here, so another panel registered since then
// keeps its place.
ParallDlg::~ParallDlg() {
    if (ParallDlgInstance() == this)
        SetParallDlgInstance(nullptr);
}

// finished_ makes every call after the first a no-op.
void ParallDlg::OnFinish() {
    if (finished_)
        return;
    finished_ = true;
    // Closed: the tools switch nothing any more, even before the deletion.
    if (ParallDlgInstance() == this)
        SetParallDlgInstance(nullptr);
}

// Starts with the coordinate, colour and radius controls disabled, then enables only those of the
// stored kind. The distance entry and its OK stay off until a tool enables them. Width and radius
// come from the settings before ShowValues prints them.
void ParallDlg::OnInitDialog() {
    const ProjectSettings& pd = Settings();
    EnableCoordinates(false);
    lineColor_->setEnabled(false);
    EnableRadius(false);
    SelectKind(pd.iLineTool);
    // Kinds 2 and 3 enable the line colour, kind 4 also X and Y, kind 5 the radius; any other kind
    // keeps everything disabled.
    switch (pd.iLineTool) {
        case 2:
        case 3:
            lineColor_->setEnabled(true);
            break;
        case 4:
            EnableCoordinates(true);
            lineColor_->setEnabled(true);
            break;
        case 5:
            EnableRadius(true);
            break;
        default:
            break;
    }
    EnableDistanceEdit(false);
    EnableDistanceOk(false);
    ShowColors();
    width = pd.lineWidth;
    radius = pd.filletRadius;
    lineType_->addItems(
        {QStringLiteral("сплошная"), QStringLiteral("осевая"), QStringLiteral("прерывистая")});
    // A stored type absent from kLineTypes leaves entry at -1, so the combo shows no choice; e.g.
    // iLineType 3 gives entry 1.
    int entry = -1;
    for (int i = 0; i < 3; ++i)
        if (kLineTypes[i] == pd.iLineType)
            entry = i;
    lineType_->setCurrentIndex(entry);
    ShowValues();
}

// Sets every radio, checking only the one for kind; a kind outside 1..8 unchecks them all.
void ParallDlg::SelectKind(int kind) {
    for (int i = 0; i < 8; ++i)
        kinds_[i]->setChecked(i + 1 == kind);
}

void ParallDlg::EnableCoordinates(bool enable) {
    xEdit_->setEnabled(enable);
    yEdit_->setEnabled(enable);
    coordinateOk_->setEnabled(enable);
}

// Rewrites all five entries from the member values: the radius with FormatFixedPoint at three
// decimals, the others with Text.
void ParallDlg::ShowValues() {
    distanceEdit_->setText(Text(distance));
    xEdit_->setText(Text(x));
    yEdit_->setText(Text(y));
    radiusEdit_->setText(QString::fromStdString(platform::FormatFixedPoint(radius, 3, false)));
    widthEdit_->setText(Text(width));
}

void ParallDlg::ShowColors() {
    const ProjectSettings& pd = Settings();
    Paint(lineColor_, pd.rLine, pd.gLine, pd.bLine);
    Paint(rectColor_, pd.rRect, pd.gRect, pd.bRect);
}

// Only enabled entries are collected and handed to typedfield::Take together; e.g. with only the
// width enabled, only the width is checked and stored.
bool ParallDlg::TakeEntries() {
    // The entries the user can type in now; a disabled one cannot be mended.
    std::vector<numberedit::Field> fields;
    // Each tuple pairs an entry with the member it fills, its rules and its name for messages.
    for (auto [edit, value, rules, name] :
         {std::tuple{distanceEdit_, &distance, kInScene, kDistanceName},
          std::tuple{xEdit_, &x, kInScene, kXName}, std::tuple{yEdit_, &y, kInScene, kYName},
          std::tuple{radiusEdit_, &radius, kInScene, kRadiusName},
          std::tuple{widthEdit_, &width, kPenWidth, kWidthName}})
        if (edit->isEnabled())
            fields.push_back({edit, value, rules, name});
    return typedfield::Take(fields);
}

void ParallDlg::ReadFields() {
    // Enter: a typed width is the width of the line being built and of the
    // next ones, as the spin's steps make it; a distance, a point or a
    // radius typed for the tool at work is used as its OK uses it.
    if (!TakeEntries())
        return;
    // Every Enter that passes the check applies the width. After that, at most one pending typed
    // value is used: distance first, then the point, then the radius.
    UseWidth();
    if (distanceTyped_ && distanceOk_->isEnabled())
        OnDistanceOk();
    else if (coordinatesTyped_ && coordinateOk_->isEnabled())
        OnCoordinateOk();
    else if (radiusTyped_ && radiusOk_->isEnabled())
        OnRadiusOk();
}

// A shape is returned only when the shown plan is creating with its new-shape tool current; a
// missing managers instance gives null too.
Shape* ParallDlg::ShapeBeingBuilt() const {
    PlanManagers* plans = PlanManagersInstance();
    if (!plans)
        return nullptr;
    ManagPlan& plan = plans->Shown();
    if (!plan.bCreating || plan.currentTool != &plan.newShapeTool)
        return nullptr;
    return plan.newShapeTool.shape;
}

// Kind 5 or 6 enables the radius; every other kind leaves the radius entry as it was.
void ParallDlg::OnKind(int kind) {
    SelectKind(kind);
    switch (kind) {
        case 1:
        case 2:
            lineColor_->setEnabled(true);
            EnableCoordinates(false);
            break;
        case 4:
            EnableCoordinates(true);
            lineColor_->setEnabled(true);
            break;
        case 5:
        case 6:
            EnableRadius(true);
            EnableCoordinates(false);
            lineColor_->setEnabled(false);
            break;
        default:  // 3, 7, 8
            EnableCoordinates(false);
            lineColor_->setEnabled(false);
            break;
    }
    // Another tool: the entries show the panel's values again.
    distanceTyped_ = coordinatesTyped_ = radiusTyped_ = false;
    ShowValues();
    // The settings keep the kind, which OnInitDialog selects again the next time the panel opens.
    Settings().iLineTool = kind;
    host_.RearmLineTool();
}

// A refused text leaves distanceTyped_ set and nothing applied; a taken one goes to the Plan view,
// if there is one.
void ParallDlg::OnDistanceOk() {
    if (!typedfield::Take({{distanceEdit_, &distance, kInScene, kDistanceName}}))
        return;
    distanceTyped_ = false;
    if (HostView* view = host_.ViewOf(ViewId::Plan))
        view->ApplyTypedDistance(distance);
}

// X and Y are checked together, so either one refused stops both. The point goes to the Plan view
// as a typed line point.
void ParallDlg::OnCoordinateOk() {
    if (!typedfield::Take({{xEdit_, &x, kInScene, kXName}, {yEdit_, &y, kInScene, kYName}}))
        return;
    coordinatesTyped_ = false;
    if (HostView* view = host_.ViewOf(ViewId::Plan))
        view->AddTypedLinePoint(PointD{x, y});
}

// The radius is stored in the settings even when no Plan view is there to apply it.
void ParallDlg::OnRadiusOk() {
    if (!typedfield::Take({{radiusEdit_, &radius, kInScene, kRadiusName}}))
        return;
    radiusTyped_ = false;
    Settings().filletRadius = radius;
    if (HostView* view = host_.ViewOf(ViewId::Plan))
        view->ApplyTypedRadius();
}

void ParallDlg::OnRadiusKillFocus() {
    // Leaving the entry keeps a wrong text quietly: its OK and Enter say why.
    if (typedfield::TakeQuietly({radiusEdit_, &radius, kInScene, kRadiusName}))
        Settings().filletRadius = radius;
}

// Three outcomes for the calling tool. None means nothing typed or the entry disabled. Refused
// comes after the message, with the text kept. Taken sets value and clears the flag.
LinePanel::Typed ParallDlg::TakeTypedDistance(double& value) {
    if (!distanceTyped_ || !distanceEdit_->isEnabled())
        return Typed::None;
    if (!typedfield::Take({{distanceEdit_, &distance, kInScene, kDistanceName}}))
        return Typed::Refused;
    distanceTyped_ = false;
    value = distance;
    return Typed::Taken;
}

// Like TakeTypedDistance, except that a taken radius is also stored in the settings.
LinePanel::Typed ParallDlg::TakeTypedRadius(double& value) {
    if (!radiusTyped_ || !radiusEdit_->isEnabled())
        return Typed::None;
    if (!typedfield::Take({{radiusEdit_, &radius, kInScene, kRadiusName}}))
        return Typed::Refused;
    radiusTyped_ = false;
    Settings().filletRadius = radius;
    value = radius;
    return Typed::Taken;
}

void ParallDlg::OnWidthSpin(bool up) {
    // The width as the edit shows it: a typed value is where the spin starts.
    if (!typedfield::Take({{widthEdit_, &width, kPenWidth, kWidthName}}))
        return;
    // Down steps only while the rounded width is above 0.01, e.g. 0.03 becomes 0.02, while 0.01 or
    // 0.012 stays.
    if (!up && Round2(width) > 0.01)
        width = typedfield::Stored(width - 0.01);
    else if (up)
        width = typedfield::Stored(std::min(width + 0.01, numberedit::kMaxPenWidthMetres));
    UseWidth();
    ShowValues();
}

void ParallDlg::OnWidthKillFocus() {
    // A wrong text stays for Enter or the spin to say why.
    if (typedfield::TakeQuietly({widthEdit_, &width, kPenWidth, kWidthName}))
        UseWidth();
}

// The width goes to the settings first. ApplyFrameLineWidth is then called on an Sline being
// built, and the Plan view is redrawn.
void ParallDlg::UseWidth() {
    Settings().lineWidth = width;
    // The line being built takes it (curves too, once they are drawn here).
    if (auto* line = dynamic_cast<Sline*>(ShapeBeingBuilt()))
        line->ApplyFrameLineWidth();
    host_.RedrawView(ViewId::Plan);
}

void ParallDlg::OnLineTypeChanged() {
    // The enabled entries are taken first; a refusal there does not stop the type change.
    TakeEntries();
    const int entry = lineType_->currentIndex();
    // -1 when the combo has no choice.
    if (entry < 0 || entry > 2)
        return;
    ProjectSettings& pd = Settings();
    pd.iLineType = kLineTypes[entry];
    // Only an Sline being built takes the new dash type.
    if (auto* line = dynamic_cast<Sline*>(ShapeBeingBuilt()))
        line->dashType = pd.iLineType;
}

void ParallDlg::OnLineColor() {
    ProjectSettings& pd = Settings();
    AskNewShapeColor(pd.rLine, pd.gLine, pd.bLine);
}

void ParallDlg::OnRectangleColor() {
    ProjectSettings& pd = Settings();
    AskNewShapeColor(pd.rRect, pd.gRect, pd.bRect);
}

// A cancelled colour dialog changes nothing. A chosen colour goes to the Plan view before the
// stored channels change, then both swatches are repainted.
void ParallDlg::AskNewShapeColor(int& r, int& g, int& b) {
    const std::optional<platform::Rgb> c = platform::AskColor({r, g, b});
    if (!c)
        return;
    if (HostView* view = host_.ViewOf(ViewId::Plan))
        view->SetNewShapeColor(c->r, c->g, c->b);
    r = c->r;
    g = c->g;
    b = c->b;
    ShowColors();
}

void ParallDlg::EnableDistanceEdit(bool enable) {
    // A distance typed for a pick that ended is wanted no more.
    if (!enable)
        distanceTyped_ = false;
    distanceEdit_->setEnabled(enable);
}

void ParallDlg::EnableDistanceOk(bool enable) {
    distanceOk_->setEnabled(enable);
}

// Kind's underlying value indexes kinds_ directly, so it must lie in 0..7.
void ParallDlg::EnableKind(Kind kind, bool enable) {
    kinds_[static_cast<int>(kind)]->setEnabled(enable);
}

// A typed distance wins over the live one: the call is ignored until the typed text is used or
// cleared.
void ParallDlg::ShowDistance(double value) {
    if (distanceTyped_)
        return;
    distance = value;
    distanceEdit_->setText(Text(distance));
}

// Disabling drops a pending typed radius, as EnableDistanceEdit does for the distance.
void ParallDlg::EnableRadius(bool enable) {
    if (!enable)
        radiusTyped_ = false;
    radiusEdit_->setEnabled(enable);
    radiusOk_->setEnabled(enable);
}

// Ignored while a typed radius waits; otherwise the radius is shown at three decimals, as
// ShowValues shows it.
void ParallDlg::ShowRadius(double value) {
    if (radiusTyped_)
        return;
    radius = value;
    radiusEdit_->setText(QString::fromStdString(platform::FormatFixedPoint(radius, 3, false)));
}
