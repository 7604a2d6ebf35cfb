#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

#include "model/XmlDoc.h"
#include "shapes/Arc1.h"
#include "shapes/FilletLine.h"
#include "shapes/ParalLine.h"
#include "tests/shapes/ui/PanelStage.h"

// What the user types into the line panel is what the tools use, by every
// way that uses it (Enter, the entry's OK, a click on the Plan); the pointer
// moving over the Plan does not write over it; a wrong text is refused
// naming its entry, and nothing is drawn.
namespace {

class TypedEntriesUsed : public PanelStage {
protected:
    // Typed key by key into the panel's entry, as a user types.
    void TypeKeys(const char* id, const char* text) {
        QLineEdit* edit = Control<QLineEdit>(id);
        QApplication::setActiveWindow(Panel());
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromUtf8(text));
    }
    void Enter(const char* id) { QTest::keyClick(Control<QLineEdit>(id), Qt::Key_Return); }
    QString Shown(const char* id) { return Control<QLineEdit>(id)->text(); }
    // Every tool closed, the panel opened again as the command opens it.
    void Fresh() {
        frame->ResetMode(false);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Plan().drawList.DeleteAll();
        OpenPanel();
    }
    template <class T>
    std::vector<T*> Drawn() {
        std::vector<T*> out;
        for (Shape* s : Plan().drawList)
            if (auto* t = dynamic_cast<T*>(s))
                out.push_back(t);
        return out;
    }

    // The ways a typed entry is used, each after the pointer has moved
    // over the Plan; `ok` is the entry's OK button.
    struct Way {
        const char* name;
        std::function<void(TypedEntriesUsed&, const char* id, const char* ok)> use;
    };
    static std::vector<Way> Ways() {
        return {
            {"Enter", [](TypedEntriesUsed& t, const char* id, const char*) { t.Enter(id); }},
            {"OK", [](TypedEntriesUsed& t, const char*, const char* ok) { t.Press(ok); }},
            {"a click on the Plan",
             [](TypedEntriesUsed& t, const char*, const char*) { t.Click(6.5, 6.5); }},
        };
    }
};

}  // namespace

// A parallel: the distance typed after the pick stays in its entry while the
// pointer moves, and is the distance of the copy whichever way it is used.
TEST_F(TypedEntriesUsed, AParallelIsPlacedAtTheTypedDistance) {
    struct Case {
        const char* typed;
        double x;             // where the copy of the line at x = 2 lies; NaN: none
        std::string message;  // the refusal, or empty
    };
    const Case cases[] = {
        {"1.5", 3.5, ""},
        {"-0,75", 1.25, ""},
        {"abc", NAN, "«Расстояние»: введите число."},
        {"200000", NAN, "«Расстояние»: введите число от -100000 до 100000 м (не больше 100 км)."},
    };
    for (const Way& way : Ways()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(way.name) + " <" + c.typed + ">");
            Fresh();
            ASSERT_NE(TypeLine({2, 1}, {2, 8}), nullptr);
            Kind(1);
            Click(2, 4.5);  // the line picked: its copy follows the pointer
            ASSERT_TRUE(Control<QLineEdit>("10195")->isEnabled());
            messages.Clear();
            TypeKeys("10195", c.typed);
            for (double x : {4.0, 5.0, 6.0})
                MoveTo(x, 5);
            EXPECT_EQ(Shown("10195"), QString::fromUtf8(c.typed)) << "the pointer wrote over it";
            way.use(*this, "10195", "10196");
            const std::vector<Sline*> lines = Drawn<Sline>();
            if (c.message.empty()) {
                EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
                ASSERT_EQ(lines.size(), 2u);
                EXPECT_DOUBLE_EQ(lines[1]->points[0].x, c.x);
                EXPECT_DOUBLE_EQ(lines[1]->points[1].x, c.x);
            } else {
                EXPECT_EQ(messages.Texts(), std::vector<std::string>{c.message});
                EXPECT_EQ(lines.size(), 1u) << "nothing placed";
                EXPECT_EQ(Shown("10195"), QString::fromUtf8(c.typed)) << "kept for correction";
            }
        }
    }
    // Emptied, the entry follows the pointer again, and the click places.
    Fresh();
    TypeLine({2, 1}, {2, 8});
    Kind(1);
    Click(2, 4.5);
    TypeKeys("10195", "1");
    Control<QLineEdit>("10195")->selectAll();
    QTest::keyClick(Control<QLineEdit>("10195"), Qt::Key_Backspace);
    MoveTo(5, 5);
    EXPECT_NEAR(Panel()->distance, 3, Pixel()) << "the pointer's distance";
    messages.Clear();
    Click(5, 5);
    ASSERT_EQ(Drawn<Sline>().size(), 2u);
    EXPECT_NEAR(Drawn<Sline>()[1]->points[0].x, 5, Pixel());
    EXPECT_TRUE(messages.Texts().empty());
}

// A copy that would leave the Plan's bounds is refused with a word, however
// its distance is given; the line's own side of the bound is placed.
TEST_F(TypedEntriesUsed, AParallelBeyondThePlansBoundsIsRefused) {
    for (const Way& way : Ways()) {
        SCOPED_TRACE(way.name);
        Fresh();
        TypeLine({-5, 1}, {-5, 8});
        view->Port().FitToBounds(RectD(-10, 0, 10, 10), 0);
        Kind(1);
        Click(-5, 4.5);
        messages.Clear();
        TypeKeys("10195", "-100000");
        way.use(*this, "10195", "10196");
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{ParalLine::kBeyondPlanMessage});
        EXPECT_EQ(Drawn<Sline>().size(), 1u);
        messages.Clear();
        TypeKeys("10195", "-99995");
        way.use(*this, "10195", "10196");
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        ASSERT_EQ(Drawn<Sline>().size(), 2u);
        EXPECT_EQ(Drawn<Sline>()[1]->points[0].x, -100000);
    }
}

// A point typed as coordinates: Enter adds it as OK does; a wrong text is
// refused naming its entry; a value with more digits than a document keeps
// is shown, and drawn, as it will be stored.
TEST_F(TypedEntriesUsed, ATypedPointIsAddedByEnterOrOkAsStored) {
    struct Case {
        const char* x;
        const char* y;
        PointD taken;         // the vertex, as the entries then show it
        std::string message;  // the refusal, or empty
    };
    const Case cases[] = {
        {"1", "-2", {1, -2}, ""},
        {"1234.5678", "0,1234567", {1234.57, 0.123457}, ""},
        {"1", "x", {}, "«Координата, XY: Y»: введите число."},
        {"-1e6",
         "0",
         {},
         "«Координата, XY: X»: введите число от -100000 до 100000 м (не больше 100 км)."},
    };
    for (const Way& way : {Ways()[0], Ways()[1]}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(way.name) + " " + c.x + " " + c.y);
            Fresh();
            Kind(4);
            messages.Clear();
            TypeKeys("10203", c.x);
            TypeKeys("10204", c.y);
            way.use(*this, "10204", "1012");
            if (!c.message.empty()) {
                EXPECT_EQ(messages.Texts(), std::vector<std::string>{c.message});
                EXPECT_TRUE(Drawn<Sline>().empty());
                continue;
            }
            EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
            EXPECT_EQ(Shown("10203").toStdString(), platform::FormatGeneral(c.taken.x, 15));
            EXPECT_EQ(Shown("10204").toStdString(), platform::FormatGeneral(c.taken.y, 15));
            TypeKeys("10203", "4");
            TypeKeys("10204", "3");
            way.use(*this, "10204", "1012");
            const std::vector<Sline*> lines = Drawn<Sline>();
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0]->points[0].x, c.taken.x);
            EXPECT_EQ(lines[0]->points[0].y, c.taken.y);
            EXPECT_EQ(XmlDoc::StoredDouble(lines[0]->points[0].x), lines[0]->points[0].x);
            EXPECT_EQ(lines[0]->points[1].x, 4);
            EXPECT_EQ(lines[0]->points[1].y, 3);
        }
    }
}

// A fillet: the radius typed once both lines are picked stays while the
// pointer moves and makes the arc whichever way it is used; a radius whose
// arc would leave the Plan's bounds is refused with a word, nothing cut.
TEST_F(TypedEntriesUsed, AFilletTakesTheTypedRadius) {
    struct Case {
        const char* typed;
        double radius;        // the arc's; 0: no arc
        std::string message;  // the refusal, or empty
    };
    const Case cases[] = {
        {"1.5", 1.5, ""},
        {"0,25", 0.25, ""},
        {"r", 0, "«Радиус»: введите число."},
        {"99999", 0, FilletLine::kBeyondPlanMessage},
    };
    for (const Way& way : Ways()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(way.name) + " <" + c.typed + ">");
            Fresh();
            TypeLine({1, 2}, {9, 2});
            TypeLine({2, 1}, {2, 9});
            Kind(5);
            Click(7, 2);
            Click(2, 7);
            messages.Clear();
            TypeKeys("10208", c.typed);
            for (double x : {4.0, 5.0})
                MoveTo(x, 4);
            EXPECT_EQ(Shown("10208"), QString::fromUtf8(c.typed)) << "the pointer wrote over it";
            way.use(*this, "10208", "10181");
            const std::vector<Arc1*> arcs = Drawn<Arc1>();
            if (c.message.empty()) {
                EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
                ASSERT_EQ(arcs.size(), 1u);
                EXPECT_DOUBLE_EQ(arcs[0]->radius, c.radius);
                EXPECT_DOUBLE_EQ(frame->projectData.filletRadius, c.radius);
            } else {
                EXPECT_EQ(messages.Texts(), std::vector<std::string>{c.message});
                EXPECT_TRUE(arcs.empty());
                ASSERT_EQ(Drawn<Sline>().size(), 2u);
                EXPECT_EQ(Drawn<Sline>()[0]->points[0].x, 1) << "the lines are not cut";
                EXPECT_EQ(Drawn<Sline>()[0]->points[1].x, 9);
            }
        }
    }
}
