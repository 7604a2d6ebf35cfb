#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QRadioButton>

#include <cmath>

#include "tests/shapes/ui/PanelStage.h"

namespace {

constexpr const char* kKindIds[] = {"10199", "10200", "10201", "10202",
                                    "10207", "10216", "10283", "10358"};

}  // namespace

using ParallDlgTest = PanelStage;

// The "Линия" command opens the panel on the last kind with its tool armed;
// the panel announces itself while open, and Esc, the close box and the
// command itself close it, the mode going back to none.
TEST_F(ParallDlgTest, LineCommandOpensThePanelAndClosingEndsIt) {
    EXPECT_EQ(ParallDlgInstance(), nullptr);
    ParallDlg* panel = OpenPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->windowTitle(), QString::fromUtf8("Построение линий"));
    EXPECT_EQ(ParallDlgInstance(), static_cast<LinePanel*>(panel));
    // The new-line kind of a fresh run: typed vertices on, fillet radius off.
    EXPECT_TRUE(Control<QRadioButton>("10202")->isChecked());
    EXPECT_EQ(FrameState().iMode, ToolMode::Sline);
    EXPECT_TRUE(Plan().bCreating);
    EXPECT_TRUE(Control<QLineEdit>("10203")->isEnabled());
    EXPECT_TRUE(Control<QPushButton>("1012")->isEnabled());
    EXPECT_TRUE(Control<QPushButton>("10402")->isEnabled());
    EXPECT_FALSE(Control<QLineEdit>("10208")->isEnabled());
    EXPECT_FALSE(Control<QLineEdit>("10195")->isEnabled());
    EXPECT_FALSE(Control<QPushButton>("10196")->isEnabled());
    EXPECT_EQ(Control<QComboBox>("10224")->currentText(), QString::fromUtf8("сплошная"));

    QTest::keyClick(Control<QLineEdit>("10203"), Qt::Key_Escape);
    EXPECT_EQ(ParallDlgInstance(), nullptr);
    EXPECT_EQ(Panel(), nullptr);
    EXPECT_EQ(FrameState().iMode, ToolMode::None);
    EXPECT_FALSE(Plan().bCreating);

    panel = OpenPanel();
    ASSERT_NE(panel, nullptr);
    panel->close();
    EXPECT_EQ(ParallDlgInstance(), nullptr);
    EXPECT_EQ(FrameState().iMode, ToolMode::None);

    OpenPanel();
    LineCommand();
    EXPECT_EQ(Panel(), nullptr);
    EXPECT_EQ(ParallDlgInstance(), nullptr);
    QApplication::processEvents();
}

// Each kind button arms its tool and switches the entries its row names; the
// panel reopens on the kind last chosen.
TEST_F(ParallDlgTest, KindsArmTheirModesAndThePanelReopensOnTheLastOne) {
    struct Row {
        int kind;
        int mode;        // after the button
        int reopenMode;  // after the panel was opened again
        bool coordinates, lineColor;
    };
    const Row rows[] = {
        {1, ToolMode::ParalLine, ToolMode::ParalLine, false, true},
        {2, ToolMode::PerpenLine, ToolMode::PerpenLine, false, true},
        {3, ToolMode::StretchLine, ToolMode::StretchLine, false, false},
        {4, ToolMode::Sline, ToolMode::Sline, true, true},
        {5, ToolMode::FilletLine, ToolMode::FilletLine, false, false},
        {6, ToolMode::RectShape, ToolMode::RectShape, false, false},
        // Opened on delete or change, the panel arms nothing until a kind is chosen.
        {7, ToolMode::Delete, ToolMode::None, false, false},
        {8, ToolMode::Move, ToolMode::None, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        OpenPanel();
        Kind(row.kind);
        EXPECT_EQ(frame->projectData.iLineTool, row.kind);
        EXPECT_EQ(FrameState().iMode, row.mode);
        for (int k = 1; k <= 8; ++k)
            EXPECT_EQ(Control<QRadioButton>(kKindIds[k - 1])->isChecked(), k == row.kind) << k;
        EXPECT_EQ(Control<QLineEdit>("10203")->isEnabled(), row.coordinates);
        EXPECT_EQ(Control<QLineEdit>("10204")->isEnabled(), row.coordinates);
        EXPECT_EQ(Control<QPushButton>("1012")->isEnabled(), row.coordinates);
        EXPECT_EQ(Control<QPushButton>("10402")->isEnabled(), row.lineColor);
        EXPECT_TRUE(Control<QPushButton>("10403")->isEnabled());
        if (row.kind == 5 || row.kind == 6) {
            EXPECT_TRUE(Control<QLineEdit>("10208")->isEnabled());
            EXPECT_TRUE(Control<QPushButton>("10181")->isEnabled());
        }
        if (row.mode == ToolMode::Delete || row.mode == ToolMode::Move)
            EXPECT_EQ(Plan().currentTool, &Plan().editPlanTool);
        else if (row.kind != 6)  // the rectangle has no tool in this program yet
            EXPECT_EQ(Plan().currentTool, &Plan().newShapeTool);

        LineCommand();  // closes
        ASSERT_EQ(Panel(), nullptr);
        OpenPanel();
        EXPECT_TRUE(Control<QRadioButton>(kKindIds[row.kind - 1])->isChecked());
        EXPECT_EQ(FrameState().iMode, row.reopenMode);
        // Reopened, only the fillet kind offers the radius.
        EXPECT_EQ(Control<QLineEdit>("10208")->isEnabled(), row.kind == 5);
        LineCommand();
    }
    // The entry a kind enabled stays enabled under the next kinds.
    OpenPanel();
    Kind(5);
    Kind(1);
    EXPECT_TRUE(Control<QLineEdit>("10208")->isEnabled());
    EXPECT_TRUE(messages.Texts().empty());
}

// Typed vertices make lines with the new-line kind: two points a line, the
// next line started at once; a repeated point is refused with its message.
TEST_F(ParallDlgTest, TypedCoordinatesMakeLines) {
    OpenPanel();
    Sline* first = TypeLine(PointD{1, 2}, PointD{4, 6.5});
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(Plan().drawList.size(), 1u);
    EXPECT_EQ(first->points[0].x, 1);
    EXPECT_EQ(first->points[0].y, 2);
    EXPECT_EQ(first->points[1].x, 4);
    EXPECT_EQ(first->points[1].y, 6.5);
    EXPECT_TRUE(Plan().bCreating) << "the next line is armed";

    // A comma is taken as the decimal point; Enter takes the fields as well.
    Type("10203", "7,25");
    Type("10204", "1");
    frame->ActivateView(ViewId::Plan);
    Panel()->activateWindow();
    Control<QLineEdit>("10204")->setFocus();
    QTest::keyClick(Control<QLineEdit>("10204"), Qt::Key_Return);
    EXPECT_EQ(Panel()->x, 7.25);
    EXPECT_TRUE(view->hasFocus()) << "the keyboard goes back to the view";
    EXPECT_EQ(Plan().drawList.size(), 1u) << "Enter presses no OK";
    Press("1012");
    Press("1012");
    EXPECT_EQ(messages.Texts(), (std::vector<std::string>{"Введите другую координату"}));
    Type("10203", "7.25");
    Type("10204", "3");
    Press("1012");
    ASSERT_EQ(Plan().drawList.size(), 2u);
    const Shape* second = Plan().drawList.back();
    EXPECT_EQ(second->points[0].x, 7.25);
    EXPECT_EQ(second->points[0].y, 1);
    EXPECT_EQ(second->points[1].y, 3);
}

// The down arrow stops at 0.01 (tested at two decimals), the up arrow adds
// 0.01; a smaller typed width is taken. The line being drawn takes the width.
TEST_F(ParallDlgTest, WidthSpinHasItsFloor) {
    OpenPanel();
    auto* spin = Control<QAbstractSpinBox>("10211");
    auto* edit = Control<QLineEdit>("10210");
    Type("10210", "0.04");
    Click(1, 1);  // the line being drawn has its first point
    for (int i = 0; i < 6; ++i)
        spin->stepDown();
    EXPECT_NEAR(frame->projectData.lineWidth, 0.01, 1e-12);
    EXPECT_EQ(edit->text(), QStringLiteral("0.01"));
    spin->stepUp();
    EXPECT_NEAR(frame->projectData.lineWidth, 0.02, 1e-12);
    auto* line = dynamic_cast<Sline*>(Plan().newShapeTool.shape);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->picsPlan, frame->projectData.lineWidth);

    Type("10210", "0.005");
    spin->stepDown();
    EXPECT_EQ(frame->projectData.lineWidth, 0.005);
    spin->stepUp();
    EXPECT_NEAR(frame->projectData.lineWidth, 0.015, 1e-12);
    // At 0.015 the width prints as 0.01 or 0.02 at two decimals; either
    // way one more step down never goes below 0.005.
    spin->stepDown();
    spin->stepDown();
    EXPECT_GE(frame->projectData.lineWidth, 0.005 - 1e-12);

    // The line type: entries 0, 1, 2 store 0, 3, 1; the line being drawn takes it.
    auto* combo = Control<QComboBox>("10224");
    combo->setCurrentIndex(1);
    EXPECT_EQ(frame->projectData.iLineType, 3);
    EXPECT_EQ(line->dashType, 3);
    combo->setCurrentIndex(2);
    EXPECT_EQ(frame->projectData.iLineType, 1);
    EXPECT_EQ(line->dashType, 1);
}

// A line type from a curve or an older document leaves the combo empty.
TEST_F(ParallDlgTest, UnknownLineTypeLeavesTheComboEmpty) {
    frame->projectData.iLineType = 6;
    OpenPanel();
    EXPECT_EQ(Control<QComboBox>("10224")->currentIndex(), -1);
}

// The colour buttons ask for a colour and give it to the document and to the
// line being drawn; a cancelled choice changes nothing.
TEST_F(ParallDlgTest, ColourButtonsSetTheNewShapeColour) {
    OpenPanel();
    Click(1, 1);
    auto* line = dynamic_cast<Sline*>(Plan().newShapeTool.shape);
    ASSERT_NE(line, nullptr);

    colorAnswers = {{10, 20, 30}};
    Press("10402");
    EXPECT_EQ(colorQuestions, 1);
    EXPECT_EQ((platform::Rgb{frame->projectData.rLine, frame->projectData.gLine,
                             frame->projectData.bLine}),
              (platform::Rgb{10, 20, 30}));
    EXPECT_EQ((platform::Rgb{line->rc, line->gc, line->bc}), (platform::Rgb{10, 20, 30}));

    Press("10402");  // cancelled
    EXPECT_EQ(colorQuestions, 2);
    EXPECT_EQ(frame->projectData.rLine, 10);
    EXPECT_EQ(line->rc, 10);

    colorAnswers = {{1, 2, 3}};
    Press("10403");
    EXPECT_EQ((platform::Rgb{frame->projectData.rRect, frame->projectData.gRect,
                             frame->projectData.bRect}),
              (platform::Rgb{1, 2, 3}));
    EXPECT_EQ(frame->projectData.rLine, 10) << "the line colour stays";
    Click(5, 5);
    ASSERT_EQ(Plan().drawList.size(), 1u);
    EXPECT_EQ(Plan().drawList.back()->rc, 1) << "the shape being built took it";
    // The next line starts with the document's line colour.
    auto* next = dynamic_cast<Sline*>(Plan().newShapeTool.shape);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ((platform::Rgb{next->rc, next->gc, next->bc}), (platform::Rgb{10, 20, 30}));
}

// Each OK of a typed distance adds one more parallel at that distance from
// the last one, each an undo step.
TEST_F(ParallDlgTest, RepeatedDistanceMakesARowOfParallels) {
    OpenPanel();
    Sline* base = TypeLine(PointD{1, 2}, PointD{8, 2});
    ASSERT_NE(base, nullptr);
    Kind(1);
    Click(4, 2);  // picks the line
    EXPECT_TRUE(Control<QPushButton>("10196")->isEnabled());
    EXPECT_FALSE(Control<QRadioButton>("10200")->isEnabled()) << "locked while picking";
    const std::size_t undo = Plan().UndoCount();
    Type("10195", "1.5");
    for (int i = 0; i < 3; ++i)
        Press("10196");
    EXPECT_TRUE(Control<QRadioButton>("10200")->isEnabled());
    ASSERT_EQ(Plan().drawList.size(), 4u);
    int i = 0;
    for (Shape* s : Plan().drawList) {
        EXPECT_NEAR(s->points[0].y, 2 + 1.5 * i, 1e-9) << i;
        EXPECT_NEAR(s->points[1].y, 2 + 1.5 * i, 1e-9) << i;
        ++i;
    }
    EXPECT_EQ(Plan().UndoCount(), undo + 3);
    frame->OnUndo();
    EXPECT_EQ(Plan().drawList.size(), 3u);
    EXPECT_TRUE(messages.Texts().empty());
}

// The radius OK reaches only an armed fillet tool: under another kind the
// radius is only stored; under the fillet kind before the picks the tool
// says which line it waits for.
TEST_F(ParallDlgTest, RadiusOkReachesOnlyAnArmedFillet) {
    OpenPanel();
    Kind(6);
    Type("10208", "2.5");
    Press("10181");
    EXPECT_EQ(frame->projectData.filletRadius, 2.5);
    Kind(1);
    Type("10208", "3");
    Press("10181");
    EXPECT_EQ(frame->projectData.filletRadius, 3);
    EXPECT_TRUE(messages.Texts().empty());

    TypeLine(PointD{1, 1}, PointD{8, 1});
    Kind(5);
    Press("10181");
    Click(4, 1);
    Press("10181");
    EXPECT_EQ(messages.Texts(),
              (std::vector<std::string>{"Выберите первую прямую.", "Выберите вторую прямую."}));
    // The radius typed then left is stored too.
    Type("10208", "0.75");
    QTest::keyClick(Control<QLineEdit>("10208"), Qt::Key_Return);
    EXPECT_EQ(frame->projectData.filletRadius, 0.75);
}
