#pragma once

#include <QDialog>

class QProgressBar;

// The small window that shows how far a document save has come.
class SaveProcDlg : public QDialog {
    Q_OBJECT
public:
    explicit SaveProcDlg(QWidget* parent);
    QProgressBar* Bar() const { return bar_; }

protected:
    // Enter and Esc must not close it in the middle of a save.
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QProgressBar* bar_;
};
