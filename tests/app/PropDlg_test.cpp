/*
 * Tests for the properties sheet (PropDlg) of the main window. Each test sets fields of the
 * frame's projectData, opens the sheet with OnProperties, and then finds controls by object name.
 * It drives them with QTest clicks and keystrokes as a user would. It then checks the settings,
 * the text each field shows, the messages collected in `messages`, and what the views hold or
 * draw. PropDlgTest starts the program and poses two photos. PropDlgDocumentTest starts it bare,
 * so that a test can load a plain photo, save through the menu and reopen the file in a fresh
 * program. Any helper that touches a control needs the sheet open, and each close is followed by a
 * flush of deferred deletions before the next step.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/PropDlg.h"
#include "model/Manag.h"
#include "model/MapNode.h"
#include "platform/ColorDialog.h"
#include "platform/FileDialog.h"
#include "shapes/DimLine.h"
#include "tests/app/PlanStage.h"
#include "tests/app/SavedFiles.h"
#include "tests/app/TwoPhotos.h"
#include "tests/app/UserMenu.h"
#include "tests/app/WindowGrab.h"
#include "tests/support/TestEnvironment.h"

namespace {

using D = CMainFrame::Dialog;

// The settings sheet of the program as it starts, with two posed photos.
class PropDlgTest : public PlanStage {
protected:
    // Starts the program with the single argument "mrv" and poses two photos on it, keeping the
    // cameras used in `used`.
    void SetUp() override {
        PlanStage::SetUp();
        StartThroughProgram({"mrv"});
        twophotos::Stage(*frame, used);
    }
    void TearDown() override {
        // Closes the sheet as another command would, so each test ends with it closed whatever it
        // did.
        frame->ResetMode(false);
        // Destroys the objects queued by deleteLater while closing, before the base tear-down
        // runs.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        PlanStage::TearDown();
    }

    // The settings the sheet edits. Tests write them before Open, so the sheet shows them, and
    // read them after each action.
    ProjectData& Data() { return frame->projectData; }
    // Null while the sheet is not open. Control and ShowTabOf check for that before searching it.
    PropDlg* Sheet() { return static_cast<PropDlg*>(frame->DialogOf(D::Prop)); }
    void Open() {
        // The command toggles the sheet (the last test shows a second choice closing it), so call
        // Open only while the sheet is closed. The ASSERT leaves only this helper, not the calling
        // test.
        frame->OnProperties();
        ASSERT_NE(Sheet(), nullptr);
    }
    // Closed by another command: the pages keep their values.
    void CloseByReset() {
        // Unlike Escape or close(), this close does not store the current tab (see
        // SheetReopensOnTheTabTheUserLeftItOn).
        frame->ResetMode(false);
        // Flushes deferred deletions so the next Open starts from a closed sheet.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    template <class T>
    T* Control(const QString& name) {
        // findChild searches every descendant by object name. A missing control is reported with
        // its name but still returned as null, so callers such as Click and Type assert on it.
        T* found = Sheet() ? Sheet()->findChild<T*>(name) : nullptr;
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    // Shows the tab of the control.
    void ShowTabOf(QWidget* control) {
        // Walks up from the control. QTabWidget keeps its pages in an internal stacked widget, so
        // the ancestor whose grandparent is Tabs() is the page holding the control. A control
        // outside the tabs changes nothing.
        for (QWidget* w = control; w; w = w->parentWidget())
            if (Sheet() && w->parentWidget() &&
                w->parentWidget()->parentWidget() == Sheet()->Tabs())
                Sheet()->Tabs()->setCurrentWidget(w);
    }
    // A push or arrow button by the mouse; a check box or radio by the
    // keyboard, as the middle of a wide box lies beside its short text.
    void Click(QAbstractButton* button) {
        // A null button stops this helper only; the test goes on with later steps.
        ASSERT_NE(button, nullptr);
        // The button must be on the current page to be visible, and so clickable.
        ShowTabOf(button);
        if (qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button)) {
            button->setFocus();
            // Space toggles a focused check box and checks a focused radio button.
            QTest::keyClick(button, Qt::Key_Space);
        } else {
            // QTest clicks at the centre of the widget when no position is given.
            QTest::mouseClick(button, Qt::LeftButton);
        }
    }
    // Types the text into the field and leaves it with Enter.
    void Type(const char* field, const char* text) {
        // Type needs an open sheet; the field is found by its object name.
        auto* edit = Control<QLineEdit>(QString::fromLatin1(field));
        ASSERT_NE(edit, nullptr);
        ShowTabOf(edit);
        edit->setFocus();
        // Selecting all first makes the typed text replace the old value instead of adding to it.
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromUtf8(text));
        // Enter is what commits the text. A refusal message and the restored value both come from
        // this step in the typed-value tests.
        QTest::keyClick(edit, Qt::Key_Return);
    }
    QString Text(const char* field) {
        // The text the field shows now, compared with each case's `shown`.
        return Control<QLineEdit>(QString::fromLatin1(field))->text();
    }
    // A Plan line from (1, 0) to (5, 0).
    Sline* Line() {
        // Drawn once per test and reused afterwards.
        if (!line) {
            // The Plan view is fitted to the square from -10 to 10 first, so both ends (1, 0) and
            // (5, 0) lie within the shown area.
            view->Port().FitToBounds(RectD(-10, -10, 10, 10), 0);
            line = DrawLine({1, 0}, {5, 0});
        }
        return line;
    }
    QImage Grab(ViewId v) {
        ViewWidget* w = frame->View(v);
        // repaint() paints at once, so the grab shows the flags as they are now and not an older
        // frame.
        w->repaint();
        return windowgrab::SettledShown(w);
    }

    // Filled by twophotos::Stage in SetUp.
    std::vector<scene::TrueCamera> used;
    // Null until Line() first draws it.
    Sline* line = nullptr;
};

// The sheet over a document that reads back as it was saved: one plain
// photo and what the test draws on the Plan.
class PropDlgDocumentTest : public PropDlgTest {
protected:
    void SetUp() override {
        // Calls the base of PropDlgTest directly, skipping its SetUp, so no photos are posed. The
        // tear-down of PropDlgTest is still used.
        PlanStage::SetUp();
        StartThroughProgram({"mrv"});
    }
};

// One arrow click: `before` sets the settings ahead of Open, `field` plus "Up" or "Down" names the
// arrow, and `check` examines the settings after the click.
struct SpinCase {
    const char* name;
    std::function<void(ProjectData&)> before;
    const char* field;
    bool up;
    std::function<void(const ProjectData&)> check;
    const char* shown;  // the field's text after the step
};

// Each arrow of the "Св-ва" tab, at the ends of its range and in between.
TEST_F(PropDlgTest, ArrowsStepWithinTheirRangesAndTheRotationWraps) {
    // Worked ranges. Decimals step by 1 within 1 to 3. The photo node size steps by 0.1 with a
    // floor of 0.5. Plan sizes step by 0.002 with a floor of 0.002. The rotation wraps 359 to 0
    // and back. When the plan node size equals the dimension font, both move. dimWid always
    // becomes the stepped value times 1.66.
    const SpinCase cases[] = {
        {"decimals up at 3 stay", [](ProjectData& d) { d.iZnak = 3; }, "decimals", true,
         [](const ProjectData& d) { EXPECT_EQ(d.iZnak, 3); }, "3"},
        {"decimals down at 1 stay", [](ProjectData& d) { d.iZnak = 1; }, "decimals", false,
         [](const ProjectData& d) { EXPECT_EQ(d.iZnak, 1); }, "1"},
        {"decimals up", [](ProjectData& d) { d.iZnak = 2; }, "decimals", true,
         [](const ProjectData& d) { EXPECT_EQ(d.iZnak, 3); }, "3"},
        {"decimals down", [](ProjectData& d) { d.iZnak = 2; }, "decimals", false,
         [](const ProjectData& d) { EXPECT_EQ(d.iZnak, 1); }, "1"},
        {"photo node up without limit", [](ProjectData& d) { d.nodeSize = 40; }, "photoNodeSize",
         true, [](const ProjectData& d) { EXPECT_FLOAT_EQ(float(d.nodeSize), 40.1f); }, "40.1"},
        {"photo node down", [](ProjectData& d) { d.nodeSize = 0.7; }, "photoNodeSize", false,
         [](const ProjectData& d) { EXPECT_FLOAT_EQ(float(d.nodeSize), 0.6f); }, "0.6"},
        {"photo node stays at 0.5", [](ProjectData& d) { d.nodeSize = 0.5; }, "photoNodeSize",
         false, [](const ProjectData& d) { EXPECT_FLOAT_EQ(float(d.nodeSize), 0.5f); }, "0.5"},
        {"plan sizes move together",
         [](ProjectData& d) {
             // Equal values, so stepping the node size takes the font from 0.01 to 0.012 with it.
             d.nodeSizeP = 0.01;
             d.dimFontPlan = 0.01;
         },
         "planNodeSize", true,
         [](const ProjectData& d) {
             // 0.01 plus the 0.002 step gives 0.012.
             EXPECT_FLOAT_EQ(float(d.nodeSizeP), 0.012f);
             EXPECT_FLOAT_EQ(float(d.dimFontPlan), 0.012f);
             EXPECT_FLOAT_EQ(d.dimWid, 0.012f * 1.66f);
         },
         "0.012"},
        {"plan node alone",
         [](ProjectData& d) {
             // Unequal values, so only the node size moves, 0.03 to 0.032.
             d.nodeSizeP = 0.03;
             d.dimFontPlan = 0.01;
         },
         "planNodeSize", true,
         [](const ProjectData& d) {
             EXPECT_FLOAT_EQ(float(d.nodeSizeP), 0.032f);
             EXPECT_FLOAT_EQ(float(d.dimFontPlan), 0.01f);
             // Even with the font left at 0.01, dimWid follows the stepped node size: 0.032 times
             // 1.66, about 0.0531.
             EXPECT_FLOAT_EQ(d.dimWid, 0.032f * 1.66f);
         },
         "0.032"},
        {"plan sizes down together",
         [](ProjectData& d) {
             d.nodeSizeP = 0.01;
             d.dimFontPlan = 0.01;
             // dimWid starts at 1 to show that it is recomputed (0.008 times 1.66), not kept.
             d.dimWid = 1;
         },
         "planNodeSize", false,
         [](const ProjectData& d) {
             EXPECT_FLOAT_EQ(float(d.nodeSizeP), 0.008f);
             EXPECT_FLOAT_EQ(float(d.dimFontPlan), 0.008f);
             EXPECT_FLOAT_EQ(d.dimWid, 0.008f * 1.66f);
         },
         "0.008"},
        {"plan node stays at 0.002",
         [](ProjectData& d) {
             // At the floor, with a different font value, so only the floor decides the result.
             d.nodeSizeP = 0.002;
             d.dimFontPlan = 0.5;
         },
         "planNodeSize", false,
         [](const ProjectData& d) { EXPECT_FLOAT_EQ(float(d.nodeSizeP), 0.002f); }, "0.002"},
        {"dimension font up", [](ProjectData& d) { d.dimFontPlan = 0.01; }, "planDimFont", true,
         [](const ProjectData& d) {
             EXPECT_FLOAT_EQ(float(d.dimFontPlan), 0.012f);
             EXPECT_FLOAT_EQ(d.dimWid, 0.012f * 1.66f);
         },
         "0.012"},
        {"dimension font stays at 0.002", [](ProjectData& d) { d.dimFontPlan = 0.002; },
         "planDimFont", false,
         [](const ProjectData& d) { EXPECT_FLOAT_EQ(float(d.dimFontPlan), 0.002f); }, "0.002"},
        {"rotation 359 up wraps to 0", [](ProjectData& d) { d.zAngRot = 359; }, "planRotation",
         true, [](const ProjectData& d) { EXPECT_EQ(d.zAngRot, 0); }, "0"},
        {"rotation 0 down wraps to 359", [](ProjectData& d) { d.zAngRot = 0; }, "planRotation",
         false, [](const ProjectData& d) { EXPECT_EQ(d.zAngRot, 359); }, "359"},
    };
    // The settings are not reset between cases. Each `before` sets what its case needs, and other
    // fields carry over from the cases before it.
    for (const SpinCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Written before Open so the fresh sheet reads them.
        c.before(Data());
        Open();
        // For example "decimals" going up names the button "decimalsUp".
        const QString arrow = QString::fromLatin1(c.field) + (c.up ? "Up" : "Down");
        Click(Control<QToolButton>(arrow));
        c.check(Data());
        EXPECT_EQ(Text(c.field).toStdString(), c.shown);
        // Closed after each case, so the next case's settings are read by a new opening.
        CloseByReset();
    }
}

// The steps reach the views: node sizes, dimension pens, the Plan's turn.
TEST_F(PropDlgTest, StepsTakeEffectInTheViews) {
    // Gives the Plan a line, so there are Plan nodes and an end point for the steps to change.
    Line();
    // A dimension from the registry, added to the Plan's draw list so the dimension-font step can
    // rebuild its pen.
    auto* dimension = static_cast<DimLine*>(ShapeRegistry::Create(ToolMode::DimLine));
    ASSERT_NE(dimension, nullptr);
    Plan().drawList.Add(dimension);
    // Unequal on purpose. The plan node step then moves only the node size, to 0.032, and the font
    // step takes the font from 0.01 to 0.012.
    Data().nodeSizeP = 0.03;
    Data().dimFontPlan = 0.01;
    Open();

    Click(Control<QToolButton>("photoNodeSizeUp"));
    Manag* left = frame->ShownPage(ViewId::LeftPhoto);
    int photoNodes = 0;
    // Every MapNode on the left photo page takes the stepped photo size. The next loop checks the
    // corners of each Orientir the same way.
    for (Shape* s : left->nodeList)
        if (auto* node = dynamic_cast<MapNode*>(s)) {
            ++photoNodes;
            EXPECT_FLOAT_EQ(float(node->size), float(Data().nodeSize));
        }
    for (Shape* s : left->nodeList)
        if (auto* o = dynamic_cast<Orientir*>(s))
            for (MapNode& corner : o->corners) {
                ++photoNodes;
                EXPECT_FLOAT_EQ(float(corner.size), float(Data().nodeSize));
            }
    // Guards against both loops finding nothing, which would let the size checks pass without
    // checking anything.
    EXPECT_GT(photoNodes, 0);

    Click(Control<QToolButton>("planNodeSizeUp"));
    int planNodes = 0;
    for (Shape* s : Plan().nodeList)
        if (auto* node = dynamic_cast<MapNode*>(s)) {
            ++planNodes;
            // 0.03 plus one step of 0.002.
            EXPECT_FLOAT_EQ(float(node->size), 0.032f);
        }
    EXPECT_GT(planNodes, 0);

    Click(Control<QToolButton>("planDimFontUp"));
    // The dimension font 0.012 times 1.66, about 0.01992, reaches the pen width of the dimension
    // already drawn.
    EXPECT_FLOAT_EQ(float(dimension->penWidth), 0.012f * 1.66f) << "pens rebuilt";

    // The end of the line before turning; Line() returns the same line drawn above.
    const PointD before = {Line()->points[1].x, Line()->points[1].y};
    Click(Control<QToolButton>("planRotationUp"));
    // One step up turns the Plan by one degree about the origin. An end at (5, 0) goes to about
    // (4.99924, 0.08726).
    const double a = 3.14159265358979 / 180;
    EXPECT_NEAR(Line()->points[1].x, before.x * std::cos(a) - before.y * std::sin(a), 1e-9);
    EXPECT_NEAR(Line()->points[1].y, before.x * std::sin(a) + before.y * std::cos(a), 1e-9);
    EXPECT_EQ(Data().zAngRot, 1);
}

// One typed entry. A null `message` means no message is expected.
struct TypedCase {
    const char* field;
    const char* text;
    std::function<void(const ProjectData&)> check;
    const char* shown;
    const char* message = nullptr;
};

// Typed numbers are taken when they lie in the field's range, with a point
// or a comma; any other text, a number out of range or no number at all, is
// refused with a message naming the range and gives way to the kept value,
// which the field shows; closing the sheet then keeps the value.
TEST_F(PropDlgTest, TypedValuesAreTakenWithinTheirRangesAndOthersAreToldWhy) {
    // Each refusal names the range of its field. The cases below expect exactly these texts.
    const char* decimals =
        "Введите целое число от 1 до 3 (знаков после запятой на размерной линии).";
    const char* photoNode = "Введите число от 0.5 до 1000 (шрифт узлов на снимке).";
    const char* planNode = "Введите число от 0.001 до 1000 м (шрифт узлов на Плане в метрах).";
    const char* dimFont = "Введите число от 0.001 до 1000 м (шрифт размеров на Плане в метрах).";
    const char* rotation = "Введите число от -360 до 360 (разворот плана в градусах).";
    const char* textHeight =
        "Введите число больше 0 и не больше 100000 м (размер текста для экспорта в формат DXF).";
    const char* leg =
        "Введите число от -100000 до 100000 м (высота ножки мерного объекта в метрах).";
    // Kept values are the defaults that SetDefaults sets: decimals 2, rotation 0, photo node size
    // 1, plan sizes 0.01, DXF text height 0.3 and leg height 0.
    auto keepsDecimals = [](const ProjectData& d) { EXPECT_EQ(d.iZnak, 2); };
    auto keepsRotation = [](const ProjectData& d) { EXPECT_EQ(d.zAngRot, 0); };
    // A comma is taken as the decimal point ("1,0" gives 1, "2,5" gives 2.5). "1.5" is refused as
    // decimals because it is not a whole number. A typed 360 or -3 is kept as typed, with no
    // wrapping. A DXF height must be above 0 and at most 100000, and "0.5." is refused.
    const TypedCase cases[] = {
        {"decimals", "3", [](const ProjectData& d) { EXPECT_EQ(d.iZnak, 3); }, "3"},
        {"decimals", "1,0", [](const ProjectData& d) { EXPECT_EQ(d.iZnak, 1); }, "1"},
        {"decimals", "4", keepsDecimals, "2", decimals},
        {"decimals", "99", keepsDecimals, "2", decimals},
        {"decimals", "-3", keepsDecimals, "2", decimals},
        {"decimals", "1e6", keepsDecimals, "2", decimals},
        {"decimals", "1.5", keepsDecimals, "2", decimals},
        {"decimals", "x2", keepsDecimals, "2", decimals},
        {"photoNodeSize", "2,5",
         [](const ProjectData& d) { EXPECT_FLOAT_EQ(float(d.nodeSize), 2.5f); }, "2.5"},
        {"photoNodeSize", "0.5",
         [](const ProjectData& d) { EXPECT_FLOAT_EQ(float(d.nodeSize), 0.5f); }, "0.5"},
        {"photoNodeSize", "0.3", [](const ProjectData& d) { EXPECT_EQ(d.nodeSize, 1.0); }, "1",
         photoNode},
        {"photoNodeSize", "-3", [](const ProjectData& d) { EXPECT_EQ(d.nodeSize, 1.0); }, "1",
         photoNode},
        // Beyond what a float holds: no infinite size.
        {"photoNodeSize", "1e39", [](const ProjectData& d) { EXPECT_EQ(d.nodeSize, 1.0); }, "1",
         photoNode},
        {"photoNodeSize", "abc", [](const ProjectData& d) { EXPECT_EQ(d.nodeSize, 1.0); }, "1",
         photoNode},
        {"planNodeSize", "0.05",
         [](const ProjectData& d) {
             EXPECT_FLOAT_EQ(float(d.nodeSizeP), 0.05f);
             // SetDefaults makes both plan sizes 0.01, so typing the node size carries the font
             // along.
             EXPECT_FLOAT_EQ(float(d.dimFontPlan), 0.05f) << "they were equal: they move together";
         },
         "0.05"},
        {"planNodeSize", "0.002",
         [](const ProjectData& d) { EXPECT_FLOAT_EQ(float(d.nodeSizeP), 0.002f); }, "0.002"},
        {"planNodeSize", "0.0009", [](const ProjectData& d) { EXPECT_EQ(d.nodeSizeP, 0.01); },
         "0.01", planNode},
        {"planNodeSize", "1e6", [](const ProjectData& d) { EXPECT_EQ(d.nodeSizeP, 0.01); }, "0.01",
         planNode},
        {"planDimFont", "0.02",
         [](const ProjectData& d) {
             EXPECT_FLOAT_EQ(float(d.dimFontPlan), 0.02f);
             EXPECT_FLOAT_EQ(d.dimWid, 0.02f * 1.66f);
         },
         "0.02"},
        {"planDimFont", "-1", [](const ProjectData& d) { EXPECT_EQ(d.dimFontPlan, 0.01); }, "0.01",
         dimFont},
        {"planDimFont", "abc", [](const ProjectData& d) { EXPECT_EQ(d.dimFontPlan, 0.01); }, "0.01",
         dimFont},
        {"planNodeSize", "abc", [](const ProjectData& d) { EXPECT_EQ(d.nodeSizeP, 0.01); }, "0.01",
         planNode},
        {"planRotation", "90", [](const ProjectData& d) { EXPECT_EQ(d.zAngRot, 90); }, "90"},
        {"planRotation", "360", [](const ProjectData& d) { EXPECT_EQ(d.zAngRot, 360); }, "360"},
        {"planRotation", "-3", [](const ProjectData& d) { EXPECT_EQ(d.zAngRot, -3); }, "-3"},
        {"planRotation", "360.5", keepsRotation, "0", rotation},
        {"planRotation", "-361", keepsRotation, "0", rotation},
        {"planRotation", "1e6", keepsRotation, "0", rotation},
        {"planRotation", "abc", keepsRotation, "0", rotation},
        {"legHeight", "0,25", [](const ProjectData& d) { EXPECT_EQ(d.zMoLeg, 0.25); }, "0.25"},
        {"legHeight", "-2", [](const ProjectData& d) { EXPECT_EQ(d.zMoLeg, -2); }, "-2"},
        {"legHeight", "x", [](const ProjectData& d) { EXPECT_EQ(d.zMoLeg, 0); }, "0", leg},
        {"legHeight", "2e5", [](const ProjectData& d) { EXPECT_EQ(d.zMoLeg, 0); }, "0", leg},
        {"legHeight", "1e6", [](const ProjectData& d) { EXPECT_EQ(d.zMoLeg, 0); }, "0", leg},
        {"legHeight", "1e39", [](const ProjectData& d) { EXPECT_EQ(d.zMoLeg, 0); }, "0", leg},
        {"dxfText", "0.5.", [](const ProjectData& d) { EXPECT_EQ(d.dxfText, 0.3); }, "0.3",
         textHeight},
        {"dxfText", "abc", [](const ProjectData& d) { EXPECT_EQ(d.dxfText, 0.3); }, "0.3",
         textHeight},
        {"dxfText", "0.5", [](const ProjectData& d) { EXPECT_EQ(d.dxfText, 0.5); }, "0.5"},
        {"dxfText", "0", [](const ProjectData& d) { EXPECT_EQ(d.dxfText, 0.3); }, "0.3",
         textHeight},
        {"dxfText", "-3", [](const ProjectData& d) { EXPECT_EQ(d.dxfText, 0.3); }, "0.3",
         textHeight},
        {"dxfText", "100000", [](const ProjectData& d) { EXPECT_EQ(d.dxfText, 1e5); }, "100000"},
        {"dxfText", "100000.5", [](const ProjectData& d) { EXPECT_EQ(d.dxfText, 0.3); }, "0.3",
         textHeight},
        {"dxfText", "1e6", [](const ProjectData& d) { EXPECT_EQ(d.dxfText, 0.3); }, "0.3",
         textHeight},
        // Beyond what a single-precision reader of the DXF file holds.
        {"dxfText", "1e39", [](const ProjectData& d) { EXPECT_EQ(d.dxfText, 0.3); }, "0.3",
         textHeight},
    };
    // Each case starts from the defaults and a new opening.
    for (const TypedCase& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.text);
        Data().SetDefaults();
        Open();
        // Cleared after Open, so only messages caused by the typing are counted.
        messages.Clear();
        Type(c.field, c.text);
        c.check(Data());
        EXPECT_EQ(Text(c.field).toStdString(), c.shown);
        // A refusal produces exactly one message, and a taken value none.
        EXPECT_EQ(messages.Texts(),
                  c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
        // The settings are checked again after closing, to show that closing does not take the
        // refused text nor change the kept value.
        CloseByReset();
        c.check(Data());
        // The count stays the same as before closing, so closing adds no message of its own.
        EXPECT_EQ(messages.Texts().size(), c.message ? 1u : 0u) << "closing says nothing";
    }
    // A typed turn turns the Plan.
    Data().SetDefaults();
    const PointD end{Line()->points[1].x, Line()->points[1].y};
    Open();
    Type("planRotation", "90");
    // A quarter turn maps (x, y) to (-y, x): (5, 0) goes to (0, 5).
    EXPECT_NEAR(Line()->points[1].x, -end.y, 1e-9);
    EXPECT_NEAR(Line()->points[1].y, end.x, 1e-9);
}

// What the sheet refused never reaches the document: a taken value and the
// refusals after it, saved through the menu and opened in a fresh program,
// which holds, shows and exports what was shown before saving.
TEST_F(PropDlgDocumentTest, RefusedValuesNeverReachTheSavedDocument) {
    // A new folder for the photo, the saved document and the two DXF exports.
    const std::string folder = testenv::NewTempDir("sheet-refused");
    ASSERT_NO_FATAL_FAILURE(LoadPlainPhoto(folder));
    Line();
    Open();
    Type("decimals", "3");
    // gtest builds the failure message only when the check fails, and then the list is not empty.
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    // Each value is outside its field's range. "0" for the dimension font lies below 0.001.
    const std::pair<const char*, const char*> refused[] = {
        {"decimals", "99"},      {"planRotation", "1e6"}, {"photoNodeSize", "-3"},
        {"planNodeSize", "1e6"}, {"planDimFont", "0"},    {"dxfText", "-3"},
    };
    for (const auto& [field, text] : refused)
        Type(field, text);
    // One message per refusal, each starting with "Введите ".
    ASSERT_EQ(messages.Texts().size(), std::size(refused));
    for (const std::string& said : messages.Texts())
        EXPECT_EQ(said.rfind("Введите ", 0), 0u) << said;
    // Escape closes the sheet as the user would.
    QTest::keyClick(Sheet(), Qt::Key_Escape);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The value taken, the others as they were; the same in the fresh program.
    auto expectKept = [this] {
        EXPECT_EQ(Data().iZnak, 3);
        EXPECT_EQ(Data().zAngRot, 0);
        EXPECT_EQ(Data().nodeSize, 1.0);
        EXPECT_EQ(Data().nodeSizeP, 0.01);
        EXPECT_EQ(Data().dimFontPlan, 0.01);
        EXPECT_EQ(Data().dxfText, 0.3);
    };
    expectKept();

    const std::string path = folder + "/settings.mrv";
    messages.Clear();
    // Saved through the menu, as a user saves.
    usermenu::SaveAs(*frame, path);
    // The saved file is read as named streams. The settings are in "commonData", whose element
    // texts carry the values.
    const auto stored = savedfiles::Streams(path);
    ASSERT_EQ(stored.count("commonData"), 1u);
    const std::string& common = stored.at("commonData");
    EXPECT_EQ(savedfiles::ElementText(common, "iZnak"), "3");
    EXPECT_EQ(savedfiles::ElementText(common, "dxfText"), "0.3");
    EXPECT_EQ(savedfiles::ElementText(common, "zAngRot"), "0");
    // Snapshots taken before the restart; the reopened document must draw the Plan and export DXF
    // the same way.
    const QImage shownBefore = ShownPlan();
    const savedfiles::DxfContent dxfBefore = savedfiles::ExportDxf(*frame, folder + "/before.dxf");

    // A fresh program, with state made anew, reads the saved file.
    StartThroughProgram({"mrv"});
    usermenu::Open(*frame, path);
    // Opening the saved file shows no message.
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    expectKept();
    EXPECT_TRUE(windowgrab::DrawnAlike(ShownPlan(), shownBefore));
    const savedfiles::DxfContent dxfAfter = savedfiles::ExportDxf(*frame, folder + "/after.dxf");
    EXPECT_EQ(dxfAfter, dxfBefore) << savedfiles::Describe(dxfAfter) << "\nwas\n"
                                   << savedfiles::Describe(dxfBefore);
}

// Each visibility box stores its flag at once and the views draw by it.
TEST_F(PropDlgTest, VisibilityBoxesReachTheSettingsAndTheViews) {
    // The box name, the setting it switches, and the view whose image must change. ViewId::Other
    // means only the setting is checked, not an image.
    const std::tuple<const char*, bool ProjectData::*, ViewId> boxes[] = {
        {"showTsNode", &ProjectData::bShowTsNode, ViewId::Plan},
        {"showNode", &ProjectData::bShowNode, ViewId::Other},
        {"showOrient", &ProjectData::bShowOrient, ViewId::LeftPhoto},
        {"showDimLine", &ProjectData::bShowDimLine, ViewId::Other},
        {"showText", &ProjectData::bShowText, ViewId::Other},
        {"showLine", &ProjectData::bShowLine, ViewId::Other},
    };
    // The standpoints in sight, beside the palettes.
    frame->FitToWindow(ViewId::Plan);
    // The sheet is opened after fitting the Plan, so the grabs below show the standpoints.
    Open();
    // Index 1 is the "Видим.объектов" page.
    Sheet()->Tabs()->setCurrentIndex(1);
    for (auto [name, field, seen] : boxes) {
        SCOPED_TRACE(name);
        auto* box = Control<QCheckBox>(QString::fromLatin1(name));
        ASSERT_NE(box, nullptr);
        // Every box starts checked.
        EXPECT_TRUE(box->isChecked());
        const QImage shown = seen != ViewId::Other ? Grab(seen) : QImage();
        Click(box);
        // Unchecking clears the flag at once, without any OK step.
        EXPECT_FALSE(Data().*field);
        if (seen != ViewId::Other)
            EXPECT_NE(Grab(seen), shown) << "the view drew without them";
        Click(box);
        EXPECT_TRUE(Data().*field);
        if (seen != ViewId::Other)
            EXPECT_EQ(Grab(seen), shown);
    }
}

// The heights box and its radios switch the labels of the views; the node
// discrepancy box the photo pages' nodes.
TEST_F(PropDlgTest, HeightsAndDiscrepanciesFollowTheirBoxes) {
    // With 0, none of the three radios stands for the chosen heights.
    Data().iRadio3d = 0;
    Open();
    Sheet()->Tabs()->setCurrentIndex(1);
    auto* heights = Control<QCheckBox>("show3d");
    QRadioButton* radios[3] = {Control<QRadioButton>("heightsOnPhoto1"),
                               Control<QRadioButton>("heightsOnPhoto2"),
                               Control<QRadioButton>("heightsOnPlan")};
    // The radios stay disabled while the heights box is unchecked, as it starts.
    for (QRadioButton* r : radios)
        EXPECT_FALSE(r->isEnabled());
    Click(heights);
    for (QRadioButton* r : radios)
        EXPECT_TRUE(r->isEnabled());
    Click(radios[2]);
    // The Plan radio stores 3 and the first photo radio stores 1.
    EXPECT_EQ(Data().iRadio3d, 3);
    EXPECT_TRUE(radios[2]->isChecked());
    Click(radios[0]);
    EXPECT_EQ(Data().iRadio3d, 1);
    // The radios exclude one another, so choosing the first one unchecks the Plan radio.
    EXPECT_FALSE(radios[2]->isChecked());
    // Unchecking the heights box disables the radios again and leaves b3dcoord false after
    // closing.
    Click(heights);
    for (QRadioButton* r : radios)
        EXPECT_FALSE(r->isEnabled());

    auto* delta = Control<QCheckBox>("showDelta");
    // Sets bDeltaNode, and every MapNode on both photo pages takes showDelta at once.
    Click(delta);
    EXPECT_TRUE(Data().bDeltaNode);
    for (ViewId v : {ViewId::LeftPhoto, ViewId::RightPhoto})
        for (Shape* s : frame->ShownPage(v)->nodeList)
            if (auto* node = dynamic_cast<MapNode*>(s))
                EXPECT_TRUE(node->showDelta);

    // Closed by the user, the sheet keeps the heights switch and the tab.
    QTest::keyClick(Sheet(), Qt::Key_Escape);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(frame->IsDialogOpen(D::Prop));
    EXPECT_FALSE(Data().b3dcoord);
    // Escape stored the current tab, index 1, for the next opening.
    EXPECT_EQ(Data().iPageTab1, 1);
}

// Closed by the user the sheet remembers its tab; closed by another command
// it keeps the tab remembered before.
TEST_F(PropDlgTest, SheetReopensOnTheTabTheUserLeftItOn) {
    Open();
    EXPECT_EQ(Sheet()->windowTitle(), QString::fromUtf8("Свойства"));
    // The open sheet is the frame's current mode.
    EXPECT_EQ(FrameState().iMode, ToolMode::PropDialog);
    const QStringList titles{"Св-ва", "Видим.объектов", "DXF", "Цвет"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Sheet()->Tabs()->tabText(i), titles[i]);
    Sheet()->Tabs()->setCurrentIndex(3);
    // close() counts as closing by the user, so index 3 is stored.
    Sheet()->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Data().iPageTab1, 3);
    Open();
    EXPECT_EQ(Sheet()->Tabs()->currentIndex(), 3);
    Sheet()->Tabs()->setCurrentIndex(2);
    frame->OnMoveObject();  // another command closes it
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(frame->IsDialogOpen(D::Prop));
    // Closed by the command, so the later choice of index 2 was not stored.
    EXPECT_EQ(Data().iPageTab1, 3);
    frame->OnMoveObject();
    // The command again: a second choice closes it.
    Open();
    // The sheet is open, so the same command closes it.
    frame->OnProperties();
    EXPECT_FALSE(frame->IsDialogOpen(D::Prop));
}

// The colour buttons set the colour of new dimensions, the OK buttons give
// it to the dimensions drawn.
TEST_F(PropDlgTest, ColoursReachNewAndDrawnDimensions) {
    // One dimension on the left photo page and one on the Plan, drawn before any colour is chosen.
    Manag* left = frame->ShownPage(ViewId::LeftPhoto);
    auto* onPhoto = static_cast<DimLine*>(ShapeRegistry::Create(ToolMode::DimLine));
    left->nodeList.Add(onPhoto);
    auto* onPlan = static_cast<DimLine*>(ShapeRegistry::Create(ToolMode::DimLine));
    Plan().drawList.Add(onPlan);
    std::vector<platform::Rgb> answers{{10, 20, 30}, {40, 50, 60}};
    // The colour handler answers in turn: the first request gets (10, 20, 30), the second (40, 50,
    // 60). It returns the handler it replaced, so that one can be restored.
    const auto previous = platform::SetColorHandler([&](const platform::Rgb&) {
        const platform::Rgb next = answers.front();
        answers.erase(answers.begin());
        return std::optional<platform::Rgb>(next);
    });
    Open();
    Sheet()->Tabs()->setCurrentIndex(3);
    // The colour tab (index 3) is shown first. The photo button sets the photo dimension colour.
    Click(Control<QPushButton>("photoDimColor"));
    EXPECT_EQ(Data().rDimLine, 10);
    EXPECT_EQ(Data().gDimLine, 20);
    EXPECT_EQ(Data().bDimLine, 30);
    Click(Control<QPushButton>("planDimColor"));
    EXPECT_EQ(Data().rDimLineP, 40);
    EXPECT_EQ(Data().gDimLineP, 50);
    EXPECT_EQ(Data().bDimLineP, 60);
    // Restored before the apply buttons, which ask for no colour.
    platform::SetColorHandler(previous);
    // Choosing a colour leaves the dimensions already drawn with their earlier colour (red 252)
    // until their apply button is pressed.
    EXPECT_EQ(onPhoto->rc, 252) << "the drawn ones wait for OK";
    Click(Control<QPushButton>("applyPhotoColor"));
    EXPECT_EQ(std::tuple(onPhoto->rc, onPhoto->gc, onPhoto->bc), std::tuple(10, 20, 30));
    // Each apply button changes only its own kind of dimension.
    EXPECT_EQ(onPlan->rc, 252);
    Click(Control<QPushButton>("applyPlanColor"));
    EXPECT_EQ(std::tuple(onPlan->rc, onPlan->gc, onPlan->bc), std::tuple(40, 50, 60));
    // Created after the choice, so it takes the photo colour. It is deleted here because it was
    // never added to any list.
    auto* fresh = static_cast<DimLine*>(ShapeRegistry::Create(ToolMode::DimLine));
    EXPECT_EQ(fresh->rc, 10) << "new dimensions take the colour";
    delete fresh;
}

// "Создать DXF файл" takes the typed text height and exports the shown Plan;
// a height of zero or below is refused naming the range, and nothing is
// exported until the user decides again.
TEST_F(PropDlgTest, CreateDxfExportsWithTheTypedTextHeight) {
    // The line gives the exported Plan something to hold.
    Line();
    const std::string path = testenv::NewTempDir("sheet-dxf") + "/plan.dxf";
    int asked = 0;
    // The file dialog is replaced: each request is counted and answered with `path`.
    const auto previous =
        platform::SetOpenFileHandler([path, &asked](const platform::OpenFileRequest&) {
            ++asked;
            return std::optional<std::string>(path);
        });
    Open();
    Sheet()->Tabs()->setCurrentIndex(2);
    auto* height = Control<QLineEdit>("dxfText");
    // Set without Enter: pressing "Создать DXF файл" checks the field text itself.
    height->setText("-1");
    Click(Control<QPushButton>("createDxf"));
    EXPECT_EQ(messages.Texts(),
              std::vector<std::string>{"Введите число больше 0 и не больше 100000 м (размер "
                                       "текста для экспорта в формат DXF)."});
    EXPECT_EQ(height->text(), "0.3") << "the kept height shown again";
    // The refusal stops the export before the file dialog is shown, so no file is written.
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(std::filesystem::exists(path));
    messages.Clear();
    // Taken by the button press: the setting becomes 0.75 and the export uses it.
    height->setText("0.75");  // typed, not yet taken
    Click(Control<QPushButton>("createDxf"));
    // The old file dialog handler is restored only after the second press.
    platform::SetOpenFileHandler(previous);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Data().dxfText, 0.75);
    ASSERT_TRUE(std::filesystem::exists(path));
    // Read in binary so the CRLF line ends stay as written.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // In DXF, group code 40 gives the text height, so the typed 0.75 is the label height in the
    // file.
    EXPECT_NE(text.str().find("40\r\n0.75\r\n"), std::string::npos) << "label height in the file";
    EXPECT_TRUE(messages.Texts().empty());
}

}  // namespace
