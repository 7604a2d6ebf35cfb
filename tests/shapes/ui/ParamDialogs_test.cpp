/*
 * Drives the line parameter dialog and the map node info dialog on their own, without the main
 * window. Each test builds a dialog from given values, works its controls by object name, calls
 * the OK handler and then checks whether the dialog was accepted and what it returned or wrote
 * back to the node. Rows of cases run under SCOPED_TRACE, so a failing row names itself.
 */
#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>

#include "model/BaseDraw.h"
#include "model/MapNode.h"
#include "platform/MessageBox.h"
#include "shapes/ui/MapNodeInfoDlg.h"
#include "shapes/ui/ParamDlg1.h"

namespace {

// Looks a child up by object name. A missing widget fails the check and reports the id, but the
// test goes on.
template <class W>
W* Control(QWidget& dialog, const char* id) {
    W* w = dialog.findChild<W*>(id);
    EXPECT_NE(w, nullptr) << id;
    return w;
}

// A line-mode parameter set on layer 50. SpinsAndTypedValues counts its layer steps from this 50:
// 50 − 1 − 1 + 1 gives the "49" it expects.
ShapeParams LineParams(int dashType, double width = 0.05) {
    ShapeParams p;
    p.lineMode = true;
    p.dashType = dashType;
    p.width = width;
    p.layer = 50;
    return p;
}

}  // namespace

// The type list opens on the line's type; OK gives the type chosen, or the
// one given when none was (types the list does not offer, objects that are
// not lines).
TEST(ParamDlg1, LineTypeIsOfferedForLinesAndKeptWithoutAChoice) {
    // given is the type passed in, shown the combo index on opening (−1 for none), pick the index
    // chosen (−1 to leave it) and chosen the dashType OK must return.
    struct Case {
        bool line;
        int given, shown, pick, chosen;
    };
    // kDashDashDot opens on "осевая" (index 1), and picking index 2 returns kDashDash. Types 6 and
    // 2 are not offered, so the combo opens empty. OK on type 6 then keeps 6, while picking index
    // 1 on type 2 returns kDashDashDot.
    const Case cases[] = {
        {true, BaseDraw::kDashSolid, 0, -1, BaseDraw::kDashSolid},
        {true, BaseDraw::kDashDashDot, 1, 2, BaseDraw::kDashDash},
        {true, BaseDraw::kDashDash, 2, 0, BaseDraw::kDashSolid},
        {true, 6, -1, -1, 6},
        {true, 2, -1, 1, BaseDraw::kDashDashDot},
        {false, BaseDraw::kDashDashDot, -1, -1, BaseDraw::kDashDashDot},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line << ", type " << c.given);
        ShapeParams given = LineParams(c.given);
        given.lineMode = c.line;
        ParamDlg1 dlg(given);
        auto* combo = Control<QComboBox>(dlg, "10225");
        // The type list, the width and the two controls after it are enabled only for lines. The
        // layer stays enabled for every object.
        for (const char* id : {"10225", "10228", "10229", "10230"})
            EXPECT_EQ(Control<QWidget>(dlg, id)->isEnabled(), c.line) << id;
        EXPECT_TRUE(Control<QWidget>(dlg, "10373")->isEnabled());
        if (c.line) {
            ASSERT_EQ(combo->count(), 3);
            EXPECT_EQ(combo->itemText(0), QStringLiteral("сплошная"));
            EXPECT_EQ(combo->itemText(1), QStringLiteral("осевая"));
            EXPECT_EQ(combo->itemText(2), QStringLiteral("прерывистая"));
        }
        EXPECT_EQ(combo->currentIndex(), c.shown);
        if (c.pick >= 0)
            combo->setCurrentIndex(c.pick);
        dlg.OnOkClicked();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(dlg.Result().dashType, c.chosen);
    }
}

// The width steps by 0.02 and stops above zero; the layer steps by one
// either way; typed values count; what is not a number keeps the dialog open.
TEST(ParamDlg1, SpinsAndTypedValues) {
    platform::MessageRecorder messages;
    ParamDlg1 dlg(LineParams(0, 0.05));
    auto* width = Control<QAbstractSpinBox>(dlg, "10228");
    auto* layer = Control<QAbstractSpinBox>(dlg, "10373");
    // Steps of 0.02 from 0.05 give 0.03, then 0.01, and the next step down leaves 0.01 because
    // zero is not allowed. One step up then shows 0.03.
    for (const char* shown : {"0.03", "0.01", "0.01"}) {
        width->stepDown();
        EXPECT_EQ(width->text(), QString::fromLatin1(shown));
    }
    width->stepUp();
    EXPECT_EQ(width->text(), QStringLiteral("0.03"));
    layer->stepDown();
    layer->stepDown();
    layer->stepUp();
    EXPECT_EQ(layer->text(), QStringLiteral("49"));

    // The text is typed into the spin's own line edit, and the step counts from it: 0.5 + 0.02 =
    // 0.52.
    width->findChild<QLineEdit*>()->setText(QStringLiteral("0.5"));
    width->stepUp();
    EXPECT_EQ(width->text(), QStringLiteral("0.52")) << "the step starts from the typed width";

    // A layer that is not a number keeps the dialog open with one message that names the field.
    layer->findChild<QLineEdit*>()->setText(QStringLiteral("пять"));
    dlg.OnOkClicked();
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"«Номер слоя»: введите число."});

    // A negative layer is accepted. OnColor sets the colour directly, with no colour dialog
    // involved.
    layer->findChild<QLineEdit*>()->setText(QStringLiteral("-3"));
    dlg.OnColor(QColor(1, 2, 3));
    dlg.OnOkClicked();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    const ShapeParams& r = dlg.Result();
    EXPECT_DOUBLE_EQ(r.width, 0.52);
    EXPECT_EQ(r.layer, -3);
    EXPECT_EQ((std::vector<int>{r.r, r.g, r.b}), (std::vector<int>{1, 2, 3}));
}

// The node's label heads the dialog; clicking into the description ticks
// "Описание"; an empty description is never shown, whatever the tick says.
TEST(MapNodeInfoDlg, ShowsTheNodeAndDecidesWhatIsShown) {
    // typed null leaves the text as shown, and focus sends a focus-in to the description box.
    struct Case {
        bool showInfo;
        const char* typed;  // null: leave the text as shown
        bool focus;
        bool shownAfter;
        const char* infoAfter;
    };
    // Focus ticks "Описание", so the first row shows the info, while an emptied description stays
    // hidden even when ticked.
    const Case cases[] = {
        {false, nullptr, true, true, "столб"},
        {false, nullptr, false, false, "столб"},
        {true, "", false, false, ""},
        {false, "", true, false, ""},
        {true, "знак\nдорожный", false, true, "знак\nдорожный"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "typed " << (c.typed ? c.typed : "(none)"));
        MapNode node;
        node.SetLabel("7 (2)");
        node.SetInfo("столб");
        node.bShowNomer = false;
        node.bShowInfo = c.showInfo;
        MapNodeInfoDlg dlg;
        dlg.SetNode(&node);
        EXPECT_EQ(Control<QLabel>(dlg, "10387")->text(), QStringLiteral("Узел 7 (2)"));
        EXPECT_FALSE(Control<QCheckBox>(dlg, "10391")->isChecked());
        EXPECT_EQ(Control<QCheckBox>(dlg, "10379")->isChecked(), c.showInfo);
        auto* text = Control<QTextEdit>(dlg, "10390");
        EXPECT_EQ(text->toPlainText(), QStringLiteral("столб"));
        if (c.focus) {
            // The event is sent straight to the text box, and the dialog's reaction to it is what
            // ticks the box.
            QFocusEvent focus(QEvent::FocusIn);
            QApplication::sendEvent(text, &focus);
            EXPECT_TRUE(Control<QCheckBox>(dlg, "10379")->isChecked());
        }
        if (c.typed)
            text->setPlainText(QString::fromUtf8(c.typed));
        dlg.OnOkClicked();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(node.bShowInfo, c.shownAfter);
        EXPECT_EQ(node.GetInfo(), c.infoAfter);
        // The number box opened unticked, so OK writes false back.
        EXPECT_FALSE(node.bShowNomer);
    }
}
