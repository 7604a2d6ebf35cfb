#pragma once

#include <QWidget>

#include <vector>

#include "document/ProjectData.h"

class CMainFrame;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

// "Видим.объектов": what the views show (camera standpoints, situation
// points, measuring objects, dimensions, texts, lines), the point heights
// and the view that shows them, the measuring object's leg height and the
// node discrepancies.
class ObjPage2 : public QWidget {
    Q_OBJECT
public:
    explicit ObjPage2(CMainFrame& frame);

    // The sheet closes: the flags, the heights switch, the discrepancy
    // switch and the leg height typed are kept.
    void Store();
    // The leg height typed, taken or refused with its message.
    bool TakeTyped() { return ReadLegHeight(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The six visibility flags and the leg height, from and to the settings.
    void LoadShown();
    void StoreShown();
    void OnVisibilityBox(QCheckBox* box, bool ProjectData::*field);
    void OnShowHeights();
    void OnHeightsRadio(int radio);
    void OnNodeDeltaBox();
    void OnLegHeightOk();
    // The leg height typed, when it differs from the height kept; false when
    // the text was refused (with a message naming the field and its range),
    // and the field shows the height kept.
    bool ReadLegHeight();

    CMainFrame& frame_;
    struct Flag {
        QCheckBox* box;
        bool ProjectData::*field;
    };
    std::vector<Flag> flags_;
    QCheckBox* heights_ = nullptr;
    QRadioButton* radios_[3] = {};
    QLineEdit* leg_ = nullptr;
    QPushButton* legOk_ = nullptr;
    QCheckBox* delta_ = nullptr;
};
