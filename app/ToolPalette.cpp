/*
 * Base panel for the tool palettes. AddButton creates buttons named by their id and keeps them in
 * buttons_ in the order added. Button and ButtonIds work from those names. Key presses end at the
 * panel.
 */
#include "app/ToolPalette.h"

#include <QKeyEvent>

#include <string>
#include <utility>

#include "app/MainFrame.h"

ToolPalette::ToolPalette(QWidget* view, CMainFrame& frame) : QFrame(view), frame_(frame) {
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    // Clicks on the panel stay on it and never reach the view below.
    setAttribute(Qt::WA_NoMousePropagation);
}

PaletteButton* ToolPalette::Button(int id) const {
    for (PaletteButton* b : buttons_)
        if (b->objectName() == QString::number(id))
            return b;
    return nullptr;
}

std::vector<int> ToolPalette::ButtonIds() const {
    std::vector<int> ids;
    for (const PaletteButton* b : buttons_)
        ids.push_back(b->objectName().toInt());
    return ids;
}

PaletteButton* ToolPalette::AddButton(const PaletteButtonInfo& info, bool checkable,
                                      std::function<void()> onClick, bool enabled) {
    auto* b = new PaletteButton(this);
    b->setObjectName(QString::number(info.id));
    b->setToolTip(QString::fromUtf8(info.tip));
    b->setCheckable(checkable);
    b->setAutoRaise(true);
    // Clicks leave the keyboard focus where it was.
    b->setFocusPolicy(Qt::NoFocus);
    // With text, a text-only button at least 34 pixels high; otherwise a 24-pixel icon on a fixed
    // 34-by-34 button.
    if (info.text) {
        b->setText(QString::fromUtf8(info.text));
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setMinimumHeight(34);
    } else {
        b->setIcon(MakePaletteIcon(info.icon));
        b->setIconSize(QSize(24, 24));
        b->setFixedSize(34, 34);
    }
    b->setEnabled(enabled);
    // An empty onClick is skipped, so a palette passing {} handles clicks through its own
    // connection.
    connect(b, &QToolButton::clicked, this, [onClick = std::move(onClick)] {
        if (onClick)
            onClick();
    });
    buttons_.push_back(b);
    return b;
}

void ToolPalette::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            frame_.ActivateView(frame_.ActiveView());
            break;
        case Qt::Key_Escape:
            OnEscape();
            break;
        default:
            break;
    }
    event->accept();
}
