#pragma once

#include <QDialog>

#include <string>

class CMainFrame;
class QPushButton;
class QTextEdit;

// The modeless notes window "Заметки": the document's free-text notes, a
// new document's filled from the notes template, and their printing. The
// text reaches the document when the window closes, by the user or by the
// main window's mode reset, once.
class TextDlg : public QDialog {
public:
    explicit TextDlg(CMainFrame& frame);

    // Run by the main window's mode reset.
    void OnFinish();
    void OnPrintNotes();

    QTextEdit* Editor() const { return edit_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void OnInitDialog();
    void OnClose();

    CMainFrame& frame_;
    bool closing_ = false;
    QTextEdit* edit_ = nullptr;           // 1100
    QPushButton* printButton_ = nullptr;  // 1015
};

// The per-user notes template (user data + "source/report.txt"), line by
// line, each line followed by "\n"; UTF-8 or Windows-1251 as the calibration
// reports are. Empty when it cannot be read; a template that is there but is
// no text is refused with a message.
std::string LoadNotesTemplate();
// Copies the template installed with the program to the user's folder when
// the user has none yet; true when the user has one afterwards.
bool SeedNotesTemplate();
