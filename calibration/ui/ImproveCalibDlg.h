#pragma once

#include <array>
#include <string>

#include "calibration/CalibrationRecord.h"
#include "host/ToolDialog.h"

class CameraBase;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;

// Refinement of the document camera's calibration: eight sliders shift its
// focal length, principal point and distortion around the values of a camera
// database record, the poses are recomputed as a slider is let go, Reset
// returns to the record and Save writes the current values into it.
//
// The dialog shows the values the camera model holds, and Save writes those
// into the record of the camera the lists name, which is always the
// document's camera: choosing another camera makes it the document's (its
// record taken by the camera model), or is refused with a message when its
// calibrated frame fits the photos in neither orientation. A camera without
// a full calibration leaves the sliders, Reset and Save disabled.
class ImproveCalibDlg : public ToolDialog {
    Q_OBJECT
public:
    enum Slider { Fx, Cx, Cy, K1, K2, K3, P1, P2, SliderCount };

    explicit ImproveCalibDlg(DialogHost& host);
    ~ImproveCalibDlg() override;

    void OnMakeChanged();
    void OnModelChanged();
    void OnSerialChanged();
    void OnReset();
    void OnSaveChanges();
    // Run by the main window's mode reset, once.
    void OnFinish() {}

    // The value a slider position stands for: the loaded value at the
    // position the slider was set up with, one step per position from there.
    double ValueAt(Slider slider, int position) const;
    bool HasLoadedRecord() const { return loaded_; }
    const CalibrationRecord& LoadedRecord() const { return record_; }

    QComboBox* makeCombo = nullptr;               // 10460
    QComboBox* modelCombo = nullptr;              // 10461
    QComboBox* serialCombo = nullptr;             // 10462
    std::array<QSlider*, SliderCount> sliders{};  // 10463..10470
    std::array<QLabel*, SliderCount> labels{};    // 10471..10478
    QPushButton* resetButton = nullptr;           // 10479
    QPushButton* saveButton = nullptr;            // 10427

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CameraBase* Cameras() const;
    void FillCameraCombos();
    void FillModels();
    void FillSerials();
    // Reads the record of the camera the lists name; on success the sliders
    // start from it. Without a full calibration the sliders, Reset and Save
    // are disabled.
    bool LoadSelectedCamera();
    void InitSliders();
    // The sliders and labels to the camera model's values, which may differ
    // from the loaded record after an earlier refinement in this session.
    void ShowCameraValues();
    // The size message for the first photo the loaded record's frame does not
    // fit either way round; empty when all fit.
    std::string FrameMismatch() const;
    // The camera model's calibration := the loaded record's (not its size).
    void ApplyLoadedRecord();
    void OnSliderValue(Slider slider, int position);
    void SetLabel(Slider slider, double value);
    void Recompute();

    CalibrationRecord record_;
    bool loaded_ = false;
    // The camera the loaded record belongs to: Save writes there.
    std::string make_, model_, serial_;
    std::array<int, SliderCount> startPosition_{};
    // What the labels show: the values Save writes.
    std::array<double, SliderCount> shown_{};
    bool settingUp_ = false;
    // A slider's mouse button is down: its moves wait for the release.
    bool mouseDown_ = false;
    bool movedWhileDown_ = false;
};

// The open refinement dialog, or null.
ImproveCalibDlg* ImproveCalibDlgInstance();
