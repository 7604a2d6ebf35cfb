#pragma once

#include <QDialog>

class QProgressBar;

// The small window that shows how far the loading of photos has come.
class LoadProcDlg : public QDialog {
    Q_OBJECT
public:
    explicit LoadProcDlg(QWidget* parent);
    QProgressBar* Bar() const { return bar_; }

protected:
    // Enter, Esc and the close box must not close it while photos load.
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QProgressBar* bar_;
};

// Shows a new progress window over the main window: centred across, just
// below the middle. The caller deletes it when the loading is over.
LoadProcDlg* ShowLoadProgress(QWidget* mainWindow);
