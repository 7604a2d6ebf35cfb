// The main window's Plan palettes: their creation, placement, the commands
// of their buttons and the keys that switch them.

#include <QDialog>
#include <QLayout>

#include <algorithm>
#include <initializer_list>

#include "app/ButtDlg.h"
#include "app/ButtDlg2.h"
#include "app/MainFrame.h"
#include "app/SubButtDlg.h"
#include "app/ViewWidget.h"
#include "model/MainFrameState.h"
#include "model/ToolMode.h"

// Wraps the button's command so that it does nothing while RefusedWhileBusy() returns true; an id
// with no command gives an empty function, which callers can test.
std::function<void()> CMainFrame::PaletteCommand(int buttonId) {
    std::function<void()> run = PaletteCommandOf(buttonId);
    if (!run)
        return {};
    return [this, run = std::move(run)] {
        if (!RefusedWhileBusy())
            run();
    };
}

// Several ids share one command (10291 and 10180 both start OnLine); any id not listed gives an
// empty function.
std::function<void()> CMainFrame::PaletteCommandOf(int buttonId) {
    switch (buttonId) {
        case 10291:
        case 10180:
            return [this] { OnLine(); };
        case 10277:
            return [this] { OnSpline(); };
        case 10298:
        case 1124:
            return [this] { OnText(); };
        case 10297:
        case 1125:
            return [this] { OnDimPlan(); };
        case 10279:
        case 10218:
            return [this] { OnDimAngle(); };
        case 10293:
            return [this] { OnDimSpline(); };
        case 10296:
        case 10257:
            return [this] { OnDeleteObject(); };
        case 10280:
        case 10256:
            return [this] { OnMoveObject(); };
        case 10294:
        case 10258:
            return [this] { OnChangeParam(); };
        case 10295:
            return [this] { OnCars(); };
        case 10278:
        case 1035:
            return [this] { OpenFragSetDlg(); };
        case 10290:
        case 1127:
            return [this] { ToggleVoronkaDlg(); };
        case 1011:
            return [this] { OnPrintPlan(); };
        default:
            return {};
    }
}

// Creates each palette that does not exist yet over the Plan view (views_[2]) and then places them
// all, so a second call only places them again.
void CMainFrame::CreateToolPanels() {
    ViewWidget* plan = views_[2];
    if (!pButtDlg)
        pButtDlg = new ButtDlg(plan, *this);
    if (!pButtDlg2)
        pButtDlg2 = new ButtDlg2(plan, *this);
    // Group 0 fills pButtDlg3 and group 3 fills pButtDlg6, the same order that SubPalette reads
    // them in.
    SubButtDlg** subs[] = {&pButtDlg3, &pButtDlg4, &pButtDlg5, &pButtDlg6};
    for (int group = 0; group < 4; ++group)
        if (!*subs[group])
            *subs[group] = new SubButtDlg(plan, *this, group);
    PlaceToolPanels();
}

SubButtDlg* CMainFrame::SubPalette(int group) const {
    const std::array<SubButtDlg*, 4> subs = {pButtDlg3, pButtDlg4, pButtDlg5, pButtDlg6};
    // A group outside 0..3 gives nullptr.
    return group >= 0 && group < 4 ? subs[group] : nullptr;
}

// Does nothing until the Plan view and both main palettes exist; both are made as tall as the
// Plan, with the first hidden and the group palette shown on top.
void CMainFrame::PlaceToolPanels() {
    ViewWidget* plan = views_[2];
    if (!plan || !pButtDlg || !pButtDlg2)
        return;
    pButtDlg->setGeometry(0, 0, pButtDlg->width(), plan->height());
    pButtDlg->hide();
    pButtDlg2->setGeometry(0, 0, pButtDlg2->width(), plan->height());
    pButtDlg2->show();
    pButtDlg2->raise();
    // The layout is activated first so the group buttons' geometry is current before the
    // sub-palettes are centred on them.
    pButtDlg2->layout()->activate();
    for (int group = 0; group < 4; ++group) {
        SubButtDlg* sub = SubPalette(group);
        if (!sub)
            continue;
        // Beside its group button.
        const QWidget* button = pButtDlg2->Button(ButtDlg2::kGroupIds[group]);
        // For example, with a group palette 40 wide, a button centred at y 120 and a sub-palette
        // 80 high, the sub-palette goes to (40, 80).
        sub->move(pButtDlg2->width(), button->geometry().center().y() - sub->height() / 2);
        sub->raise();
        // Sub-palettes stay hidden while no group button is selected.
        if (!pButtDlg2->AnyGroupSelected())
            sub->hide();
    }
}

int CMainFrame::PlanPaletteMargin() const {
    // The group palette's width, or more while a wider palette stands over
    // the Plan's top-left corner (the all-in-one palette of the A key): the
    // cursor read-out and the fitted drawing start right of it.
    int margin = pButtDlg2 ? pButtDlg2->width() : 0;
    // Only palettes whose top lies within 30 pixels of the Plan's top count; a visible one
    // spanning x 0..119 gives 120 if the group palette is narrower.
    constexpr int kReadoutBand = 30;
    for (const QWidget* p : std::initializer_list<const QWidget*>{pButtDlg, pButtDlg2, pButtDlg3})
        if (p && !p->isHidden() && p->geometry().top() < kReadoutBand)
            margin = std::max(margin, p->geometry().right() + 1);
    return margin;
}

bool CMainFrame::ToolActive() const {
    // The frame counts as busy when a tool mode runs or when any open-dialog entry still holds a
    // dialog.
    if (FrameState().iMode != ToolMode::None)
        return true;
    for (const OpenDialogEntry& entry : dialogs_)
        if (entry.dialog)
            return true;
    return false;
}

void CMainFrame::ReleasePalettes(bool hide) {
    const bool modeRuns = FrameState().iMode != ToolMode::None;
    // With no mode running and bPaletteCmd set, the buttons are left as they are; otherwise every
    // sub-palette releases its buttons, hiding them when asked or when no mode runs.
    if (!modeRuns && bPaletteCmd)
        return;
    for (int group = 0; group < 4; ++group)
        if (SubButtDlg* sub = SubPalette(group))
            sub->ReleaseButtons(hide || !modeRuns);
}

void CMainFrame::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    // The palettes are placed again after each move of the window.
    PlaceToolPanels();
}

void CMainFrame::ShowOnlyPalette(QWidget* palette) {
    // Only the given palette among the first three stays visible, so passing nullptr hides all
    // three.
    for (QWidget* p : std::initializer_list<QWidget*>{pButtDlg, pButtDlg2, pButtDlg3})
        if (p)
            p->setVisible(p == palette);
    // The read-out moves beside the palette now shown.
    if (views_[2])
        views_[2]->update();
}

void CMainFrame::ActivateNextView(int step) {
    const ViewId order[] = {ViewId::LeftPhoto, ViewId::RightPhoto, ViewId::Plan};
    const ViewId active = ActiveView();
    int i = 0;
    // If the active view is not in the list, i ends at 3, and i % 3 turns it into 0 (the left
    // photo).
    while (i < 3 && order[i] != active)
        ++i;
    // Adding 3 keeps the index non-negative for step -1: from LeftPhoto (0) this gives (0-1+3)%3 =
    // 2, which is Plan.
    ActivateView(order[((i % 3) + step + 3) % 3]);
}
