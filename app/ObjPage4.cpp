/*
 * Shows and edits the two dimension-line colours kept in the frame's project data: one for the
 * photos and one for the Plan. Each colour appears as the background of a swatch button. Clicking
 * a swatch opens a colour picker seeded with the stored colour, writes the chosen components back
 * into the project data, and repaints both swatches from that data. The two OK buttons pass the
 * stored colour on to the pages on screen: the left and right photo pages, or the Plan shown.
 */
#include "app/ObjPage4.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/MainFrame.h"
#include "model/Manag.h"
#include "model/ManagPlan.h"
#include "platform/ColorDialog.h"

namespace {

// The object name lets the button be found by name. With autoDefault off, the button does not
// become a dialog's default button when it gets the focus.
QPushButton* Button(const QString& text, const char* name, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

// The colour is shown through a style sheet. For example, 255, 0, 0 gives "background-color:
// rgb(255, 0, 0)".
void ShowSwatch(QPushButton* button, int r, int g, int b) {
    button->setStyleSheet(QStringLiteral("background-color: rgb(%1, %2, %3)").arg(r).arg(g).arg(b));
}

}  // namespace

ObjPage4::ObjPage4(CMainFrame& frame) : frame_(frame) {
    auto* rows = new QVBoxLayout(this);
    auto* photos = new QGroupBox(QString::fromUtf8("Цвет объектов на снимках"), this);
    auto* photoGrid = new QGridLayout(photos);
    photoGrid->addWidget(new QLabel(QString::fromUtf8("Размерная линия"), photos), 0, 0);
    photoColor_ = Button(QString(), "photoDimColor", photos);
    photoGrid->addWidget(photoColor_, 0, 1);
    photoGrid->addWidget(new QLabel(QString::fromUtf8("Применить ко всем"), photos), 1, 0);
    QPushButton* applyPhoto = Button(QStringLiteral("OK"), "applyPhotoColor", photos);
    photoGrid->addWidget(applyPhoto, 1, 1);
    rows->addWidget(photos);

    auto* plan = new QGroupBox(QString::fromUtf8("Цвет объектов на Плане"), this);
    auto* planGrid = new QGridLayout(plan);
    planGrid->addWidget(new QLabel(QString::fromUtf8("Размерная линия"), plan), 0, 0);
    planColor_ = Button(QString(), "planDimColor", plan);
    planGrid->addWidget(planColor_, 0, 1);
    planGrid->addWidget(new QLabel(QString::fromUtf8("Применить ко всем"), plan), 1, 0);
    QPushButton* applyPlan = Button(QStringLiteral("OK"), "applyPlanColor", plan);
    planGrid->addWidget(applyPlan, 1, 1);
    rows->addWidget(plan);
    rows->addStretch();

    connect(photoColor_, &QPushButton::clicked, this, [this] { OnPhotoColor(); });
    connect(planColor_, &QPushButton::clicked, this, [this] { OnPlanColor(); });
    connect(applyPhoto, &QPushButton::clicked, this, [this] { OnApplyPhotoColor(); });
    connect(applyPlan, &QPushButton::clicked, this, [this] { OnApplyPlanColor(); });
    // The swatches are painted from the project data here, and again after each pick.
    ShowColors();
}

void ObjPage4::ShowColors() {
    const ProjectData& pd = frame_.projectData;
    ShowSwatch(photoColor_, pd.rDimLine, pd.gDimLine, pd.bDimLine);
    ShowSwatch(planColor_, pd.rDimLineP, pd.gDimLineP, pd.bDimLineP);
}

void ObjPage4::OnPhotoColor() {
    ProjectData& pd = frame_.projectData;
    // When AskColor gives no colour, the stored one stays; the swatches are repainted either way.
    if (const auto c = platform::AskColor({pd.rDimLine, pd.gDimLine, pd.bDimLine})) {
        pd.rDimLine = c->r;
        pd.gDimLine = c->g;
        pd.bDimLine = c->b;
    }
    ShowColors();
}

void ObjPage4::OnPlanColor() {
    ProjectData& pd = frame_.projectData;
    if (const auto c = platform::AskColor({pd.rDimLineP, pd.gDimLineP, pd.bDimLineP})) {
        pd.rDimLineP = c->r;
        pd.gDimLineP = c->g;
        pd.bDimLineP = c->b;
    }
    ShowColors();
}

void ObjPage4::OnApplyPhotoColor() {
    // Either photo view may show no page; only the pages shown take the colour.
    for (ViewId v : {ViewId::LeftPhoto, ViewId::RightPhoto})
        if (Manag* page = frame_.ShownPage(v))
            page->ApplyDimensionColor();
}

void ObjPage4::OnApplyPlanColor() {
    // Only the Plan that plans shows takes the colour; the other Plans kept in plans are left as
    // they are.
    frame_.plans.Shown().ApplyDimensionColor();
}
