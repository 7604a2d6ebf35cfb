#pragma once

// The settings sheet "Свойства" of the program as it starts, driven as a
// user drives it: the sheet the active window, text typed key by key into
// its fields, its arrows and buttons clicked with the mouse.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "app/MainFrame.h"
#include "app/PropDlg.h"
#include "tests/app/PlanStage.h"

class SheetStage : public PlanStage {
protected:
    using D = CMainFrame::Dialog;

    void TearDown() override {
        if (frame)
            frame->ResetMode(false);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        PlanStage::TearDown();
    }

    ProjectData& Data() { return frame->projectData; }
    PropDlg* Sheet() { return qobject_cast<PropDlg*>(frame->DialogOf(D::Prop)); }
    // "Свойства" from its command, made the active window as a user's
    // first click in it makes it.
    void OpenSheet() {
        if (!Sheet())
            frame->OnProperties();
        ASSERT_NE(Sheet(), nullptr);
        QApplication::setActiveWindow(Sheet());
        QApplication::processEvents();
    }
    template <class T>
    T* Control(const char* name) {
        T* found = Sheet() ? Sheet()->findChild<T*>(QString::fromLatin1(name)) : nullptr;
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QLineEdit* Field(const char* name) { return Control<QLineEdit>(name); }
    // Shows the tab of the control.
    void ShowTabOf(QWidget* control) {
        for (QWidget* w = control; w; w = w->parentWidget())
            if (w->parentWidget() && w->parentWidget()->parentWidget() == Sheet()->Tabs())
                Sheet()->Tabs()->setCurrentWidget(w);
    }
    // The text typed over the field's, key by key; nothing ends the typing.
    void TypeOnly(const char* field, const char* text) {
        QLineEdit* edit = Field(field);
        ASSERT_NE(edit, nullptr);
        ShowTabOf(edit);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, QString::fromUtf8(text));
        ASSERT_EQ(edit->text(), QString::fromUtf8(text));
    }
    // The same, then Enter.
    void Type(const char* field, const char* text) {
        ASSERT_NO_FATAL_FAILURE(TypeOnly(field, text));
        QTest::keyClick(Field(field), Qt::Key_Return);
    }
    // A field's arrow clicked with the mouse.
    void Arrow(const char* field, bool up) {
        const std::string name = std::string(field) + (up ? "Up" : "Down");
        auto* arrow = Control<QToolButton>(name.c_str());
        ASSERT_NE(arrow, nullptr);
        QTest::mouseClick(arrow, Qt::LeftButton);
    }
    std::string Text(const char* field) {
        QLineEdit* edit = Field(field);
        return edit ? edit->text().toStdString() : "?";
    }
    // Esc in the sheet: its own close.
    void CloseWithEsc() {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus && Sheet()->isAncestorOf(focus) ? focus : Sheet(), Qt::Key_Escape);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(frame->IsDialogOpen(D::Prop));
    }
};
