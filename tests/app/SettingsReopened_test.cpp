#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "document/ProjectData.h"
#include "model/Geometry.h"
#include "model/PlanManagers.h"
#include "model/SettingsLimits.h"
#include "platform/Numbers.h"
#include "tests/app/SavedFiles.h"
#include "tests/app/SheetStage.h"
#include "tests/app/UserMenu.h"
#include "tests/support/TestEnvironment.h"

namespace {

namespace sl = settingslimits;

// The settings the sheet's fields set, each with the element the document
// keeps it in and the range declared for it.
struct SheetSetting {
    const char* field;
    const char* element;
    sl::Limit limit;
    std::function<double(const ProjectSettings&)> value;
};

const std::vector<SheetSetting>& SheetSettings() {
    static const std::vector<SheetSetting> settings = {
        {"decimals", "iZnak", sl::kDecimals, [](const ProjectSettings& d) { return d.iZnak; }},
        {"photoNodeSize", "nodeSize", sl::kPhotoNodeSize,
         [](const ProjectSettings& d) { return d.nodeSize; }},
        {"planNodeSize", "nodeSizeP", sl::kPlanNodeSize,
         [](const ProjectSettings& d) { return d.nodeSizeP; }},
        {"planDimFont", "dimFontPlan", sl::kPlanDimFont,
         [](const ProjectSettings& d) { return d.dimFontPlan; }},
        {"planRotation", "zAngRot", sl::kPlanTurn,
         [](const ProjectSettings& d) { return d.zAngRot; }},
        {"legHeight", "zMoLeg", sl::kLeg, [](const ProjectSettings& d) { return d.zMoLeg; }},
        {"dxfText", "dxfText", sl::kDxfText, [](const ProjectSettings& d) { return d.dxfText; }},
    };
    return settings;
}

// The next number of six significant digits beyond `v`, away from the range
// (`up`: above it); one beyond for whole numbers.
double JustOutside(double v, bool up, bool whole) {
    const double unit = whole ? 1 : savedfiles::SixthDigitUnit(v == 0 ? 1 : v);
    return up ? v + unit : v - unit;
}

std::string Text(double v) {
    return platform::FormatGeneral(v, 6);
}

// The settings block of a document holding the one element.
std::string Block(const std::string& element, const std::string& text) {
    return "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<name>\n<Xml3Data>\n<" + element +
           ">" + text + "</" + element + ">\n</Xml3Data>\n</name>\n";
}

// A document with a plain photo and the settings the user set in the
// window, saved and opened in the program started anew.
class SettingsReopenedTest : public SheetStage {
protected:
    void SetUp() override {
        PlanStage::SetUp();
        folder = testenv::NewTempDir("settings-reopened");
        StartThroughProgram({"mrv"});
    }

    // The sheet afresh, over a new document's settings.
    void FreshSheet() {
        frame->ResetMode(false);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Data().SetDefaults();
        OpenSheet();
        messages.Clear();
    }

    // Every value the settings block keeps that the window sets or derives.
    struct Kept {
        int iZnak;
        double nodeSize, nodeSizeP, dimFontPlan, dimFontView, zMoLeg, dxfText;
        float dimWid;
        PlanTurn turns[6];
        bool operator==(const Kept&) const = default;
    };
    Kept KeptNow() {
        const ProjectData& d = Data();
        Kept k{d.iZnak,   d.nodeSize, d.nodeSizeP, d.dimFontPlan, d.dimFontView, d.zMoLeg,
               d.dxfText, d.dimWid,   {}};
        for (int series = 1; series <= 6; ++series)
            k.turns[series - 1] = d.PlanTurnOf(series);
        return k;
    }
    std::vector<std::string> ShownFields() {
        std::vector<std::string> shown;
        for (const SheetSetting& s : SheetSettings())
            shown.push_back(Text(s.field));
        return shown;
    }
    using SheetStage::Text;

    std::string folder;
};

void PrintTo(const PlanTurn& t, std::ostream* os) {
    *os << "(" << t.x << ", " << t.y << ", " << t.z << ")";
}

}  // namespace

// Each field of the sheet takes the values its setting's range holds and
// nothing else, and the document reader takes and refuses the same: both
// bounds are taken (the lower one refused where the range excludes it, a
// value a hair above it taken), and the values just outside are refused,
// the field saying so with the range's bounds.
TEST_F(SettingsReopenedTest, EachFieldAndTheReaderHoldTheSameRange) {
    for (const SheetSetting& s : SheetSettings()) {
        const sl::Limit& limit = s.limit;
        struct Value {
            double v;
            bool taken;
        };
        std::vector<Value> values = {{limit.hi, true},
                                     {JustOutside(limit.hi, true, limit.whole), false},
                                     {limit.lo, !limit.aboveLo}};
        if (limit.aboveLo)
            values.push_back({limit.lo + 1e-6, true});
        else
            values.push_back({JustOutside(limit.lo, false, limit.whole), false});
        if (limit.whole)
            values.push_back({limit.lo + 0.5, false});
        for (const Value& value : values) {
            const std::string text = platform::FormatGeneral(value.v, 10);
            SCOPED_TRACE(std::string(s.field) + " <" + text + ">");
            // The field.
            FreshSheet();
            const double before = s.value(Data());
            Type(s.field, text.c_str());
            if (value.taken) {
                EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
                EXPECT_EQ(s.value(Data()), value.v);
            } else {
                ASSERT_EQ(messages.Texts().size(), 1u);
                const std::string said = messages.Texts().front();
                for (double bound : {limit.lo, limit.hi})
                    EXPECT_NE(said.find(platform::FormatGeneral(bound, 10)), std::string::npos)
                        << said;
                EXPECT_EQ(s.value(Data()), before);
            }
            // The reader.
            ProjectData read;
            read.ApplyCommonData(Block(s.element, text));
            EXPECT_EQ(read.readLosses.empty(), value.taken)
                << (read.readLosses.empty() ? "" : read.readLosses.front());
            if (value.taken)
                EXPECT_EQ(s.value(read), value.v);
        }
    }
}

// What the window accepts is saved and read back as it was shown: the
// largest and the smallest values of every field, values typed with more
// digits than the document keeps, arrows stepped against the bounds and
// past a full turn, the turns of "Вращение осей" past a full turn on two
// plans, and the pen width derived from the dimension font. The program
// started anew opens the document without a word, holding every value and
// showing every field as before.
TEST_F(SettingsReopenedTest, WhatTheWindowAcceptsReopensExactly) {
    struct Step {
        const char* field;
        const char* typed;  // null: nothing typed
        int arrows = 0;     // clicks on the up (+) or down (-) arrow; none: Enter
    };
    struct AxisClicks {
        int plan;
        const char* spin;
        int clicks;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<AxisClicks> axes;
        std::function<void(const ProjectData&)> check;
    };
    const Case cases[] = {
        {"the largest values",
         {{"decimals", "3"},
          {"photoNodeSize", "1000"},
          {"planNodeSize", "1000"},
          {"planDimFont", "1000"},
          {"planRotation", "360"},
          {"legHeight", "100000"},
          {"dxfText", "100000"}},
         {},
         [](const ProjectData& d) {
             EXPECT_EQ(d.iZnak, 3);
             EXPECT_EQ(d.nodeSize, 1000);
             EXPECT_EQ(d.nodeSizeP, 1000);
             EXPECT_EQ(d.dimFontPlan, 1000);
             EXPECT_EQ(d.dimWid, 1000) << "1.66 times the font, within its own range";
             EXPECT_EQ(d.zAngRot, 360);
             EXPECT_EQ(d.zMoLeg, 100000);
             EXPECT_EQ(d.dxfText, 100000);
         }},
        {"the smallest values",
         {{"decimals", "1"},
          {"photoNodeSize", "0,5"},
          {"planNodeSize", "0.001"},
          {"planDimFont", "0.001"},
          {"planRotation", "-360"},
          {"legHeight", "-100000"},
          {"dxfText", "1e-6"}},
         {},
         [](const ProjectData& d) {
             EXPECT_EQ(d.iZnak, 1);
             EXPECT_EQ(d.nodeSize, 0.5);
             EXPECT_EQ(d.nodeSizeP, 0.001);
             EXPECT_EQ(d.dimFontPlan, 0.001);
             EXPECT_EQ(d.dimWid, 0.00166f);
             EXPECT_EQ(d.zAngRot, -360);
             EXPECT_EQ(d.zMoLeg, -100000);
             EXPECT_EQ(d.dxfText, 1e-6);
         }},
        {"more digits than kept",
         {{"photoNodeSize", "12.3456789"},
          {"planNodeSize", "1.23456789"},
          {"planRotation", "359.9999999"},
          {"legHeight", "1,23456789"},
          {"dxfText", "0.123456789"}},
         {},
         [](const ProjectData& d) {
             EXPECT_EQ(d.nodeSize, 12.3457);
             EXPECT_EQ(d.nodeSizeP, 1.23457);
             EXPECT_EQ(d.dimFontPlan, 1.23457) << "the Plan's sizes moved together";
             EXPECT_EQ(d.dimWid, 2.04939f);
             EXPECT_EQ(d.zAngRot, 360);
             EXPECT_EQ(d.zMoLeg, 1.23457);
             EXPECT_EQ(d.dxfText, 0.123457);
         }},
        {"arrows against the bounds",
         {{"decimals", nullptr, 3},
          {"photoNodeSize", "999.95", 2},
          {"planDimFont", "999.999", 1},
          {"planNodeSize", "0.0025", -1},
          {"planRotation", "12.3456789", 1}},
         {},
         [](const ProjectData& d) {
             EXPECT_EQ(d.iZnak, 3);
             EXPECT_EQ(d.nodeSize, 1000);
             EXPECT_EQ(d.dimFontPlan, 1000);
             EXPECT_EQ(d.dimWid, 1000);
             EXPECT_EQ(d.nodeSizeP, 0.001);
             EXPECT_EQ(d.zAngRot, 13.3457);
         }},
        {"arrows past a full turn",
         {{"planRotation", "359", 2}},
         {},
         [](const ProjectData& d) { EXPECT_EQ(d.zAngRot, 1); }},
        {"the axes past a full turn",
         {},
         {{1, "10335", 363}, {1, "10337", -361}, {1, "10339", 363}, {2, "10339", -361}},
         [](const ProjectData& d) {
             const PlanTurn one = d.PlanTurnOf(1);
             EXPECT_NEAR(one.x, DegToRad(3), 1e-12);
             EXPECT_NEAR(one.y, DegToRad(-1), 1e-12);
             EXPECT_EQ(one.z, 3);
             EXPECT_EQ(d.PlanTurnOf(2).z, -1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartThroughProgram({"mrv"});
        ASSERT_NO_FATAL_FAILURE(LoadPlainPhoto(folder));
        FreshSheet();
        for (const Step& step : c.steps) {
            if (step.typed && step.arrows == 0) {
                ASSERT_NO_FATAL_FAILURE(Type(step.field, step.typed));
                continue;
            }
            if (step.typed)
                ASSERT_NO_FATAL_FAILURE(TypeOnly(step.field, step.typed));
            for (int i = 0; i < std::abs(step.arrows); ++i)
                Arrow(step.field, step.arrows > 0);
        }
        CloseWithEsc();
        if (!c.axes.empty()) {
            QTest::keyClick(view, Qt::Key_R);
            QDialog* axes = frame->DialogOf(D::RotAxis);
            ASSERT_NE(axes, nullptr);
            for (const AxisClicks& a : c.axes) {
                frame->plans.Show(a.plan);
                auto* spin = axes->findChild<QAbstractSpinBox*>(a.spin);
                ASSERT_NE(spin, nullptr);
                for (int i = 0; i < std::abs(a.clicks); ++i)
                    a.clicks > 0 ? spin->stepUp() : spin->stepDown();
            }
            frame->plans.Show(1);
            frame->ResetMode(false);
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        c.check(Data());
        const Kept kept = KeptNow();
        OpenSheet();
        const std::vector<std::string> shown = ShownFields();
        CloseWithEsc();

        const std::string path = folder + "/settings.mrv";
        usermenu::SaveAs(*frame, path);
        StartThroughProgram({"mrv"});
        usermenu::Open(*frame, path);
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        EXPECT_TRUE(KeptNow() == kept);
        c.check(Data());
        OpenSheet();
        EXPECT_EQ(ShownFields(), shown);
        CloseWithEsc();
    }
}
