#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QTest>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "shapes/MyText.h"
#include "tests/app/SceneDocument.h"
#include "tests/app/UserMenu.h"
#include "tests/support/ScriptedTextDialog.h"

// The pointer over the views of the program as a user starts it, photos
// loaded: a closed hand while the middle button pans a view, a text cursor
// while the text mode waits for its placing click, the arrow again as soon
// as either ends.
namespace {

constexpr std::array<ViewId, 3> kViews{ViewId::LeftPhoto, ViewId::RightPhoto, ViewId::Plan};
const char* const kViewNames[] = {"left photo", "right photo", "Plan"};

class ViewPointerTest : public SceneDocumentTest {
protected:
    void SetUp() override {
        SceneDocumentTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(
            LoadPhotosWithCamera(scenedoc::kMake, scenedoc::kModel, scenedoc::kSerial));
        CloseWithEsc(D::BmpPath);
    }
    using Shapes = std::array<Qt::CursorShape, 3>;
    // The pointer each view shows: left photo, right photo, Plan.
    Shapes Pointers() {
        Shapes out{};
        for (std::size_t i = 0; i < kViews.size(); ++i)
            out[i] = View(kViews[i])->cursor().shape();
        return out;
    }
    static Shapes All(Qt::CursorShape shape) { return {shape, shape, shape}; }
    // All but view `i`, which shows `shape`.
    static Shapes OneOf(std::size_t i, Qt::CursorShape shape, Qt::CursorShape others) {
        Shapes out = All(others);
        out[i] = shape;
        return out;
    }
    static std::string Describe(const Shapes& s) {
        std::string out;
        for (Qt::CursorShape c : s)
            out += std::to_string(static_cast<int>(c)) + " ";
        return out;
    }
    // The middle button pressed at the view's centre, dragged and released:
    // the pointer shown meanwhile and after.
    void Pan(std::size_t i, Shapes& pressed, Shapes& dragged, Shapes& released, bool& moved) {
        ViewWidget* view = View(kViews[i]);
        const QPoint from = view->rect().center();
        const QPoint to = from + QPoint(40, 25);
        const QTransform before = view->Port().Transform();
        QTest::mouseMove(view, from);
        QTest::mousePress(view, Qt::MiddleButton, {}, from);
        pressed = Pointers();
        QTest::mouseMove(view, from + QPoint(20, 10));
        QTest::mouseMove(view, to);
        dragged = Pointers();
        moved = view->Port().Transform() != before;
        QTest::mouseRelease(view, Qt::MiddleButton, {}, to);
        QApplication::processEvents();
        released = Pointers();
    }
    int PlacedTexts() {
        int n = 0;
        for (Shape* s : Plan().drawList)
            n += dynamic_cast<MyText*>(s) != nullptr;
        return n;
    }
};

}  // namespace

TEST_F(ViewPointerTest, TheMiddleButtonPansUnderAClosedHand) {
    EXPECT_EQ(Pointers(), All(Qt::ArrowCursor));
    for (std::size_t i = 0; i < kViews.size(); ++i) {
        SCOPED_TRACE(kViewNames[i]);
        Shapes pressed{}, dragged{}, released{};
        bool moved = false;
        Pan(i, pressed, dragged, released, moved);
        EXPECT_TRUE(moved) << "the drag pans the view";
        const Shapes hand = OneOf(i, Qt::ClosedHandCursor, Qt::ArrowCursor);
        EXPECT_EQ(pressed, hand) << Describe(pressed);
        EXPECT_EQ(dragged, hand) << Describe(dragged);
        EXPECT_EQ(released, All(Qt::ArrowCursor)) << Describe(released);
        // Moved on without a button: no panning, no hand.
        QTest::mouseMove(View(kViews[i]), QPoint(5, 5));
        EXPECT_EQ(Pointers(), All(Qt::ArrowCursor)) << Describe(Pointers());
    }
}

// "Рисование → Текст", the text typed: every view shows the text cursor
// until the mode ends, whichever way it ends; a pan meanwhile shows the
// hand and gives the text cursor back.
TEST_F(ViewPointerTest, TheTextModeShowsATextCursorUntilItEnds) {
    testenv::ScriptedTextDialog dialog;
    struct Case {
        const char* how;
        std::function<void()> end;
        bool clicked = false;  // the text placed by a click
    };
    const Case cases[] = {
        {"Esc", [&] { PlanKey(Qt::Key_Escape); }},
        {"the text placed, the next one cancelled",
         [&] { ClickPlanPixel(View(ViewId::Plan)->rect().center()); }, true},
        {"the text command again", [&] { usermenu::Choose(*frame, "Рисование", 32799); }},
        {"another command",
         [&] {
             usermenu::Choose(*frame, "Рисование", 32797);  // "Линия"
             CloseWithEsc(D::Parall);
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.how);
        dialog.steps = {
            testenv::ScriptedTextDialog::Fill(QString::fromUtf8("Колодец"), "8", 4, false)};
        ASSERT_NO_FATAL_FAILURE(usermenu::Choose(*frame, "Рисование", 32799));
        ASSERT_EQ(FrameState().iMode, ToolMode::MyText);
        EXPECT_EQ(Pointers(), All(Qt::IBeamCursor)) << Describe(Pointers());
        QTest::mouseMove(View(ViewId::Plan), QPoint(30, 40));
        EXPECT_EQ(Pointers(), All(Qt::IBeamCursor)) << Describe(Pointers());

        for (std::size_t i : {std::size_t(2), std::size_t(0)}) {
            SCOPED_TRACE(std::string("panned: ") + kViewNames[i]);
            Shapes pressed{}, dragged{}, released{};
            bool moved = false;
            Pan(i, pressed, dragged, released, moved);
            EXPECT_EQ(pressed, OneOf(i, Qt::ClosedHandCursor, Qt::IBeamCursor))
                << Describe(pressed);
            EXPECT_EQ(dragged, OneOf(i, Qt::ClosedHandCursor, Qt::IBeamCursor))
                << Describe(dragged);
            EXPECT_EQ(released, All(Qt::IBeamCursor)) << Describe(released);
            ASSERT_EQ(FrameState().iMode, ToolMode::MyText);
        }

        const int before = PlacedTexts();
        k.end();
        QApplication::processEvents();
        EXPECT_EQ(FrameState().iMode, ToolMode::None);
        if (k.clicked)
            EXPECT_EQ(PlacedTexts(), before + 1);
        EXPECT_EQ(Pointers(), All(Qt::ArrowCursor)) << Describe(Pointers());
        QTest::mouseMove(View(ViewId::Plan), QPoint(35, 45));
        EXPECT_EQ(Pointers(), All(Qt::ArrowCursor)) << Describe(Pointers());
    }
}
