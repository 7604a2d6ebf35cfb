#pragma once

#include <string>
#include <vector>

#include "calibration/CalibMrvValues.h"
#include "orientation/CalibrationLimits.h"
#include "host/ToolDialog.h"

class CameraBase;
class QComboBox;
class QLineEdit;
class QPushButton;

// "Новая камера": shows the cameras of the database, opens the database
// file, takes a calibration from a 3DF Zephyr report or export, and appends
// the camera typed or imported here to the database.
class CalibMrvDlg : public ToolDialog {
    Q_OBJECT
public:
    explicit CalibMrvDlg(DialogHost& host);

    void FillCameraCombos();
    void OnMakeChanged();
    void OnModelChanged();
    void OnOpenCameraBase();
    void OnImportZephyrTxt();
    void OnImportZephyrXml();
    void OnAddCamera();
    // Run by the main window's mode reset.
    void OnFinish() {}

protected:
    // Return: the typed values are taken, nothing is added.
    void ReadFields() override { TakeValues(); }

private:
    using ImportFunction = bool (*)(const std::string&, CalibMrvValues&, std::string&);

    void OnInitDialog();
    // A calibration file taken whole into the boxes, or refused with its
    // reason and nothing changed.
    void Import(const std::string& path, ImportFunction import);
    // Values to the controls, and back; taking them fails, after the
    // message, on the first box that does not hold a number. Quietly, such
    // boxes are passed over and keep their values.
    void ShowValues();
    bool TakeValues(bool quiet = false);
    CameraBase* Cameras() const;
    QLineEdit* EditOf(CalibrationField field) const;
    // The database lists show the database only; these are their texts.
    void FillList(QComboBox* combo, const std::vector<std::string>& entries);

    CalibMrvValues values_;
    std::string listMake_, listModel_, listSerial_;

    QComboBox* makeCombo_ = nullptr;         // 10434
    QComboBox* modelCombo_ = nullptr;        // 10436
    QComboBox* serialCombo_ = nullptr;       // 10438
    QPushButton* openBaseButton_ = nullptr;  // 10455
    QPushButton* xmlButton_ = nullptr;       // 10427
    QPushButton* txtButton_ = nullptr;       // 10457
    QLineEdit* makeEdit_ = nullptr;          // 10440
    QLineEdit* modelEdit_ = nullptr;         // 10442
    QLineEdit* serialEdit_ = nullptr;        // 10444
    QLineEdit* widthEdit_ = nullptr;         // 10453
    QLineEdit* heightEdit_ = nullptr;        // 10454
    QLineEdit* focusEdit_ = nullptr;         // 10445
    QLineEdit* cxEdit_ = nullptr;            // 10446
    QLineEdit* cyEdit_ = nullptr;            // 10447
    QLineEdit* k1Edit_ = nullptr;            // 10448
    QLineEdit* k2Edit_ = nullptr;            // 10449
    QLineEdit* k3Edit_ = nullptr;            // 10450
    QLineEdit* p1Edit_ = nullptr;            // 10451
    QLineEdit* p2Edit_ = nullptr;            // 10452
    QPushButton* addButton_ = nullptr;       // 10429
};
