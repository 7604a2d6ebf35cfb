#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

#include "crater/ui/CraterEdits.h"
#include "fragments/ui/CarSetDlg.h"
#include "model/StoredValues.h"
#include "model/XmlDoc.h"
#include "platform/Numbers.h"
#include "shapes/ui/SplineDlg.h"
#include "tests/fragments/CarTemplates.h"
#include "tests/shapes/ui/PanelStage.h"

// Every value a field of the drawing dialogs takes and a document stores
// has one range: each number the field takes the reader takes, and each the
// field refuses the reader refuses. Probed at and just beyond every bound
// either of them could have.
namespace {

const double kProbes[] = {-1e9,   -100000.5, -100000, -1,       -1e-7,  0,
                          1e-7,   0.5,       1,       1.0001,   6.8,    100,
                          100.01, 99999.9,   100000,  100000.5, 150000, 1e9};

// Whether the reader takes `value` stored as `name` of a drawing of kind
// `type` (inside `holder`, when given) without a word.
bool ReaderTakes(const char* type, const char* holder, const char* name, double value) {
    const std::string text = platform::FormatGeneral(value, 15);
    std::string body = std::string("<") + name + ">" + text + "</" + name + ">\n";
    // A point record holds every value its writer writes: one missing would
    // be refused before the value probed.
    auto record = [](const std::string& probed) {
        std::string values;
        for (const char* v : {"x", "y", "z", "nodeNumber", "page1", "page2"})
            if (probed != v)
                values += std::string("<") + v + ">0</" + v + ">\n";
        return values;
    };
    if (std::string(holder) == "DimPoint")
        body += record(name);
    // So does the object: the other places and sizes it stands on, at a
    // value every range takes.
    auto others = [&](const char* in, std::initializer_list<const char*> names) {
        std::string values;
        for (const char* v : names)
            if (std::string(holder) != in || std::string(name) != v)
                values += std::string("<") + v + ">1</" + v + ">\n";
        return values;
    };
    if (std::string(holder) == "vsloi")
        body += others("vsloi", {"z", "k"});
    if (*holder)
        body = std::string("<") + holder + ">\n" + body + "</" + holder + ">\n";
    auto point = [&](const char* in) {
        return std::string("<") + in + ">\n<DimPoint>\n" + record("") + "</DimPoint>\n</" + in +
               ">\n";
    };
    const std::string kind = type;
    // A line's end is the record probed; its other end follows.
    if (kind == "Sline")
        body = (*holder ? "<vecBeg>\n" + body + "</vecBeg>\n" : body + point("vecBeg")) +
               point("vecEnd");
    if (kind == "Arc1")
        body += others("", {"cenx", "ceny", "rad", "startAng", "endAng"});
    if (kind == "CarFrag")
        body += others("", {"smx", "smy", "dlina", "shirina", "baza", "kapot"}) + point("vecBeg") +
                point("vecEnd");
    // A crater is read with its five nodes, and its sizes once computed.
    if (kind == "Voronka") {
        for (const char* n : {"n1", "n2", "n3", "n4", "n5"})
            body += point(n);
        body += "<bSetParam>1</bSetParam>\n" + others("", {"rPrin", "hPrin", "glubina"});
    }
    XmlDoc xml;
    xml.LoadString(std::string("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<name>\n"
                               "<Object type=\"") +
                   type + "\">\n" + body + "</Object>\n</name>\n");
    const auto objects = xml.FindChildren(xml.RootRange(), "Object");
    if (objects.size() != 1)
        return false;
    const CheckedValues checked =
        CheckStoredValues(xml, objects.front(), type, platform::kSceneBoundMetres, "100 км");
    return checked.leftOut.empty() && checked.replaced.empty();
}

class FieldAndReaderRanges : public PanelStage {
protected:
    void SetUp() override {
        // Car templates are opened under a lock: a copy of our own.
        qputenv("MRV_DATA_DIR", QByteArray::fromStdString(cartemplates::PrivateDataFolder()));
        PanelStage::SetUp();
    }
    void TearDown() override {
        PanelStage::TearDown();
        qunsetenv("MRV_DATA_DIR");
    }

    // A field of a dialog: how a number typed into it is taken, and whether
    // that took it (no refusal naming a range or asking for a number).
    struct Field {
        const char* name;
        std::function<void()> open;
        std::function<QLineEdit*()> edit;
        std::function<void()> take;
        // The stored value it gives.
        const char* type;
        const char* holder;
        const char* stored;
    };
    bool FieldTakes(const Field& f, double value) {
        QLineEdit* edit = f.edit();
        if (!edit)
            return false;
        messages.Clear();
        edit->setText(QString::fromStdString(platform::FormatGeneral(value, 15)));
        f.take();
        for (const std::string& text : messages.Texts())
            if (text.find("ведите число") != std::string::npos)
                return false;
        return true;
    }
    CarSetDlg* Car() {
        return qobject_cast<CarSetDlg*>(frame->DialogOf(CMainFrame::Dialog::CarSet));
    }
    SplineDlg* Curves() {
        return qobject_cast<SplineDlg*>(frame->DialogOf(CMainFrame::Dialog::Spline));
    }
    std::vector<Field> Fields() {
        auto panel = [this](int kind) {
            return [this, kind] {
                OpenPanel();
                Kind(kind);
            };
        };
        return {
            {"line X", panel(4), [this] { return Control<QLineEdit>("10203"); },
             [this] { Press("1012"); }, "Sline", "DimPoint", "x"},
            {"fillet radius", panel(5), [this] { return Control<QLineEdit>("10208"); },
             [this] { Press("10181"); }, "Arc1", "", "rad"},
            {"line width", panel(4), [this] { return Control<QLineEdit>("10210"); },
             [this] { QTest::keyClick(Control<QLineEdit>("10210"), Qt::Key_Return); }, "Sline", "",
             "picsPlan"},
            {"curve width", [this] { frame->OnSpline(); },
             [this] { return Curves() ? Curves()->widthEdit : nullptr; },
             [this] { QTest::keyClick(Curves()->widthEdit, Qt::Key_Return); }, "Spline", "",
             "picsPlan"},
            {"car length", [this] { frame->PaletteCommand(10295)(); },
             [this] { return Car() ? Car()->lengthEdit : nullptr; },
             [this] { QTest::mouseClick(Car()->applyButton, Qt::LeftButton); }, "CarFrag", "",
             "dlina"},
            {"car width", [this] { frame->PaletteCommand(10295)(); },
             [this] { return Car() ? Car()->widthEdit : nullptr; },
             [this] { QTest::mouseClick(Car()->applyButton, Qt::LeftButton); }, "CarFrag", "",
             "shirina"},
        };
    }
};

}  // namespace

TEST_F(FieldAndReaderRanges, EveryFieldTakesWhatTheReaderTakes) {
    for (const Field& f : Fields()) {
        frame->ResetMode(false);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        f.open();
        QApplication::processEvents();
        for (double value : kProbes) {
            SCOPED_TRACE(std::string(f.name) + " " + platform::FormatGeneral(value, 15));
            EXPECT_EQ(FieldTakes(f, value), ReaderTakes(f.type, f.holder, f.stored, value));
        }
    }
}

// The crater wizard's fields, by the rules its pages take them with.
TEST(CraterFieldRanges, EveryFieldTakesWhatTheReaderTakes) {
    const struct {
        const char* name;
        numberedit::Rules rules;
        const char* holder;
        const char* stored;
    } fields[] = {
        {"accepted radius", crater_edits::kRadius, "", "rPrin"},
        {"accepted depth", crater_edits::kLength, "", "hPrin"},
        {"charge depth", crater_edits::kLength, "", "glubina"},
        {"layer height", crater_edits::kLength, "vsloi", "z"},
        {"layer consumption", crater_edits::kConsumption, "vsloi", "k"},
    };
    for (const auto& f : fields)
        for (double value : kProbes) {
            SCOPED_TRACE(std::string(f.name) + " " + platform::FormatGeneral(value, 15));
            const bool fieldTakes =
                numberedit::Problem(QString::fromStdString(platform::FormatGeneral(value, 15)),
                                    f.rules)
                    .empty();
            EXPECT_EQ(fieldTakes, ReaderTakes("Voronka", f.holder, f.stored, value));
        }
}
