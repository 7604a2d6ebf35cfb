/*
 * Builds one sub-palette of toggle buttons from a fixed table per group, each bound to the main
 * window's command for its id. A button whose command the frame lacks is disabled, and its clicks
 * do nothing. OnButton decides from the checked state the button had before the click: a pressed
 * button runs its command to switch the tool off and is released. A released one runs the command
 * with bPaletteCmd set, then stays pressed only if the frame reports a tool running afterwards.
 * ReleaseButtons and PressOnly keep every other button released.
 */
#include "app/SubButtDlg.h"

#include <QHBoxLayout>

#include "app/ButtDlg2.h"
#include "app/MainFrame.h"

namespace {

// The text button shows its state and the Plan before its command, which
// asks for the text in a modal dialog.
constexpr int kTextButton = 10298;

}  // namespace

// group must be 0..3, the four entries of the table; it is used as an array index as given.
const std::vector<SubButtDlg::Entry>& SubButtDlg::Entries(int group) {
    // Built once, on the first call; the second value of each entry is activatesPlan.
    static const std::vector<Entry> groups[4] = {
        {{{10291, "Линия", PaletteIcon::Line}, true},
         {{10277, "Сплайн", PaletteIcon::Spline}, false},
         {{kTextButton, "Текст", PaletteIcon::Text}, true}},
        {{{10295, "База автомобилей", PaletteIcon::Cars}, true},
         {{10278, "Установка фрагмента", PaletteIcon::Fragment}, true}},
        {{{10297, "Линейный размер в координатах XY", PaletteIcon::DimPlan}, false},
         {{10279, "Угловой размер между прямыми", PaletteIcon::DimAngle}, false},
         {{10293, "Длина сплайна", PaletteIcon::DimSpline}, false}},
        {{{10296, "Удалить объект", PaletteIcon::Delete}, false},
         {{10280, "Изменить положение объекта", PaletteIcon::Move}, false},
         {{10294, "Изменить толщину,цвет линии, название узл.точки", PaletteIcon::ChangeParam},
          false}},
    };
    return groups[group];
}

SubButtDlg::SubButtDlg(QWidget* view, CMainFrame& frame, int group)
    : ToolPalette(view, frame), group_(group) {
    // Groups 0..3 are named ButtDlg3..ButtDlg6, e.g. group 2 gives "ButtDlg5".
    setObjectName(QStringLiteral("ButtDlg%1").arg(group + 3));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    for (const Entry& entry : Entries(group)) {
        // Looked up here only to decide whether the button is enabled; OnButton looks the command
        // up again on each click.
        const std::function<void()> command = frame.PaletteCommand(entry.button.id);
        PaletteButton* b = AddButton(entry.button, true, {}, static_cast<bool>(command));
        // The lambda holds its own copy of the entry, and OnButton's reference points into that
        // copy.
        connect(b, &QToolButton::clicked, this, [this, b, entry] { OnButton(b, entry); });
        layout->addWidget(b);
    }
    adjustSize();
    // Starts hidden; ShowPalette shows it.
    hide();
}

bool SubButtDlg::IsPressed(int id) const {
    const PaletteButton* b = Button(id);
    return b && b->isChecked();
}

void SubButtDlg::ReleaseButtons(bool hide) {
    for (PaletteButton* b : buttons_)
        b->setChecked(false);
    if (!hide)
        return;
    // Only with hide: the palette is hidden and the Plan palette's group buttons are unchecked, if
    // that palette exists.
    ShowPalette(false);
    if (frame_.pButtDlg2)
        frame_.pButtDlg2->UncheckGroups();
}

void SubButtDlg::OnEscape() {
    frame_.ResetMode(false);
}

void SubButtDlg::PressOnly(PaletteButton* button) {
    for (PaletteButton* b : buttons_)
        b->setChecked(b == button);
}

void SubButtDlg::OnButton(PaletteButton* button, const Entry& entry) {
    const std::function<void()> command = frame_.PaletteCommand(entry.button.id);
    if (!command)
        return;
    // The state before the click, since PaletteButton never toggles itself.
    if (button->isChecked()) {
        // Pressed: the command switches its tool or dialog off.
        frame_.bPaletteCmd = false;
        command();
        button->setChecked(false);
        return;
    }
    // The text button's command opens a modal dialog, so its button is pressed and the Plan
    // activated before that dialog appears.
    const bool early = entry.button.id == kTextButton;
    if (early) {
        PressOnly(button);
        if (entry.activatesPlan)
            frame_.ActivateView(ViewId::Plan);
    }
    // The command's mode reset then leaves this palette alone.
    frame_.bPaletteCmd = true;
    command();
    // Pressed only while its tool runs: a command that found its tool
    // running from the menu has switched it off.
    PressOnly(frame_.ToolActive() ? button : nullptr);
    // For the other buttons the Plan becomes active only after their command has run.
    if (entry.activatesPlan && !early)
        frame_.ActivateView(ViewId::Plan);
}
