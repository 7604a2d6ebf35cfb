#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/OrientDlg.h"
#include "model/PlanManagers.h"
#include "model/PlanTurn.h"
#include "platform/MessageBox.h"
#include "platform/Numbers.h"
#include "tests/app/SavedFiles.h"
#include "tests/app/SheetStage.h"
#include "tests/app/TwoPhotos.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestEnvironment.h"

namespace {

// What the user does after typing, without Enter, into a field.
enum class Then {
    Enter,
    OwnArrow,    // the field's up arrow
    OtherArrow,  // the up arrow of another field of the tab
    OwnButton,   // the button beside the field
    OtherTab,    // another tab of the sheet clicked
    PlanClick,   // a click on the Plan, which makes the main window active
    Esc,
    CloseBox,
    CtrlS,
};

const char* Words(Then then) {
    switch (then) {
        case Then::Enter:
            return "Enter";
        case Then::OwnArrow:
            return "its arrow";
        case Then::OtherArrow:
            return "another field's arrow";
        case Then::OwnButton:
            return "its button";
        case Then::OtherTab:
            return "another tab";
        case Then::PlanClick:
            return "a click on the Plan";
        case Then::Esc:
            return "Esc";
        case Then::CloseBox:
            return "the close box";
        case Then::CtrlS:
            return "Ctrl+S";
    }
    return "?";
}

// A field of the sheet: what is typed into it, the value that stands for,
// the value after its up arrow from there, and where the value is kept.
struct SheetField {
    const char* name;
    const char* typed;
    double taken;
    std::optional<double> stepped;  // none: the field has no arrows
    const char* element;            // in the saved settings
    std::function<double(const ProjectSettings&)> value;
    const char* button = nullptr;
};

const std::vector<SheetField>& SheetFields() {
    static const std::vector<SheetField> fields = {
        {"decimals", "1", 1, 2, "iZnak", [](const ProjectSettings& d) { return double(d.iZnak); }},
        {"photoNodeSize", "2,5", 2.5, 2.6, "nodeSize",
         [](const ProjectSettings& d) { return d.nodeSize; }},
        {"planNodeSize", "0,05", 0.05, 0.052, "nodeSizeP",
         [](const ProjectSettings& d) { return d.nodeSizeP; }},
        {"planDimFont", "0.02", 0.02, 0.022, "dimFontPlan",
         [](const ProjectSettings& d) { return d.dimFontPlan; }},
        {"planRotation", "90", 90, 91, "zAngRot",
         [](const ProjectSettings& d) { return d.zAngRot; }},
        {"legHeight", "0,25", 0.25, std::nullopt, "zMoLeg",
         [](const ProjectSettings& d) { return d.zMoLeg; }, "legHeightOk"},
        {"dxfText", "0.5", 0.5, std::nullopt, "dxfText",
         [](const ProjectSettings& d) { return d.dxfText; }, "createDxf"},
    };
    return fields;
}

class TypedValuesUsedTest : public SheetStage {
protected:
    void SetUp() override {
        PlanStage::SetUp();
        StartThroughProgram({"mrv"});
        twophotos::Stage(*frame, used);
        folder = testenv::NewTempDir("typed-used");
    }

    // The sheet afresh over a document of a new document's settings.
    void Fresh() {
        frame->ResetMode(false);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Data().SetDefaults();
        OpenSheet();
        messages.Clear();
    }

    // Does `then` after typing into `field`; the saved settings when it
    // saved.
    std::string Do(const SheetField& field, Then then) {
        testenv::ScriptedFileDialogs dialogs;
        const std::string saved = folder + "/" + std::to_string(++saves) + ".mrv";
        dialogs.answers = {saved};
        switch (then) {
            case Then::Enter:
                QTest::keyClick(Field(field.name), Qt::Key_Return);
                break;
            case Then::OwnArrow:
                Arrow(field.name, true);
                break;
            case Then::OtherArrow:
                Arrow(field.name == std::string("decimals") ? "photoNodeSize" : "decimals", true);
                break;
            case Then::OwnButton:
                QTest::mouseClick(Control<QPushButton>(field.button), Qt::LeftButton);
                break;
            case Then::OtherTab: {
                QTabBar* bar = Sheet()->Tabs()->tabBar();
                const int other = Sheet()->Tabs()->currentIndex() == 3 ? 0 : 3;
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(other).center());
                EXPECT_EQ(Sheet()->Tabs()->currentIndex(), other);
                break;
            }
            case Then::PlanClick:
                QApplication::setActiveWindow(frame.get());
                QTest::mouseClick(view, Qt::LeftButton, {}, view->rect().center());
                break;
            case Then::Esc:
                CloseWithEsc();
                break;
            case Then::CloseBox:
                Sheet()->close();
                QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                EXPECT_FALSE(frame->IsDialogOpen(D::Prop));
                break;
            case Then::CtrlS: {
                QTest::keyClick(Field(field.name), Qt::Key_S, Qt::ControlModifier);
                QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                const std::string path = Data().docPath;
                EXPECT_TRUE(std::filesystem::exists(path)) << path;
                return savedfiles::Streams(path)["commonData"];
            }
        }
        QApplication::processEvents();
        return {};
    }

    std::vector<scene::TrueCamera> used;
    std::string folder;
    int saves = 0;
};

}  // namespace

// Every way a field's text is used takes the text typed, Enter or no Enter:
// the field's arrows step from it, another field's arrow, button or tab, a
// click on the Plan, Esc, the close box and Ctrl+S keep it. The value is the
// one typed (as the document keeps it), in the settings, in the field and in
// the saved file, and nothing is said.
TEST_F(TypedValuesUsedTest, TheSheetTakesTheTypedTextWhateverUsesItNext) {
    for (const SheetField& field : SheetFields()) {
        std::vector<Then> thens = {Then::Enter, Then::OtherTab, Then::PlanClick,
                                   Then::Esc,   Then::CloseBox, Then::CtrlS};
        if (field.stepped) {
            thens.push_back(Then::OwnArrow);
            thens.push_back(Then::OtherArrow);
        }
        if (field.button)
            thens.push_back(Then::OwnButton);
        for (Then then : thens) {
            SCOPED_TRACE(std::string(field.name) + " <" + field.typed + "> then " + Words(then));
            Fresh();
            const ProjectSettings before = Data();
            ASSERT_NO_FATAL_FAILURE(TypeOnly(field.name, field.typed));
            const std::string saved = Do(field, then);
            const double expected = then == Then::OwnArrow ? *field.stepped : field.taken;
            EXPECT_EQ(field.value(Data()), expected);
            if (then == Then::OtherArrow) {
                if (field.name == std::string("decimals")) {
                    EXPECT_FLOAT_EQ(float(Data().nodeSize), float(before.nodeSize) + 0.1f);
                } else {
                    EXPECT_EQ(Data().iZnak, before.iZnak + 1) << "the other arrow stepped";
                }
            }
            if (then == Then::CtrlS) {
                EXPECT_EQ(savedfiles::ElementText(saved, field.element),
                          platform::FormatGeneral(expected, 6));
            }
            if (Sheet() && Sheet()->isVisible()) {
                EXPECT_EQ(Text(field.name), platform::FormatGeneral(expected, 6));
            }
            EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        }
    }
}

// A text the field cannot take is refused by whatever uses it, with the
// message naming the field and its range: the value stays, the field shows
// it, an arrow steps nothing, a button does nothing, a close or a save goes
// on with the value kept.
TEST_F(TypedValuesUsedTest, TextTheFieldRefusesIsToldByWhateverUsesIt) {
    struct Case {
        const char* field;
        const char* typed;
        Then then;
        const char* message;
    };
    const Case cases[] = {
        {"photoNodeSize", "2000", Then::OwnArrow,
         "Введите число от 0.5 до 1000 (шрифт узлов на снимке)."},
        {"planRotation", "abc", Then::OwnArrow,
         "Введите число от -360 до 360 (разворот плана в градусах)."},
        {"planDimFont", "1001", Then::OtherArrow,
         "Введите число от 0.001 до 1000 м (шрифт размеров на Плане в метрах)."},
        {"decimals", "4", Then::Esc,
         "Введите целое число от 1 до 3 (знаков после запятой на размерной линии)."},
        {"planNodeSize", "0.0005", Then::CloseBox,
         "Введите число от 0.001 до 1000 м (шрифт узлов на Плане в метрах)."},
        {"legHeight", "x", Then::CtrlS,
         "Введите число от -100000 до 100000 м (высота ножки мерного объекта в метрах)."},
        {"dxfText", "0", Then::OwnButton,
         "Введите число больше 0 и не больше 100000 м (размер текста для экспорта в формат "
         "DXF)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " <" + c.typed + "> then " + Words(c.then));
        const SheetField* field = nullptr;
        for (const SheetField& f : SheetFields())
            if (f.name == std::string(c.field))
                field = &f;
        ASSERT_NE(field, nullptr);
        Fresh();
        const ProjectSettings before = Data();
        const double kept = field->value(before);
        ASSERT_NO_FATAL_FAILURE(TypeOnly(c.field, c.typed));
        const std::string saved = Do(*field, c.then);
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{c.message});
        EXPECT_EQ(field->value(Data()), kept);
        if (Sheet() && Sheet()->isVisible()) {
            EXPECT_EQ(Text(c.field), platform::FormatGeneral(kept, 6));
        }
        if (c.then == Then::OtherArrow) {
            EXPECT_EQ(Data().iZnak, before.iZnak) << "nothing stepped after a refusal";
        }
        if (c.then == Then::CtrlS) {
            EXPECT_EQ(savedfiles::ElementText(saved, field->element),
                      platform::FormatGeneral(kept, 6));
        }
        if (c.then == Then::OwnButton) {
            EXPECT_FALSE(std::filesystem::exists(folder + "/" + std::to_string(saves) + ".mrv"))
                << "nothing exported";
        }
    }
}

// On the general plan, which is not turned, a turn typed and an arrow
// clicked bring one refusal, though the box takes the keyboard from the
// field (which then reports its text as finished): the turn stays.
TEST_F(TypedValuesUsedTest, TheGeneralPlanIsRefusedOnceForATypedTurnAndAnArrow) {
    frame->plans.Show(0);
    ASSERT_TRUE(frame->plans.IsGeneralPlanShown());
    Fresh();
    std::vector<std::string> said;
    // A box as the window system shows it: it takes the keyboard.
    const platform::MessageBoxHandler previous =
        platform::SetMessageBoxHandler([&said](const platform::MessageRequest& r) {
            said.push_back(r.text);
            if (QWidget* focus = QApplication::focusWidget())
                focus->clearFocus();
            return platform::MsgResult::Ok;
        });
    for (bool up : {true, false}) {
        said.clear();
        ASSERT_NO_FATAL_FAILURE(TypeOnly("planRotation", "90"));
        Arrow("planRotation", up);
        EXPECT_EQ(said, std::vector<std::string>{kGeneralPlanNotTurned});
        EXPECT_EQ(Text("planRotation"), "0");
        EXPECT_EQ(Data().zAngRot, 0);
    }
    platform::SetMessageBoxHandler(previous);
}

// "Установка ориентира": the sides typed are taken by Enter, the kind's
// choice, «Расп. квадрат», Esc, the close box and Ctrl+S, to the digits the
// document keeps; a photo stepped to leaves them as typed.
TEST_F(TypedValuesUsedTest, TheMeasuringObjectDialogTakesTheTypedSides) {
    enum class Side { Enter, Kind, Recognise, Step, Esc, CloseBox, CtrlS };
    struct Case {
        const char* what;
        Side then;
        const char* ab;
        const char* bc;  // null: a square
        double takenAB, takenBC;
    };
    const Case cases[] = {
        {"Enter", Side::Enter, "2,5", "1.25", 2.5, 1.25},
        {"the kind chosen", Side::Kind, "2.5", "1,25", 2.5, 1.25},
        {"«Расп. квадрат»", Side::Recognise, "0.123456789", nullptr, 0.123457, 0.123457},
        {"a photo stepped to", Side::Step, "2.5", "1.25", 2.5, 1.25},
        {"Esc", Side::Esc, "3.456789012", "1.5", 3.45679, 1.5},
        {"the close box", Side::CloseBox, "2.5", nullptr, 2.5, 2.5},
        {"Ctrl+S", Side::CtrlS, "2.5", "1.25", 2.5, 1.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        frame->ResetMode(false);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Data().iMoType = c.bc ? 1 : 0;
        frame->Action(32775)->trigger();
        OrientDlg* dialog = OrientDlgInstance();
        ASSERT_NE(dialog, nullptr);
        QApplication::setActiveWindow(dialog);
        messages.Clear();
        auto type = [&](const char* id, const char* text) {
            auto* edit = dialog->findChild<QLineEdit*>(id);
            ASSERT_NE(edit, nullptr);
            edit->setFocus();
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Backspace);
            QTest::keyClicks(edit, QString::fromUtf8(text));
        };
        type("1036", c.ab);
        if (c.bc)
            type("1037", c.bc);
        QLineEdit* focused = dialog->findChild<QLineEdit*>(c.bc ? "1037" : "1036");
        testenv::ScriptedFileDialogs dialogs;
        const std::string path = folder + "/sides" + std::to_string(++saves) + ".mrv";
        dialogs.answers = {path};
        std::string common;
        bool closed = false;
        switch (c.then) {
            case Side::Enter:
                QTest::keyClick(focused, Qt::Key_Return);
                break;
            case Side::Kind: {
                // The same kind chosen again from the list.
                auto* kind = dialog->findChild<QComboBox*>("10153");
                kind->setFocus();
                QTest::keyClick(kind, Qt::Key_Down);
                QTest::keyClick(kind, Qt::Key_Up);
                break;
            }
            case Side::Recognise:
                QTest::mouseClick(dialog->findChild<QPushButton*>("10428"), Qt::LeftButton);
                EXPECT_EQ(frame->photoSet.dABi, c.takenAB) << "the sides the poses are made with";
                break;
            case Side::Step:
                frame->RefreshOrientDlgStatus();  // what a photo stepped to asks
                EXPECT_EQ(dialog->findChild<QLineEdit*>("1036")->text(), c.ab);
                QTest::keyClick(focused, Qt::Key_Return);
                break;
            case Side::Esc:
                QTest::keyClick(focused, Qt::Key_Escape);
                closed = true;
                break;
            case Side::CloseBox:
                dialog->close();
                closed = true;
                break;
            case Side::CtrlS:
                QTest::keyClick(focused, Qt::Key_S, Qt::ControlModifier);
                common = savedfiles::Streams(Data().docPath)["commonData"];
                closed = true;
                break;
        }
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        if (closed) {
            EXPECT_FALSE(frame->IsDialogOpen(D::Orient));
            EXPECT_EQ(frame->photoSet.dABi, c.takenAB);
            EXPECT_EQ(frame->photoSet.dBCi, c.takenBC);
        } else {
            ASSERT_EQ(OrientDlgInstance(), dialog);
            EXPECT_EQ(dialog->sideAB, c.takenAB);
            EXPECT_EQ(dialog->sideBC, c.takenBC);
            EXPECT_EQ(dialog->findChild<QLineEdit*>("1036")->text().toStdString(),
                      platform::FormatGeneral(c.takenAB, 6));
        }
        if (!common.empty()) {
            EXPECT_EQ(savedfiles::ElementText(common, "dABi"),
                      platform::FormatGeneral(c.takenAB, 6));
            EXPECT_EQ(savedfiles::ElementText(common, "dBCi"),
                      platform::FormatGeneral(c.takenBC, 6));
        }
    }
    // A side the dialog refuses stops the recognition, told why.
    frame->ResetMode(false);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Data().iMoType = 0;
    frame->Action(32775)->trigger();
    OrientDlg* dialog = OrientDlgInstance();
    ASSERT_NE(dialog, nullptr);
    const double kept = frame->photoSet.dABi;
    messages.Clear();
    auto* ab = dialog->findChild<QLineEdit*>("1036");
    ab->setFocus();
    ab->selectAll();
    QTest::keyClicks(ab, "0.005");
    QTest::mouseClick(dialog->findChild<QPushButton*>("10428"), Qt::LeftButton);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{OrientDlg::kBadSideMessage});
    EXPECT_EQ(frame->photoSet.dABi, kept);
}

// "Вращение осей" shows its totals only: nothing typed reaches its edits,
// so every click turns from the totals shown.
TEST_F(TypedValuesUsedTest, TheAxisDialogsTotalsCannotBeTypedOver) {
    QTest::keyClick(frame->View(ViewId::Plan), Qt::Key_R);
    QDialog* dialog = frame->DialogOf(D::RotAxis);
    ASSERT_NE(dialog, nullptr);
    QApplication::setActiveWindow(dialog);
    for (const char* id : {"10334", "10336", "10338"}) {
        auto* edit = dialog->findChild<QLineEdit*>(id);
        ASSERT_NE(edit, nullptr);
        EXPECT_TRUE(edit->isReadOnly()) << id;
        edit->setFocus();
        QTest::keyClicks(edit, "45");
        EXPECT_EQ(edit->text(), "0") << id;
    }
    dialog->findChild<QAbstractSpinBox*>("10339")->stepUp();
    EXPECT_EQ(Data().zAngRot, 1);
    EXPECT_TRUE(messages.Texts().empty());
}
