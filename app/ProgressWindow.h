#pragma once

#include <QDialog>

class QProgressBar;

// A small modeless window with one progress bar for a long task. Enter,
// Esc and the close box must not close it while the task runs.
class ProgressWindow : public QDialog {
    Q_OBJECT
public:
    ProgressWindow(QWidget* parent, const QString& title);
    QProgressBar* Bar() const { return bar_; }
    // Over the main window: centred across, just below the middle; shown on top.
    void ShowOver(QWidget* mainWindow);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // What Enter or Esc does besides leaving the window open.
    virtual void OnEnterOrEsc() {}

private:
    QProgressBar* bar_;
};
