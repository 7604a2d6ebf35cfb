#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <string>
#include <vector>

#include "platform/FileDialog.h"
#include "tests/shapes/ui/PanelStage.h"

namespace {

// The main window's document keys pressed while the line panel, a tool
// dialog of its own window, is the active window.
class DialogShortcutsTest : public PanelStage {
protected:
    void SetUp() override {
        PanelStage::SetUp();
        previousAsk = platform::SetOpenFileHandler([this](const platform::OpenFileRequest& r) {
            asked.push_back(r.title);
            return std::optional<std::string>();
        });
    }
    void TearDown() override {
        platform::SetOpenFileHandler(previousAsk);
        PanelStage::TearDown();
    }
    // Opens the panel (when closed) and makes it the active window, the
    // keyboard on one of its kind buttons.
    QWidget* ActivePanel() {
        if (!Panel())
            OpenPanel();
        ParallDlg* panel = Panel();
        panel->show();
        QApplication::setActiveWindow(panel);
        QWidget* button = Control<QRadioButton>("10202");
        button->setFocus();
        return button;
    }
    void Keys(QWidget* target, Qt::Key key) { QTest::keyClick(target, key, Qt::ControlModifier); }

    std::vector<std::string> asked;
    platform::OpenFileHandler previousAsk;
};

}  // namespace

// Undo and redo, save, open and print answer from the panel as from the
// main window.
TEST_F(DialogShortcutsTest, DocumentKeysWorkWhileAToolDialogIsActive) {
    // A line drawn with the mouse, one step of the Plan's history.
    FrameState().iMode = ToolMode::Sline;
    Plan().StartPlanShape(ToolMode::Sline);
    Click(1, 1);
    Click(4, 1);
    Plan().EndCurrentTool();
    const std::size_t drawn = Plan().drawList.size();
    ASSERT_GT(drawn, 0u);

    QWidget* focus = ActivePanel();
    ASSERT_EQ(QApplication::activeWindow(), Panel());
    Keys(focus, Qt::Key_Z);
    EXPECT_EQ(Plan().drawList.size(), drawn - 1) << "Ctrl+Z";
    Keys(focus, Qt::Key_Y);
    EXPECT_EQ(Plan().drawList.size(), drawn) << "Ctrl+Y";

    // No photo is loaded: the line is work, so saving asks where; printing
    // refuses with its message. Each proves the command ran.
    messages.Clear();
    Keys(ActivePanel(), Qt::Key_S);
    EXPECT_EQ(asked, std::vector<std::string>{"Сохранение файла"}) << "Ctrl+S";
    EXPECT_TRUE(messages.Texts().empty());
    asked.clear();
    Keys(ActivePanel(), Qt::Key_P);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Файл пуст"});
    messages.Clear();
    messages.Answer(platform::MsgResult::No);  // the line may go
    Keys(ActivePanel(), Qt::Key_O);
    EXPECT_EQ(asked, std::vector<std::string>{"Укажите файл"}) << "Ctrl+O";
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Сохранить изменения в документе?"});
}

// An edit of the panel keeps its own undo: Ctrl+Z there takes back the
// typing and leaves the Plan alone.
TEST_F(DialogShortcutsTest, AFieldThatUsesTheKeyKeepsIt) {
    OpenPanel();
    TypeLine({1, 1}, {4, 1});
    const std::size_t drawn = Plan().drawList.size();
    ActivePanel();
    QLineEdit* x = Control<QLineEdit>("10203");
    x->setFocus();
    x->selectAll();
    QTest::keyClicks(x, "7");
    ASSERT_EQ(x->text(), "7");
    Keys(x, Qt::Key_Z);
    EXPECT_EQ(x->text(), "4") << "the edit's own undo";
    EXPECT_EQ(Plan().drawList.size(), drawn);
    EXPECT_TRUE(messages.Texts().empty());
}
