#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <set>
#include <string>
#include <vector>

#include "app/MainFrame.h"
#include "app/ViewWidget.h"
#include "tests/app/SceneDocument.h"
#include "tests/support/OffscreenScreen.h"

// The program's windows on the screens users have: the main window, every
// dialog and panel it opens, also while and after the marker is recognised,
// lie wholly on the screen; opening and closing a dialog leaves the main
// window's views where they were. Each screen size is a program of its own,
// started on an offscreen screen of that size.
namespace {

constexpr const char* kScreenVariable = "MRV_TEST_SCREEN";

class WindowsOnScreenTest : public SceneDocumentTest {
protected:
    void SetUp() override {
        wanted = testenv::ScreenAskedFor(kScreenVariable);
        if (wanted.isEmpty())
            GTEST_SKIP() << "run by WindowsOnScreen.EveryWindowLiesOnCommonScreens";
        SceneDocumentTest::SetUp();
    }

    // The visible windows of the program that leave the screen's available
    // area, each with its title and place.
    std::vector<std::string> OffScreen() {
        std::vector<std::string> out;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible())
                continue;
            const Qt::WindowType type = w->windowType();
            if (type != Qt::Window && type != Qt::Dialog && type != Qt::Tool)
                continue;
            const QRect room = w->screen()->availableGeometry();
            const QRect r = w->frameGeometry();
            if (!room.contains(r))
                out.push_back("«" + w->windowTitle().toStdString() + "» at " +
                              std::to_string(r.x()) + "," + std::to_string(r.y()) + " " +
                              std::to_string(r.width()) + "x" + std::to_string(r.height()));
        }
        return out;
    }
    void ExpectOnScreen(const char* when) {
        QApplication::processEvents();
        for (const std::string& w : OffScreen())
            ADD_FAILURE() << when << ": " << w << " leaves the " << wanted.width() << "x"
                          << wanted.height() << " screen";
    }
    // Where the views lie in the main window.
    std::vector<QRect> Views() {
        QApplication::processEvents();
        std::vector<QRect> out;
        for (ViewId v : {ViewId::LeftPhoto, ViewId::RightPhoto, ViewId::Plan})
            out.emplace_back(View(v)->mapTo(frame, QPoint(0, 0)), View(v)->size());
        return out;
    }

    QSize wanted;
};

}  // namespace

TEST_F(WindowsOnScreenTest, EveryWindowLiesOnTheScreenAndDialogsLeaveTheViews) {
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().size(), wanted);
    ExpectOnScreen("started");
    const std::vector<QRect> views = Views();

    // «Снимки» opened and closed, then the photos loaded through it.
    frame->Action(32776)->trigger();
    ASSERT_TRUE(frame->IsDialogOpen(D::BmpPath));
    ExpectOnScreen("«Снимки» opened");
    EXPECT_EQ(Views(), views) << "opening «Снимки»";
    CloseWithEsc(D::BmpPath);
    EXPECT_EQ(Views(), views) << "closing «Снимки»";
    ASSERT_NO_FATAL_FAILURE(
        LoadPhotosWithCamera(scenedoc::kMake, scenedoc::kModel, scenedoc::kSerial));
    ExpectOnScreen("photos loaded");
    CloseWithEsc(D::BmpPath);
    EXPECT_EQ(Views(), views) << "photos loaded";

    // «Установка ориентира»: while the marker is searched and once its
    // corners are set on both photos.
    frame->Action(32775)->trigger();
    ASSERT_TRUE(frame->IsDialogOpen(D::Orient));
    ExpectOnScreen("«Установка ориентира» opened");
    EXPECT_EQ(Views(), views) << "opening «Установка ориентира»";
    std::set<std::string> during;
    QTimer sampler;
    sampler.setInterval(5);
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        for (const std::string& w : OffScreen())
            during.insert(w);
    });
    sampler.start();
    Press(Control<QPushButton>(D::Orient, "10428"));
    sampler.stop();
    for (const std::string& w : during)
        ADD_FAILURE() << "while recognising: " << w;
    for (Manag* page : frame->photoSet.pages)
        ASSERT_NE(page->FindOrientir(), nullptr);
    ExpectOnScreen("corners set");
    // Put by the user against the screen's right edge, then grown: it stays
    // on the screen.
    QDialog* panel = Dialog(D::Orient);
    const QRect room = panel->screen()->availableGeometry();
    panel->move(room.right() + 1 - panel->frameGeometry().width(), panel->frameGeometry().y());
    QApplication::processEvents();
    panel->resize(panel->width() + 60, panel->height());
    ExpectOnScreen("grown at the screen's edge");
    CloseWithEsc(D::Orient);
    EXPECT_EQ(Views(), views) << "closing «Установка ориентира»";
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();

    // Every other dialog and panel of the menus, opened and closed.
    struct Opened {
        const char* name;
        int command;
        D dialog;
    };
    const Opened dialogs[] = {
        {"Установка Стерео СТ", 32774, D::MapNode},
        {"Установка Моно СТ", 32816, D::MapNodeMono},
        {"Свойства объектов", 32786, D::Prop},
        {"Описание снимков", 32782, D::Text},
        {"Печать", 57607, D::MyPrint},
        {"Линия", 32797, D::Parall},
        {"Криволинейная линия", 32798, D::Spline},
        {"Фрагмент", 32796, D::FragSet},
        {"Параметрич. автомобиль", 32808, D::CarSet},
        {"Создание фрагмента", 32794, D::FragSheet},
        {"Новая камера", 32825, D::CalibMrv},
        {"Уточнение калибровки", 32826, D::ImproveCalib},
    };
    for (const Opened& d : dialogs) {
        SCOPED_TRACE(d.name);
        frame->Action(d.command)->trigger();
        QApplication::processEvents();
        if (!frame->IsDialogOpen(d.dialog)) {
            ADD_FAILURE() << d.name << " did not open";
            messages.Clear();
            continue;
        }
        ExpectOnScreen(d.name);
        EXPECT_EQ(Views(), views) << "opening " << d.name;
        CloseWithEsc(d.dialog);
        QApplication::processEvents();
        messages.Clear();
    }
    PlanKey(Qt::Key_H, Qt::ControlModifier);
    ASSERT_TRUE(frame->IsDialogOpen(D::Voronka));
    ExpectOnScreen("Расчет воронки");
    PlanKey(Qt::Key_H, Qt::ControlModifier);
}

// The test above in a program of its own on an offscreen screen of each
// common size: a small laptop's and a desktop's.
TEST(WindowsOnScreen, EveryWindowLiesOnCommonScreens) {
    ASSERT_FALSE(testenv::ThisProgram().empty());
    for (const QSize size : {QSize(1366, 768), QSize(1920, 1080)}) {
        SCOPED_TRACE(testenv::ScreenName(size));
        const std::string output =
            testenv::RunOnScreen(size, kScreenVariable, "WindowsOnScreenTest.*");
        EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
        EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
    }
}
