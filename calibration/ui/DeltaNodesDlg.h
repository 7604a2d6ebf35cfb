#pragma once

#include <QDialog>

class DialogHost;
class QLabel;
class ResidualList;

// "Delta узлов": a live list of the residuals of the point pairs of the two
// shown photos with their total, beside the photos while the user moves
// corners and points. Its close box only hides it; the main window's mode
// reset deletes it.
class DeltaNodesDlg : public QDialog {
    Q_OBJECT
public:
    explicit DeltaNodesDlg(DialogHost& host);

    ResidualList* List() const { return list_; }
    QLabel* Summary() const { return summary_; }

    void Refresh();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    DialogHost& host_;
    ResidualList* list_ = nullptr;
    QLabel* summary_ = nullptr;
};
