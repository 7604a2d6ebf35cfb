#pragma once

#include <QDialog>
#include <QString>

class CMainFrame;
class QComboBox;
class QEvent;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
enum class ViewId;

// The measuring-object dialog: the kind and sides of the measuring object,
// whether each shown photo has one, the undo of the last corner placed and
// the automatic recognition of the square marker. The sides live in the
// document and in "mrv.txt", so that a new document starts with the last ones.
class OrientDlg : public QDialog {
    Q_OBJECT
public:
    // Shown for every side typed in the dialog that a measuring object
    // cannot have.
    static constexpr const char* kBadSideMessage =
        "Неверный размер стороны мерного объекта: введите число от 0.01 до 1000 м (например, "
        "1.7).";

    explicit OrientDlg(CMainFrame& frame);
    ~OrientDlg() override;

    void OnInitDialog();
    // Status of the two shown photos; arms the placing on a photo without
    // one, or with one short of a corner (its missing corners to place).
    void RefreshStatus();
    void OnSelchangeKind();
    void UpdateKindControls();
    // The last corner placed on the photo a photo view shows is taken back.
    void OnUndoCorner(ViewId view);
    void OnRecognizeAruco();
    void OnOpenArucoFolder();
    // The fourth corner of a measuring object was placed.
    void OnObjectSet();
    // The sides the last orientation used, to 4 decimals.
    void ReloadMeasuredSides();
    // Close box and Esc.
    void OnClose();
    // Run by the mode reset when another command closes the dialog.
    void OnFinish();
    void StoreSides();
    void WriteSizeFile();
    // The typed sides taken, kept and written for the next document; false
    // (told why) when one is refused.
    bool TakeSides();

    // The fields from the edits, as the document keeps them (which the
    // edits then show). A side that is no number in the sides' range is
    // refused with a message and its field keeps its value; false when
    // something was refused.
    bool ReadFields();
    // The edits and statuses from the fields.
    void UpdateControls();
    // The statuses alone: the edits keep what is typed in them.
    void ShowStatus();

    // The measuring object (1..6) of the shown photos still without one:
    // their pages and the corners being placed on them take it, and the
    // document counts at least that many measuring objects.
    void OnObjectNumberChanged(int number);

    void SetProgressRange(int range);
    void SetProgressPosition(int position);

    bool closing = false;
    double sideAB = 1.7;
    double sideBC = 1.7;
    double sideCA = 1.7;  // the diagonal A->C; not shown
    QString leftStatus;
    QString rightStatus;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    bool KeepSidesAndRecompute(bool setNodeSize);
    // Ends the corner placing on the shown photos and on any photo still
    // holding an unfinished measuring object; the corners clicked stay.
    void EndCornerTools();
    // Key handling for the dialog and every control in it; true: consumed.
    bool HandleKey(QKeyEvent* event);

    CMainFrame& frame_;
    QLineEdit* editAB_ = nullptr;
    QLineEdit* editBC_ = nullptr;
    QLabel* statusLeft_ = nullptr;
    QLabel* statusRight_ = nullptr;
    QPushButton* undoLeft_ = nullptr;
    QPushButton* undoRight_ = nullptr;
    QComboBox* kind_ = nullptr;
    QPushButton* recognise_ = nullptr;
    QPushButton* arucoFolder_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QSpinBox* objectNumber_ = nullptr;
};

// The open measuring-object dialog, or null.
OrientDlg* OrientDlgInstance();
