#include <QPainter>
#include <QPrinter>

#include <utility>
#include <vector>

#include "app/MainFrame.h"
#include "app/ViewWidget.h"
#include "exports/ViewPrint.h"
#include "model/Manag.h"
#include "platform/MessageBox.h"

void CMainFrame::RunPrinting() {
    const ProjectData& pd = projectData;
    const std::pair<ViewId, bool> chosen[] = {{ViewId::LeftPhoto, pd.bPrintLeft != 0},
                                              {ViewId::RightPhoto, pd.bPrintRight != 0},
                                              {ViewId::Plan, pd.bPrintPlan != 0}};
    std::vector<ViewId> views;
    for (const auto& [view, on] : chosen)
        if (on)
            views.push_back(view);
    PrintViews(views, pd.bPrintColor != 0);
}

void CMainFrame::OnPrintPlan() {
    PrintViews({ViewId::Plan}, projectData.bPrintColor != 0);
}

void CMainFrame::PrintViews(std::vector<ViewId> chosen, bool colour) {
    ResetMode(false);
    SetDefaultLayout();
    std::vector<ViewId> views;
    for (ViewId view : chosen)
        if (view == ViewId::Plan || ShownPage(view))
            views.push_back(view);
    if (views.empty())
        return;

    // One job with a page per view, so a printer that writes a file keeps them all.
    QPrinter& printer = Printer();
    QPainter painter;
    if (!painter.begin(&printer)) {
        platform::ShowMessage("Не удалось начать печать.");
        return;
    }
    const viewprint::Page page = viewprint::PageOf(printer);
    for (std::size_t i = 0; i < views.size(); ++i) {
        if (i > 0)
            printer.newPage();
        ViewWidget* view = View(views[i]);
        if (views[i] == ViewId::Plan)
            viewprint::PrintPlan(painter, page, plans.Shown(), view->Port(), colour);
        else
            viewprint::PrintPhoto(painter, page, *ShownPage(views[i]), view->Port(), colour);
        // The pan and zoom of before the print are not kept: the view is fitted.
        view->FitToWindow();
    }
    painter.end();
}

void CMainFrame::ShowPointHeights(ViewId view, bool on) {
    Manag* shown = view == ViewId::Plan ? &plans.Shown() : ShownPage(view);
    if (!shown)
        return;
    shown->UpdateLabels(on);
    RedrawView(view);
}
