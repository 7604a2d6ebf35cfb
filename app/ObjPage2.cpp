/*
 * Builds the visibility page: six check boxes, each bound by a member pointer to a ProjectData
 * flag, the point-height switch with three radios choosing the view, the leg height field and the
 * node discrepancy switch. The visibility boxes write their flag and redraw at once. They are
 * reloaded when the page is shown and written back when it is hidden. The heights box acts on the
 * views at once but reaches the project data only through Store, while a radio click and the
 * discrepancy box write their values immediately. The leg height is taken when its edit finishes,
 * from its OK button, on hiding and in Store.
 */
#include "app/ObjPage2.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <tuple>

#include "app/MainFrame.h"
#include "app/SettingsFields.h"
#include "model/Manag.h"
#include "model/SettingsLimits.h"
#include "platform/MessageBox.h"

namespace {

// The leg is a length in the scene.
const settingsfields::Range kLegRange{settingslimits::kLeg, "высота ножки мерного объекта в метрах",
                                      " м"};

// Indexed by radio number minus one, the number iRadio3d keeps: 1 is the left photo, 2 the right
// photo and 3 the Plan.
constexpr ViewId kHeightViews[3] = {ViewId::LeftPhoto, ViewId::RightPhoto, ViewId::Plan};

}  // namespace

ObjPage2::ObjPage2(CMainFrame& frame) : frame_(frame) {
    const ProjectData& pd = frame.projectData;
    auto* rows = new QVBoxLayout(this);
    const std::tuple<const char*, const char*, bool ProjectData::*> boxes[] = {
        {"Точки съемки", "showTsNode", &ProjectData::bShowTsNode},
        {"Ситуационные точки", "showNode", &ProjectData::bShowNode},
        {"Мерный объект", "showOrient", &ProjectData::bShowOrient},
        {"Размерные линии", "showDimLine", &ProjectData::bShowDimLine},
        {"Текст", "showText", &ProjectData::bShowText},
        {"Линии", "showLine", &ProjectData::bShowLine},
    };
    for (auto [text, name, field] : boxes) {
        auto* box = new QCheckBox(QString::fromUtf8(text), this);
        box->setObjectName(QString::fromLatin1(name));
        rows->addWidget(box);
        // Each box remembers its flag, so LoadShown and StoreShown walk flags_ instead of naming
        // the six fields.
        flags_.push_back({box, field});
        connect(box, &QCheckBox::clicked, this,
                [this, box, field = field] { OnVisibilityBox(box, field); });
    }

    heights_ = new QCheckBox(QString::fromUtf8("Показать высоту точки Z на:"), this);
    heights_->setObjectName("show3d");
    heights_->setChecked(pd.b3dcoord);
    rows->addWidget(heights_);
    auto* radioRow = new QHBoxLayout;
    const char* radioTexts[3] = {"1 снимке", "2 снимке", "Плане"};
    const char* radioNames[3] = {"heightsOnPhoto1", "heightsOnPhoto2", "heightsOnPlan"};
    for (int i = 0; i < 3; ++i) {
        radios_[i] = new QRadioButton(QString::fromUtf8(radioTexts[i]), this);
        radios_[i]->setObjectName(QString::fromLatin1(radioNames[i]));
        // Each radio checks itself and clears the others.
        radios_[i]->setAutoExclusive(false);
        radios_[i]->setChecked(pd.iRadio3d == i + 1);
        radios_[i]->setEnabled(pd.b3dcoord);
        radioRow->addWidget(radios_[i]);
        connect(radios_[i], &QRadioButton::clicked, this, [this, i] { OnHeightsRadio(i + 1); });
    }
    rows->addLayout(radioRow);
    connect(heights_, &QCheckBox::clicked, this, [this] { OnShowHeights(); });
    // The stored choice reaches the views at construction only when heights are on and the number
    // is 1 to 3; otherwise the views are left untouched.
    if (pd.b3dcoord && pd.iRadio3d >= 1 && pd.iRadio3d <= 3)
        for (int i = 0; i < 3; ++i)
            frame.ShowPointHeights(kHeightViews[i], pd.iRadio3d == i + 1);

    auto* legRow = new QHBoxLayout;
    legRow->addWidget(new QLabel(QString::fromUtf8("Высота ножки мерн.объекта, м"), this));
    leg_ = new QLineEdit(this);
    leg_->setObjectName("legHeight");
    legRow->addWidget(leg_);
    legOk_ = new QPushButton(QStringLiteral("OK"), this);
    legOk_->setObjectName("legHeightOk");
    legOk_->setAutoDefault(false);
    // A click leaves the keyboard in the field: the button itself takes the
    // typed height, and does nothing when it refuses it.
    legOk_->setFocusPolicy(Qt::TabFocus);
    legRow->addWidget(legOk_);
    rows->addLayout(legRow);
    connect(legOk_, &QPushButton::clicked, this, [this] { OnLegHeightOk(); });
    connect(leg_, &QLineEdit::editingFinished, this, [this] { ReadLegHeight(); });

    delta_ = new QCheckBox(QString::fromUtf8("Показать расхождения для узлов"), this);
    delta_->setObjectName("showDelta");
    delta_->setChecked(pd.bDeltaNode);
    rows->addWidget(delta_);
    connect(delta_, &QCheckBox::clicked, this, [this] { OnNodeDeltaBox(); });
    rows->addStretch();
    // LoadShown sets only the six flags and the leg text; the heights and discrepancy boxes were
    // set above.
    LoadShown();
}

void ObjPage2::LoadShown() {
    const ProjectData& pd = frame_.projectData;
    for (const Flag& f : flags_)
        f.box->setChecked(pd.*(f.field));
    leg_->setText(settingsfields::ShowDouble(pd.zMoLeg));
}

bool ObjPage2::ReadLegHeight() {
    return settingsfields::TakeTyped(leg_, kLegRange, frame_.projectData.zMoLeg);
}

void ObjPage2::StoreShown() {
    ProjectData& pd = frame_.projectData;
    for (const Flag& f : flags_)
        pd.*(f.field) = f.box->isChecked();
    ReadLegHeight();
}

void ObjPage2::Store() {
    StoreShown();
    ProjectData& pd = frame_.projectData;
    pd.b3dcoord = heights_->isChecked();
    pd.bDeltaNode = delta_->isChecked();
}

// Reloading on show picks up flags written to the project data while the page was hidden.
void ObjPage2::showEvent(QShowEvent* event) {
    LoadShown();
    QWidget::showEvent(event);
}

void ObjPage2::hideEvent(QHideEvent* event) {
    StoreShown();
    QWidget::hideEvent(event);
}

void ObjPage2::OnVisibilityBox(QCheckBox* box, bool ProjectData::*field) {
    frame_.projectData.*field = box->isChecked();
    frame_.RedrawAllViews();
}

void ObjPage2::OnShowHeights() {
    const bool on = heights_->isChecked();
    for (QRadioButton* r : radios_)
        r->setEnabled(on);
    // With heights on but no radio checked, nothing changes yet. With heights off, every view
    // hides its heights, whatever radio is checked.
    int checked = 0;
    for (int i = 0; i < 3; ++i)
        if (radios_[i]->isChecked())
            checked = i + 1;
    if (on && checked == 0)
        return;
    for (int i = 0; i < 3; ++i)
        frame_.ShowPointHeights(kHeightViews[i], on && checked == i + 1);
}

void ObjPage2::OnHeightsRadio(int radio) {
    for (int i = 0; i < 3; ++i)
        radios_[i]->setChecked(i + 1 == radio);
    // Every view is told, so the one that showed heights before turns them off.
    for (int i = 0; i < 3; ++i)
        frame_.ShowPointHeights(kHeightViews[i], i + 1 == radio);
    frame_.projectData.iRadio3d = radio;
}

void ObjPage2::OnNodeDeltaBox() {
    const bool on = delta_->isChecked();
    // Only the photo views that show a page are updated; a view without one is skipped.
    for (ViewId v : {ViewId::LeftPhoto, ViewId::RightPhoto})
        if (Manag* page = frame_.ShownPage(v))
            page->SetShowDelta(on);
    frame_.projectData.bDeltaNode = on;
    frame_.RedrawAllViews();
}

void ObjPage2::OnLegHeightOk() {
    // A refused height stops here; an accepted one reapplies the heights display as the box and
    // radios stand.
    if (!ReadLegHeight())
        return;
    OnShowHeights();
}
