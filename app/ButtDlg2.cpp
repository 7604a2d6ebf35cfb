/*
 * Builds the group palette: undo and redo, four group buttons that open their sub-palettes, and
 * the crater button. SelectOnly keeps at most one group or crater button pressed. Pressing the
 * pressed one closes what it opened. Pressing another resets the mode first, then presses only
 * that button and makes the Plan view active.
 */
#include "app/ButtDlg2.h"

#include <QVBoxLayout>

#include "app/MainFrame.h"
#include "app/SubButtDlg.h"

namespace {

const PaletteButtonInfo kGroups[4] = {
    {10286, "Графические примитивы", PaletteIcon::Primitives},
    {10287, "Фрагменты", PaletteIcon::Fragments},
    {10288, "Размеры", PaletteIcon::Dimensions},
    {10289, "Редактирование", PaletteIcon::Editing},
};

}  // namespace

ButtDlg2::ButtDlg2(QWidget* view, CMainFrame& frame) : ToolPalette(view, frame) {
    setObjectName("ButtDlg2");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(4);
    // Undo and redo act on the Plan and mark the document modified, as the
    // same commands do from the keyboard.
    layout->addWidget(AddButton(
        {kUndoId, "Отменить действие", PaletteIcon::Undo}, false, [this] { frame_.OnUndo(); },
        true));
    layout->addWidget(AddButton(
        {kRedoId, "Вернуть действие", PaletteIcon::Redo}, false, [this] { frame_.OnRedo(); },
        true));
    // Each lambda captures its group's number, which OnGroup uses to find both the button and the
    // sub-palette.
    for (int group = 0; group < 4; ++group)
        layout->addWidget(AddButton(
            kGroups[group], true, [this, group] { OnGroup(group); }, true));
    PaletteButton* crater = AddButton(
        {kCraterId, "Расчет параметров воронки", PaletteIcon::Primitives, "Воронка"}, true,
        [this] { OnCrater(); }, static_cast<bool>(frame.PaletteCommand(kCraterId)));
    QFont small = crater->font();
    small.setPixelSize(8);
    crater->setFont(small);
    crater->setFixedWidth(36);
    layout->addWidget(crater);
    layout->addStretch(1);
    adjustSize();
}

// A nullptr releases every group button and the crater button.
void ButtDlg2::SelectOnly(PaletteButton* button) {
    for (int id : kGroupIds)
        Button(id)->setChecked(Button(id) == button);
    Button(kCraterId)->setChecked(Button(kCraterId) == button);
}

void ButtDlg2::UncheckGroups() {
    SelectOnly(nullptr);
}

bool ButtDlg2::IsSelected(int id) const {
    const PaletteButton* b = Button(id);
    return b && b->isChecked();
}

bool ButtDlg2::AnyGroupSelected() const {
    for (int id : kGroupIds)
        if (IsSelected(id))
            return true;
    // The crater button counts as a group for this test.
    return IsSelected(kCraterId);
}

void ButtDlg2::OnGroup(int group) {
    PaletteButton* button = Button(kGroupIds[group]);
    SubButtDlg* sub = frame_.SubPalette(group);
    // The pressed state says whether this group's sub-palette is open, so the same click closes it
    // and resets the mode without a view change.
    if (button->isChecked()) {
        button->setChecked(false);
        if (sub)
            sub->ShowPalette(false);
        frame_.ResetMode(false);
        return;
    }
    // The reset releases and hides the other sub-palettes.
    frame_.ResetMode(true);
    SelectOnly(button);
    if (sub) {
        sub->ShowPalette(true);
        sub->raise();
    }
    frame_.ActivateView(ViewId::Plan);
}

void ButtDlg2::OnCrater() {
    // Without a crater command the button does nothing.
    const std::function<void()> toggleCrater = frame_.PaletteCommand(kCraterId);
    if (!toggleCrater)
        return;
    PaletteButton* button = Button(kCraterId);
    if (button->isChecked()) {
        // The crater dialog is open: the command closes it.
        button->setChecked(false);
        toggleCrater();
        return;
    }
    // The mode is reset before the command opens the crater dialog, and the button is pressed only
    // after it.
    frame_.ResetMode(true);
    toggleCrater();
    SelectOnly(button);
    frame_.ActivateView(ViewId::Plan);
}
