#pragma once

#include <QWidget>

#include <string>

#include "fragments/ManagS.h"
#include "host/ToolDialog.h"
#include "model/ViewPort.h"

class CarFrag;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The car preview: the car laid along +x from the origin, fitted to the
// window; a click marks the anchor point the car will hang by on the Plan;
// the wheel zooms.
class CarPreview : public QWidget {
public:
    explicit CarPreview(QWidget* parent = nullptr);
    ~CarPreview() override;

    // The preview takes the car and fits the view to it.
    void ShowCar(CarFrag* car);
    void FitPreviewToWindow();
    // The drawing list again from the manager's list, keeping the anchor.
    void Rebuild();
    ManagS& Manager() { return manager_; }
    ViewPort& Port() { return port_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    ManagS manager_;
    ViewPort port_;
};

// "Автомобили": chooses a template set by class, body and view, shows the
// car, takes its four dimensions and hands an anchored copy to the Plan.
// The last choices and the dimensions applied last are kept in the
// document settings for the next opening.
class CarSetDlg : public ToolDialog {
    Q_OBJECT
public:
    explicit CarSetDlg(DialogHost& host);
    ~CarSetDlg() override;

    // The template set of the chosen class and body for a view (1 top,
    // 2 side); false after telling the user when it is missing.
    bool LoadCarTemplate(int view);
    // The typed sizes given to the preview's car (and kept for the next
    // opening); false after a refusal naming the field, nothing changed.
    bool OnApply();
    // The car as the fields give it, to be placed with the next click.
    void OnPlaceCar();
    void OnWidthEdited();
    void OnViewChanged();
    void OnBodyChanged();
    void OnClassChanged();
    // Drops a car still waiting to be placed on the Plan.
    void CancelFragmentPlacement();

    CarPreview* Preview() const { return preview_; }
    // Runs by the mode reset when the dialog goes.
    void OnFinish() {}

    bool widthTyped = false;
    std::string bodyText, classText;
    double length = 4100, width = 1700, topWidth = 1700, sideHeight = 1352, base = 2424,
           overhang = 651;

    QComboBox* viewCombo = nullptr;       // 10308
    QComboBox* bodyCombo = nullptr;       // 10309
    QComboBox* classCombo = nullptr;      // 10310
    QLineEdit* widthEdit = nullptr;       // 10311
    QLineEdit* baseEdit = nullptr;        // 10312
    QLineEdit* overhangEdit = nullptr;    // 10313
    QLineEdit* lengthEdit = nullptr;      // 10314
    QLabel* widthLabel = nullptr;         // 10319
    QPushButton* applyButton = nullptr;   // 10315
    QPushButton* fitButton = nullptr;     // 10316
    QPushButton* placeButton = nullptr;   // 10307
    QPushButton* cancelButton = nullptr;  // 10317

protected:
    void ReadFields() override;

private:
    // The four sizes as typed, each within its range; false after a
    // refusal naming the field.
    bool TakeSizes();
    // The sizes as typed, without a word: for a choice of another car.
    void ReadFieldsQuietly();
    void ShowValues();
    void FillBodies();
    void SetWidthLabel();
    void LoadForView();

    CarPreview* preview_ = nullptr;
    bool filling_ = false;
};
