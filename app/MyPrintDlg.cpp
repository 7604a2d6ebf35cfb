/*
 * Builds the print dialog from the project's print flags: a check box for each view and one for
 * colour, grouped above the setup, visibility, OK and Cancel buttons. The boxes only show the
 * flags until OK copies them back and starts the frame's printing run. Cancel closes through
 * CloseToolDialog and stores nothing. The setup and visibility buttons hand over to the frame's
 * printer setup and its property sheet.
 */
#include "app/MyPrintDlg.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/MainFrame.h"

namespace {

// Any non-zero flag checks the box; the object name lets the box be found by name.
QCheckBox* Box(const char* text, const char* name, int checked, QWidget* parent) {
    auto* box = new QCheckBox(QString::fromUtf8(text), parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setChecked(checked != 0);
    return box;
}

QPushButton* Button(const char* text, const char* name, QWidget* parent) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(QString::fromLatin1(name));
    // With auto-default off, a focused button does not become the one Enter presses.
    button->setAutoDefault(false);
    return button;
}

}  // namespace

MyPrintDlg::MyPrintDlg(CMainFrame& frame) : ToolDialog(frame), frame_(frame) {
    setWindowTitle(QString::fromUtf8("Печать"));
    // pd is only read here; the dialog writes the flags back in OnClickedOk alone.
    const ProjectData& pd = frame.projectData;
    // Plans and photos are wider than tall: landscape each time the dialog opens.
    frame.Printer().setPageOrientation(QPageLayout::Landscape);

    auto* photos = new QGroupBox(QString::fromUtf8("Распечатать снимки"), this);
    left_ = Box("Левый снимок", "printLeft", pd.bPrintLeft, photos);
    right_ = Box("Правый снимок", "printRight", pd.bPrintRight, photos);
    auto* photoRows = new QVBoxLayout(photos);
    photoRows->addWidget(left_);
    photoRows->addWidget(right_);

    auto* planGroup = new QGroupBox(QString::fromUtf8("Распечатать План"), this);
    plan_ = Box("План", "printPlan", pd.bPrintPlan, planGroup);
    auto* planRows = new QVBoxLayout(planGroup);
    planRows->addWidget(plan_);

    colour_ = Box("Печать в цвете", "printColor", pd.bPrintColor, this);
    QPushButton* setup = Button("Настройка печати", "printSetup", this);
    QPushButton* visibility = Button("Видимость объектов при печати", "printVisibility", this);
    QPushButton* ok = Button("OK", "ok", this);
    QPushButton* cancel = Button("Отмена", "cancel", this);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* rows = new QVBoxLayout(this);
    rows->addWidget(photos);
    rows->addWidget(planGroup);
    rows->addWidget(colour_);
    rows->addWidget(setup);
    rows->addWidget(visibility);
    rows->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, [this] { OnClickedOk(); });
    connect(cancel, &QPushButton::clicked, this, [this] { CloseToolDialog(); });
    connect(setup, &QPushButton::clicked, this, [this] { OnPrintSetup(); });
    connect(visibility, &QPushButton::clicked, this, [this] { OnPrintVisibility(); });
}

void MyPrintDlg::OnClickedOk() {
    ProjectData& pd = frame_.projectData;
    // The flags are ints, so each box is written as 1 or 0 before the printing run starts.
    pd.bPrintLeft = left_->isChecked() ? 1 : 0;
    pd.bPrintRight = right_->isChecked() ? 1 : 0;
    pd.bPrintPlan = plan_->isChecked() ? 1 : 0;
    pd.bPrintColor = colour_->isChecked() ? 1 : 0;
    frame_.RunPrinting();
}

void MyPrintDlg::OnPrintSetup() {
    frame_.OnFilePrintSetup();
}

void MyPrintDlg::OnPrintVisibility() {
    // The sheet opens on its visibility tab.
    frame_.projectData.iPageTab1 = 1;
    frame_.OnProperties();
}
