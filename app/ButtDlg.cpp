/*
 * Builds the Plan palette as a two-column grid: a title, the cursor readout, undo and redo in row
 * 2, and then the tool buttons, two to a row. Each tool button gets whether the frame has a
 * command for its id. Its click goes through RunButton, which runs that command and leaves at most
 * that one button pressed while a tool runs. The palette is built hidden.
 */
#include "app/ButtDlg.h"

#include <QGridLayout>

#include "app/MainFrame.h"
#include "app/ViewWidget.h"

const std::vector<PaletteButtonInfo>& ButtDlg::ToolButtons() {
    // The list is a function-local static, built on the first call and shared by every later
    // caller.
    static const std::vector<PaletteButtonInfo> buttons = {
        {10180, "Построение линии", PaletteIcon::Line},
        {1124, "Текст", PaletteIcon::Text},
        {1125, "Размер в плане (XY координаты)", PaletteIcon::DimPlan},
        {10218, "Угловой размер между линиями", PaletteIcon::DimAngle},
        {10256, "Изменить положение объекта", PaletteIcon::Move},
        {10257, "Удалить объект на Плане и снимках", PaletteIcon::Delete},
        {10258, "Изменить цвет объекта", PaletteIcon::Colour},
        {kFragmentId, "Установка фрагмента на План", PaletteIcon::Fragment},
        {kPrintId, "Печать Плана", PaletteIcon::Print},
        {kCraterId, "Объем воронки", PaletteIcon::Primitives, "Воронка"},
    };
    return buttons;
}

ButtDlg::ButtDlg(QWidget* view, CMainFrame& frame) : ToolPalette(view, frame) {
    setObjectName("ButtDlg");
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    auto* title = new QLabel(QString::fromUtf8("План"), this);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title, 0, 0, 1, 2);
    position_ = new QLabel(this);
    position_->setObjectName("10134");
    position_->setMinimumHeight(2 * fontMetrics().height());
    layout->addWidget(position_, 1, 0, 1, 2);
    layout->addWidget(AddButton(
                          {kUndoId, "Отменить предыдущее действие", PaletteIcon::Undo}, false,
                          [this] { frame_.OnUndo(); }, true),
                      2, 0);
    layout->addWidget(AddButton(
                          {kRedoId, "Вернуть предыдущее действие", PaletteIcon::Redo}, false,
                          [this] { frame_.OnRedo(); }, true),
                      2, 1);
    int cell = 0;
    for (const PaletteButtonInfo& info : ToolButtons()) {
        // An empty std::function from PaletteCommand means the frame has no command for this id.
        const bool exists = static_cast<bool>(frame.PaletteCommand(info.id));
        const int id = info.id;
        PaletteButton* b = AddButton(
            info, true, [this, id] { RunButton(id); }, exists);
        // Only an entry with a fourth text field, the crater entry here, gets the small font and
        // fixed width.
        if (info.text) {
            QFont small = b->font();
            small.setPixelSize(8);
            b->setFont(small);
            b->setFixedWidth(36);
        }
        // Cell 9 lands in grid row 7, column 1.
        layout->addWidget(b, 3 + cell / 2, cell % 2);
        ++cell;
    }
    // With ten cells, row 8 under the last button row takes the spare height.
    layout->setRowStretch(3 + (cell + 1) / 2, 1);
    adjustSize();
    hide();
}

bool ButtDlg::IsPressed(int id) const {
    const PaletteButton* b = Button(id);
    return b && b->isChecked();
}

void ButtDlg::ReleaseAllButtons() {
    for (PaletteButton* b : buttons_)
        b->setChecked(false);
}

// A button without a command does nothing.
void ButtDlg::RunButton(int id) {
    PaletteButton* button = Button(id);
    const std::function<void()> command = frame_.PaletteCommand(id);
    if (!button || !command)
        return;
    // The pressed state is read before the command runs, because the command changes which tool
    // runs. A pressed button's command acts as its off switch, so the button is simply released.
    const bool wasPressed = button->isChecked();
    command();
    if (wasPressed) {
        button->setChecked(false);
        return;
    }
    // Pressed only while its tool runs: a command that found its tool
    // running from the menu has switched it off.
    const bool running = frame_.ToolActive();
    for (PaletteButton* b : buttons_)
        b->setChecked(running && b == button);
}

void ButtDlg::ShowCursorPosition(PointD world) {
    // The readout uses the project data's iZnak value.
    position_->setText(
        QString::fromStdString(ViewWidget::PlanReadout(world, ProjectDataInstance().iZnak)));
}
