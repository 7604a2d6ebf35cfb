/*
 * Shows the modal dialog for a lettering on the Plan and turns the user's choices into a
 * TextDialogAnswer. The constructor seeds the controls from the request before any change signal
 * is connected: the size entry, the text (only for an edited text), the anchor, the leader and the
 * colour. Size and colour changes go into the document's text settings as soon as they are made.
 * OK takes the size, the text and the anchor, and for a new text only it also stores the anchor
 * and leader as the document's defaults. InstallTextInsDlgHandler routes the core's text requests
 * through this dialog and returns no answer unless the dialog was accepted.
 */
#include "shapes/ui/TextInsDlg.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cmath>

#include "model/Settings.h"
#include "model/DrawKit.h"
#include "model/Shell.h"
#include "platform/MessageBox.h"
#include "platform/ui/ModalDialog.h"

namespace {

// The rich edit's character height: 256 twips.
constexpr double kEditPointSize = 256 / 20.0;

// Unpacks the value byte by byte: the low byte is red, the next green and the third blue. So
// 0x0000FF gives pure red and 0xFF0000 pure blue.
QColor FromColorRef(std::uint32_t c) {
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// Packs in the same byte order that FromColorRef reads, so a colour comes back unchanged after the
// round trip.
std::uint32_t ToColorRef(const QColor& c) {
    return std::uint32_t(c.red()) | (std::uint32_t(c.green()) << 8) |
           (std::uint32_t(c.blue()) << 16);
}

QString SizeText(double v) {
    // The list holds whole sizes and the one half.
    return v == 0.5 ? QStringLiteral("0.5") : QString::number(static_cast<int>(v));
}

}  // namespace

// Built once and shared. The list rows, TakeSize and the constructor's lookup all index this
// array, so its order is the row order.
const std::array<double, 23>& TextInsDlg::Sizes() {
    static const std::array<double, 23> sizes{0.5, 1,  2,  3,  4,  6,  8,  10, 12, 14, 16, 18,
                                              20,  22, 24, 26, 28, 30, 32, 34, 36, 38, 40};
    return sizes;
}

TextInsDlg::TextInsDlg(const TextDialogRequest& request, QWidget* parent)
    : QDialog(parent),
      newText_(request.newText),
      anchor_(request.anchor),
      colour_(FromColorRef(request.colref)) {
    setWindowTitle(QStringLiteral("Текст"));
    setModal(true);

    edit_ = new QTextEdit(this);
    edit_->setObjectName("10123");
    // The edit takes plain text only, and OnOk reads it back as plain text.
    edit_->setAcceptRichText(false);
    sizeList_ = new QComboBox(this);
    sizeList_->setObjectName("10125");
    for (double v : Sizes())
        sizeList_->addItem(SizeText(v));
    // Six anchor buttons with object names 10127 to 10132; only the first one has a label.
    for (int i = 0; i < 6; ++i) {
        radios_[i] = new QRadioButton(i == 0 ? QStringLiteral("привязка") : QString(), this);
        radios_[i]->setObjectName(QString::number(10127 + i));
        // Each button is a group of its own: the handler keeps one chosen.
        radios_[i]->setAutoExclusive(false);
        // The lambda captures the button's index, not its checked state, because the handler
        // rewrites all six buttons.
        connect(radios_[i], &QRadioButton::clicked, this, [this, i] { OnRadio(i); });
    }
    leaderCheck_ = new QCheckBox(QStringLiteral("Выносная линия"), this);
    leaderCheck_->setObjectName("10133");
    okButton_ = new QPushButton(QStringLiteral("OK"), this);
    okButton_->setObjectName("1016");
    // Auto-default is off on every button, so none of them becomes the dialog's Enter button.
    okButton_->setAutoDefault(false);
    auto* cancelButton = new QPushButton(QStringLiteral("Отмена"), this);
    cancelButton->setObjectName("10124");
    cancelButton->setAutoDefault(false);
    colourButton_ = new QPushButton(this);
    colourButton_->setObjectName("10405");
    colourButton_->setAutoDefault(false);

    // The anchor buttons lie about the text where the anchor would be.
    auto* textGrid = new QGridLayout;
    // Top row holds buttons 0, 4 and 1 from left to right, the bottom row holds 2, 5 and 3, and
    // the edit lies between them across all three columns.
    textGrid->addWidget(radios_[0], 0, 0, Qt::AlignLeft);
    textGrid->addWidget(radios_[4], 0, 1, Qt::AlignHCenter);
    textGrid->addWidget(radios_[1], 0, 2, Qt::AlignRight);
    textGrid->addWidget(edit_, 1, 0, 1, 3);
    textGrid->addWidget(radios_[2], 2, 0, Qt::AlignLeft);
    textGrid->addWidget(radios_[5], 2, 1, Qt::AlignHCenter);
    textGrid->addWidget(radios_[3], 2, 2, Qt::AlignRight);

    auto* settings = new QHBoxLayout;
    settings->addWidget(new QLabel(QStringLiteral("Размер :"), this));
    settings->addWidget(sizeList_);
    settings->addSpacing(12);
    settings->addWidget(new QLabel(QStringLiteral("Цвет на плане:"), this));
    settings->addWidget(colourButton_);
    settings->addStretch();

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(leaderCheck_);
    buttons->addStretch();
    buttons->addWidget(okButton_);
    buttons->addWidget(cancelButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Параметры шрифта на плане"), this));
    layout->addLayout(settings);
    layout->addLayout(textGrid);
    layout->addLayout(buttons);

    // The entry of the size given; an edited text of a size off the list
    // shows none and must have one chosen.
    int entry = -1;
    // Sizes match within 1e-4. A requested 0.5 picks row 0, 16 picks row 10, and 15 leaves -1, an
    // empty choice.
    for (std::size_t i = 0; i < Sizes().size(); ++i)
        if (std::abs(Sizes()[i] - request.size) < 1e-4)
            entry = static_cast<int>(i);
    // Set before the size signal is connected, so opening the dialog does not write textSize into
    // the settings.
    sizeList_->setCurrentIndex(entry);
    ApplyCharFormat();
    // A new text starts empty, which keeps OK disabled until something is typed.
    if (!newText_)
        edit_->setPlainText(QString::fromStdString(request.text));
    // Marks the request's anchor, 1 to 6, as chosen. Any other value leaves every button unchecked
    // and the anchor unchanged unless one is clicked.
    if (request.anchor >= 1 && request.anchor <= 6)
        radioValues_[request.anchor - 1] = 0;
    leaderCheck_->setChecked(request.leader);
    // size_ holds 16 until TakeSize runs; OK always runs TakeSize before it reads size_.
    size_ = 16.0;
    // Set by hand because setPlainText ran before textChanged was connected.
    okButton_->setEnabled(!edit_->toPlainText().isEmpty());
    ShowRadios();
    ShowColour();

    connect(sizeList_, &QComboBox::currentIndexChanged, this, [this] { OnSizeChanged(); });
    connect(edit_, &QTextEdit::textChanged, this,
            [this] { okButton_->setEnabled(!edit_->toPlainText().isEmpty()); });
    connect(colourButton_, &QPushButton::clicked, this, [this] {
        const QColor chosen =
            QColorDialog::getColor(colour_, this, QStringLiteral("Цвет на плане:"));
        if (chosen.isValid())
            OnColourChosen(chosen);
    });
    connect(okButton_, &QPushButton::clicked, this, [this] { OnOk(); });
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void TextInsDlg::ApplyCharFormat() {
    // The font family is what draw::SubstituteFamily returns for Arial, at 12.8 points.
    QFont font(QString::fromStdString(draw::SubstituteFamily("Arial")));
    font.setPointSizeF(kEditPointSize);
    edit_->setFont(font);
    // A new text is typed in black, an edited one in its colour.
    QPalette palette = edit_->palette();
    // Only set here, so a colour chosen later changes the button and the answer but not the edit's
    // text colour.
    palette.setColor(QPalette::Text, newText_ ? QColor(Qt::black) : colour_);
    edit_->setPalette(palette);
}

bool TextInsDlg::TakeSize() {
    // -1 means no row is chosen; the upper check keeps the array read within its bounds.
    const int i = sizeList_->currentIndex();
    if (i < 0 || i >= static_cast<int>(Sizes().size()))
        return false;
    size_ = Sizes()[i];
    // Written to the document settings at once, even if the dialog is cancelled afterwards.
    Settings().textSize = static_cast<float>(size_);
    return true;
}

void TextInsDlg::OnSizeChanged() {
    // The result is ignored here, because an empty choice only matters at OK.
    TakeSize();
}

void TextInsDlg::OnRadio(int index) {
    // Exactly one 0 is left after every click. That includes a click on the button already chosen,
    // which with auto-exclusive off would otherwise uncheck it.
    for (int i = 0; i < 6; ++i)
        radioValues_[i] = i == index ? 0 : 1;
    ShowRadios();
}

void TextInsDlg::ShowRadios() {
    for (int i = 0; i < 6; ++i)
        radios_[i]->setChecked(radioValues_[i] == 0);
}

void TextInsDlg::ShowColour() {
    colourButton_->setStyleSheet(QStringLiteral("background-color: %1").arg(colour_.name()));
    colourButton_->setToolTip(colour_.name());
}

void TextInsDlg::OnColourChosen(const QColor& colour) {
    // Kept for Answer and for the next colour dialog; the document's text colour is updated at
    // once as well.
    colour_ = colour;
    ProjectSettings& pd = Settings();
    pd.rText = colour.red();
    pd.gText = colour.green();
    pd.bText = colour.blue();
    ShowColour();
}

void TextInsDlg::OnOk() {
    // With no size chosen the dialog stays open and shows a message.
    if (!TakeSize()) {
        platform::ShowMessage("Выберите размер шрифта.");
        return;
    }
    resultText_ = edit_->toPlainText().toStdString();
    int chosen = 0;
    // The last button marked 0 wins. If none is marked, anchor_ keeps the requested value.
    for (int i = 0; i < 6; ++i)
        if (radioValues_[i] == 0)
            chosen = i + 1;
    if (chosen != 0)
        anchor_ = chosen;
    // Only a new text changes the document's defaults; editing an existing text leaves them as
    // they are.
    if (newText_) {
        ProjectSettings& pd = Settings();
        pd.iTextAnchor = anchor_;
        pd.bTextLeader = leaderCheck_->isChecked();
    }
    accept();
}

TextDialogAnswer TextInsDlg::Answer() const {
    TextDialogAnswer a;
    a.text = resultText_;
    a.size = size_;
    // Read from the check box when Answer is called.
    a.leader = leaderCheck_->isChecked();
    a.anchor = anchor_;
    // Converted back to the packed byte order the request used.
    a.colref = ToColorRef(colour_);
    return a;
}

void TextInsDlg::closeEvent(QCloseEvent* event) {
    // The base handler runs first; then the flag for Closed() is set and the shell's mode is
    // reset.
    QDialog::closeEvent(event);
    closed_ = true;
    // Closing the window ends whatever tool asked.
    ShellInstance().ResetMode(false);
}

void InstallTextInsDlgHandler() {
    SetTextDialogHandler([](const TextDialogRequest& request) -> std::optional<TextDialogAnswer> {
        // Lives only inside the handler, so the answer is copied out before the dialog is
        // destroyed.
        TextInsDlg dialog(request, platform::DialogOwner());
        // Any result other than acceptance gives no answer.
        if (platform::ExecModal(dialog) != QDialog::Accepted)
            return std::nullopt;
        return dialog.Answer();
    });
}
