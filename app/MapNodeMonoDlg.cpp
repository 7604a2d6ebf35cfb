/*
 * Runs the mono situation point dialog. The constructor registers it as the open instance,
 * switches the frame state to the mono point mode and shows the project's aiming-marker flag.
 * Toggling the box writes that flag back and redraws both photos. The delete button removes the
 * highest-numbered mono point of the photo in the active view, and its Plan point, after
 * confirmation. OnFinish runs only once, guarded by the closing flag: it unregisters the instance,
 * keeps the flag and clears every selection in the frame state.
 */
#include "app/MapNodeMonoDlg.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/MainFrame.h"
#include "model/MainFrameState.h"
#include "model/Manag.h"
#include "model/MapNodeMono.h"
#include "model/NodeRef.h"
#include "model/ToolMode.h"
#include "orientation/PointDeletion.h"
#include "platform/MessageBox.h"

namespace {
// Set by the constructor and cleared by OnFinish or the destructor; MapNodeMonoDlgInstance returns
// it.
MapNodeMonoDlg* g_instance = nullptr;
}

MapNodeMonoDlg* MapNodeMonoDlgInstance() {
    return g_instance;
}

MapNodeMonoDlg::MapNodeMonoDlg(CMainFrame& frame) : ToolDialog(frame), frame_(frame) {
    g_instance = this;
    setWindowTitle(QStringLiteral("Установка моно СТ"));
    showSightCheck = new QCheckBox(QStringLiteral("Показать прицел"), this);
    showSightCheck->setObjectName("10238");
    deleteButton = new QPushButton(QStringLiteral("Удалить последнюю ситуац.точку"), this);
    deleteButton->setObjectName("10223");
    // Enter alone must not delete a point.
    deleteButton->setAutoDefault(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(showSightCheck);
    layout->addWidget(deleteButton);
    connect(showSightCheck, &QCheckBox::toggled, this, [this] { OnShowSight(); });
    connect(deleteButton, &QPushButton::clicked, this, [this] { OnDeleteLastPoint(); });
    OnInitDialog();
}

// The pointer is cleared only while it still names this dialog, so a dialog that registered later
// stays registered.
MapNodeMonoDlg::~MapNodeMonoDlg() {
    if (g_instance == this)
        g_instance = nullptr;
}

void MapNodeMonoDlg::OnInitDialog() {
    closing = false;
    FrameState().iMode = ToolMode::MapNodeMono;
    // Blocking the signal keeps the loading of the stored flag from writing it back and redrawing
    // both photos.
    const QSignalBlocker block(showSightCheck);
    showSightCheck->setChecked(frame_.projectData.bShowSight);
}

bool MapNodeMonoDlg::ShowSight() const {
    return showSightCheck->isChecked();
}

void MapNodeMonoDlg::OnShowSight() {
    frame_.projectData.bShowSight = ShowSight();
    frame_.RedrawView(ViewId::LeftPhoto);
    frame_.RedrawView(ViewId::RightPhoto);
}

void MapNodeMonoDlg::OnDeleteLastPoint() {
    const ViewId active = frame_.ActiveView();
    if (active == ViewId::Plan) {
        platform::ShowMessage("Выберите снимок для удаления узла.");
        return;
    }
    // Any other view has no photo page and is ignored without a message.
    if (active != ViewId::LeftPhoto && active != ViewId::RightPhoto)
        return;
    Manag* page = frame_.ShownPage(active);
    if (!page)
        return;
    // The last one set has the highest number, whatever the numbers run from.
    const int n = page->CountMonoNodes() == 0 ? 0 : page->NextMonoNumber() - 1;
    if (n == 0) {
        platform::ShowMessage("Нет сит.точек для удаления на данном снимке.");
        return;
    }
    if (!ConfirmMonoDeletion(*page, n))
        return;
    // The Plan point lives on the plan of the photo's series, whichever
    // plan the Plan view shows.
    if (MapNodeMono* removed = page->DeleteMonoNode(n))
        frame_.plans.DeletePlanMonoNode(*page, removed);
    frame_.RedrawView(active);
}

void MapNodeMonoDlg::OnFinish() {
    if (closing)
        return;
    closing = true;
    if (g_instance == this)
        g_instance = nullptr;
    frame_.projectData.bShowSight = ShowSight();
    MainFrameState& state = FrameState();
    state.iSelNode = state.iSelPage1 = state.iSelPage2 = state.iSelPage3 = NodeRef::kNone;
    state.listSelNodes.clear();
}
