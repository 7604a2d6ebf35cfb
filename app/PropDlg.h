#pragma once

#include <QDialog>

class CMainFrame;
class ObjPage1;
class ObjPage2;
class ObjPage3;
class ObjPage4;
class QTabWidget;

// "Свойства": the display, size, export and colour settings of the open
// document on four tabs. There is no OK: every change is applied to the
// settings and the views when it is made. Closed by the user, it remembers
// the tab it showed.
class PropDlg : public QDialog {
    Q_OBJECT
public:
    explicit PropDlg(CMainFrame& frame);

    // The mode reset closes the sheet (whatever closes it: Esc, the close
    // box, another command, a document key): the pages take what was typed
    // and keep their last values.
    void OnFinish();
    // The text typed into any field of the pages, taken or refused with a
    // message; false when something was refused.
    bool TakeTyped();

    QTabWidget* Tabs() const { return tabs_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

private:
    void OnClose();

    CMainFrame& frame_;
    QTabWidget* tabs_ = nullptr;
    ObjPage1* page1_ = nullptr;
    ObjPage2* page2_ = nullptr;
    ObjPage3* page3_ = nullptr;
    ObjPage4* page4_ = nullptr;
};
