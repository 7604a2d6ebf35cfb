/*
 * Builds a modal dialog with a caption, two show boxes and a plain-text description editor, then
 * edits one node. SetNode loads the node's flags, label and description into the widgets. An event
 * filter on the editor ticks the description box whenever the editor gains focus. OK writes the
 * flags and text back, lets the node pass the text on, and redraws all views; with no node set, OK
 * only closes.
 */
#include "shapes/ui/MapNodeInfoDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "model/MapNode.h"
#include "model/Shell.h"

MapNodeInfoDlg::MapNodeInfoDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Параметры узла"));
    caption_ = new QLabel(this);
    caption_->setObjectName("10387");
    auto* group = new QGroupBox(QStringLiteral("Показывать"), this);
    showNumber_ = new QCheckBox(QStringLiteral("Номер"), group);
    showNumber_->setObjectName("10391");
    showInfo_ = new QCheckBox(QStringLiteral("Описание"), group);
    showInfo_->setObjectName("10379");
    auto* groupLayout = new QHBoxLayout(group);
    groupLayout->addWidget(showNumber_);
    groupLayout->addWidget(showInfo_);

    description_ = new QTextEdit(this);
    description_->setObjectName("10390");
    // Pasted rich text arrives as plain text, matching the toPlainText read in OnOkClicked.
    description_->setAcceptRichText(false);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSizeF(12.8);  // 256 twips
    description_->setFont(font);
    // The dialog sees the editor's focus through eventFilter below.
    description_->installEventFilter(this);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(caption_);
    layout->addWidget(group);
    layout->addWidget(new QLabel(QStringLiteral("Описание"), this));
    layout->addWidget(description_);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOkClicked(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

MapNodeInfoDlg::~MapNodeInfoDlg() = default;

void MapNodeInfoDlg::SetNode(MapNode* node) {
    node_ = node;
    // A null node leaves the widgets as they were and makes OK only close the dialog.
    if (!node)
        return;
    showNumber_->setChecked(node->bShowNomer);
    showInfo_->setChecked(node->bShowInfo);
    // The label comes from the node itself, prefixed with the word for node.
    caption_->setText(QString::fromStdString("Узел " + node->GetLabel()));
    description_->setPlainText(QString::fromStdString(node->GetInfo()));
}

bool MapNodeInfoDlg::eventFilter(QObject* watched, QEvent* event) {
    // Only the editor's focus-in is acted on; every other event passes untouched.
    if (watched == description_ && event->type() == QEvent::FocusIn)
        OnDescriptionFocus();
    // Returns the base class's answer rather than consuming the event, so the editor still
    // receives its focus.
    return QDialog::eventFilter(watched, event);
}

void MapNodeInfoDlg::OnDescriptionFocus() {
    showInfo_->setChecked(true);
}

void MapNodeInfoDlg::OnOkClicked() {
    if (node_) {
        const std::string text = description_->toPlainText().toStdString();
        // An empty description is never shown, even when focusing the editor ticked the box.
        if (text.empty())
            showInfo_->setChecked(false);
        node_->bShowNomer = showNumber_->isChecked();
        node_->bShowInfo = showInfo_->isChecked();
        // The text goes in after both flags are set, through the call that also passes it to the
        // node's other copies.
        node_->SetInfoAndPropagate(text);
        // Every view is redrawn, since the node's copies may appear in more than one.
        ShellInstance().RedrawAllViews();
    }
    // Accepts whether or not a node was set.
    accept();
}
