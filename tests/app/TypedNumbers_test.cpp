#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

#include "app/OrientDlg.h"
#include "app/PropDlg.h"
#include "crater/ui/Vor2Page1.h"
#include "crater/ui/Vor2Page2.h"
#include "crater/ui/VoronkaDlg.h"
#include "crater/ui/VoronkaPage1.h"
#include "model/MapNode.h"
#include "model/Settings.h"
#include "platform/ui/NumberEdit.h"
#include "shapes/ui/ParamDlg1.h"
#include "shapes/ui/SplineDlg.h"
#include "tests/shapes/ui/PanelStage.h"
#include "tests/support/ScriptedParamDialogs.h"

namespace {

using numberedit::Length;

// A typed number field of the program as the user reaches it: how its
// dialog opens, the edit, what takes the text (the field's OK, its arrow,
// Enter, the wizard's next step) and the value the text stands for.
struct NumberField {
    const char* name;
    std::function<void()> open;
    std::function<QLineEdit*()> edit;
    std::function<void()> take;
    std::function<double()> value;
    double commaTaken;  // the value after `comma` was taken
    Length length = Length::None;
    const char* comma = "2,5";  // a number typed with a decimal comma
    // A settings field, whose value is in effect as soon as it is taken:
    // every refusal names its range, and the field shows the value in effect
    // again. Null for a field whose refused text stays for correction.
    const char* range = nullptr;
    // A field whose every refusal is this one message naming its range,
    // the refused text staying for correction.
    const char* refusal = nullptr;
    // The field as its refusals name it; null: unnamed.
    const char* label = nullptr;
    // A field with a range of its own: the refusal of a number beyond it.
    const char* beyond = nullptr;
};

class TypedNumbersTest : public PanelStage {
protected:
    // Every tool dialog closed, then one opened as its command does.
    void Fresh(const std::function<void()>& open) {
        frame->ResetMode(false);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        open();
        QApplication::processEvents();
    }
    void OpenLinePanelOn(int kind) {
        OpenPanel();
        Kind(kind);
    }
    SplineDlg* Curves() {
        return qobject_cast<SplineDlg*>(frame->DialogOf(CMainFrame::Dialog::Spline));
    }
    PropDlg* Sheet() { return qobject_cast<PropDlg*>(frame->DialogOf(CMainFrame::Dialog::Prop)); }
    QLineEdit* SheetField(const char* name) {
        auto* edit = Sheet()->findChild<QLineEdit*>(QString::fromLatin1(name));
        for (QWidget* w = edit; w; w = w->parentWidget())
            if (w->parentWidget() && w->parentWidget()->parentWidget() == Sheet()->Tabs())
                Sheet()->Tabs()->setCurrentWidget(w);
        return edit;
    }
    // Enter in the sheet's field: where it takes what was typed.
    void Enter(QLineEdit* edit) {
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Return);
    }
    VoronkaDlg* Wizard() {
        return qobject_cast<VoronkaDlg*>(frame->DialogOf(CMainFrame::Dialog::Voronka));
    }
    // The crater command (Ctrl+H).
    void OpenWizard() { frame->ToggleVoronkaDlg(); }
    // The wizard on a crater outlined on five Plan nodes, on its soil page:
    // the wizard goes on from its first page only with a crater.
    void OpenWizardOnLayers() {
        if (!craterNodes_) {
            // Nodes of the usual size: the settings' rows above may have
            // left them a metre or more wide, covering each other.
            ProjectData defaults;
            frame->projectData.nodeSizeP = defaults.nodeSizeP;
            for (int i = 0; i < 5; ++i)
                Plan().AddNodePair(kCraterNodes[i], 1 + i, 1, 2, &craterPhotos_[2 * i],
                                   &craterPhotos_[2 * i + 1]);
            craterNodes_ = true;
        }
        OpenWizard();
        Wizard()->Page1()->createButton->click();
        // The main window active, as the user's first click there makes it.
        QApplication::setActiveWindow(frame);
        view->setFocus();
        QApplication::processEvents();
        for (const Point3D& p : kCraterNodes)
            Click(p.x, p.y);
        Wizard()->nextButton->click();
    }
    // The measuring object's dialog on the triangle, whose two sides are typed.
    void OpenSides() {
        frame->projectData.iMoType = 1;
        frame->Action(32775)->trigger();
    }
    QLineEdit* Side(const char* id) {
        return OrientDlgInstance() ? OrientDlgInstance()->findChild<QLineEdit*>(id) : nullptr;
    }

    std::vector<NumberField> Fields() {
        ProjectData& data = frame->projectData;
        auto sheet = [this](const char* name, const char* range, std::function<double()> value,
                            double comma, Length length = Length::None, const char* typed = "2,5") {
            return NumberField{name,
                               [this] { frame->OnProperties(); },
                               [this, name] { return SheetField(name); },
                               [this, name] { Enter(SheetField(name)); },
                               std::move(value),
                               comma,
                               length,
                               typed,
                               range};
        };
        return {
            {"line distance",
             [this] {
                 OpenLinePanelOn(1);
                 Panel()->EnableDistanceEdit(true);
                 Panel()->EnableDistanceOk(true);
             },
             [this] { return Control<QLineEdit>("10195"); }, [this] { Press("10196"); },
             [this] { return Panel()->distance; }, 2.5, Length::Metres, "2,5", nullptr, nullptr,
             "Расстояние"},
            {"line X", [this] { OpenLinePanelOn(4); },
             [this] { return Control<QLineEdit>("10203"); }, [this] { Press("1012"); },
             [this] { return Panel()->x; }, 2.5, Length::Metres, "2,5", nullptr, nullptr,
             "Координата, XY: X"},
            {"line Y", [this] { OpenLinePanelOn(4); },
             [this] { return Control<QLineEdit>("10204"); }, [this] { Press("1012"); },
             [this] { return Panel()->y; }, 2.5, Length::Metres, "2,5", nullptr, nullptr,
             "Координата, XY: Y"},
            {"fillet radius", [this] { OpenLinePanelOn(5); },
             [this] { return Control<QLineEdit>("10208"); }, [this] { Press("10181"); },
             [&data] { return data.filletRadius; }, 2.5, Length::Metres, "2,5", nullptr, nullptr,
             "Радиус"},
            {"line width", [this] { OpenLinePanelOn(4); },
             [this] { return Control<QLineEdit>("10210"); },
             [this] { Control<QAbstractSpinBox>("10211")->stepBy(1); },
             [&data] { return data.lineWidth; }, 0.51, Length::PenWidth, "0,5", nullptr, nullptr,
             "Толщина, м"},
            {"curve width", [this] { frame->OnSpline(); }, [this] { return Curves()->widthEdit; },
             [this] { Curves()->widthSpin->stepBy(1); }, [&data] { return data.lineWidth; }, 0.51,
             Length::PenWidth, "0,5", nullptr, nullptr, "Толщина, м"},
            {"measuring object side AB", [this] { OpenSides(); }, [this] { return Side("1036"); },
             [this] { Enter(Side("1036")); }, [this] { return OrientDlgInstance()->sideAB; }, 2.5,
             Length::Metres, "2,5", nullptr, OrientDlg::kBadSideMessage},
            {"measuring object side BC", [this] { OpenSides(); }, [this] { return Side("1037"); },
             [this] { Enter(Side("1037")); }, [this] { return OrientDlgInstance()->sideBC; }, 2.5,
             Length::Metres, "2,5", nullptr, OrientDlg::kBadSideMessage},
            // The decimals are a whole number.
            sheet(
                "decimals",
                "Введите целое число от 1 до 3 (знаков после запятой на размерной линии).",
                [&data] { return double(data.iZnak); }, 3, Length::None, "3,0"),
            sheet(
                "photoNodeSize", "Введите число от 0.5 до 1000 (шрифт узлов на снимке).",
                [&data] { return data.nodeSize; }, 2.5),
            sheet(
                "planNodeSize", "Введите число от 0.001 до 1000 м (шрифт узлов на Плане в метрах).",
                [&data] { return data.nodeSizeP; }, 2.5),
            sheet(
                "planDimFont",
                "Введите число от 0.001 до 1000 м (шрифт размеров на Плане в метрах).",
                [&data] { return data.dimFontPlan; }, 2.5),
            sheet(
                "planRotation", "Введите число от -360 до 360 (разворот плана в градусах).",
                [&data] { return data.zAngRot; }, 2.5),
            sheet(
                "legHeight",
                "Введите число от -100000 до 100000 м (высота ножки мерного объекта в метрах).",
                [&data] { return data.zMoLeg; }, 2.5, Length::Metres),
            sheet(
                "dxfText",
                "Введите число больше 0 и не больше 100000 м (размер текста для экспорта в "
                "формат DXF).",
                [&data] { return data.dxfText; }, 2.5, Length::Metres),
            {"crater depth", [this] { OpenWizard(); },
             [this] { return Wizard()->Page1()->depthEdit; },
             [this] { Wizard()->nextButton->click(); },
             [this] { return Wizard()->Page1()->acceptedDepth; }, 2.5, Length::Metres, "2,5",
             nullptr, nullptr, "Глубина воронки: принятое значение, м"},
            {"crater radius", [this] { OpenWizard(); },
             [this] { return Wizard()->Page1()->radiusEdit; },
             [this] { Wizard()->nextButton->click(); },
             [this] { return Wizard()->Page1()->acceptedRadius; }, 2.5, Length::Metres, "2,5",
             nullptr, nullptr, "Радиус воронки: принятое значение, м",
             "Введите число от 0 до 100000 м."},
            {"layer consumption", [this] { OpenWizardOnLayers(); },
             [this] { return Wizard()->Page2()->Layer(0)->consumptionEdit; },
             [this] { Wizard()->nextButton->click(); },
             [this] { return Wizard()->Page2()->Layer(0)->consumption; }, 2.5, Length::None, "2,5",
             nullptr, nullptr, "Удельный расход: принятое значение, кг/м^3"},
        };
    }

    const Point3D kCraterNodes[5] = {
        {2, 4, 0.1}, {4, 8, 0.2}, {8, 6, 0.15}, {6, 2, 0.05}, {5, 5, -1.6}};
    MapNode craterPhotos_[10];
    bool craterNodes_ = false;
};

}  // namespace

// Every typed number field: a text that is no number, and a length beyond
// the scene, are refused with their message and nothing changes; the text
// stays for correction, or in a settings field, whose value is in effect
// once taken, the message names the range and the field shows the value in
// effect again. A decimal comma is taken.
TEST_F(TypedNumbersTest, EveryFieldRefusesWhatIsNoNumberAndTakesACommaDecimal) {
    for (const NumberField& field : Fields()) {
        struct Case {
            const char* text;
            std::string message;  // empty: taken
        };
        std::vector<Case> cases = {{"abc", "Введите число."},
                                   {"", "Введите число."},
                                   {"1.5x", "Введите число."},
                                   {field.comma, ""}};
        if (field.length == Length::Metres)
            cases.push_back({"100000.5", field.beyond
                                             ? field.beyond
                                             : numberedit::BeyondSceneMessage(Length::Metres)});
        if (field.length == Length::PenWidth)
            for (const char* wide : {"1e6", "1,01", "-0,1", "1e999"})
                cases.push_back({wide, numberedit::BeyondSceneMessage(Length::PenWidth)});
        if (field.range || field.refusal)
            for (Case& c : cases)
                if (!c.message.empty())
                    c.message = field.range ? field.range : field.refusal;
        for (Case& c : cases)
            if (!c.message.empty())
                c.message = numberedit::NamedMessage(field.label, c.message);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(field.name) + " <" + c.text + ">");
            Fresh(field.open);
            ASSERT_FALSE(HasFailure());
            QLineEdit* edit = field.edit();
            ASSERT_NE(edit, nullptr);
            ASSERT_TRUE(edit->isEnabled());
            const double before = field.value();
            const QString shown = edit->text();
            const std::size_t drawn = Plan().drawList.size();
            messages.Clear();
            edit->setText(QString::fromUtf8(c.text));
            field.take();
            if (c.message.empty()) {
                // Taken: no refusal, though the command may go on to say
                // something of its own (a fillet with no line picked).
                for (const std::string& text : messages.Texts())
                    EXPECT_EQ(text.find("Введите число"), std::string::npos) << text;
                EXPECT_DOUBLE_EQ(field.value(), field.commaTaken);
            } else {
                EXPECT_EQ(messages.Texts(), std::vector<std::string>{c.message});
                if (field.range)
                    EXPECT_EQ(edit->text(), shown) << "the value in effect";
                else
                    EXPECT_EQ(edit->text(), QString::fromUtf8(c.text)) << "kept for correction";
                EXPECT_EQ(field.value(), before);
                EXPECT_EQ(Plan().drawList.size(), drawn);
            }
        }
    }
}

// The lengths' bound is the scene's, 100 km: a point just inside it is
// drawn, one beyond it is not, and the saved-and-fitted Plan never holds it.
TEST_F(TypedNumbersTest, TypedPointsStayWithinTheScene) {
    OpenPanel();
    Kind(4);
    const std::size_t drawn = Plan().drawList.size();
    for (const char* far : {"1e12", "-100001", "1e999"}) {
        SCOPED_TRACE(far);
        messages.Clear();
        Type("10203", far);
        Type("10204", "0");
        Press("1012");
        ASSERT_EQ(messages.Texts().size(), 1u);
        EXPECT_NE(messages.Texts()[0].find("100 км"), std::string::npos) << messages.Texts()[0];
        EXPECT_EQ(Plan().drawList.size(), drawn);
    }
    messages.Clear();
    TypeLine({-100000, 0}, {100000, 5});
    EXPECT_TRUE(messages.Texts().empty());
    EXPECT_GT(Plan().drawList.size(), drawn);
}

// A pen width is at most a metre wherever it is typed: in the line panel and
// the curve panel, whose width the next line takes, and in the parameters of
// a drawn line. A wider one is refused naming the range, and the lines keep
// their widths; the arrows stop at the bound.
TEST_F(TypedNumbersTest, PenWidthsStayWithinAMetre) {
    const std::string refusal = numberedit::BeyondSceneMessage(Length::PenWidth);
    EXPECT_EQ(refusal, "Введите число от 0 до 1 м (толщина линии на Плане в метрах).");
    ProjectData& data = frame->projectData;
    OpenLinePanelOn(4);
    const double width = data.lineWidth;
    for (const char* typed : {"1e6", "abc"}) {
        SCOPED_TRACE(typed);
        messages.Clear();
        Type("10210", typed);
        Control<QAbstractSpinBox>("10211")->stepBy(1);
        Enter(Control<QLineEdit>("10210"));
        const std::string expected = numberedit::NamedMessage(
            "Толщина, м", typed == std::string("abc") ? "Введите число." : refusal);
        EXPECT_EQ(messages.Texts(), (std::vector<std::string>{expected, expected}));
        EXPECT_EQ(data.lineWidth, width);
    }
    Type("10210", "0,995");
    Control<QAbstractSpinBox>("10211")->stepBy(1);
    Control<QAbstractSpinBox>("10211")->stepBy(1);
    EXPECT_EQ(data.lineWidth, 1);
    EXPECT_EQ(Control<QLineEdit>("10210")->text(), "1");
    Type("10210", "0,07");
    Control<QAbstractSpinBox>("10211")->stepBy(-1);
    EXPECT_DOUBLE_EQ(data.lineWidth, 0.06);
    messages.Clear();
    Sline* line = TypeLine({1, 1}, {8, 1});
    ASSERT_NE(line, nullptr);
    EXPECT_DOUBLE_EQ(line->picsPlan, 0.06) << "the next line takes the width";
    EXPECT_TRUE(messages.Texts().empty());

    // The curve panel sets the same width.
    Fresh([this] { frame->OnSpline(); });
    Curves()->widthEdit->setText("1e6");
    Curves()->widthSpin->stepBy(1);
    const std::string named = numberedit::NamedMessage("Толщина, м", refusal);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{named});
    EXPECT_DOUBLE_EQ(data.lineWidth, 0.06);

    // The parameters of the drawn line.
    testenv::ScriptedParamDialogs dialogs;
    auto typeWidth = [](const char* text) {
        return [text](ParamDlg1& d) {
            d.findChild<QAbstractSpinBox*>("10228")->findChild<QLineEdit*>()->setText(
                QString::fromUtf8(text));
            return true;
        };
    };
    dialogs.objectSteps = {typeWidth("1e6"), typeWidth("0,5")};
    frame->ResetMode(false);
    frame->Action(32814)->trigger();  // change the parameters of an object
    messages.Clear();
    Click(4, 1);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{named});
    EXPECT_DOUBLE_EQ(line->picsPlan, 0.06);
    messages.Clear();
    Click(4, 1);
    EXPECT_TRUE(messages.Texts().empty());
    EXPECT_DOUBLE_EQ(line->picsPlan, 0.5);
    EXPECT_EQ(dialogs.objectsAsked.size(), 2u);
}
