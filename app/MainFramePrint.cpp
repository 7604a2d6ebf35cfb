#include <QFileInfo>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/MainFrame.h"
#include "exports/ViewPrint.h"
#include "model/Manag.h"
#include "platform/MessageBox.h"
#include "platform/ui/PrintJob.h"

namespace {

// False when the print's PDF file exists and the user would not have it
// replaced. The file the set-up names may hold another document's pages,
// printed in an earlier session: it is replaced only when the user says so,
// here or in the print dialog that chose it (which asks itself; the set-up
// keeps that file in the frame's "pdfReplaceAgreed" for the next print).
bool PdfFileMayBeReplaced(CMainFrame& frame, const QPrinter& printer) {
    const QString agreed = frame.property("pdfReplaceAgreed").toString();
    frame.setProperty("pdfReplaceAgreed", QString());
    const QString file =
        printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : QString();
    const QFileInfo info(file);
    if (file.isEmpty() || !info.exists() || info.isDir() || file == agreed)
        return true;
    return platform::ShowMessage("Файл «" + file.toStdString() +
                                     "» уже существует.\nЗаменить его?",
                                 platform::MsgButtons::YesNo, platform::MsgIcon::Warning) ==
           platform::MsgResult::Yes;
}

}  // namespace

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
    // Pages are laid out on their own: the views keep their layout, pan and
    // zoom.
    ResetMode(false);
    std::vector<ViewId> views;
    for (ViewId view : chosen)
        if (view == ViewId::Plan || ShownPage(view))
            views.push_back(view);
    if (views.empty())
        return;
    if (std::find(views.begin(), views.end(), ViewId::Plan) != views.end() &&
        !PlanWithoutPhotosAgreed("план будет напечатан без них", "Печатать всё равно?"))
        return;

    // One job with a page per view, so a printer that writes a file keeps them all.
    platform::PrintJob job(Printer());
    QPrinter& printer = job.Printer();
    if (!PdfFileMayBeReplaced(*this, printer))
        return;
    QPainter painter;
    if (!job.Begin(painter)) {
        // Told why, and led to where a printer or a PDF file is chosen.
        const std::string text = job.Failure() +
                                 "\nВыберите принтер или печать в файл (PDF) в окне «Настройка "
                                 "печати», затем повторите печать. Открыть это окно?";
        if (platform::ShowMessage(text, platform::MsgButtons::YesNo, platform::MsgIcon::Warning) ==
            platform::MsgResult::Yes)
            OnFilePrintSetup();
        return;
    }
    // Pages of large photos take a while; the user's input meanwhile is
    // answered as during any work, not run once the pages are out.
    const Work work(*this, "печать");
    const viewprint::Page page = viewprint::PageOf(printer);
    for (std::size_t i = 0; i < views.size(); ++i) {
        if (i > 0)
            printer.newPage();
        if (views[i] == ViewId::Plan)
            viewprint::PrintPlan(painter, page, plans.Shown(), colour);
        else
            viewprint::PrintPhoto(painter, page, *ShownPage(views[i]), colour);
    }
    painter.end();
    // What the shapes worked out while drawing on paper (label boxes) is
    // worked out again for the screen.
    RedrawAllViews();
}

void CMainFrame::ShowPointHeights(ViewId view, bool on) {
    Manag* shown = view == ViewId::Plan ? &plans.Shown() : ShownPage(view);
    if (!shown)
        return;
    shown->UpdateLabels(on);
    RedrawView(view);
}
