// The file dialogs a user gets from the started program, answered the way a
// user answers them: the file list in Russian, and paths typed into the name
// field, which reach the program as they were typed.

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFontInfo>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QWindow>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "model/BmpRect.h"
#include "model/Manag.h"
#include "platform/FileDialog.h"
#include "platform/FileIO.h"
#include "tests/app/PlanStage.h"
#include "tests/app/SavedFiles.h"
#include "tests/app/UserMenu.h"
#include "tests/app/WindowGrab.h"
#include "tests/support/RealFileDialog.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/ScriptedTextDialog.h"
#include "tests/support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

constexpr int kOpen = 57601;
constexpr int kSaveAs = 32817;
constexpr int kLineCommand = 32797;
constexpr int kPhotosCommand = 32776;

// The program as it starts with nobody but its own dialogs to answer the
// file questions.
class FileDialogsTest : public PlanStage {
protected:
    void SetUp() override {
        previousNames = platform::SetOpenFileNamesHandler(nullptr);
        previous = platform::SetOpenFileHandler(nullptr);
        folder = testenv::NewTempDir("file-dialogs");
        Start({});
    }
    void TearDown() override {
        PlanStage::TearDown();
        start.reset();
        platform::SetOpenFileHandler(previous);
        platform::SetOpenFileNamesHandler(previousNames);
    }
    void Start(const QStringList& arguments) {
        ASSERT_NO_FATAL_FAILURE(StartThroughProgram(arguments));
        ASSERT_TRUE(platform::HasOpenFileHandler()) << "the start-up installs its dialogs";
        frame->activateWindow();
        QApplication::processEvents();
    }

    // Runs the command; the file dialog it opens is handed to `answer` from
    // inside its own loop, and cancelled if `answer` leaves it open. False
    // when no file dialog came.
    bool WithDialog(int command, const std::function<void(QFileDialog&)>& answer) {
        return WithDialog([this, command] { frame->Action(command)->trigger(); }, answer);
    }
    // The same for a dialog that `ask` opens.
    bool WithDialog(const std::function<void()>& ask,
                    const std::function<void(QFileDialog&)>& answer) {
        return realdialog::WithFileDialog(ask, answer);
    }
    // The path typed into the name field, key by key, and Enter.
    static void Type(QFileDialog& dialog, const QString& text) {
        auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        QApplication::setActiveWindow(&dialog);
        name->setFocus();
        ASSERT_TRUE(name->hasFocus());
        name->selectAll();
        testenv::ScriptedTextDialog::Type(name, text);
        QTest::keyClick(name, Qt::Key_Return);
    }
    // The title the window shows.
    std::string Title() { return frame->windowHandle()->title().toStdString(); }

    platform::OpenFileHandler previous;
    platform::OpenFileNamesHandler previousNames;
    std::string folder;
};

// Every file under the folder, by its path.
std::set<std::string> FilesUnder(const std::string& folder) {
    std::set<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(fs::u8path(folder)))
        if (!e.is_directory())
            files.insert(e.path().string());
    return files;
}

}  // namespace

// Open and Save As list sizes in Russian units with their plural forms and
// dates whole in the columns as the dialog first shows them.
TEST_F(FileDialogsTest, TheFileListShowsRussianSizesAndWholeDates) {
    const std::string list = folder + "/list";
    fs::create_directories(list);
    const std::map<std::string, std::uintmax_t> sizes = {
        {"1 байт", 1},          {"2 байта", 2},         {"5 байт", 5},
        {"11 байт", 11},        {"21 байт", 21},        {"22 байта", 22},
        {"104 байта", 104},     {"112 байт", 112},      {"1000 байт", 1000},
        {"1,0 КБ", 1024},       {"164 КБ", 164 * 1024}, {"1,5 МБ", 3 * 512 * 1024},
        {"3,0 ГБ", 3ull << 30},
    };
    const QDateTime modified(QDate(2023, 12, 13), QTime(14, 5));
    std::map<std::string, std::string> expected;  // shown name -> shown size
    int n = 0;
    for (const auto& [text, bytes] : sizes) {
        const std::string name = "файл" + std::to_string(++n) + ".mrv";
        const std::string path = list + "/" + name;
        { std::ofstream(fs::u8path(path)); }
        fs::resize_file(fs::u8path(path), bytes);  // a sparse file for the large ones
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
        expected[name] = text;
    }

    auto check = [&](QFileDialog& dialog) {
        dialog.setDirectory(QString::fromStdString(list));
        auto* tree = dialog.findChild<QTreeView*>("treeView");
        ASSERT_NE(tree, nullptr);
        ASSERT_TRUE(tree->isVisible()) << "the detailed list is what the dialog shows";
        QAbstractItemModel* shown = tree->model();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return shown->rowCount(tree->rootIndex()) == int(expected.size()); }, 10000));
        std::map<std::string, std::string> got;
        for (int row = 0; row < shown->rowCount(tree->rootIndex()); ++row) {
            const auto cell = [&](int column) {
                return shown->index(row, column, tree->rootIndex()).data().toString();
            };
            got[cell(0).toStdString()] = cell(1).toStdString();
            EXPECT_EQ(cell(3), QStringLiteral("13.12.2023 14:05")) << cell(0).toStdString();
        }
        EXPECT_EQ(got, expected);
        QApplication::processEvents();
        for (int column : {1, 3}) {
            SCOPED_TRACE(column);
            EXPECT_FALSE(tree->header()->isSectionHidden(column));
            const QAbstractItemView* cells = tree;  // the width its cells ask for
            EXPECT_GE(tree->header()->sectionSize(column), cells->sizeHintForColumn(column))
                << "every text of the column shown whole";
        }
    };
    // Open before any photo, so that nothing asks to be saved first.
    EXPECT_TRUE(WithDialog(kOpen, check));
    ASSERT_NO_FATAL_FAILURE(LoadPlainPhoto(folder));
    EXPECT_TRUE(WithDialog(kSaveAs, check));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
}

// Paths typed into "Сохранить как" with quotes, apostrophes, spaces and
// other characters that shells and formats read: the document is written
// exactly there, or refused with a message that names the path as typed;
// the title and the recent files change only when it was written. The last
// one is opened in a fresh program by a path typed the same way and shows,
// exports and stores what was shown before.
TEST_F(FileDialogsTest, SaveAsWritesWhereThePathWasTypedOrNamesItInTheRefusal) {
    ASSERT_NO_FATAL_FAILURE(LoadPlainPhoto(folder));
    // Something on the Plan to come back.
    frame->Action(kLineCommand)->trigger();
    Click(2, 2);
    Click(7, 6);
    frame->Action(kLineCommand)->trigger();
    ASSERT_EQ(Plan().drawList.size(), 1u);

    // Folders a misread path could land in, so that a misreading shows.
    const std::string quoted = folder + "/b 'q\"sub";
    for (const std::string& f : {quoted, folder + "/sub", folder + "/b"})
        fs::create_directories(fs::u8path(f));
    const std::string target = folder + "/цель.mrv";
    ASSERT_TRUE(platform::WriteFileAtomic(target, "прежний"));
    fs::create_symlink(fs::u8path(target), fs::u8path(quoted + "/link.mrv"));
    std::set<std::string> files = FilesUnder(folder);

    const struct {
        std::string typed;
        std::string written;  // empty: refused
        std::string asked;    // the replace question, when the file is there
    } cases[] = {
        {quoted + "/doc.mrv", quoted + "/doc.mrv", ""},
        {folder + "/a\"b/new.mrv", "", ""},
        {quoted + "/link", quoted + "/link.mrv", "Файл link.mrv уже существует.\nЗаменить его?"},
        {"x\"y", folder + "/x\"y.mrv", ""},
        {folder + "/$HOME & %1 [*] ;\\ `id` |*?<>.mrv",
         folder + "/$HOME & %1 [*] ;\\ `id` |*?<>.mrv", ""},
        {folder + "/нет папки/it's.mrv", "", ""},
        {quoted + "/doc.mrv", quoted + "/doc.mrv", "Файл doc.mrv уже существует.\nЗаменить его?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::string title = Title();
        const std::vector<std::string> recent = CMainFrame::RecentFiles();
        messages.Clear();
        ASSERT_TRUE(WithDialog(kSaveAs, [&](QFileDialog& dialog) {
            dialog.setDirectory(QString::fromStdString(folder));
            Type(dialog, QString::fromStdString(c.typed));
            EXPECT_FALSE(dialog.isVisible()) << "the dialog took the path";
        }));
        std::vector<std::string> said = messages.Texts();
        if (!c.asked.empty()) {
            ASSERT_FALSE(said.empty());
            EXPECT_EQ(said.front(), c.asked);
            said.erase(said.begin());
        }
        if (c.written.empty()) {
            ASSERT_EQ(said.size(), 1u);
            EXPECT_EQ(said[0].rfind("Документ не сохранен: папка не найдена", 0), 0u) << said[0];
            // No file was there: none is said to be kept.
            EXPECT_EQ(said[0].substr(said[0].rfind('\n')), "\n" + c.typed) << said[0];
            EXPECT_EQ(Title(), title);
            EXPECT_EQ(CMainFrame::RecentFiles(), recent);
            continue;
        }
        EXPECT_TRUE(said.empty()) << said.front();
        files.insert(fs::u8path(c.written).string());
        ASSERT_TRUE(fs::exists(fs::u8path(c.written)));
        const std::string stored = fs::is_symlink(fs::u8path(c.written)) ? target : c.written;
        EXPECT_EQ(savedfiles::Streams(stored).count("Plan"), 1u);
        EXPECT_EQ(Title(), c.written) << "the full path, as after any open";
        ASSERT_FALSE(CMainFrame::RecentFiles().empty());
        EXPECT_EQ(CMainFrame::RecentFiles().front(), c.written);
        // The recent files as the menu shows them.
        const QList<QAction*> menu = usermenu::RecentFiles(*frame);
        ASSERT_FALSE(menu.isEmpty());
        EXPECT_EQ(menu.front()->iconText().toStdString(), "1 " + c.written);
    }
    EXPECT_TRUE(fs::is_symlink(fs::u8path(quoted + "/link.mrv"))) << "the link stays a link";
    EXPECT_EQ(FilesUnder(folder), files) << "nothing was written anywhere else";

    // What the Plan shows and exports before saving the last time.
    const QImage shownBefore = ShownPlan();
    const savedfiles::DxfContent dxfBefore = savedfiles::ExportDxf(*frame, folder + "/before.dxf");
    const auto stored = savedfiles::Streams(quoted + "/doc.mrv");

    ASSERT_NO_FATAL_FAILURE(Start({}));
    messages.Clear();
    ASSERT_TRUE(WithDialog(kOpen, [&](QFileDialog& dialog) {
        Type(dialog, QString::fromStdString(quoted + "/doc.mrv"));
    }));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    EXPECT_EQ(Title(), quoted + "/doc.mrv");
    ASSERT_EQ(Plan().drawList.size(), 1u);
    EXPECT_TRUE(windowgrab::DrawnAlike(ShownPlan(), shownBefore))
        << "the Plan shows what it showed before saving";
    EXPECT_EQ(savedfiles::ExportDxf(*frame, folder + "/after.dxf"), dxfBefore);
    const std::string again = folder + "/снова.mrv";
    usermenu::SaveAs(*frame, again);
    savedfiles::ExpectSameStreams(stored, savedfiles::Streams(again));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
}

namespace {

// Pixels of the grab inside the rectangle that differ from its commonest
// colour (its background, plain, alternate or selected): the leftmost and
// rightmost columns holding one, both -1 when none does.
std::pair<int, int> InkColumns(const QImage& grab, const QRect& cell) {
    std::map<QRgb, int> counts;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            ++counts[grab.pixel(x, y)];
    QRgb background = 0;
    int most = 0;
    for (const auto& [colour, n] : counts)
        if (n > most)
            std::tie(background, most) = std::tie(colour, n);
    auto ink = [&](QRgb p) {
        return std::abs(qRed(p) - qRed(background)) + std::abs(qGreen(p) - qGreen(background)) +
                   std::abs(qBlue(p) - qBlue(background)) >
               24;
    };
    int left = -1, right = -1;
    for (int x = cell.left(); x <= cell.right(); ++x)
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            if (ink(grab.pixel(x, y))) {
                if (left < 0)
                    left = x;
                right = x;
                break;
            }
    return {left, right};
}

// Every cell of the dialog's detailed list, as the dialog first shows the
// folder: the text fits its column by the list's font metrics, the column
// lies whole in the list without scrolling, and the grab of the dialog shows
// the text's whole width (a cut text ends in "…" within a narrower span).
void ExpectEveryCellWhole(QFileDialog& dialog, int rows, const QString& face) {
    auto* tree = dialog.findChild<QTreeView*>("treeView");
    ASSERT_NE(tree, nullptr);
    ASSERT_TRUE(tree->isVisible()) << "the detailed list is what the dialog shows";
    QAbstractItemModel* shown = tree->model();
    const QModelIndex root = tree->rootIndex();
    // The list is filled, with every kind named, by the file model's
    // background reading; the columns and the dialog follow it.
    auto filled = [&] {
        if (shown->rowCount(root) != rows)
            return false;
        for (int row = 0; row < rows; ++row)
            if (shown->index(row, 2, root).data().toString().isEmpty())
                return false;
        return true;
    };
    ASSERT_TRUE(QTest::qWaitFor(filled, 10000));
    (void)QTest::qWaitFor([&] { return !tree->horizontalScrollBar()->isVisible(); }, 2000);
    QTest::qWait(50);
    // The program's fonts, not a stand-in.
    const QString family = QFontInfo(tree->font()).family();
    EXPECT_TRUE(family == "DejaVu Sans" || family == "Liberation Sans") << family.toStdString();
    if (!face.isEmpty()) {
        EXPECT_EQ(family, face);
    }
    const QFontMetrics metrics(tree->font());
    QHeaderView* header = tree->header();
    const int margin =
        2 * (tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1);
    const int icon = tree->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, tree);
    EXPECT_FALSE(tree->horizontalScrollBar()->isVisible()) << "every column in sight";
    if (const QScreen* screen = dialog.screen()) {
        EXPECT_TRUE(screen->availableGeometry().contains(dialog.frameGeometry()))
            << "the dialog fits on the screen";
    }
    const QImage grab = windowgrab::Window(tree);
    const qreal ratio = grab.devicePixelRatio();
    ASSERT_EQ(ratio, 1.0);
    const QWidget* cells = tree->viewport();
    for (int column = 0; column < header->count(); ++column) {
        SCOPED_TRACE("column " + std::to_string(column));
        ASSERT_FALSE(header->isSectionHidden(column));
        const int width = header->sectionSize(column);
        const int at = header->sectionViewportPosition(column);
        EXPECT_GE(at, 0);
        EXPECT_LE(at + width, cells->width()) << "the column ends inside the list";
        const QString title = shown->headerData(column, Qt::Horizontal).toString();
        EXPECT_LE(metrics.horizontalAdvance(title) + margin, width) << title.toStdString();
        for (int row = 0; row < rows; ++row) {
            const QModelIndex index = shown->index(row, column, root);
            const QString text = index.data().toString();
            SCOPED_TRACE(text.toStdString());
            const int decoration = column == 0 ? icon + margin : 0;
            EXPECT_LE(metrics.horizontalAdvance(text) + margin + decoration, width);
            if (text.isEmpty())
                continue;
            const QRect cell = tree->visualRect(index).translated(cells->mapTo(&dialog, QPoint()));
            const auto [left, right] = InkColumns(grab, cell);
            ASSERT_GE(left, 0) << "the text is drawn";
            EXPECT_GE(right - left + 1, metrics.tightBoundingRect(text).width() + decoration - 3)
                << "drawn whole";
            EXPECT_LT(right, cell.right()) << "inside its column";
        }
    }
}

}  // namespace

// "Открыть", "Сохранить как" and the photo question show every column of
// their list whole at the size they open with: names, sizes, the kinds of
// files (which the system names at length) and dates.
TEST_F(FileDialogsTest, EveryColumnReadsWholeAtTheDefaultSize) {
    const std::string list = folder + "/list";
    fs::create_directories(fs::u8path(list + "/Фотографии"));
    const std::string ole("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    const std::string jpeg("\xFF\xD8\xFF\xE0", 4);
    const struct {
        std::string name;
        std::string start;  // the first bytes, which name the kind
        std::uintmax_t bytes;
    } files[] = {
        {"Осмотр ДТП.mrv", ole, 164 * 1024}, {"пустой.mrv", "", 0},
        {"архив.mrv", ole, 3ull << 30},      {"снимок 1.JPG", jpeg, 4 * 1024 * 1024 + 1},
        {"снимок 22.jpeg", jpeg, 888},
    };
    // The widest digits a date shows.
    const QDateTime modified(QDate(2026, 12, 28), QTime(20, 58));
    for (const auto& f : files) {
        const std::string path = list + "/" + f.name;
        { std::ofstream(fs::u8path(path), std::ios::binary) << f.start; }
        fs::resize_file(fs::u8path(path), f.bytes);
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    const int documents = 4, photos = 3;  // the folder and the files of each question
    QString face;  // the face the dialogs must show; empty: the program's default
    auto check = [&](int rows) {
        return [&, rows](QFileDialog& dialog) {
            dialog.setDirectory(QString::fromStdString(list));
            ExpectEveryCellWhole(dialog, rows, face);
        };
    };
    // Open before any photo, so that nothing asks to be saved first.
    EXPECT_TRUE(WithDialog(kOpen, check(documents)));
    ASSERT_NO_FATAL_FAILURE(LoadPlainPhoto(folder));
    EXPECT_TRUE(WithDialog(kSaveAs, check(documents)));
    // The same in the other face the interface may take.
    struct FontBack {
        QFont font = QApplication::font();
        ~FontBack() { QApplication::setFont(font); }
    } restore;  // whatever fails below
    face = "Liberation Sans";
    QApplication::setFont(QFont(face, restore.font.pointSize()));
    EXPECT_TRUE(WithDialog(kSaveAs, check(documents)));
    frame->Action(kPhotosCommand)->trigger();
    auto* photoDialog = frame->DialogOf(CMainFrame::Dialog::BmpPath);
    ASSERT_NE(photoDialog, nullptr);
    auto* load = photoDialog->findChild<QPushButton*>("10416");
    ASSERT_NE(load, nullptr);
    EXPECT_TRUE(WithDialog([load] { load->click(); }, check(photos)));
    face.clear();
    QApplication::setFont(restore.font);
    EXPECT_TRUE(WithDialog([load] { load->click(); }, check(photos)));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
}

// A name too long for the file system is refused when "Сохранить" or Return
// is pressed, saying why and what the limit is; the dialog stays open with
// the name for correction. A name at the limit is written.
TEST_F(FileDialogsTest, SaveAsSaysWhyANameIsTooLong) {
    ASSERT_NO_FATAL_FAILURE(LoadPlainPhoto(folder));
    const long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
    ASSERT_EQ(limit, 255) << "the file systems the program is used on";
    const struct {
        std::string name;   // typed, the suffix added by the dialog
        std::string bytes;  // the size the message names; empty: written
        bool button;        // "Сохранить" pressed instead of Return
    } cases[] = {
        {std::string(300, 'a'), "304 байта", false},
        {std::string(300, 'b'), "304 байта", true},
        // 200 letters, each two bytes: within the dialog's own count of characters.
        {[] {
             std::string s;
             for (int i = 0; i < 200; ++i)
                 s += "ж";
             return s;
         }(),
         "404 байта", false},
        {std::string(251, 'c'), "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 10) + " " + std::to_string(c.name.size()));
        messages.Clear();
        const std::string title = Title();
        bool stayed = false;
        std::string typedLeft;
        ASSERT_TRUE(WithDialog(kSaveAs, [&](QFileDialog& dialog) {
            dialog.setDirectory(QString::fromStdString(folder));
            auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(name, nullptr);
            if (c.button) {
                QApplication::setActiveWindow(&dialog);
                name->setFocus();
                testenv::ScriptedTextDialog::Type(name, QString::fromStdString(c.name));
                auto* buttons = dialog.findChild<QDialogButtonBox*>("buttonBox");
                ASSERT_NE(buttons, nullptr);
                QPushButton* save = buttons->button(QDialogButtonBox::Save);
                ASSERT_NE(save, nullptr);
                EXPECT_EQ(save->text().remove('&'), QString::fromUtf8("Сохранить"));
                EXPECT_TRUE(save->isEnabled()) << "pressing it says why";
                QTest::mouseClick(save, Qt::LeftButton);
            } else {
                Type(dialog, QString::fromStdString(c.name));
            }
            stayed = dialog.isVisible();
            typedLeft = name->text().toStdString();
        }));
        const std::string written = folder + "/" + c.name + ".mrv";
        if (c.bytes.empty()) {
            EXPECT_FALSE(stayed);
            EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
            EXPECT_TRUE(fs::exists(fs::u8path(written)));
            EXPECT_EQ(Title(), written);
            continue;
        }
        EXPECT_TRUE(stayed) << "the name waits for correction";
        EXPECT_EQ(typedLeft, c.name);
        ASSERT_EQ(messages.Texts().size(), 1u);
        const std::string said = messages.Texts()[0];
        EXPECT_NE(said.find("слишком длинное: " + c.bytes), std::string::npos) << said;
        EXPECT_NE(said.find("не больше 255 байт"), std::string::npos) << said;
        EXPECT_NE(said.find("Linux"), std::string::npos) << said;
        EXPECT_FALSE(fs::exists(fs::u8path(folder + "/" + c.name.substr(0, 200))));
        EXPECT_EQ(Title(), title);
    }
}

// A typed name of a file that is not there is refused in "Открыть" and in
// the photo question when "Открыть" or Return is pressed, naming the file;
// the dialog stays open with the name for correction.
TEST_F(FileDialogsTest, OpenSaysWhyATypedFileIsRefused) {
    const std::string missing = folder + "/нет такого.mrv";
    const struct {
        const char* dialog;
        std::string typed;
        bool button;  // "Открыть" pressed instead of Return
    } cases[] = {
        {"open", "нет такого.mrv", false},
        {"open", "нет такого.mrv", true},
        {"photos", "нет такого.mrv", true},
    };
    QPushButton* load = nullptr;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.dialog) + (c.button ? " button" : " Return"));
        messages.Clear();
        bool stayed = false;
        std::string typedLeft;
        auto answer = [&](QFileDialog& dialog) {
            dialog.setDirectory(QString::fromStdString(folder));
            auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(name, nullptr);
            if (!c.button) {
                Type(dialog, QString::fromStdString(c.typed));
            } else {
                QApplication::setActiveWindow(&dialog);
                name->setFocus();
                testenv::ScriptedTextDialog::Type(name, QString::fromStdString(c.typed));
                auto* buttons = dialog.findChild<QDialogButtonBox*>("buttonBox");
                ASSERT_NE(buttons, nullptr);
                QPushButton* open = buttons->button(QDialogButtonBox::Open);
                ASSERT_NE(open, nullptr);
                EXPECT_EQ(open->text().remove('&'), QString::fromUtf8("Открыть"));
                EXPECT_TRUE(open->isEnabled()) << "pressing it says why";
                QTest::mouseClick(open, Qt::LeftButton);
            }
            stayed = dialog.isVisible();
            typedLeft = name->text().toStdString();
        };
        if (c.dialog == std::string("open")) {
            ASSERT_TRUE(WithDialog(kOpen, answer));
        } else {
            if (!load) {
                frame->Action(kPhotosCommand)->trigger();
                QDialog* photos = frame->DialogOf(CMainFrame::Dialog::BmpPath);
                ASSERT_NE(photos, nullptr);
                load = photos->findChild<QPushButton*>("10416");
                ASSERT_NE(load, nullptr);
            }
            ASSERT_TRUE(WithDialog([load] { load->click(); }, answer));
        }
        EXPECT_TRUE(stayed) << "the name waits for correction";
        EXPECT_EQ(typedLeft, c.typed);
        EXPECT_EQ(messages.Texts(),
                  std::vector<std::string>{
                      missing + "\nФайл не найден.\nПроверьте, правильно ли указано имя файла."});
    }
}

// However a document came, from the command line (with a full or a relative
// path), from "Последние файлы", "Открыть", "Сохранить как" or the first
// "Сохранить", the title shows its full path, and the dialogs that write a
// file ("Сохранить как", "Экспорт в DXF", "Экспорт пиксельных координат")
// open in its folder.
TEST_F(FileDialogsTest, TheTitleAndTheWritingDialogsFollowTheDocumentHoweverItCame) {
    constexpr int kSave = 32779, kExportDxf = 32788, kExportPixels = 32790;
    const std::string first = folder + "/первая", second = folder + "/вторая";
    fs::create_directories(fs::u8path(first));
    fs::create_directories(fs::u8path(second));
    const std::string a = first + "/участок.mrv", b = second + "/копия.mrv";
    ASSERT_NO_FATAL_FAILURE(LoadPlainPhoto(folder));
    // The folders the writing dialogs open in, and the title.
    auto expectFollows = [&](const std::string& document, const char* how) {
        SCOPED_TRACE(how);
        EXPECT_EQ(Title(), document);
        const std::string in = fs::u8path(document).parent_path().string();
        for (int command : {kSaveAs, kExportDxf, kExportPixels}) {
            std::string shown;
            EXPECT_TRUE(WithDialog(command, [&](QFileDialog& dialog) {
                shown = dialog.directory().absolutePath().toStdString();
            })) << command;
            EXPECT_EQ(shown, in) << command;
        }
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    };

    ASSERT_TRUE(
        WithDialog(kSave, [&](QFileDialog& dialog) { Type(dialog, QString::fromStdString(a)); }));
    expectFollows(a, "the first Сохранить");

    ASSERT_NO_FATAL_FAILURE(Start({"mrv", QString::fromStdString(a)}));
    expectFollows(a, "the command line");

    const QString cwd = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(first));
    ASSERT_NO_FATAL_FAILURE(Start({"mrv", QStringLiteral("участок.mrv")}));
    QDir::setCurrent(cwd);
    expectFollows(a, "the command line, the path relative");

    ASSERT_NO_FATAL_FAILURE(Start({}));
    const QList<QAction*> recent = usermenu::RecentFiles(*frame);
    ASSERT_FALSE(recent.isEmpty());
    EXPECT_EQ(recent.front()->iconText().toStdString(), "1 " + a);
    recent.front()->trigger();
    expectFollows(a, "Последние файлы");

    ASSERT_NO_FATAL_FAILURE(Start({}));
    ASSERT_TRUE(
        WithDialog(kOpen, [&](QFileDialog& dialog) { Type(dialog, QString::fromStdString(a)); }));
    expectFollows(a, "Открыть");

    ASSERT_TRUE(
        WithDialog(kSaveAs, [&](QFileDialog& dialog) { Type(dialog, QString::fromStdString(b)); }));
    expectFollows(b, "Сохранить как");
}

// Several names typed in the photo question, each in quotes, are all
// loaded, whichever row the dialog highlighted while they were typed; names
// that are not there are all named in the refusal, and the dialog stays open
// with them for correction. Rows chosen with Ctrl come as well.
TEST_F(FileDialogsTest, EveryPhotoNameTypedIsLoadedOrNamedInTheRefusal) {
    const std::string photos = folder + "/снимки";
    fs::create_directories(fs::u8path(photos));
    for (const char* name : {"a1.jpg", "b2.jpg", "снимок 3.jpg", "d4.jpg", "e5.jpg"}) {
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        ASSERT_TRUE(picture.save(QString::fromStdString(photos + "/" + name), "JPG")) << name;
    }
    frame->Action(kPhotosCommand)->trigger();
    QDialog* dialog = frame->DialogOf(CMainFrame::Dialog::BmpPath);
    ASSERT_NE(dialog, nullptr);
    auto* load = dialog->findChild<QPushButton*>("10416");
    ASSERT_NE(load, nullptr);
    const auto ask = [load] { load->click(); };
    // The names of the photos the document holds, in photo order.
    const auto loaded = [this] {
        std::vector<std::string> names;
        for (const Manag* page : frame->photoSet.pages)
            if (page->pagePicture->HasPicture())
                names.push_back(fs::u8path(page->pagePicture->GetFilePath()).filename().string());
        return names;
    };

    bool stayed = false;
    std::string left;
    ASSERT_TRUE(WithDialog(ask, [&](QFileDialog& d) {
        d.setDirectory(QString::fromStdString(photos));
        Type(d, QString::fromUtf8(R"("a1.jpg" "нет 1.jpg" "b2.jpg" "нет2.jpg")"));
        stayed = d.isVisible();
        left = d.findChild<QLineEdit*>("fileNameEdit")->text().toStdString();
    }));
    EXPECT_TRUE(stayed) << "the names wait for correction";
    EXPECT_EQ(left, R"("a1.jpg" "нет 1.jpg" "b2.jpg" "нет2.jpg")");
    EXPECT_EQ(messages.Texts(),
              std::vector<std::string>{"Файлы не найдены:\n" + photos + "/нет 1.jpg\n" + photos +
                                       "/нет2.jpg\nПроверьте, правильно ли указаны имена файлов."});
    EXPECT_TRUE(loaded().empty());

    messages.Clear();
    ASSERT_TRUE(WithDialog(ask, [&](QFileDialog& d) {
        d.setDirectory(QString::fromStdString(photos));
        Type(d, QString::fromUtf8(R"("a1.jpg" "b2.jpg" "снимок 3.jpg")"));
    }));
    EXPECT_EQ(loaded(), (std::vector<std::string>{"a1.jpg", "b2.jpg", "снимок 3.jpg"}));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();

    // d4 clicked, e5 added with Ctrl, "Открыть".
    ASSERT_TRUE(WithDialog(ask, [&](QFileDialog& d) {
        d.setDirectory(QString::fromStdString(photos));
        QAbstractItemView* view = nullptr;
        for (const char* name : {"listView", "treeView"})
            if (auto* v = d.findChild<QAbstractItemView*>(name); v && v->isVisible())
                view = v;
        ASSERT_NE(view, nullptr);
        const auto row = [view](const QString& name) {
            const QAbstractItemModel* model = view->model();
            for (int r = 0; r < model->rowCount(view->rootIndex()); ++r) {
                const QModelIndex at = model->index(r, 0, view->rootIndex());
                if (at.data().toString() == name)
                    return at;
            }
            return QModelIndex();
        };
        ASSERT_TRUE(QTest::qWaitFor([&] { return row("e5.jpg").isValid(); }));
        view->scrollTo(row("d4.jpg"));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(row("d4.jpg")).center());
        view->scrollTo(row("e5.jpg"));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          view->visualRect(row("e5.jpg")).center());
        QPushButton* open =
            d.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Open);
        ASSERT_NE(open, nullptr);
        QTest::mouseClick(open, Qt::LeftButton);
    }));
    EXPECT_EQ(loaded(),
              (std::vector<std::string>{"a1.jpg", "b2.jpg", "снимок 3.jpg", "d4.jpg", "e5.jpg"}));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
}
