#pragma once

#include <QWidget>

class CMainFrame;
class QPushButton;

// "Цвет": the colour of new dimension lines on the photos and on the Plan,
// and the buttons that give it to every dimension already drawn.
class ObjPage4 : public QWidget {
    Q_OBJECT
public:
    explicit ObjPage4(CMainFrame& frame);

private:
    void OnPhotoColor();
    void OnPlanColor();
    void OnApplyPhotoColor();
    void OnApplyPlanColor();
    void ShowColors();

    CMainFrame& frame_;
    QPushButton* photoColor_ = nullptr;
    QPushButton* planColor_ = nullptr;
};
