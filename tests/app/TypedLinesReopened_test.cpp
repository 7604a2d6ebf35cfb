#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <filesystem>
#include <string>
#include <vector>

#include "model/XmlDoc.h"
#include "platform/Numbers.h"
#include "shapes/Arc1.h"
#include "shapes/Spline.h"
#include "shapes/ui/ParallDlg.h"
#include "shapes/ui/SplineDlg.h"
#include "tests/app/PlanStage.h"
#include "tests/app/SavedFiles.h"
#include "tests/app/UserMenu.h"
#include "tests/support/TestEnvironment.h"

// Lines, parallels and fillets made from values typed into the line panel,
// at the widest values the panel takes and with more digits than a document
// keeps; saved and opened by the program started anew, which shows and
// holds every value as before. And lines and curves of no width, edited by
// their ends and handles with real clicks.
namespace {

constexpr int kLineCommand = 32797;
constexpr int kCurveCommand = 32798;

class TypedLinesReopened : public PlanStage {
protected:
    void SetUp() override {
        folder = testenv::NewTempDir("typed-lines");
        ASSERT_NO_FATAL_FAILURE(StartThroughProgram({}));
        ASSERT_NO_FATAL_FAILURE(LoadPlainPhoto(folder));
    }
    ParallDlg* Panel() {
        return qobject_cast<ParallDlg*>(frame->DialogOf(CMainFrame::Dialog::Parall));
    }
    template <class W>
    W* Control(const char* id) {
        W* w = Panel() ? Panel()->findChild<W*>(id) : nullptr;
        EXPECT_NE(w, nullptr) << id;
        return w;
    }
    void Press(const char* id) {
        QAbstractButton* button = Control<QAbstractButton>(id);
        const QPoint at = qobject_cast<QRadioButton*>(button) ? QPoint(8, button->height() / 2)
                                                              : button->rect().center();
        QTest::mouseClick(button, Qt::LeftButton, {}, at);
    }
    // Typed key by key, then Enter, as a user confirms an entry.
    void Enter(const char* id, const char* text) {
        QLineEdit* edit = Control<QLineEdit>(id);
        QApplication::setActiveWindow(Panel());
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromUtf8(text));
        QTest::keyClick(edit, Qt::Key_Return);
    }
    void Kind(int kind) {
        static const char* ids[] = {"10199", "10200", "10201", "10202",
                                    "10207", "10216", "10283", "10358"};
        Press(ids[kind - 1]);
    }
    // A line typed vertex by vertex, each confirmed with Enter.
    void TypeLine(const char* x1, const char* y1, const char* x2, const char* y2) {
        Kind(4);
        for (auto [x, y] : {std::pair{x1, y1}, std::pair{x2, y2}}) {
            QLineEdit* edit = Control<QLineEdit>("10203");
            QApplication::setActiveWindow(Panel());
            edit->setFocus();
            edit->selectAll();
            QTest::keyClicks(edit, QString::fromUtf8(x));
            Enter("10204", y);
        }
    }
    template <class T>
    std::vector<T*> OnPlan() {
        std::vector<T*> out;
        for (Shape* s : Plan().drawList)
            if (auto* t = dynamic_cast<T*>(s))
                out.push_back(t);
        return out;
    }
    void Fit(double x0, double y0, double x1, double y1) {
        view->Port().FitToBounds(RectD(x0, y0, x1, y1), 0);
        view->update();
    }

    std::string folder;
};

// What a line holds: its ends and its pen.
struct LineValues {
    double x0, y0, x1, y1, width;
    bool operator==(const LineValues&) const = default;
};
std::vector<LineValues> Lines(const std::vector<Sline*>& lines) {
    std::vector<LineValues> out;
    for (const Sline* l : lines)
        out.push_back(
            {l->points[0].x, l->points[0].y, l->points[1].x, l->points[1].y, l->picsPlan});
    return out;
}
struct ArcValues {
    double cx, cy, radius, width;
    bool operator==(const ArcValues&) const = default;
};
std::vector<ArcValues> Arcs(const std::vector<Arc1*>& arcs) {
    std::vector<ArcValues> out;
    for (const Arc1* a : arcs)
        out.push_back({a->centre.x, a->centre.y, a->radius, a->penWidth});
    return out;
}

double Kept(double v) {
    return XmlDoc::StoredDouble(v);
}
std::vector<LineValues> Stored(std::vector<LineValues> lines) {
    for (LineValues& l : lines)
        l = {Kept(l.x0), Kept(l.y0), Kept(l.x1), Kept(l.y1), Kept(l.width)};
    return lines;
}
std::vector<ArcValues> Stored(std::vector<ArcValues> arcs) {
    for (ArcValues& a : arcs)
        a = {Kept(a.cx), Kept(a.cy), Kept(a.radius), Kept(a.width)};
    return arcs;
}

}  // namespace

TEST_F(TypedLinesReopened, TheWidestValuesTypedComeBackAsShown) {
    frame->Action(kLineCommand)->trigger();
    ASSERT_NE(Panel(), nullptr);
    // The thinnest pen, and points with more digits than are stored.
    Enter("10210", "0");
    TypeLine("1234.5678", "0,1234567", "-100000", "100000");
    ASSERT_EQ(OnPlan<Sline>().size(), 1u);
    EXPECT_EQ(Control<QLineEdit>("10203")->text(), "-100000");
    EXPECT_EQ((Lines(OnPlan<Sline>())[0]), (LineValues{1234.57, 0.123457, -100000, 100000, 0}));

    // The widest pen; a line at x = -5 and its parallels at the largest
    // distances either way whose copies stay on the Plan.
    Enter("10210", "1");
    TypeLine("-5", "1", "-5", "8");
    Fit(-10, 0, 10, 10);
    for (const char* distance : {"100000", "-99995"}) {
        Kind(1);
        Click(-5, 4.5);
        Enter("10195", distance);
    }
    // Two lines meeting at (-8, -8), filleted with the largest radius.
    TypeLine("-8", "-8", "100000", "-8");
    TypeLine("-8", "-8", "-8", "100000");
    Fit(-10, -10, 10, 10);
    Kind(5);
    Click(5, -8);
    Click(-8, 5);
    Enter("10208", "100000");
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();

    const std::vector<LineValues> lines = Lines(OnPlan<Sline>());
    const std::vector<ArcValues> arcs = Arcs(OnPlan<Arc1>());
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[2].x0, 99995);
    EXPECT_EQ(lines[3].x0, -100000);
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_NEAR(arcs[0].cx, 99992, 1e-6);
    EXPECT_NEAR(arcs[0].cy, 99992, 1e-6);
    EXPECT_EQ(arcs[0].radius, 100000);
    EXPECT_EQ(arcs[0].width, 1);
    frame->ResetMode(false);
    const QImage shown = ShownPlan();

    const std::string document = folder + "/пределы.mrv";
    usermenu::SaveAs(*frame, document);
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    ASSERT_NO_FATAL_FAILURE(StartThroughProgram({"mrv", QString::fromStdString(document)}));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    // Each value as the document keeps it: the typed ones exactly as they
    // were shown, those computed from them within their stored digits.
    EXPECT_EQ(Lines(OnPlan<Sline>()), Stored(lines));
    EXPECT_EQ(Arcs(OnPlan<Arc1>()), Stored(arcs));
    for (const LineValues& l : lines)
        if (l.x0 == -5 || l.x0 == 99995 || l.x0 == -100000 || l.x0 == 1234.57)
            EXPECT_EQ(Stored(std::vector<LineValues>{l}).front(), l) << "typed, kept as shown";
    EXPECT_TRUE(windowgrab::DrawnAlike(shown, ShownPlan())) << "the Plan shows what it showed";
}

// A line and a curve drawn with a pen of no width keep edit handles a
// pointer can hit: the line's end and the curve's point are picked a couple
// of pixels off and dropped where clicked.
TEST_F(TypedLinesReopened, DrawingsOfNoWidthAreEditedByTheirHandles) {
    const struct {
        const char* typed;
        double width;
    } widths[] = {{"0", 0}, {"0.003", 0.003}};
    for (const auto& [width, value] : widths) {
        SCOPED_TRACE(width);
        frame->ResetMode(false);
        Plan().drawList.DeleteAll();
        frame->Action(kLineCommand)->trigger();
        ASSERT_NE(Panel(), nullptr);
        Enter("10210", width);
        TypeLine("2", "2", "8", "2");
        Sline* line = OnPlan<Sline>().back();
        frame->ResetMode(false);

        frame->Action(kCurveCommand)->trigger();
        auto* curves = qobject_cast<SplineDlg*>(frame->DialogOf(CMainFrame::Dialog::Spline));
        ASSERT_NE(curves, nullptr);
        curves->widthEdit->setFocus();
        curves->widthEdit->selectAll();
        QTest::keyClicks(curves->widthEdit, QString::fromUtf8(width));
        QTest::keyClick(curves->widthEdit, Qt::Key_Return);
        QApplication::setActiveWindow(frame.get());
        for (PointD p : {PointD{2, 5}, PointD{4, 7}, PointD{6, 5}})
            Click(p.x, p.y);
        QTest::mouseClick(curves->finishButton, Qt::LeftButton);
        frame->ResetMode(false);
        Spline* curve = OnPlan<Spline>().back();
        ASSERT_EQ(curve->points.size(), 3u);
        EXPECT_EQ(curve->picsPlan, value);
        messages.Clear();

        // "Изменить объект": the line's end, then the curve's middle point.
        frame->Action(kLineCommand)->trigger();
        Kind(8);
        QApplication::setActiveWindow(frame.get());
        const double off = 2 * Pixel();
        Click(8 - off, 2);
        Click(8, 3);
        EXPECT_NEAR(line->points[1].x, 8, Pixel());
        EXPECT_NEAR(line->points[1].y, 3, Pixel());
        Click(4, 7);              // the curve
        Click(4 + off, 7 - off);  // its handle, a little off the point
        Click(5, 8);              // dropped
        EXPECT_NEAR(curve->points[1].x, 5, Pixel());
        EXPECT_NEAR(curve->points[1].y, 8, Pixel());
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    }
}
