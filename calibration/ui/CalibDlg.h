#pragma once

#include <array>
#include <string>

#include "calibration/GridSearch.h"
#include "host/ToolDialog.h"

class CameraModel;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class ResidualList;
class TrackBar;

// "Калибровка фотоаппарата": the simple camera model's seven values on
// sliders, loaded from the database record of a chosen serial, the residuals
// of the shown photo pair, the values written to "калиб.txt", and the
// calibration mode in which stereo points need no measuring object.
class CalibDlg : public ToolDialog {
    Q_OBJECT
public:
    explicit CalibDlg(DialogHost& host);

    // The seven values, in the order of the sliders' ids.
    enum Param { Diag, Focus, Distor, Xf, Yf, Xm, Ym, ParamCount };

    TrackBar* Slider(Param p) const { return sliders_[p]; }
    QLabel* Label(Param p) const { return labels_[p]; }
    ResidualList* List() const { return list_; }
    QLabel* Summary() const { return summary_; }

    // The residual list and its summary, from the nodes as they are now.
    void RefreshResiduals();
    // Where "Печать" writes the values.
    static std::string ParametersPath();
    // The text of the values as "Печать" writes it.
    static std::string ParametersText(const CameraModel& model);

private:
    void OnInitDialog();
    void OnHScroll(Param moved);
    void OnReleased(Param released);
    void OnSerialChanged();
    void OnPlaceDuringCalibration();
    void OnPrintParameters();
    // The grid searches, each to its file, and the fixed sample database.
    void OnSearch(GridSearchKind kind);
    void OnWriteSampleBase();
    // Writes a result file, its folder made when missing; false after a message.
    bool WriteResult(const std::string& path, const std::string& text);
    void SetPosition(Param p);
    void SetLabel(Param p);
    double& Value(Param p) const;

    CameraModel& camera_;
    std::array<TrackBar*, ParamCount> sliders_{};
    std::array<QLabel*, ParamCount> labels_{};
    QComboBox* serials_ = nullptr;
    QCheckBox* calibMode_ = nullptr;
    QCheckBox* scrollUpdate_ = nullptr;
    ResidualList* list_ = nullptr;
    QLabel* summary_ = nullptr;
};
