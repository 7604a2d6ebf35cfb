/*
 * Picks the help topic for F1 and the help menu: ContextHelpTopic reads the tool mode and then
 * which dialogs are open, and DialogHelpTopic gives a dialog's own topic. AddDialogHelp ties an F1
 * action in a dialog to that dialog's own topic, falling back on the main window's. The main
 * window's help commands pass a topic, or an empty one, to ShowHelpTopic.
 */
#include "app/ContextHelp.h"

#include <QAction>
#include <QDialog>

#include "model/MainFrameState.h"
#include "model/ToolMode.h"
#include "platform/Desktop.h"

std::string ContextHelpTopic(const CMainFrame& frame) {
    using D = CMainFrame::Dialog;
    // The mode decides first: in DimLine mode with the properties dialog open, the topic is
    // Dimens.htm.
    switch (FrameState().iMode) {
        case ToolMode::DimLine:
            return "Dimens.htm";
        // The stitch line and the three clicks of joining a partial plan.
        case ToolMode::OrientLine:
        case ToolMode::PointMulti2:
        case ToolMode::JoinAnchor:
        case ToolMode::JoinAngle:
            return "MultiOrient.htm";
        default:
            break;
    }
    // The first open dialog of this order wins.
    static const std::pair<D, const char*> table[] = {
        {D::BmpPath, "begin.htm"},    {D::Orient, "begin.htm"},
        {D::MapNode, "begin.htm"},    {D::Prop, "svva.htm"},
        {D::Text, "text.htm"},        {D::NewFocus, "NewFocus.htm"},
        {D::FragSet, "Fragment.htm"}, {D::FragSheet, "FragCreate.htm"},
        {D::Voronka, "voronka2.htm"}, {D::Parall, "LineCreate.htm"},
    };
    for (const auto& [dialog, topic] : table)
        if (frame.IsDialogOpen(dialog))
            return topic;
    // Calib is not in the table, so with only that dialog open the topic here is empty.
    return {};
}

std::string DialogHelpTopic(CMainFrame::Dialog which) {
    using D = CMainFrame::Dialog;
    switch (which) {
        case D::BmpPath:
        case D::Orient:
        case D::MapNode:
            return "begin.htm";
        case D::Prop:
            return "svva.htm";
        case D::Text:
            return "text.htm";
        case D::Calib:
            return "Calib.htm";
        case D::NewFocus:
            return "NewFocus.htm";
        case D::FragSet:
            return "Fragment.htm";
        case D::FragSheet:
            return "FragCreate.htm";
        case D::Voronka:
            return "voronka2.htm";
        case D::Parall:
            return "LineCreate.htm";
        default:
            return {};
    }
}

void AddDialogHelp(CMainFrame& frame, CMainFrame::Dialog which, QDialog* dialog) {
    if (!dialog)
        return;
    auto* help = new QAction(dialog);
    help->setObjectName("help");
    help->setShortcut(QKeySequence(Qt::Key_F1));
    help->setShortcutContext(Qt::WindowShortcut);
    // The dialog's own topic is looked up once, here; only when it is empty is the main window's
    // topic asked for at each press, so it follows the mode of that moment.
    const std::string own = DialogHelpTopic(which);
    // With the dialog as context object, the connection ends with the dialog; the frame is held by
    // reference and must outlive the dialog.
    QObject::connect(help, &QAction::triggered, dialog,
                     [&frame, own] { ShowHelpTopic(own.empty() ? ContextHelpTopic(frame) : own); });
    dialog->addAction(help);
}

void CMainFrame::OnContextHelp() {
    ShowHelpTopic(ContextHelpTopic(*this));
}

void CMainFrame::OnHelpContents() {
    ShowHelpTopic({});
}

void CMainFrame::OnHowToCalibrate() {
    platform::OpenWithDesktop(CalibrationGuidePath());
}

void CMainFrame::OnVideoLessons() {
    // No lessons are published: the help's contents stand in for them.
    ShowHelpTopic({});
}
