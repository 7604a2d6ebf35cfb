#include "app/PropDlg.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/MainFrame.h"
#include "app/ObjPage1.h"
#include "app/ObjPage2.h"
#include "app/ObjPage3.h"
#include "app/ObjPage4.h"
#include "app/ViewWidget.h"

PropDlg::PropDlg(CMainFrame& frame) : QDialog(&frame), frame_(frame) {
    setWindowTitle(QString::fromUtf8("Свойства"));
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName("tabs");
    page1_ = new ObjPage1(frame);
    page2_ = new ObjPage2(frame);
    page3_ = new ObjPage3(frame);
    page4_ = new ObjPage4(frame);
    tabs_->addTab(page1_, QString::fromUtf8("Св-ва"));
    tabs_->addTab(page2_, QString::fromUtf8("Видим.объектов"));
    tabs_->addTab(page3_, QString::fromUtf8("DXF"));
    tabs_->addTab(page4_, QString::fromUtf8("Цвет"));
    const int tab = frame.projectData.iPageTab1;
    if (tab >= 0 && tab < tabs_->count())
        tabs_->setCurrentIndex(tab);
    auto* rows = new QVBoxLayout(this);
    rows->addWidget(tabs_);
}

bool PropDlg::TakeTyped() {
    bool taken = page1_->TakeTyped();
    taken = page2_->TakeTyped() && taken;
    return page3_->TakeTyped() && taken;
}

void PropDlg::OnFinish() {
    page1_->Store();
    page2_->Store();
    page3_->Store();
}

void PropDlg::OnClose() {
    frame_.projectData.iPageTab1 = tabs_->currentIndex();
    hide();
    frame_.ResetMode(false);
}

void PropDlg::closeEvent(QCloseEvent* event) {
    event->accept();
    OnClose();
}

void PropDlg::reject() {
    OnClose();
}

void PropDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        OnClose();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The typed number is taken (a field leaving with Enter took its own
        // already); the keyboard goes back to the view.
        TakeTyped();
        if (ViewWidget* view = frame_.View(frame_.ActiveView())) {
            view->activateWindow();
            view->setFocus();
        }
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
