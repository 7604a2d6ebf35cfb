// The DXF text height and the measuring object's leg height typed into the
// settings sheet of the started program over a measured scene: what is
// refused never shows as if it were in effect, and what is taken is saved,
// exported and found again by the program started anew with the document.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

#include <cmath>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "app/PropDlg.h"
#include "platform/Numbers.h"
#include "tests/app/SceneDocument.h"
#include "tests/app/UserMenu.h"

namespace {

// The values of group 40 (text heights and point sizes) of a DXF file, each
// with the entity or header variable it belongs to.
std::vector<std::pair<std::string, std::string>> DxfHeights(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::pair<std::string, std::string>> heights;
    std::string code, value, owner;
    auto trim = [](std::string& t) {
        while (!t.empty() && (t.back() == '\r' || t.back() == ' '))
            t.pop_back();
        t.erase(0, t.find_first_not_of(' '));
    };
    while (std::getline(in, code) && std::getline(in, value)) {
        trim(code);
        trim(value);
        if (code == "0" || code == "9")
            owner = value;
        else if (code == "40")
            heights.emplace_back(owner, value);
    }
    return heights;
}

class SheetHeightsStored : public SceneDocumentTest {
protected:
    PropDlg* Sheet() { return static_cast<PropDlg*>(Dialog(D::Prop)); }
    // "Обработка снимков" -> "Свойства объектов".
    void OpenSheet() {
        usermenu::Choose(*frame, "Обработка снимков", 32786);
        ASSERT_NE(Sheet(), nullptr);
    }
    QLineEdit* Field(const char* name) {
        QLineEdit* edit = Sheet() ? Sheet()->findChild<QLineEdit*>(name) : nullptr;
        EXPECT_NE(edit, nullptr) << name;
        // Its tab shown.
        for (QWidget* w = edit; w; w = w->parentWidget())
            if (w->parentWidget() && w->parentWidget()->parentWidget() == Sheet()->Tabs())
                Sheet()->Tabs()->setCurrentWidget(w);
        return edit;
    }
    // Typed over the field's text, then Enter.
    void TypeInto(const char* name, const char* text) {
        QLineEdit* edit = Field(name);
        ASSERT_NE(edit, nullptr);
        QApplication::setActiveWindow(Sheet());
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromUtf8(text));
        QTest::keyClick(edit, Qt::Key_Return);
    }
    std::string Shown(const char* name) { return Field(name)->text().toStdString(); }
};

}  // namespace

// A height taken, then 1e39, 1e6 and a text that is no number, each refused
// naming the range while the field shows the height in effect. The document
// saved holds the height taken, the DXF export writes it as the height of
// every text, and the program started anew with the document shows and
// exports the same.
TEST_F(SheetHeightsStored, TextAndLegHeightsShowWhatIsInEffectThroughASaveAndAReopen) {
    ASSERT_NO_FATAL_FAILURE(LoadPhotosAndRecognise());
    ASSERT_NO_FATAL_FAILURE(OpenSheet());
    ASSERT_NO_FATAL_FAILURE(TypeInto("dxfText", "0,75"));
    ASSERT_NO_FATAL_FAILURE(TypeInto("legHeight", "0.4"));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    const struct {
        const char* field;
        const char* shown;  // the height in effect
        const char* says;
    } fields[] = {
        {"dxfText", "0.75",
         "Введите число больше 0 и не больше 100000 м (размер текста для экспорта в формат DXF)."},
        {"legHeight", "0.4",
         "Введите число от -100000 до 100000 м (высота ножки мерного объекта в метрах)."},
    };
    for (const auto& f : fields)
        for (const char* typed : {"1e39", "1e6", "abc"}) {
            SCOPED_TRACE(std::string(f.field) + " <" + typed + ">");
            messages.Clear();
            ASSERT_NO_FATAL_FAILURE(TypeInto(f.field, typed));
            EXPECT_EQ(messages.Texts(), std::vector<std::string>{f.says});
            EXPECT_EQ(Shown(f.field), f.shown);
        }
    EXPECT_EQ(frame->projectData.dxfText, 0.75);
    EXPECT_EQ(frame->projectData.zMoLeg, 0.4);
    CloseWithEsc(D::Prop);
    EXPECT_EQ(frame->projectData.dxfText, 0.75);
    EXPECT_EQ(frame->projectData.zMoLeg, 0.4);

    messages.Clear();
    const std::string document = Save("высоты.mrv");
    const std::string common = platform::Cp1251ToUtf8(scenedoc::Streams(document).at("commonData"));
    EXPECT_EQ(savedfiles::ElementText(common, "dxfText"), "0.75");
    EXPECT_EQ(savedfiles::ElementText(common, "zMoLeg"), "0.4");
    ExportDxf("before.dxf");
    const auto heights = DxfHeights(folder + "/before.dxf");
    int texts = 0;
    for (const auto& [owner, h] : heights) {
        if (owner == "TEXT") {
            ++texts;
            EXPECT_EQ(h, "0.75");
        }
        // Every size within what a single-precision reader holds.
        double value = std::nan("");
        EXPECT_TRUE(platform::ParseDoublePrefix(h, value)) << owner << " " << h;
        EXPECT_LE(value, 1e5) << owner;
    }
    EXPECT_GE(texts, 3) << "the measuring object's corners A, B and C at least";
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();

    ASSERT_NO_FATAL_FAILURE(Start({"mrv", QString::fromStdString(document)}));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    EXPECT_EQ(frame->projectData.dxfText, 0.75);
    EXPECT_EQ(frame->projectData.zMoLeg, 0.4);
    ASSERT_NO_FATAL_FAILURE(OpenSheet());
    EXPECT_EQ(Shown("dxfText"), "0.75");
    EXPECT_EQ(Shown("legHeight"), "0.4");
    CloseWithEsc(D::Prop);
    ExportDxf("after.dxf");
    EXPECT_EQ(DxfHeights(folder + "/after.dxf"), heights);
}
