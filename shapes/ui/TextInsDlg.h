#pragma once

#include <QColor>
#include <QDialog>

#include <array>
#include <optional>

#include "shapes/TextDialog.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QRadioButton;
class QTextEdit;

// The modal dialog of a text on the Plan: the lettering, its size, anchor
// position, leader line and colour. For a new text it starts from the
// document's text settings; for an edited text from the text's own values.
// Controls carry the resource ids as object names.
class TextInsDlg : public QDialog {
    Q_OBJECT
public:
    explicit TextInsDlg(const TextDialogRequest& request, QWidget* parent = nullptr);

    // The size list's entries, in order.
    static const std::array<double, 23>& Sizes();
    // What the user confirmed (meaningful after the dialog was accepted).
    TextDialogAnswer Answer() const;
    bool Closed() const { return closed_; }

    // The colour button's choice.
    void OnColourChosen(const QColor& colour);
    void OnOk();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void OnSizeChanged();
    // Takes the size list's choice; false when nothing is chosen.
    bool TakeSize();
    void OnRadio(int index);
    void ShowRadios();
    void ShowColour();
    void ApplyCharFormat();

    QTextEdit* edit_ = nullptr;
    QComboBox* sizeList_ = nullptr;
    std::array<QRadioButton*, 6> radios_{};
    QCheckBox* leaderCheck_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* colourButton_ = nullptr;

    bool newText_ = true;
    double size_ = 16.0;
    int anchor_ = 1;
    QColor colour_;
    std::array<int, 6> radioValues_{1, 1, 1, 1, 1, 1};  // 0: chosen
    std::string resultText_;
    bool closed_ = false;
};

// Makes the core's text questions open this dialog (the program's start-up).
void InstallTextInsDlgHandler();
