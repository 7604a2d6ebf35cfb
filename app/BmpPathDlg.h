#pragma once

#include <QDialog>

#include <string>

#include "model/Shell.h"

class CMainFrame;
class CameraBase;
class QComboBox;
class QPushButton;
class QTableWidget;

// The first step of a piece of work: the camera that took the photos (make,
// model, serial from the camera database), the loading of the photos, their
// list, turning and deleting them. Closing applies a changed camera and
// compares the photo sizes with its calibration. Modeless; only the main
// window's mode reset deletes it, after running OnFinish.
class BmpPathDlg : public QDialog {
    Q_OBJECT
public:
    explicit BmpPathDlg(CMainFrame& frame);

    // Camera boxes and list filled, the sizes file created when missing.
    void OnInitDialog();
    void FillCameraCombos();
    // One row per photo with a picture, in photo order, numbered from 1;
    // refilled whenever the photos change order or number.
    void FillPhotoList();

    void OnSelchangeMake();
    void OnSelchangeModel();
    void OnSelchangeSerial();
    void OnClickPhotoList();
    // With the photo go its points, the drawings on them on every plan and
    // the stitch lines on them, beyond any undo: when there are any, the
    // user is asked first, with their numbers and the series that move.
    // "Нет" changes nothing.
    void OnDeletePhoto();
    // The question, for the photo at that path: `planObjects` on every
    // plan, `generalObjects` of them on the general plan; `stitch` says
    // what goes of the stitching; `photoLines` dimension lines on the
    // photos, `partnerLines` of them on other photos.
    static std::string DeletionQuestion(const std::string& path, int points, int planObjects,
                                        int generalObjects = 0, const std::string& stitch = {},
                                        int photoLines = 0, int partnerLines = 0);
    // Why the photo at that path keeps its orientation: something is marked
    // on it.
    static std::string TurnRefusal(const std::string& path);
    void OnLoadPhotos();
    // Close box and Esc: the mode reset closes and deletes the dialog.
    void OnClose();
    // The close routine, run once by the mode reset.
    void OnFinish();
    void ApplyCamera();

    bool Closing() const { return closing_; }
    bool CameraChanged() const { return cameraChanged_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // QDialog's own Esc path would only hide the dialog.
    void reject() override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The camera texts from the boxes ("fields read").
    void UpdateData();
    CameraBase* Cameras() const;
    // The view's page takes the picture; false when the file cannot be read.
    // On false `problem` says why, when the file was read.
    bool LoadIntoView(ViewId view, const std::string& path, std::string& problem);
    void Rotate(ViewId view, bool clockwise);
    void SetColumnWidths();
    // The photo-order position (0-based) of the first selected row's photo,
    // -1 when no row is selected.
    int SelectedIndex() const;
    // True when photo `index` may go: nothing but the photo goes with it, or
    // the user said "Да".
    bool ConfirmDeletion(int index);

    CMainFrame& frame_;
    bool closing_ = false;
    bool cameraChanged_ = false;
    QComboBox* makeBox_;
    std::string make_;
    QComboBox* modelBox_;
    std::string model_;
    QComboBox* serialBox_;
    std::string serial_;
    QTableWidget* photoList_;
    QPushButton* deleteButton_;
};
