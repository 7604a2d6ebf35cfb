#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QSize>
#include <QTest>

#include <cstdio>
#include <string>

#include "tests/app/SceneDocument.h"
#include "tests/app/UserMenu.h"
#include "tests/app/WindowGrab.h"

// A document opened shows its Plan fitted to the Plan view as «Вид → Под
// разм.окна» fits it, whatever the size of the window and whichever way the
// document came: named on the command line or chosen through «Открыть».
// The scene's points carry labels kept legible on the screen, which take a
// share of the Plan that depends on the scale.
namespace {

std::string Describe(const ViewPort::Matrix& m) {
    char text[160];
    std::snprintf(text, sizeof text, "scale %.5f, shift %.2f, %.2f", m.m11, m.dx, m.dy);
    return text;
}

class OpenedPlanFitTest : public SceneDocumentTest {
protected:
    void SetUp() override {
        SceneDocumentTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(MeasureThreePoints());
        document = Save("scene.mrv");
    }

    ViewWidget* PlanView() { return View(ViewId::Plan); }
    // The Plan view as the window shows it, active, the pointer resting on
    // its bottom right corner.
    QImage ShownPlan() {
        const QPoint corner(PlanView()->width() - 3, PlanView()->height() - 3);
        QTest::mouseMove(PlanView(), corner - QPoint(1, 1));
        QTest::mouseMove(PlanView(), corner);
        QApplication::processEvents();
        return windowgrab::Shown(PlanView());
    }
    // The Plan as it opened, against the Plan once «Под разм.окна» fitted
    // it: the same transform, the same picture.
    void ExpectFittedAsTheCommandFits(const std::string& when) {
        SCOPED_TRACE(when);
        QApplication::processEvents();
        // The Plan made the active view by a click on an empty corner of it.
        const QPoint corner(PlanView()->width() - 3, PlanView()->height() - 3);
        QTest::mouseClick(PlanView(), Qt::LeftButton, {}, corner);
        ASSERT_EQ(frame->ActiveView(), ViewId::Plan);
        const ViewPort::Matrix opened = PlanView()->Port().GetMatrix();
        const QImage openedShot = ShownPlan();
        usermenu::Choose(*frame, "Вид", 32778);
        const QImage fittedShot = ShownPlan();
        const ViewPort::Matrix fitted = PlanView()->Port().GetMatrix();
        EXPECT_EQ(Describe(opened), Describe(fitted)) << "the opened Plan is not fitted";
        EXPECT_TRUE(openedShot == fittedShot) << "the window shows another Plan once fitted";
        // Fitted once more, it stays: the fit holds.
        usermenu::Choose(*frame, "Вид", 32778);
        QApplication::processEvents();
        EXPECT_EQ(Describe(PlanView()->Port().GetMatrix()), Describe(fitted));
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    }

    std::string document;
};

}  // namespace

TEST_F(OpenedPlanFitTest, TheCommandLinesDocumentIsFittedAtEverySize) {
    ASSERT_NO_FATAL_FAILURE(Start({"mrv", QString::fromStdString(document)}));
    ExpectFittedAsTheCommandFits("as the program starts");
    for (const QSize size : {QSize(1000, 700), QSize(1400, 900), QSize(700, 520)}) {
        frame->showNormal();
        frame->resize(size);
        ExpectFittedAsTheCommandFits("the window made " + std::to_string(size.width()) + " x " +
                                     std::to_string(size.height()));
    }
}

TEST_F(OpenedPlanFitTest, TheDocumentOpenedFromTheMenuIsFittedAtEverySize) {
    for (const QSize size : {QSize(), QSize(1000, 700), QSize(1400, 900), QSize(700, 520)}) {
        ASSERT_NO_FATAL_FAILURE(Start({}));
        std::string when = "at the start-up size";
        if (size.isValid()) {
            frame->showNormal();
            frame->resize(size);
            QApplication::processEvents();
            when = "in a window of " + std::to_string(size.width()) + " x " +
                   std::to_string(size.height());
        }
        usermenu::Open(*frame, document);
        ExpectFittedAsTheCommandFits(when);
    }
}
