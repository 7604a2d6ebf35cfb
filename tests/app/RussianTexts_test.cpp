/*
 * These tests check that every text the program shows is Russian and spelt right. Fault judges one
 * text: it drops mnemonic ampersands, looks for known misspellings, then accepts each Latin word
 * only if it is a short symbol, a listed word or a name from the camera database. Collect and
 * CollectMenu gather texts into a map from text to where it was first seen, and g_titles keeps
 * every window title across calls. The main test swaps the desktop, file-dialog and printer
 * handlers for recording stubs, triggers each enabled menu command, collects what appears, then
 * runs Fault over everything.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/MainFrame.h"
#include "app/ViewWidget.h"
#include "app/ZelmarApp.h"
#include "model/MainFrameState.h"
#include "model/ShapeRegistry.h"
#include "model/ToolMode.h"
#include "platform/Desktop.h"
#include "platform/FileDialog.h"
#include "platform/FileIO.h"
#include "platform/Folders.h"
#include "platform/MessageBox.h"
#include "platform/ui/QtPrintDialog.h"
#include "tests/app/TwoPhotos.h"
#include "tests/app/UserMenu.h"
#include "tests/support/TestEnvironment.h"

namespace {

// Latin words a Russian user meets as they are: formats, names of things
// and the symbols of formulas and parameters.
const std::set<QString>& AcceptedWords() {
    // Built once on first call. Lookups use count, so matching is case-sensitive, which is why
    // "txt" and "TXT" are both listed.
    static const std::set<QString> words = {
        "MRV", "DXF",  "XY",   "XYZ",    "JPEG",  "JPG",  "ArUco", "Aruco", "OK",   "PNG",
        "BMP", "GIF",  "TIFF", "TIF",    "JPE",   "JFIF", "DIB",   "RLE",   "PDF",  "TXT",
        "txt", "mrv",  "frag", "dxf",    "xml",   "XML",  "htm",   "HTML",  "Zephyr", "DF",
        "Free", "diag", "focus", "distor", "fpix", "Esc",  "Enter", "Ctrl", "Shift", "Tab",  "Del",
    };
    return words;
}

// The makes and models of the installed camera database are names too.
const std::set<QString>& CameraNames() {
    // The lambda runs once, on the first call, and reads calibration.xml from the data folder.
    // Latin-1 decoding maps each byte to one character; only ASCII letters matter to the word
    // pattern.
    static const std::set<QString> names = [] {
        std::string bytes;
        platform::ReadFileBytes(platform::DataFolder() + "calibration.xml", bytes);
        const QString xml = QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
        std::set<QString> found;
        // The two alternatives match a marka attribute or a model element, and each match fills
        // only one group. Joining both groups with a space therefore yields just that value:
        // <model>X100 T</model> gives "X100 T" and then the words "X100" and "T".
        static const QRegularExpression name(
            QStringLiteral(R"re(marka="([^"]*)"|<model>([^<]*)</model>)re"));
        static const QRegularExpression word(QStringLiteral("[A-Za-z][A-Za-z0-9]*"));
        for (auto it = name.globalMatch(xml); it.hasNext();) {
            const auto m = it.next();
            const QString value = m.captured(1) + " " + m.captured(2);
            // Names are split with the same pattern Fault uses, so camera names are accepted word
            // by word.
            for (auto w = word.globalMatch(value); w.hasNext();) found.insert(w.next().captured(0));
        }
        return found;
    }();
    return names;
}

// Misspellings once seen in the program's texts.
const std::vector<QString>& Misspellings() {
    static const std::vector<QString> words = {
        QStringLiteral("Сохраненить"), QStringLiteral("Тект"),         QStringLiteral("обект"),
        QStringLiteral("отсуствует"),  QStringLiteral("установленна"), QStringLiteral("уставлен"),
    };
    return words;
}

// Why a text is not Russian, or "" when it is. Symbols of one or two Latin
// letters with digits (X, K3, cx, p1) stand for themselves.
QString Fault(const QString& raw) {
    QString text = raw;
    // Ampersands mark menu mnemonics. Without removing them, "E&xit" would split into "E", which
    // passes as a symbol, and "xit"; after removal it is judged as "Exit" and rejected.
    text.remove(QChar('&'));
    // Misspellings are checked first and case-insensitively as substrings, so a text with both
    // faults reports the misspelling.
    for (const QString& bad : Misspellings())
        if (text.contains(bad, Qt::CaseInsensitive)) return "misspelt \"" + bad + "\"";
    static const QRegularExpression latin(QStringLiteral("[A-Za-z][A-Za-z0-9]*"));
    for (auto it = latin.globalMatch(text); it.hasNext();) {
        const QString word = it.next().captured(0);
        // One or two letters followed by optional digits pass: "K3", "cx", "p1". A three-letter
        // word such as "abc" must instead be listed or be a camera name.
        static const QRegularExpression symbol(QStringLiteral("^[A-Za-z]{1,2}[0-9]*$"));
        // CameraNames is reached only when the earlier checks fail, so the database file is read
        // the first time a word needs it.
        if (symbol.match(word).hasMatch() || AcceptedWords().count(word) || CameraNames().count(word))
            continue;
        return "Latin word \"" + word + "\"";
    }
    return {};
}

// Every text a widget and its children show: titles, labels, buttons, tabs,
// list items, headers and tooltips.
std::set<QString> g_titles;  // window titles seen by Collect

// The root and all its descendants are scanned. Each text is labelled
// "RootClass/WidgetClass:objectName" plus a kind. Because emplace keeps the first label, a
// repeated text is checked once under the place it was first seen. Blank texts are dropped, and
// for tree widgets only the first column of top-level items is read.
void Collect(QWidget* root, std::map<QString, QString>& texts) {
    const QString where = root->metaObject()->className();
    auto add = [&](const QString& text, const QString& from) {
        if (!text.trimmed().isEmpty()) texts.emplace(text, from);
    };
    std::vector<QWidget*> widgets{root};
    for (QWidget* w : root->findChildren<QWidget*>()) widgets.push_back(w);
    for (QWidget* w : widgets) {
        const QString from = where + "/" + w->metaObject()->className() + ":" + w->objectName();
        if (w->isWindow()) {
            add(w->windowTitle(), from + " title");
            g_titles.insert(w->windowTitle());
        }
        add(w->toolTip(), from + " tooltip");
        if (auto* l = qobject_cast<QLabel*>(w)) add(l->text(), from);
        if (auto* b = qobject_cast<QAbstractButton*>(w)) add(b->text(), from);
        if (auto* g = qobject_cast<QGroupBox*>(w)) add(g->title(), from);
        if (auto* e = qobject_cast<QLineEdit*>(w)) add(e->placeholderText(), from);
        if (auto* t = qobject_cast<QTabWidget*>(w))
            for (int i = 0; i < t->count(); ++i) add(t->tabText(i), from + " tab");
        if (auto* c = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < c->count(); ++i) add(c->itemText(i), from + " item");
        if (auto* t = qobject_cast<QTableWidget*>(w))
            for (int i = 0; i < t->columnCount(); ++i)
                if (auto* h = t->horizontalHeaderItem(i)) add(h->text(), from + " header");
        if (auto* t = qobject_cast<QTreeWidget*>(w))
            for (int i = 0; i < t->topLevelItemCount(); ++i) add(t->topLevelItem(i)->text(0), from + " item");
        if (auto* l = qobject_cast<QListWidget*>(w))
            for (int i = 0; i < l->count(); ++i) add(l->item(i)->text(), from + " item");
        for (QAction* a : w->actions()) {
            add(a->text(), from + " action");
            // A QAction's tooltip defaults to its text. An identical tooltip is passed on as an
            // empty string, which add ignores, so it is not recorded twice.
            add(a->toolTip() == a->text() ? QString() : a->toolTip(), from + " action tooltip");
        }
    }
}

// The menu bar's commands with their texts, submenus included.
void CollectMenu(QMenu* menu, std::vector<QAction*>& commands, std::map<QString, QString>& texts) {
    // Submenus are walked recursively and only their leaf actions become commands, so no
    // submenu-opening action is ever triggered. Separators carry no text and are skipped.
    texts.emplace(menu->title(), "menu");
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) continue;
        if (a->menu()) {
            CollectMenu(a->menu(), commands, texts);
            continue;
        }
        texts.emplace(a->text(), "menu item");
        commands.push_back(a);
    }
}

// The main window shown at 1400 x 900 with two photos of the scene staged.
void ShowWithTwoPhotos(CMainFrame& frame) {
    frame.resize(1400, 900);
    frame.show();
    std::vector<scene::TrueCamera> used;
    twophotos::Stage(frame, used);
}

}  // namespace

// Every command of the menu is run on a document with two posed photos;
// every window, button, label, file dialog and message it shows is in
// Russian and spelt right.
TEST(RussianTexts, EveryTextTheMainWindowCanShowIsRussian) {
    ShapeRegistry::Scope scope;
    platform::MessageRecorder messages;
    std::map<QString, QString> texts;
    // The stubs keep commands from opening the desktop, real file dialogs or a printer. The file
    // stub records each dialog's title and filter names and returns no path. The previous handlers
    // are restored once the frame's block has ended.
    const platform::OpenHandler previousDesktop =
        platform::SetOpenWithDesktopHandler([](const std::string&) { return true; });
    const platform::OpenFileHandler previousFiles =
        platform::SetOpenFileHandler([&](const platform::OpenFileRequest& r) {
            texts.emplace(QString::fromStdString(r.title), "file dialog");
            for (const auto& f : r.filters) texts.emplace(QString::fromStdString(f.name), "file filter");
            return std::optional<std::string>();
        });
    const platform::PrinterHandler previousPrinter =
        platform::SetPrinterHandler([](QPrinter&, QWidget*) { return false; });
    {
        StartUp start = StartProgram({});
        ASSERT_EQ(start.exitCode, 0);
        CMainFrame& frame = *start.frame;
        ShowWithTwoPhotos(frame);
        Collect(&frame, texts);

        std::vector<QAction*> commands;
        for (QAction* a : frame.menuBar()->actions())
            if (a->menu()) CollectMenu(a->menu(), commands, texts);
        // If the menu walk finds too few commands, the later checks would pass on too little, so
        // this bound is enforced first.
        ASSERT_GT(commands.size(), 40u);
        for (QAction* command : commands) {
            const QString name = command->text();
            // Leaving the program and starting anew end the walk's document.
            if (name == QStringLiteral("Выход") || name == QStringLiteral("Новый") ||
                name.startsWith(QStringLiteral("1 ")))
                continue;
            // The mode left by the previous command is cleared, and queued events are processed
            // before the enabled state is read and the command runs.
            frame.ResetMode(false);
            QApplication::processEvents();
            if (!command->isEnabled()) continue;
            command->trigger();
            QApplication::processEvents();
            // Every visible top-level window other than the main one is taken as something this
            // command opened.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w != &frame) Collect(w, texts);
            Collect(&frame, texts);
        }
        // Opened by keys and palettes only: the crater wizard, the axis rotation.
        frame.ResetMode(false);
        frame.ToggleVoronkaDlg();
        frame.ToggleRotAxisDlg();
        QApplication::processEvents();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w != &frame) Collect(w, texts);
        // g_titles has accumulated titles from every Collect call, so these checks show which
        // dialogs the walk actually reached. On failure, all seen titles are printed.
        const std::set<QString>& titles = g_titles;
        // The walk reached the program's dialogs.
        for (const char* title : {"Вращение осей", "Свойства", "Печать", "Построение линий", "Загрузка снимков", "Уточнение калибровки камеры", "Новая камера"})
            EXPECT_TRUE(titles.count(QString::fromUtf8(title))) << title << " in " << ::testing::PrintToString([&] { std::vector<std::string> v; for (auto& t : titles) v.push_back(t.toStdString()); return v; }());
        frame.OnAppAbout();
        frame.ResetMode(false);
        // Windows left open are closed while the frame still exists, before the block ends.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w != &frame) w->close();
        for (const platform::MessageRequest& m : messages.Messages()) {
            texts.emplace(QString::fromStdString(m.text), "message");
            texts.emplace(QString::fromStdString(m.caption), "message caption");
        }
        // A low count would mean the walk gathered little, so passing the checks would say little.
        EXPECT_GT(texts.size(), 200u);
    }
    platform::SetPrinterHandler(previousPrinter);
    platform::SetOpenFileHandler(previousFiles);
    platform::SetOpenWithDesktopHandler(previousDesktop);

    // The texts are judged only after the handlers are restored, each distinct text once.
    for (const auto& [text, from] : texts) {
        const QString fault = Fault(text);
        EXPECT_TRUE(fault.isEmpty()) << fault.toStdString() << " in \"" << text.toStdString()
                                     << "\" (" << from.toStdString() << ")";
    }
}

// A click on the Plan while stereo points are being placed on the photos,
// through the menu and the window as a user does it: the message says why
// in Russian, spelt right.
TEST(RussianTexts, APlanClickWhilePlacingStereoPointsIsRefusedInRussian) {
    ShapeRegistry::Scope scope;
    platform::MessageRecorder messages;
    {
        StartUp start = StartProgram({});
        ASSERT_EQ(start.exitCode, 0);
        CMainFrame& frame = *start.frame;
        ShowWithTwoPhotos(frame);
        // The command is chosen through the menu as a user would. The mode assertion confirms that
        // stereo-point placement is active before the plan is clicked.
        usermenu::Choose(frame, "Обработка снимков", 32774);
        ASSERT_EQ(FrameState().iMode, ToolMode::MapNode);
        ViewWidget* plan = frame.View(ViewId::Plan);
        const QPoint middle = plan->rect().center();
        QApplication::setActiveWindow(&frame);
        plan->setFocus();
        // If the plan would swallow the next click, a throwaway click at a corner uses it up, so
        // the click at the centre is the one handled.
        if (plan->WillIgnoreNextClick())
            QTest::mouseClick(plan, Qt::LeftButton, {}, QPoint(1, 1));
        // Messages from the throwaway click are cleared, so exactly one message from the centre
        // click is expected.
        messages.Clear();
        // The pointer is moved to the point first, as a real click would be preceded by a move.
        QTest::mouseMove(plan, middle);
        QTest::mouseClick(plan, Qt::LeftButton, {}, middle);
        ASSERT_EQ(messages.Texts(),
                  std::vector<std::string>{"Сит.точка не может быть установлена на План."});
        EXPECT_TRUE(Fault(QString::fromStdString(messages.Texts()[0])).isEmpty());
        frame.ResetMode(false);
    }
    // The shared frame state is reset after the frame is gone, so later tests start from defaults.
    FrameState() = MainFrameState{};
}

// Each rule of Fault is shown by example. A whole English sentence, a mnemonic word and a bare
// English word fail, as do three listed misspellings. A correctly spelt Russian sentence passes, a
// listed format name passes, and one- or two-letter symbols with digits pass.
TEST(RussianTexts, TheCheckFindsLatinWordsAndMisspellings) {
    EXPECT_FALSE(Fault("Choose first line.").isEmpty());
    EXPECT_FALSE(Fault("E&xit").isEmpty());
    EXPECT_FALSE(Fault("Cancel").isEmpty());
    EXPECT_FALSE(Fault("Мерный обект").isEmpty());
    EXPECT_FALSE(Fault("Сит.точка не может быть установленна на План.").isEmpty());
    EXPECT_FALSE(Fault("На одном из снимков не уставлен мерный объект.").isEmpty());
    EXPECT_TRUE(Fault("На одном из снимков не установлен мерный объект.").isEmpty());
    EXPECT_FALSE(Fault("сборка Dec 13 2026").isEmpty());
    EXPECT_TRUE(Fault("Экспорт в DXF").isEmpty());
    EXPECT_TRUE(Fault("K3 = 0.001, cx = 600").isEmpty());
    EXPECT_TRUE(Fault("Размер XY на Плане").isEmpty());
}
