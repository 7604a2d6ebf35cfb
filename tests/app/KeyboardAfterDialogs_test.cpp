#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QWindow>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "model/MapNode.h"
#include "model/MapNodeMono.h"
#include "model/OrientLine.h"
#include "model/ToolMode.h"
#include "platform/Desktop.h"
#include "platform/ui/QtFileDialog.h"
#include "platform/ui/QtMessageBox.h"
#include "shapes/ParamDialogs.h"
#include "shapes/Sline.h"
#include "shapes/TextDialog.h"
#include "shapes/ui/QtParamDialogs.h"
#include "shapes/ui/TextInsDlg.h"
#include "tests/app/SceneDocument.h"
#include "tests/app/UserMenu.h"
#include "tests/support/ScriptedParamDialogs.h"

// Where the keyboard and the first click go after a dialog, a message box, a
// file dialog or a menu closes, as a user meets it in the window: the key
// goes to the widget that has the keyboard in the active window (with no
// active window it is lost), and a click on a window that is not active
// activates it first, as the window system does.
namespace {

using D = CMainFrame::Dialog;

// The ways a window is closed.
enum class Way { Ok, Cancel, No, Esc, Return, CloseBox };

const char* Name(Way way) {
    switch (way) {
        case Way::Ok: return "OK";
        case Way::Cancel: return "Отмена";
        case Way::No: return "Нет";
        case Way::Esc: return "Esc";
        case Way::Return: return "Return";
        case Way::CloseBox: return "the window's close button";
    }
    return "";
}

// The key a real key press gives: to the focused widget of the active
// window, or to the window itself. False, and the key lost, when no shown
// window has the keyboard.
bool UserKey(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    QWidget* window = QApplication::activeWindow();
    if (!window || !window->isVisible())
        return false;
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus && focus->window() == window ? focus : window, key, modifiers);
    QApplication::processEvents();
    return true;
}

// The window has the keyboard once the system said so.
bool WaitActive(QWidget* window) {
    return QTest::qWaitFor([window] { return QApplication::activeWindow() == window; });
}

// A left click as the window system gives it: a window that is not active
// is activated by it.
void UserClick(QWidget* widget, QPoint at) {
    QWidget* window = widget->window();
    QApplication::processEvents();
    if (QApplication::activeWindow() != window) {
        window->activateWindow();
        EXPECT_TRUE(WaitActive(window));
    }
    QTest::mouseMove(widget, at);
    widget->repaint();  // hovering and snapping run in the paint
    QTest::mouseClick(widget, Qt::LeftButton, {}, at);
    QApplication::processEvents();
}

// The button of a window with this text ('&' left out).
QAbstractButton* ButtonNamed(QWidget& window, const char* text) {
    for (QAbstractButton* b : window.findChildren<QAbstractButton*>())
        if (b->isVisible() && b->text().remove('&') == QString::fromUtf8(text))
            return b;
    return nullptr;
}

// A user at the modal window the next command opens: once it shows, it is
// closed the way asked, its buttons clicked, its keys pressed once it has the
// keyboard. One that stays open after that is closed, a failure.
class ModalUser {
public:
    explicit ModalUser(Way way) : way_(way) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Act(); });
        timer_.start();
    }
    int seen = 0;
    // The window the modal one stands over, and its title.
    QPointer<QWindow> over;
    QString title;

private:
    void Act() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        if (modal == acted_) {
            if (++waited_ > 200) {
                ADD_FAILURE() << "the window stayed open after " << Name(way_);
                acted_ = nullptr;
                if (auto* dialog = qobject_cast<QDialog*>(modal))
                    dialog->reject();
            }
            return;
        }
        const bool byKey = way_ == Way::Esc || way_ == Way::Return;
        if (seen > 0 || (byKey && QApplication::activeWindow() != modal))
            return;
        ++seen;
        acted_ = modal;
        over = modal->windowHandle() ? modal->windowHandle()->transientParent() : nullptr;
        title = modal->windowTitle();
        switch (way_) {
            case Way::Ok:
            case Way::Cancel:
            case Way::No: {
                QAbstractButton* b = ButtonNamed(*modal, Name(way_));
                if (!b && way_ == Way::Cancel)
                    b = ButtonNamed(*modal, "Cancel");
                if (!b) {
                    ADD_FAILURE() << "no button " << Name(way_);
                    modal->close();
                    return;
                }
                QTest::mouseClick(b, Qt::LeftButton);
                break;
            }
            case Way::Esc:
                UserKey(Qt::Key_Escape);
                break;
            case Way::Return:
                UserKey(Qt::Key_Return);
                break;
            case Way::CloseBox:
                modal->close();
                break;
        }
    }

    Way way_;
    QTimer timer_;
    QPointer<QWidget> acted_;
    int waited_ = 0;
};

// Scene points with nothing marked on them, seen on both photos.
const cv::Point3d kFree[] = {{0.5, -2.5, 0}, {-2.5, 0.5, 0}, {1.0, 2.5, 0}, {-1.5, -2.5, 0}};

class KeyboardAfterDialogsTest : public SceneDocumentTest {
protected:
    void SetUp() override {
        SceneDocumentTest::SetUp();
        if (HasFatalFailure())
            return;
        previousOpener = platform::SetOpenWithDesktopHandler([this](const std::string& path) {
            pages.push_back(path);
            return true;
        });
        previousFiles = platform::SetOpenFileHandler([this](const platform::OpenFileRequest& r) {
            (r.save ? saves : opens) += 1;
            return r.save && !saveAs.empty() ? std::optional<std::string>(saveAs)
                                             : std::optional<std::string>();
        });
        ASSERT_NO_FATAL_FAILURE(LoadPhotosAndRecognise());
        ASSERT_NO_FATAL_FAILURE(MarkStereo({{1.5, 1.0, 0}, {-2.0, -1.5, 0}, {2.0, -2.0, 0.3},
                                            {-1.0, 2.0, 0}}));
        ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    }
    void TearDown() override {
        platform::SetOpenWithDesktopHandler(previousOpener);
        platform::SetOpenFileHandler(previousFiles);
        SceneDocumentTest::TearDown();
    }

    // The pixel of a view where a marked point of its photo lies.
    QPoint PointPixel(ViewId v, int number) {
        MapNode* node = Page(v)->FindNode(number);
        EXPECT_NE(node, nullptr) << number;
        return node ? twophotos::Device(*frame, v, node->position) : QPoint();
    }
    // The photo view made the active one (framed) by a click on an empty
    // spot of it, no tool running: that click only activates it.
    void MakeActive(ViewId v) {
        frame->ResetMode(false);
        if (!View(v)->hasFocus() || QApplication::activeWindow() != frame)
            UserClick(View(v), QPoint(4, View(v)->height() - 4));
        ASSERT_TRUE(View(v)->hasFocus());
        ASSERT_EQ(frame->ActiveView(), v);
    }
    int PhotoPoints(ViewId v) {
        int n = 0;
        for (Shape* s : Page(v)->nodeList)
            if (auto* node = dynamic_cast<MapNode*>(s); node && node->number > 0)
                ++n;
        return n;
    }
    // The shape the photo's tool is building.
    Shape* Building(ViewId v) { return Page(v)->bCreating ? Page(v)->placedShape : nullptr; }

    // The keyboard is back in the main window after a window closed: the key
    // acts at once, nothing clicked first.
    void ExpectKeyActs(Qt::Key key, Qt::KeyboardModifiers modifiers, const std::string& after) {
        SCOPED_TRACE(after);
        QApplication::processEvents();
        EXPECT_EQ(QApplication::activeWindow(), frame) << "the main window has the keyboard";
        const std::size_t pagesBefore = pages.size();
        const int savesBefore = saves, opensBefore = opens;
        const auto undoAt = Plan().undoCurrent;
        messages.Clear();
        ASSERT_TRUE(UserKey(key, modifiers)) << "no window takes the key";
        const std::vector<std::string> said = messages.Texts();
        const auto saw = [&said](const char* text) {
            return std::find(said.begin(), said.end(), std::string(text)) != said.end();
        };
        bool acted = false;
        switch (key) {
            case Qt::Key_F1:  // a help page opened
                acted = pages.size() == pagesBefore + 1;
                break;
            case Qt::Key_S:  // the new document asks where to go
                acted = saves == savesBefore + 1;
                break;
            case Qt::Key_Z:  // the history stepped, or said there is nothing to undo
                acted = Plan().undoCurrent != undoAt || saw("Нет действия для отмены.");
                break;
            case Qt::Key_O:  // the unsaved work asked about, or the file asked for
                acted = saw("Сохранить изменения в документе?") || opens == opensBefore + 1;
                break;
            case Qt::Key_N:
                acted = saw("Сохранить изменения в документе?");
                break;
            default:
                ADD_FAILURE() << "no check for this key";
        }
        EXPECT_TRUE(acted) << "the key did nothing";
        messages.Clear();
        frame->ResetMode(false);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    platform::OpenHandler previousOpener;
    platform::OpenFileHandler previousFiles;
    std::vector<std::string> pages;  // the help pages opened
    int saves = 0, opens = 0;        // the file dialogs asked
    std::string saveAs;              // the name the save dialog answers, none when empty
};

struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* name;
};

// The keys of the document and help, taken in turn after each close.
const Key kKeys[] = {{Qt::Key_F1, {}, "F1"},
                     {Qt::Key_S, Qt::ControlModifier, "Ctrl+S"},
                     {Qt::Key_Z, Qt::ControlModifier, "Ctrl+Z"},
                     {Qt::Key_O, Qt::ControlModifier, "Ctrl+O"},
                     {Qt::Key_N, Qt::ControlModifier, "Ctrl+N"}};

}  // namespace

// Every window of the program that is not modal, opened by its command and
// clicked into (so it has the keyboard), then closed by Esc and by its close
// button: the next key acts in the main window at once.
TEST_F(KeyboardAfterDialogsTest, AKeyActsAtOnceAfterAToolWindowCloses) {
    const auto menu = [this](const char* title, int command) {
        return [this, title, command] { usermenu::Choose(*frame, title, command); };
    };
    const auto key = [](Qt::Key k, Qt::KeyboardModifiers m = {}) {
        return [k, m] { ASSERT_TRUE(UserKey(k, m)); };
    };
    const struct Row {
        const char* what;
        std::function<void()> open;
        D dialog;
    } rows[] = {
        {"Загрузка снимков", menu("Обработка снимков", 32776), D::BmpPath},
        {"Установка ориентира", menu("Обработка снимков", 32775), D::Orient},
        {"Установка Стерео СТ", menu("Обработка снимков", 32774), D::MapNode},
        {"Установка Моно СТ", menu("Обработка снимков", 32816), D::MapNodeMono},
        {"Свойства объектов (Св-ва)", menu("Обработка снимков", 32786), D::Prop},
        {"Описание снимков (Заметки)", menu("Обработка снимков", 32782), D::Text},
        {"Печать", menu("Файл", 57607), D::MyPrint},
        {"Рисование → Линия", menu("Рисование", 32797), D::Parall},
        {"Криволинейная линия", menu("Рисование", 32798), D::Spline},
        {"Фрагмент", menu("Рисование", 32796), D::FragSet},
        {"Создание фрагмента", menu("Рисование", 32794), D::FragSheet},
        {"Параметрич. автомобиль", menu("Рисование", 32808), D::CarSet},
        {"Новая камера", menu("Калибровка", 32825), D::CalibMrv},
        {"Уточнение калибровки", menu("Калибровка", 32826), D::ImproveCalib},
        {"Ctrl+K", key(Qt::Key_K, Qt::ControlModifier), D::Calib},
        {"R", key(Qt::Key_R), D::RotAxis},
        {"F", key(Qt::Key_F), D::NewFocus},
        {"Ctrl+H (crater wizard)", key(Qt::Key_H, Qt::ControlModifier), D::Voronka},
    };
    int turn = 0;
    for (const Row& row : rows) {
        for (const Way way : {Way::Esc, Way::CloseBox}) {
            const std::string what = std::string(row.what) + ", closed by " + Name(way);
            SCOPED_TRACE(what);
            ASSERT_NO_FATAL_FAILURE(MakeActive(ViewId::RightPhoto));
            ASSERT_NO_FATAL_FAILURE(row.open());
            QDialog* dialog = frame->DialogOf(row.dialog);
            ASSERT_NE(dialog, nullptr);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
            // The user clicks into it: it has the keyboard.
            UserClick(dialog, QPoint(2, 2));
            ASSERT_EQ(QApplication::activeWindow(), dialog);
            if (way == Way::Esc)
                ASSERT_TRUE(UserKey(Qt::Key_Escape));
            else
                dialog->close();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            ASSERT_FALSE(frame->IsDialogOpen(row.dialog));
            const Key& k = kKeys[turn++ % std::size(kKeys)];
            ExpectKeyActs(k.key, k.modifiers, what + ", then " + k.name);
        }
    }
}

// The modal windows: «Параметры» of a Plan line and the point's description
// (Редактирование → Изм. толщину, тип линии, назв.узла), the text dialog
// (Рисование → Текст), the open-file dialog «Укажите файл», the About box and
// the save question, each closed every way it closes: the next key acts in
// the main window at once.
TEST_F(KeyboardAfterDialogsTest, AKeyActsAtOnceAfterAModalWindowCloses) {
    InstallQtParamDialogHandlers();
    InstallTextInsDlgHandler();
    // The real message box and file dialog while a row's window is open; the
    // recorder and the script answer again for the keys.
    const auto realMessages = [] { platform::InstallQtMessageBoxHandler(); };
    const auto realFiles = [] { platform::InstallQtFileDialogHandler(); };
    const platform::MessageBoxHandler recorder = platform::SetMessageBoxHandler(nullptr);
    platform::SetMessageBoxHandler(recorder);
    const platform::OpenFileHandler script = platform::SetOpenFileHandler(nullptr);
    platform::SetOpenFileHandler(script);
    const auto quietBoxes = [&] {
        platform::SetMessageBoxHandler(recorder);
        platform::SetOpenFileHandler(script);
    };
    ASSERT_NO_FATAL_FAILURE(DrawLine({-3.0, 3.2}, {3.0, 3.2}));
    const PointD onLine{0.0, 3.2};

    const struct Row {
        const char* what;
        std::vector<Way> ways;
        // Runs the command that opens the window, while the user closes it.
        std::function<void()> open;
    } rows[] = {
        {"«Параметры» of a Plan line",
         {Way::Ok, Way::Cancel, Way::Esc, Way::Return, Way::CloseBox},
         [&] {
             // OK on an unchanged line is no history step, so an earlier
             // row's Ctrl+Z took the line itself back: it comes again.
             if (frame->plans.Shown().drawList.empty())
                 frame->OnRedo();
             usermenu::Choose(*frame, "Редактирование", 32814);
             ClickPlan(onLine);
         }},
        {"the description of a photo point",
         {Way::Ok, Way::Cancel, Way::Esc, Way::CloseBox},
         [&] {
             usermenu::Choose(*frame, "Редактирование", 32814);
             UserClick(View(ViewId::RightPhoto), PointPixel(ViewId::RightPhoto, 2));
         }},
        {"Рисование → Текст", {Way::Cancel, Way::Esc, Way::CloseBox},
         [&] { usermenu::Choose(*frame, "Рисование", 32799); }},
        {"«Укажите файл» (Ctrl+O)", {Way::Cancel, Way::Esc, Way::CloseBox},
         [&] {
             messages.Answer(platform::MsgResult::No);  // the work is not saved first
             realFiles();
             ASSERT_TRUE(UserKey(Qt::Key_O, Qt::ControlModifier));
         }},
        {"О программе", {Way::Ok, Way::Esc, Way::Return, Way::CloseBox},
         [&] {
             realMessages();
             usermenu::Choose(*frame, "Помощь", 32789);
         }},
        {"the save question of Новый", {Way::Cancel, Way::Esc, Way::CloseBox},
         [&] {
             realMessages();
             usermenu::Choose(*frame, "Файл", 57600);
         }},
    };
    int turn = 0;
    for (const Row& row : rows) {
        for (const Way way : row.ways) {
            const std::string what = std::string(row.what) + ", closed by " + Name(way);
            SCOPED_TRACE(what);
            ASSERT_NO_FATAL_FAILURE(MakeActive(ViewId::RightPhoto));
            ModalUser user(way);
            row.open();
            quietBoxes();
            ASSERT_EQ(user.seen, 1) << "the window did not open";
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
            const Key& k = kKeys[turn++ % std::size(kKeys)];
            ExpectKeyActs(k.key, k.modifiers, what + ", then " + k.name);
        }
    }
    EXPECT_TRUE(frame->PhotoLoaded()) << "the document stayed";
}

// "Нет" in the save question of Новый: the document goes, the photo dialog
// of the new one opens, and the next click on a toolbar button or a menu
// acts.
TEST_F(KeyboardAfterDialogsTest, AClickActsAfterNoInTheSaveQuestion) {
    const platform::MessageBoxHandler recorder = platform::SetMessageBoxHandler(nullptr);
    platform::InstallQtMessageBoxHandler();
    {
        ModalUser user(Way::No);
        usermenu::Choose(*frame, "Файл", 57600);
        ASSERT_EQ(user.seen, 1);
    }
    platform::SetMessageBoxHandler(recorder);
    EXPECT_FALSE(frame->PhotoLoaded());
    ASSERT_TRUE(frame->IsDialogOpen(D::BmpPath));
    ASSERT_NE(QApplication::activeWindow(), nullptr) << "a window has the keyboard";
    // The toolbar's "Снимки" closes the photo dialog.
    QToolBar* bar = frame->findChild<QToolBar*>("Standard");
    ASSERT_NE(bar, nullptr);
    QWidget* photos = bar->widgetForAction(frame->ToolAction(32776));
    ASSERT_NE(photos, nullptr);
    UserClick(photos, photos->rect().center());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(frame->IsDialogOpen(D::BmpPath)) << "the toolbar button did nothing";
    // The menu opens, and its command acts; then the keys act.
    usermenu::Choose(*frame, "Обработка снимков", 32776);
    EXPECT_TRUE(frame->IsDialogOpen(D::BmpPath)) << "the menu command did nothing";
    frame->ResetMode(false);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ExpectKeyActs(Qt::Key_F1, {}, "F1 after the photo dialog closed");

    // The toolbar's "Новый" with nothing to lose: the photo dialog opens,
    // and the next click on a toolbar button acts.
    QWidget* fresh = bar->widgetForAction(frame->ToolAction(57600));
    ASSERT_NE(fresh, nullptr);
    UserClick(fresh, fresh->rect().center());
    ASSERT_TRUE(frame->IsDialogOpen(D::BmpPath));
    UserClick(photos, photos->rect().center());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(frame->IsDialogOpen(D::BmpPath)) << "the toolbar button after Новый did nothing";
}

// The crater wizard (Ctrl+H) clicked into, then closed by Esc or by its close
// button: Ctrl+S saves the document at once.
TEST_F(KeyboardAfterDialogsTest, CtrlSSavesAfterTheCraterWizardCloses) {
    const std::string document = folder + "/crater.mrv";
    saveAs = document;
    for (const Way way : {Way::Esc, Way::CloseBox}) {
        SCOPED_TRACE(Name(way));
        ASSERT_NO_FATAL_FAILURE(MakeActive(ViewId::RightPhoto));
        ASSERT_TRUE(UserKey(Qt::Key_H, Qt::ControlModifier));
        QDialog* wizard = frame->DialogOf(D::Voronka);
        ASSERT_NE(wizard, nullptr);
        UserClick(wizard, QPoint(2, 2));
        ASSERT_EQ(QApplication::activeWindow(), wizard);
        if (way == Way::Esc)
            ASSERT_TRUE(UserKey(Qt::Key_Escape));
        else
            wizard->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(frame->IsDialogOpen(D::Voronka));
        // Saved once already, the document is written again only as changed;
        // closing the wizard counts as a change.
        ASSERT_TRUE(frame->projectData.docPath.empty() || FrameState().bModified);
        std::filesystem::remove(document);
        QApplication::processEvents();
        ASSERT_TRUE(UserKey(Qt::Key_S, Qt::ControlModifier)) << "no window takes the key";
        EXPECT_TRUE(std::filesystem::exists(document)) << "Ctrl+S did not save";
    }
}

// A modal window that opens while no window of the program has the keyboard
// (another program has it, or it went nowhere) stands over the main window,
// so it cannot hide behind the window it blocks, where every click and key
// would go nowhere with nothing shown; closed, it gives the keyboard to the
// main window.
TEST_F(KeyboardAfterDialogsTest, AModalWindowOpenedWithoutAnActiveWindowStandsOverTheMainWindow) {
    InstallQtParamDialogHandlers();
    const platform::MessageBoxHandler recorder = platform::SetMessageBoxHandler(nullptr);
    platform::SetMessageBoxHandler(recorder);
    const platform::OpenFileHandler script = platform::SetOpenFileHandler(nullptr);
    platform::SetOpenFileHandler(script);
    const struct Row {
        const char* what;
        std::function<void()> open;
    } rows[] = {
        {"a message box (О программе)",
         [&] {
             platform::InstallQtMessageBoxHandler();
             frame->Action(32789)->trigger();
         }},
        {"«Укажите файл»",
         [&] {
             messages.Answer(platform::MsgResult::No);
             platform::InstallQtFileDialogHandler();
             frame->Action(57601)->trigger();
         }},
        {"the description of a photo point",
         [&] {
             frame->Action(32814)->trigger();
             const QPoint at = PointPixel(ViewId::RightPhoto, 2);
             QTest::mouseMove(View(ViewId::RightPhoto), at);
             View(ViewId::RightPhoto)->repaint();
             QTest::mouseClick(View(ViewId::RightPhoto), Qt::LeftButton, {}, at);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_NO_FATAL_FAILURE(MakeActive(ViewId::RightPhoto));
        // Another program takes the keyboard.
        QApplication::setActiveWindow(nullptr);
        ASSERT_EQ(QApplication::activeWindow(), nullptr);
        ModalUser user(Way::Esc);
        row.open();
        platform::SetMessageBoxHandler(recorder);
        platform::SetOpenFileHandler(script);
        ASSERT_EQ(user.seen, 1);
        EXPECT_EQ(user.over, frame->windowHandle()) << "the window stands over nothing";
        ExpectKeyActs(Qt::Key_F1, {}, std::string(row.what) + ", then F1");
    }
}

// A tool command chosen from its menu (or the toolbar), then one click on
// the photo view that is already the active one: the click acts. Also after
// a menu or the view's own menu was opened and dismissed, and after the
// dialog a click opened was closed, each way.
TEST_F(KeyboardAfterDialogsTest, TheActivePhotoTakesTheFirstClickAfterAMenuCommand) {
    const ViewId right = ViewId::RightPhoto;
    ViewWidget* view = View(right);
    const auto choose = [this](const char* title, int command) {
        usermenu::Choose(*frame, title, command);
    };

    {
        SCOPED_TRACE("Вид → Линия связывания мерных объектов, then points 3 and 2");
        ASSERT_NO_FATAL_FAILURE(MakeActive(right));
        choose("Вид", 32830);
        ASSERT_EQ(FrameState().iMode, ToolMode::OrientLine);
        UserClick(view, PointPixel(right, 3));
        auto* building = dynamic_cast<OrientLine*>(Building(right));
        ASSERT_NE(building, nullptr);
        ASSERT_EQ(building->points.size(), 1u) << "the first click was dropped";
        ASSERT_NE(building->nodeA, nullptr);
        EXPECT_EQ(building->nodeA->number, 3);
        UserClick(view, PointPixel(right, 2));
        OrientLine* line = Page(right)->FindOrientLine();
        ASSERT_NE(line, nullptr);
        ASSERT_TRUE(line->HasBothEnds());
        EXPECT_EQ(line->nodeA->number, 3);
        EXPECT_EQ(line->nodeB->number, 2);
    }
    messages.Clear();

    // Tools whose first click puts a point: the count of the right photo's points.
    QToolBar* bar = frame->findChild<QToolBar*>("Standard");
    ASSERT_NE(bar, nullptr);
    QWidget* stereoButton = bar->widgetForAction(frame->ToolAction(32774));
    ASSERT_NE(stereoButton, nullptr);
    QWidget* titleBar = frame->menuBar();
    const struct Row {
        const char* what;
        std::function<void()> start;
        cv::Point3d at;
    } rows[] = {
        {"Обработка снимков → Установка Стерео СТ",
         [&] { choose("Обработка снимков", 32774); }, kFree[0]},
        {"the toolbar's Стерео СТ", [&] { UserClick(stereoButton, stereoButton->rect().center()); },
         kFree[1]},
        {"Обработка снимков → Установка Моно СТ", [&] { choose("Обработка снимков", 32816); },
         kFree[2]},
        {"Установка Стерео СТ, then the menu Вид opened and closed by Esc",
         [&] {
             choose("Обработка снимков", 32774);
             QMenuBar* menus = frame->menuBar();
             QAction* viewMenu = frame->ViewMenu()->menuAction();
             QTest::mouseClick(menus, Qt::LeftButton, {}, menus->actionGeometry(viewMenu).center());
             ASSERT_TRUE(QTest::qWaitFor([&] { return frame->ViewMenu()->isVisible(); }));
             QTest::keyClick(frame->ViewMenu(), Qt::Key_Escape);
             QApplication::processEvents();
             ASSERT_FALSE(frame->ViewMenu()->isVisible());
         },
         kFree[3]},
        {"Установка Стерео СТ, then the photo's own menu (right button) closed by Esc",
         [&] {
             choose("Обработка снимков", 32774);
             QTest::mouseClick(view, Qt::RightButton, {}, QPoint(20, 20));
             ASSERT_TRUE(QTest::qWaitFor([&] { return frame->ViewMenu()->isVisible(); }));
             QTest::keyClick(frame->ViewMenu(), Qt::Key_Escape);
             QApplication::processEvents();
             ASSERT_FALSE(frame->ViewMenu()->isVisible());
         },
         {2.5, -0.5, 0}},
    };
    (void)titleBar;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_NO_FATAL_FAILURE(MakeActive(right));
        ASSERT_NO_FATAL_FAILURE(row.start());
        const int before = PhotoPoints(right);
        UserClick(view, At(right, row.at));
        EXPECT_EQ(PhotoPoints(right), before + 1) << "the first click placed nothing";
        frame->ResetMode(false);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        messages.Clear();
    }

    {
        SCOPED_TRACE("Обработка снимков → Установка размеров, then point 1");
        ASSERT_NO_FATAL_FAILURE(MakeActive(right));
        choose("Обработка снимков", 32777);
        ASSERT_EQ(FrameState().iMode, ToolMode::DimLine);
        UserClick(view, PointPixel(right, 1));
        ASSERT_NE(Building(right), nullptr);
        EXPECT_EQ(Building(right)->points.size(), 1u) << "the first click was dropped";
        frame->ResetMode(false);
    }

    {
        SCOPED_TRACE("Редактирование → Изм. толщину, тип линии, назв.узла, then point 4");
        testenv::ScriptedParamDialogs dialogs;
        ASSERT_NO_FATAL_FAILURE(MakeActive(right));
        choose("Редактирование", 32814);
        UserClick(view, PointPixel(right, 4));
        EXPECT_EQ(dialogs.nodesAsked.size(), 1u) << "the first click was dropped";
        frame->ResetMode(false);
    }

    {
        // The point's real description dialog closed each way: the next click
        // on another point of the same photo opens it again.
        SCOPED_TRACE("the description dialog closed, then a click on the active photo");
        InstallQtParamDialogHandlers();
        ASSERT_NO_FATAL_FAILURE(MakeActive(right));
        choose("Редактирование", 32814);
        for (const Way way : {Way::Ok, Way::Cancel, Way::Esc, Way::CloseBox}) {
            SCOPED_TRACE(Name(way));
            {
                ModalUser user(way);
                UserClick(view, PointPixel(right, 4));
                ASSERT_EQ(user.seen, 1);
            }
            EXPECT_EQ(QApplication::activeWindow(), frame);
            ModalUser next(Way::Esc);
            UserClick(view, PointPixel(right, 1));
            EXPECT_EQ(next.seen, 1) << "the first click after the dialog was dropped";
        }
        frame->ResetMode(false);
    }

    {
        SCOPED_TRACE("Редактирование → Изменить положение, then point 4 picked and dropped");
        ASSERT_NO_FATAL_FAILURE(MakeActive(right));
        choose("Редактирование", 32813);
        ASSERT_EQ(FrameState().iMode, ToolMode::Move);
        const PointD was = Page(right)->FindNode(4)->position;
        const QPoint from = PointPixel(right, 4);
        UserClick(view, from);
        UserClick(view, from + QPoint(12, 8));
        const PointD now = Page(right)->FindNode(4)->position;
        EXPECT_TRUE(now.x != was.x || now.y != was.y) << "the first click was dropped";
        frame->ResetMode(false);
    }
}

// «Изм. толщину, тип линии, назв.узла»: a point of the Plan clicked and its
// «Параметры узла» closed each way, then one click on a point of a photo,
// which is not the active view then: that first click opens the photo
// point's own dialog, as every click of this mode acts on what is under it.
TEST_F(KeyboardAfterDialogsTest, TheFirstClickOnAPhotoAfterAPlanPointsDialogActs) {
    InstallQtParamDialogHandlers();
    MapNode* planPoint = Plan().FindPlanNode(Page(ViewId::LeftPhoto)->FindNode(2));
    ASSERT_NE(planPoint, nullptr);
    ASSERT_NO_FATAL_FAILURE(MakeActive(ViewId::RightPhoto));
    usermenu::Choose(*frame, "Редактирование", 32814);
    ASSERT_EQ(FrameState().iMode, ToolMode::ChangeParam);
    for (const ViewId photo : {ViewId::LeftPhoto, ViewId::RightPhoto}) {
        for (const Way way : {Way::Ok, Way::Cancel, Way::Esc, Way::CloseBox}) {
            SCOPED_TRACE(std::string(photo == ViewId::LeftPhoto ? "left" : "right") +
                         " photo, after " + Name(way));
            {
                ModalUser user(way);
                UserClick(View(ViewId::Plan), PlanPixel(planPoint->position));
                ASSERT_EQ(user.seen, 1) << "the Plan point's dialog did not open";
                EXPECT_EQ(user.title.toStdString(), "Параметры узла");
            }
            EXPECT_EQ(frame->ActiveView(), ViewId::Plan);
            ModalUser next(Way::Esc);
            UserClick(View(photo), PointPixel(photo, 3));
            EXPECT_EQ(next.seen, 1) << "the first click on the photo was dropped";
            EXPECT_EQ(next.title.toStdString(), "Параметры узла");
            EXPECT_EQ(frame->ActiveView(), photo);
            EXPECT_EQ(FrameState().iMode, ToolMode::ChangeParam);
        }
    }
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
}

// Only outside the point modes is the click that activates an inactive
// photo view swallowed: with the right photo active and no tool running, a
// click on a point of the left one makes it the active one and selects
// nothing; the next selects it. In "Установка Стерео СТ" every click puts
// its point, on the photo that was not the active view too; also where the
// click comes into the window while a dialog has the keyboard, whether the
// window system activates the window before the click reaches it or after.
TEST_F(KeyboardAfterDialogsTest, OnlyOutsideThePointModesIsTheActivatingClickSwallowed) {
    ASSERT_NO_FATAL_FAILURE(MakeActive(ViewId::RightPhoto));
    FrameState().iSelNode = NodeRef::kNone;
    UserClick(View(ViewId::LeftPhoto), PointPixel(ViewId::LeftPhoto, 2));
    EXPECT_EQ(FrameState().iSelNode, NodeRef::kNone) << "the activating click selected";
    EXPECT_EQ(frame->ActiveView(), ViewId::LeftPhoto);
    UserClick(View(ViewId::LeftPhoto), PointPixel(ViewId::LeftPhoto, 2));
    EXPECT_EQ(FrameState().iSelNode, 2);

    ASSERT_NO_FATAL_FAILURE(MakeActive(ViewId::RightPhoto));
    usermenu::Choose(*frame, "Обработка снимков", 32774);
    const int left = PhotoPoints(ViewId::LeftPhoto), right = PhotoPoints(ViewId::RightPhoto);
    UserClick(View(ViewId::LeftPhoto), At(ViewId::LeftPhoto, kFree[0]));
    EXPECT_EQ(PhotoPoints(ViewId::LeftPhoto), left + 1) << "the activating click was dropped";
    EXPECT_EQ(frame->ActiveView(), ViewId::LeftPhoto);
    // The point's partner on the right photo, which is not active now.
    UserClick(View(ViewId::RightPhoto), At(ViewId::RightPhoto, kFree[0]));
    EXPECT_EQ(PhotoPoints(ViewId::RightPhoto), right + 1) << "the activating click was dropped";

    // The stereo dialog clicked into; the right photo stays the active view.
    QDialog* dialog = frame->DialogOf(D::MapNode);
    ASSERT_NE(dialog, nullptr);
    for (const bool activatedFirst : {true, false}) {
        SCOPED_TRACE(activatedFirst ? "the window activated before the click"
                                    : "the click before the window's activation");
        const auto clickFromDialog = [&](ViewId v, QPoint at) {
            UserClick(dialog, QPoint(2, 2));
            ASSERT_EQ(QApplication::activeWindow(), dialog);
            if (activatedFirst) {
                UserClick(View(v), at);
                return;
            }
            QTest::mouseMove(View(v), at);
            View(v)->repaint();
            QTest::mouseClick(View(v), Qt::LeftButton, {}, at);
            frame->activateWindow();
            ASSERT_TRUE(WaitActive(frame));
        };
        const int onLeft = PhotoPoints(ViewId::LeftPhoto);
        const int onRight = PhotoPoints(ViewId::RightPhoto);
        const cv::Point3d p = activatedFirst ? kFree[1] : kFree[2];
        // The right photo is the active view, the left one is not: both clicks act.
        clickFromDialog(ViewId::RightPhoto, At(ViewId::RightPhoto, p));
        EXPECT_EQ(PhotoPoints(ViewId::RightPhoto), onRight + 1) << "the active photo's click";
        clickFromDialog(ViewId::LeftPhoto, At(ViewId::LeftPhoto, p));
        EXPECT_EQ(PhotoPoints(ViewId::LeftPhoto), onLeft + 1) << "the inactive photo's click";
        EXPECT_EQ(frame->ActiveView(), ViewId::LeftPhoto);
        // Back to the right photo as the active one.
        frame->ActivateView(ViewId::RightPhoto);
        ASSERT_EQ(frame->ActiveView(), ViewId::RightPhoto);
    }
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
}
