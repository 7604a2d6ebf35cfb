#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>

#include "document/ProjectData.h"
#include "shapes/MyText.h"
#include "shapes/ui/TextInsDlg.h"
#include "tests/app/PlanStage.h"
#include "tests/support/ScriptedTextDialog.h"

namespace {

class PlanViewTextsTest : public PlanStage {
protected:
    void SetUp() override {
        PlanStage::SetUp();
        RegisterTextShapes();
    }
    std::vector<MyText*> Texts() {
        std::vector<MyText*> out;
        for (Shape* s : Plan().drawList)
            if (auto* t = dynamic_cast<MyText*>(s))
                out.push_back(t);
        return out;
    }
    void Key(Qt::Key key) {
        QTest::keyClick(view, key);
        QApplication::processEvents();
    }
};

bool Checked(TextInsDlg& d, int id) {
    return d.findChild<QRadioButton*>(QString::number(id))->isChecked();
}

}  // namespace

// A new text starts from the document's settings and leaves its choices
// there; an edited text starts from its own values and must have a size of
// the list.
TEST(TextInsDlg, NewTextsUseTheSettingsAndEditsTheirOwnValues) {
    ProjectDataInstance() = ProjectData{};
    platform::MessageRecorder messages;
    {
        TextDialogRequest request;
        request.size = 8;
        request.anchor = 2;
        request.leader = true;
        request.colref = 0x00030201;
        TextInsDlg d(request);
        d.show();
        EXPECT_EQ(d.windowTitle(), "Текст");
        auto* sizes = d.findChild<QComboBox*>("10125");
        ASSERT_EQ(sizes->count(), 23);
        EXPECT_EQ(sizes->itemText(0), "0.5");
        EXPECT_EQ(sizes->itemText(22), "40");
        EXPECT_EQ(sizes->currentText(), "8");
        EXPECT_TRUE(Checked(d, 10128));
        EXPECT_TRUE(d.findChild<QCheckBox*>("10133")->isChecked());
        auto* ok = d.findChild<QPushButton*>("1016");
        EXPECT_FALSE(ok->isEnabled()) << "nothing typed yet";
        testenv::ScriptedTextDialog::Type(d.findChild<QTextEdit*>("10123"), "Столб");
        EXPECT_TRUE(ok->isEnabled());
        // The anchor buttons are groups of their own; one stays chosen.
        QTest::mouseClick(d.findChild<QRadioButton*>("10131"), Qt::LeftButton);
        EXPECT_TRUE(Checked(d, 10131));
        EXPECT_FALSE(Checked(d, 10128));
        sizes->setCurrentIndex(0);
        EXPECT_EQ(ProjectDataInstance().textSize, 0.5f);
        d.OnColourChosen(QColor(40, 50, 60));
        EXPECT_EQ(ProjectDataInstance().gText, 50);
        QTest::mouseClick(ok, Qt::LeftButton);
        EXPECT_EQ(d.result(), QDialog::Accepted);
        const TextDialogAnswer a = d.Answer();
        EXPECT_EQ(a.text, "Столб");
        EXPECT_EQ(a.size, 0.5);
        EXPECT_EQ(a.anchor, 5);
        EXPECT_TRUE(a.leader);
        EXPECT_EQ(a.colref, 40u + (50u << 8) + (60u << 16));
        EXPECT_EQ(ProjectDataInstance().iTextAnchor, 5);
        EXPECT_TRUE(ProjectDataInstance().bTextLeader);
    }
    {
        // A size off the list (an old document's) selects nothing: OK is
        // refused until one is chosen; no anchor chosen keeps the text's.
        ProjectDataInstance() = ProjectData{};
        TextDialogRequest request;
        request.newText = false;
        request.text = "Было";
        request.size = 5;
        request.anchor = 0;
        TextInsDlg d(request);
        d.show();
        EXPECT_EQ(d.findChild<QTextEdit*>("10123")->toPlainText(), "Было");
        EXPECT_EQ(d.findChild<QComboBox*>("10125")->currentIndex(), -1);
        auto* ok = d.findChild<QPushButton*>("1016");
        QTest::mouseClick(ok, Qt::LeftButton);
        EXPECT_NE(d.result(), QDialog::Accepted);
        EXPECT_EQ(messages.Texts(), (std::vector<std::string>{"Выберите размер шрифта."}));
        d.findChild<QComboBox*>("10125")->setCurrentIndex(3);
        QTest::mouseClick(ok, Qt::LeftButton);
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(d.Answer().size, 3);
        EXPECT_EQ(d.Answer().anchor, 0);
        EXPECT_EQ(ProjectDataInstance().iTextAnchor, 1) << "an edit leaves the defaults";
    }
    ProjectDataInstance() = ProjectData{};
}

// The text command, the real dialog, the clicks on the Plan and the + and -
// keys: placed, the next text asked for at once, then edited and moved.
TEST_F(PlanViewTextsTest, PlacedEditedAndSizedThroughTheViewAndDialog) {
    testenv::ScriptedTextDialog dialog;
    dialog.steps = {testenv::ScriptedTextDialog::Fill("Колодец", "8", 4, false)};
    frame->Action(32799)->trigger();
    EXPECT_EQ(dialog.opened, 1);
    ASSERT_EQ(FrameState().iMode, ToolMode::MyText);
    EXPECT_EQ(frame->ActiveView(), ViewId::Plan);
    Key(Qt::Key_Plus);  // 8 -> 10 while it is placed
    Click(5, 5);
    // The next text's dialog came at once; cancelled, it ends the tool.
    EXPECT_EQ(dialog.opened, 2);
    EXPECT_EQ(FrameState().iMode, ToolMode::None);
    EXPECT_FALSE(Plan().bCreating);
    ASSERT_EQ(Texts().size(), 1u);
    MyText* t = Texts()[0];
    EXPECT_EQ(t->str, "Колодец");
    EXPECT_FLOAT_EQ(t->shHeight, 10 * 0.0625f);
    EXPECT_EQ(t->iRadio, 4);
    EXPECT_NEAR(t->DimPoint1.x, 5, Pixel());
    EXPECT_NEAR(t->DimPoint1.y, 5, Pixel());
    EXPECT_EQ(frame->projectData.iTextAnchor, 4);
    EXPECT_EQ(Plan().UndoCount(), 2u);

    // Edited: the dialog shows its values, the text follows the cursor and
    // the keys size it; a click drops it.
    frame->OnMoveObject();
    view->repaint();
    const PointD mid{(t->boxCorners[0].x + t->boxCorners[3].x) / 2,
                     -(t->boxCorners[0].y + t->boxCorners[3].y) / 2};
    MoveTo(mid.x, mid.y);
    MoveTo(mid.x, mid.y);
    ASSERT_TRUE(t->bHover);
    QString shownText, shownSize;
    dialog.steps = {[&](TextInsDlg& d) {
        shownText = d.findChild<QTextEdit*>("10123")->toPlainText();
        shownSize = d.findChild<QComboBox*>("10125")->currentText();
        testenv::ScriptedTextDialog::Fill("Колодец 2", "12", 6, false)(d);
    }};
    Click(mid.x, mid.y);
    EXPECT_EQ(shownText, "Колодец");
    EXPECT_EQ(shownSize, "10");
    ASSERT_EQ(t->iState, 1);
    EXPECT_EQ(EditedTextInstance(), t);
    Key(Qt::Key_Plus);
    Key(Qt::Key_Plus);
    Key(Qt::Key_Minus);  // 12 -> 14 -> 16 -> 14
    EXPECT_FLOAT_EQ(t->shHeight, 14 * 0.0625f);
    Click(2, 3);
    EXPECT_EQ(t->iState, 0);
    EXPECT_EQ(t->str, "Колодец 2");
    EXPECT_EQ(t->iRadio, 6);
    EXPECT_NEAR(t->DimPoint1.x, 2, Pixel());
    EXPECT_NEAR(t->DimPoint1.y, 3, Pixel());
    EXPECT_EQ(EditedTextInstance(), nullptr);
    EXPECT_EQ(Plan().UndoCount(), 3u);

    // The text command again while it runs ends it; the text typed and
    // confirmed stays where it was shown.
    dialog.steps = {testenv::ScriptedTextDialog::Fill("Ещё", "8", 1, false)};
    frame->Action(32799)->trigger();
    ASSERT_EQ(FrameState().iMode, ToolMode::MyText);
    frame->Action(32799)->trigger();
    EXPECT_EQ(FrameState().iMode, ToolMode::None);
    EXPECT_FALSE(Plan().bCreating);
    ASSERT_EQ(Texts().size(), 2u);
    EXPECT_EQ(Texts().back()->str, "Ещё");

    // Closing the dialog's window ends the tool as well, with no new text.
    dialog.steps = {[](TextInsDlg& d) { d.close(); }};
    frame->Action(32799)->trigger();
    EXPECT_EQ(FrameState().iMode, ToolMode::None);
    EXPECT_FALSE(Plan().bCreating);
    EXPECT_EQ(Texts().size(), 2u);
}
