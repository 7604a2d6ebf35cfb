/*
 * Drives the new-camera calibration dialog through the real program start-up, the way a user
 * would: typing key by key, clicking buttons and reading combo boxes, all found by object name in
 * the open dialog. SetUp gives each test its own data folder, starts the program and keeps the
 * camera database's bytes as the baseline. Message boxes are captured by a recorder, the file
 * chooser is answered by scripted dialogs, and the desktop opener is swapped for a recorder. Each
 * check compares the whole database file with that baseline, or with the baseline plus one
 * appended record, so a refusal provably writes nothing and an addition changes nothing else.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>

#include "app/MainFrame.h"
#include "app/ZelmarApp.h"
#include "calibration/CameraBase.h"
#include "calibration/ui/CalibMrvDlg.h"
#include "model/MainFrameState.h"
#include "model/ShapeRegistry.h"
#include "model/ToolMode.h"
#include "platform/Cp1251.h"
#include "platform/Desktop.h"
#include "platform/FileIO.h"
#include "platform/MessageBox.h"
#include "tests/app/ProgramStart.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestEnvironment.h"

namespace {

// Converts this file's UTF-8 literals, Cyrillic ones included, into QString so they can be
// compared with widget text.
QString Utf8(const char* text) {
    return QString::fromUtf8(text);
}

// The real start-up on a data folder of its own, so the seeded database is
// fresh for every test; the new-camera dialog opened by its menu command.
class CalibMrvDlgTest : public ::testing::Test {
protected:
    // The environment variable is changed before StartProgram, so the start-up already sees the
    // new folder; the ASSERTs end the test at once if the program did not start or the database
    // cannot be read.
    void SetUp() override {
        const char* previous = std::getenv("XDG_DATA_HOME");
        // getenv returns null when the variable is unset; that case is kept as an empty string so
        // TearDown has a value to put back.
        previousDataHome = previous ? previous : "";
        setenv("XDG_DATA_HOME", testenv::NewTempDir("calibmrv-data").c_str(), 1);
        start.emplace(StartProgram({}));
        ASSERT_EQ(start->exitCode, 0);
        ASSERT_NE(start->frame, nullptr);
        frame = start->frame.get();
        // original is the baseline that every DatabaseBytes comparison and every WithRecord result
        // is built on.
        ASSERT_TRUE(platform::ReadFileBytes(DatabasePath(), original));
    }
    void TearDown() override {
        // The frame is released before the environment is restored, while the rest of start is
        // released only when the fixture itself goes.
        if (start)
            start->frame.reset();
        setenv("XDG_DATA_HOME", previousDataHome.c_str(), 1);
    }

    // The path is asked of the running camera base each time rather than being stored.
    std::string DatabasePath() const { return start->cameras->DatabasePath(); }
    // An EXPECT rather than an ASSERT, so the helper can sit inside comparisons; a failed read
    // returns an empty string, which then fails the comparison as well.
    std::string DatabaseBytes() const {
        std::string bytes;
        EXPECT_TRUE(platform::ReadFileBytes(DatabasePath(), bytes));
        return bytes;
    }

    // Action 32825 toggles the dialog; processing events lets it show before it is fetched. A
    // second trigger closes it, which several tests rely on.
    CalibMrvDlg* Open() {
        frame->Action(32825)->trigger();
        QApplication::processEvents();
        auto* dlg = qobject_cast<CalibMrvDlg*>(frame->DialogOf(CMainFrame::Dialog::CalibMrv));
        EXPECT_NE(dlg, nullptr);
        EXPECT_TRUE(dlg && dlg->isVisible());
        return dlg;
    }
    template <class W>
    W* Control(const char* id) {
        auto* dlg = frame->DialogOf(CMainFrame::Dialog::CalibMrv);
        W* w = dlg ? dlg->findChild<W*>(id) : nullptr;
        EXPECT_NE(w, nullptr) << id;
        return w;
    }
    QLineEdit* Edit(const char* id) { return Control<QLineEdit>(id); }
    // Select-all followed by Backspace empties the box through key handling, so the old text goes
    // the same way the new text arrives.
    void Type(const char* id, const QString& text) {
        QLineEdit* edit = Edit(id);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        // Key by key, as a keyboard types them (QTest's own typing knows
        // only Latin letters).
        for (const QChar c : text) {
            // With Key_unknown the line edit inserts the event's text, so Cyrillic letters and the
            // non-breaking space arrive like any other character.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &press);
            QApplication::sendEvent(edit, &release);
        }
    }
    // A real mouse click through QTest, so the button's clicked signal fires as it would for a
    // user.
    void Click(const char* id) { QTest::mouseClick(Control<QPushButton>(id), Qt::LeftButton); }
    // Returns the combo's entries in display order, for comparison with an expected list.
    QStringList Items(const char* id) {
        QStringList items;
        QComboBox* combo = Control<QComboBox>(id);
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        return items;
    }
    // The camera of the adding tests, typed box by box.
    void TypeCamera() {
        // Each value lies inside every range checked later: a 5184 x 3456 frame, focus 4321.987
        // between 518.4 and 518400, Cx 2592.5 below 5184, Cy 1728.25 below 3456, K values within
        // ±100 and P values within ±1.
        const std::pair<const char*, const char*> boxes[] = {
            {"10440", "Зенит"},  {"10442", "ЕТ-1"},      {"10444", "№ 0042"},
            {"10453", "5184"},   {"10454", "3456"},      {"10445", "4321.987"},
            {"10446", "2592.5"}, {"10447", "1728.25"},   {"10448", "-0.125"},
            {"10449", "0.0625"}, {"10450", "-0.015625"}, {"10451", "0.0005"},
            {"10452", "-0.0007"}};
        for (const auto& [id, text] : boxes)
            Type(id, Utf8(text));
    }
    // The database as it was with this record appended, as the file holds it.
    std::string WithRecord(const std::vector<std::string>& lines) const {
        // The closing tag with its CRLF is 9 bytes; it is cut off, each line is appended in CP1251
        // with CRLF, and the tag is put back, so the record lands just before it.
        const std::string close = "</baza>\r\n";
        EXPECT_TRUE(original.ends_with(close));
        std::string bytes = original.substr(0, original.size() - close.size());
        for (const std::string& line : lines)
            bytes += platform::Utf8ToCp1251(line) + "\r\n";
        return bytes + close;
    }

    ShapeRegistry::Scope scope;
    // Records message box texts instead of showing them; tests clear it just before the action
    // whose messages they count.
    platform::MessageRecorder messages;
    std::string previousDataHome;
    // Optional, so the program is started only after SetUp has changed the environment, and so a
    // restart can replace it.
    std::optional<StartUp> start;
    // Points into start; valid only while start holds the frame.
    CMainFrame* frame = nullptr;
    std::string original;
};

}  // namespace

TEST_F(CalibMrvDlgTest, TheCommandOpensAndClosesTheDialog) {
    // The project's camera is set before opening, so the dialog preselects it in the database
    // lists.
    frame->projectData.marka = "Vistar";
    frame->projectData.model = "VX-600";
    frame->projectData.nomer = "41031902";
    CalibMrvDlg* dlg = Open();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->windowTitle(), Utf8("Новая камера"));
    EXPECT_EQ(Control<QPushButton>("10429")->toolTip(), Utf8("Добавить калибровку камеры в базу"));
    EXPECT_EQ(Control<QPushButton>("10455")->toolTip(),
              Utf8("Открыть базу с калибровочными параметрами камер"));
    // The document's camera is chosen in the database lists.
    EXPECT_EQ(Items("10434"), (QStringList{"Vistar", Utf8("Орлан")}));
    EXPECT_EQ(Control<QComboBox>("10434")->currentText(), "Vistar");
    EXPECT_EQ(Items("10438"), (QStringList{"41027735", "41031902"}));
    EXPECT_EQ(Control<QComboBox>("10438")->currentText(), "41031902");
    for (const char* id : {"10453", "10445", "10451"})
        EXPECT_EQ(Edit(id)->text(), "0") << id;

    // Choosing a make lists its models and their serials, first ones chosen.
    Control<QComboBox>("10434")->setCurrentIndex(1);
    EXPECT_EQ(Items("10436"), QStringList{Utf8("ОЦ-43")});
    EXPECT_EQ(Control<QComboBox>("10438")->currentText(), Utf8("инв. 0417"));

    // The same command closes an open dialog; DeferredDelete posts are delivered so the deleted
    // dialog is really gone before IsDialogOpen is asked.
    frame->Action(32825)->trigger();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(frame->IsDialogOpen(CMainFrame::Dialog::CalibMrv));
    // Opening and closing the dialog leaves the document unmodified.
    EXPECT_FALSE(FrameState().bModified);
}

TEST_F(CalibMrvDlgTest, EscapeClosesAndReturnOnlyTakesTheTypedValues) {
    Open();
    Type("10440", "Vistar");
    Type("10445", "abc");
    // Return validates the typed values. Here width and height are still 0, so the focus range
    // falls back to the size limits: a tenth of 1 is 0.1, and a hundred times 100000 is 10000000.
    QTest::keyClick(Edit("10440"), Qt::Key_Return);
    EXPECT_EQ(messages.Texts(),
              std::vector<std::string>{"Введите число от 0.1 до 10000000 (фокус в "
                                       "пикселях: от десятой доли до стократной большей стороны "
                                       "снимка)."});
    EXPECT_TRUE(frame->IsDialogOpen(CMainFrame::Dialog::CalibMrv)) << "Return does not close";
    EXPECT_EQ(DatabaseBytes(), original) << "nor does it add";

    // A tool mode is set first, so the check below shows that closing with Escape resets it to
    // None.
    FrameState().iMode = ToolMode::Move;
    QTest::keyClick(Edit("10440"), Qt::Key_Escape);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(frame->IsDialogOpen(CMainFrame::Dialog::CalibMrv));
    EXPECT_EQ(FrameState().iMode, ToolMode::None);
    EXPECT_FALSE(FrameState().bModified);
}

TEST_F(CalibMrvDlgTest, OpeningTheDatabaseGoesToTheDesktop) {
    Open();
    std::vector<std::string> opened;
    // The lambda records the path and, through the comma operator, reports success; the previous
    // handler is put back straight after the click.
    platform::OpenHandler previous = platform::SetOpenWithDesktopHandler(
        [&](const std::string& path) { return opened.push_back(path), true; });
    Click("10455");
    platform::SetOpenWithDesktopHandler(previous);
    EXPECT_EQ(opened, std::vector<std::string>{CameraBase::DefaultFolder() + "calibration.xml"});
}

// The typed camera is appended as the only change of the file; the typed P1
// and P2 are the ones stored.
TEST_F(CalibMrvDlgTest, AddingATypedCameraAppendsExactlyOneRecord) {
    Open();
    TypeCamera();
    Click("10429");
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts()[0];
    // fpix appears with six significant digits: 4321.987 becomes 4321.99, while the other values
    // already fit and are written as typed.
    EXPECT_EQ(DatabaseBytes(),
              WithRecord({"<Camera marka=\"Зенит\">", "<model>ЕТ-1</model>",
                          "<nomer>№ 0042</nomer>", "<width>5184</width>", "<height>3456</height>",
                          "<cx>2592.5</cx>", "<cy>1728.25</cy>", "<fpix>4321.99</fpix>",
                          "<k1>-0.125</k1>", "<k2>0.0625</k2>", "<k3>-0.015625</k3>",
                          "<p1>0.0005</p1>", "<p2>-0.0007</p2>", "</Camera>"}));
    // The program sees the camera, now and after a new start.
    EXPECT_TRUE(Items("10434").contains(Utf8("Зенит")));
    // A fresh CameraBase read from the same folder proves the record is in the file, not only in
    // memory.
    const CameraBase reread(start->cameras->Folder());
    for (const CameraBase* cameras :
         {static_cast<const CameraBase*>(start->cameras.get()), &reread}) {
        CalibrationRecord r;
        // Starts as true, so the false that is checked afterwards shows GetCalibration wrote it.
        bool hasMain = true;
        ASSERT_TRUE(cameras->GetCalibration("Зенит", "ЕТ-1", "№ 0042", r, hasMain));
        // An exact comparison holds because memory and file both keep the rounded value.
        EXPECT_EQ(r.fpix, 4321.99);
        EXPECT_EQ(r.p2, -0.0007);
        EXPECT_FALSE(hasMain);
    }
    // The new camera's boxes are emptied.
    EXPECT_EQ(Edit("10440")->text(), "");
    EXPECT_EQ(Edit("10453")->text(), "0");
    EXPECT_EQ(Edit("10452")->text(), "0");
}

// Each refusal shows its message, writes nothing and keeps what was typed.
// A value no camera has is refused with its field and range, as the
// settings sheet refuses its numbers: the typed frame is 5184 x 3456.
TEST_F(CalibMrvDlgTest, RefusedCamerasLeaveTheDatabaseAlone) {
    struct Case {
        const char* id;
        const char* text;
        std::string message;
    };
    // The field's name and the closing parenthesis follow the opening one.
    const std::string size = "Введите целое число от 1 до 100000 (";
    // With the typed 5184 x 3456 frame: 5184 / 10 = 518.4 and 5184 x 100 = 518400.
    const std::string focus =
        "Введите число от 518.4 до 518400 (фокус в пикселях: от десятой доли до "
        "стократной большей стороны снимка).";
    // Strict bounds: 0 and the width itself are both refused.
    const std::string cx =
        "Введите число больше 0 и меньше 5184 (Cx в пикселях: главная точка лежит внутри снимка).";
    const std::string cy =
        "Введите число больше 0 и меньше 3456 (Cy в пикселях: главная точка лежит внутри снимка).";
    auto radial = [](const char* k) {
        return std::string("Введите число от -100 до 100 (коэффициент дисторсии ") + k + ").";
    };
    auto tangential = [](const char* p) {
        return std::string("Введите число от -1 до 1 (коэффициент дисторсии ") + p + ").";
    };
    // An empty serial and a blank one give different messages; the non-breaking spaces count as
    // blank; 99999999999 overflows an int and 1e999 overflows a double, yet both meet the same
    // range message as any other value out of range.
    const Case cases[] = {
        {"10444", "", "Укажите название камеры"},
        {"10442", "ЕТ\"1", "Модель фотокамеры содержит недопустимый символ"},
        {"10440", "   ", "Не задана марка фотокамеры."},
        {"10442", " ", "Не задана модель фотокамеры."},
        {"10444", "\u00a0\u00a0", "Не задан номер фотокамеры."},
        {"10454", "0", size + "высота снимка в пикселях)."},
        {"10453", "-5", size + "ширина снимка в пикселях)."},
        {"10453", "100001", size + "ширина снимка в пикселях)."},
        {"10453", "12a", size + "ширина снимка в пикселях)."},
        {"10453", "99999999999", size + "ширина снимка в пикселях)."},
        {"10445", "0", focus},
        {"10445", "1e300", focus},
        {"10445", "518400.5", focus},
        {"10445", "1e999", focus},
        // Lengths no lens has at the short end: a tenth of the frame's side.
        {"10445", "1e-300", focus},
        {"10445", "1e-05", focus},
        {"10445", "518.3", focus},
        {"10446", "99999", cx},
        {"10446", "0", cx},
        {"10447", "-1", cy},
        {"10447", "3456", cy},
        {"10448", "1e300", radial("K1")},
        {"10449", "1e308", radial("K2")},
        {"10449", "abc", radial("K2")},
        {"10450", "-100.5", radial("K3")},
        {"10451", "1.5", tangential("P1")},
        {"10452", "-2", tangential("P2")},
    };
    Open();
    for (const Case& c : cases) {
        // The camera is retyped on each pass, because a refused box keeps its bad text; the
        // recorder is cleared after typing, so only the add's message is counted.
        TypeCamera();
        Type(c.id, Utf8(c.text));
        messages.Clear();
        Click("10429");
        ASSERT_EQ(messages.Texts().size(), 1u) << c.id << " " << c.text;
        EXPECT_TRUE(messages.Texts()[0].starts_with(c.message)) << messages.Texts()[0];
        EXPECT_TRUE(DatabaseBytes() == original) << c.id << " " << c.text;
        EXPECT_EQ(Edit(c.id)->text(), Utf8(c.text));
        // A box that was not changed keeps its text too, unless it is the box under test.
        EXPECT_EQ(Edit("10442")->text(),
                  c.id == std::string("10442") ? Utf8(c.text) : Utf8("ЕТ-1"));
    }
    // A camera the database already has.
    TypeCamera();
    // The project's camera from the seeded database, so the add meets a duplicate.
    Type("10440", "Vistar");
    Type("10442", "VX-600");
    Type("10444", "41031902");
    messages.Clear();
    Click("10429");
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{
                                    "Камера с данной маркой, моделью и номером уже есть в базе"});
    EXPECT_EQ(DatabaseBytes(), original);
}

namespace {

std::string WriteFixture(const std::string& name, const std::string& bytes) {
    // A new temporary folder on every call, so fixtures of the same name never overwrite each
    // other; binary mode keeps CRLF and raw bytes as given, and the temporary stream flushes when
    // the statement ends.
    const std::string path = testenv::NewTempDir("calibmrv-import") + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

}  // namespace

// A report fills the boxes, its P1 and P2 included; its "Error" value stands
// as the serial; the camera is added from the boxes.
TEST_F(CalibMrvDlgTest, ATextReportFillsTheBoxesAndIsAdded) {
    const std::string report = WriteFixture(
        "report.txt",
        "Camera Make: Vistar\r\nCamera Model: VX-700\r\nImage Resolution: 6000 x 4000\r\n"
        "Mean Reprojection Error: 0.412 px\r\nFx: 4631.852 Fy: 4630.114\r\n"
        "Cx: 3011.62 Cy: 1994.37\r\nK1: -0.0987432 K2: 0.0812276 K3: -0.0193318\r\n"
        "P1: 0.000318527 P2: -0.000142871\r\n");
    Open();
    testenv::ScriptedFileDialogs files;
    // Answers are used in order: the first click gets a cancelled chooser, the second gets the
    // report.
    files.answers = {std::nullopt, report};
    Click("10457");  // cancelled: nothing changes
    EXPECT_EQ(Edit("10440")->text(), "");
    Click("10457");
    EXPECT_EQ(files.opens, 2);
    // Fy is not shown anywhere; K2 and K3 are not checked here, but they turn up in the stored
    // record.
    const std::map<const char*, const char*> shown = {
        {"10440", "Vistar"},      {"10442", "VX-700"},      {"10444", "0.412"},
        {"10453", "6000"},        {"10454", "4000"},        {"10445", "4631.852"},
        {"10446", "3011.62"},     {"10447", "1994.37"},     {"10448", "-0.0987432"},
        {"10451", "0.000318527"}, {"10452", "-0.000142871"}};
    for (const auto& [id, text] : shown)
        EXPECT_EQ(Edit(id)->text(), Utf8(text)) << id;
    Click("10429");
    EXPECT_TRUE(messages.Texts().empty());
    // Fx 4631.852 is stored as 4631.85 under the six-digit rounding.
    EXPECT_EQ(DatabaseBytes(),
              WithRecord({"<Camera marka=\"Vistar\">", "<model>VX-700</model>",
                          "<nomer>0.412</nomer>", "<width>6000</width>", "<height>4000</height>",
                          "<cx>3011.62</cx>", "<cy>1994.37</cy>", "<fpix>4631.85</fpix>",
                          "<k1>-0.0987432</k1>", "<k2>0.0812276</k2>", "<k3>-0.0193318</k3>",
                          "<p1>0.000318527</p1>", "<p2>-0.000142871</p2>", "</Camera>"}));
}

// The export's P1 and P2 are shown too, so what is stored is what is seen;
// the serial is the user's.
TEST_F(CalibMrvDlgTest, AnXmlExportFillsTheBoxesButTheSerial) {
    const std::string exported = WriteFixture(
        "camera.xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<calibrations>\n"
        "  <camera cameraMaker=\"Vistar Imaging\" cameraModel=\"VX-700\" lense=\"18mm\" "
        "w=\"5184.9\" h=\"3456\" fx=\"4321.987\" cx=\"2592.004\" cy=\"1728.5\" k1=\"-0.1\" "
        "k2=\"0.05\" k3=\"-0.01\" p1=\"0.0003\" p2=\"-0.0001\"/>\n</calibrations>\n");
    Open();
    // Typed before the import, to show that the export does not touch the serial.
    Type("10444", "77");
    testenv::ScriptedFileDialogs files;
    files.answers = {exported};
    Click("10427");
    // Width 5184.9 shows as 5184, cut rather than rounded; Cx 2592.004 and Fx 4321.987 show with
    // six significant digits.
    const std::map<const char*, const char*> shown = {
        {"10440", "Vistar"},  {"10442", "VX-700"}, {"10444", "77"},     {"10453", "5184"},
        {"10445", "4321.99"}, {"10446", "2592"},   {"10451", "0.0003"}, {"10452", "-0.0001"}};
    for (const auto& [id, text] : shown)
        EXPECT_EQ(Edit(id)->text(), Utf8(text)) << id;
    Click("10429");
    EXPECT_TRUE(messages.Texts().empty());
    CalibrationRecord r;
    bool hasMain = false;
    ASSERT_TRUE(start->cameras->GetCalibration("Vistar", "VX-700", "77", r, hasMain));
    EXPECT_EQ(r.width, 5184);
    EXPECT_EQ(r.p1, 0.0003);
    EXPECT_EQ(r.p2, -0.0001);
}

// Reports that are broken or no reports at all: the file is refused with its
// reason, or what it gives wrongly is left out; the add then refuses with
// the usual message and the database stays as it was.
TEST_F(CalibMrvDlgTest, HostileReportsChangeNothing) {
    const std::string huge = WriteFixture("huge.txt", "Camera Make: Vistar\n");
    // The file is extended to 100 MiB past its valid first line; it is refused on its size alone.
    std::filesystem::resize_file(huge, 100u * 1024 * 1024);
    // A little-endian UTF-16 byte order mark, then each ASCII byte paired with a zero byte.
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string("Camera Make: Vistar\r\nFx: 4000 Fy: 4000\r\n"))
        utf16 += std::string{c, '\0'};
    struct Case {
        std::string path;
        bool refused;       // the file is refused with a message
        std::string onAdd;  // the message of the add that follows
    };
    // A bare XML root is taken without a message but fills nothing; the name with '<' is taken
    // into the box and only the add refuses it; the remaining cases are refused when loaded.
    const Case cases[] = {
        {huge, true, "Укажите название камеры"},
        {WriteFixture("utf16.txt", utf16), true, "Укажите название камеры"},
        {WriteFixture("xml.txt", "<calibrations/>"), false, "Укажите название камеры"},
        {WriteFixture("numbers.txt",
                      "Camera Make: Vistar\nCamera Model: VX\nImage Resolution: 99999999999 x 5\n"
                      "Mean Reprojection Error: 7 px\nFx: 1e400 Fy: 1\nCx: abc Cy: -\n"),
         true, "Укажите название камеры"},
        {WriteFixture("lens.txt",
                      "Camera Make: Vistar\nCamera Model: VX\nImage Resolution: 640 x 480\n"
                      "Mean Reprojection Error: 7 px\nFx: 1e400 Fy: 1\nCx: abc Cy: -\n"),
         true, "Укажите название камеры"},
        {WriteFixture("names.txt",
                      "Camera Make: Vi<star\nCamera Model: VX\nImage Resolution: 640 x 480\n"
                      "Mean Reprojection Error: 7 px\nFx: 100 Fy: 1\nCx: 320 Cy: 240\n"),
         false, "Марка фотокамеры содержит недопустимый символ"},
    };
    for (const Case& c : cases) {
        CalibMrvDlg* dlg = Open();
        ASSERT_NE(dlg, nullptr);
        testenv::ScriptedFileDialogs files;
        files.answers = {c.path};
        messages.Clear();
        Click("10457");
        ASSERT_EQ(messages.Texts().size(), c.refused ? 1u : 0u) << c.path;
        if (c.refused) {
            EXPECT_TRUE(messages.Texts()[0].starts_with("Не удалось загрузить файл калибровки"));
            for (const char* id : {"10440", "10453", "10445"})
                EXPECT_EQ(Edit(id)->text(), id == std::string("10440") ? "" : "0") << id;
        }
        messages.Clear();
        Click("10429");
        ASSERT_EQ(messages.Texts().size(), 1u) << c.path;
        EXPECT_TRUE(messages.Texts()[0].starts_with(c.onAdd)) << messages.Texts()[0];
        EXPECT_EQ(DatabaseBytes(), original) << c.path;
        // Closing and reopening gives every case fresh default boxes.
        frame->Action(32825)->trigger();  // closed; the next case starts afresh
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A report or export with values no camera has is refused whole, naming the
// field and the value: the boxes keep what was typed, nothing of the file is
// taken, and the camera typed afterwards is added as typed.
TEST_F(CalibMrvDlgTest, AnImpossibleCalibrationIsRefusedWholeAndTheTypedValuesStay) {
    // Width is the first field named even though height, focus and Cx are also impossible.
    const std::string exported =
        WriteFixture("camera.xml",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<calibrations>\n"
                     "  <camera cameraMaker=\"Vistar\" cameraModel=\"VX-700\" w=\"1e300\" h=\"-7\" "
                     "fx=\"nan\" cx=\"inf\" cy=\"1728.5\"/>\n</calibrations>\n");
    // Here the width 6000 is valid, so height is the first field named.
    const std::string report = WriteFixture(
        "report.txt",
        "Camera Make: Vistar\r\nCamera Model: VX-700\r\nImage Resolution: 6000 x -7\r\n"
        "Fx: nan Fy: 1\r\nCx: inf Cy: 1728.5\r\n");
    struct Case {
        const char* button;
        std::string path;
        std::string reason;
    };
    const Case cases[] = {
        {"10427", exported,
         "Неверное значение поля «Ширина»: «1e300» (нужно целое число от 1 до 100000)."},
        {"10457", report,
         "Неверное значение поля «Высота»: «-7» (нужно целое число от 1 до 100000)."},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        Type("10453", "1234");
        Type("10445", "777.5");
        // Boxes the dialog has not yet accepted still keep their text through a refused import.
        Type("10446", "abc");  // not yet taken: stays for correction
        testenv::ScriptedFileDialogs files;
        files.answers = {c.path};
        messages.Clear();
        Click(c.button);
        EXPECT_EQ(messages.Texts(),
                  std::vector<std::string>{"Не удалось загрузить файл калибровки\n" + c.path +
                                           "\n" + c.reason});
        const std::map<const char*, const char*> shown = {
            {"10440", ""},      {"10442", ""},    {"10453", "1234"}, {"10454", "0"},
            {"10445", "777.5"}, {"10446", "abc"}, {"10447", "0"}};
        for (const auto& [id, text] : shown)
            EXPECT_EQ(Edit(id)->text(), Utf8(text)) << id;
    }

    // The typed camera, not the file's, is what the database gets.
    TypeCamera();
    // 2600 keeps the typed Cx 2592.5 inside the frame; the larger side is then 3456, so 777.5
    // falls within 345.6 to 345600.
    Type("10453", "2600");  // the typed principal point stays inside
    Type("10445", "777.5");
    messages.Clear();
    Click("10429");
    EXPECT_TRUE(messages.Texts().empty());
    // Restarts the program on the same folder; no messages afterwards means the database with the
    // new record loads without complaint.
    ASSERT_NO_FATAL_FAILURE(programstart::Anew(start, frame, {}));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts()[0];
    CalibrationRecord r;
    bool hasMain = true;
    ASSERT_TRUE(start->cameras->GetCalibration("Зенит", "ЕТ-1", "№ 0042", r, hasMain));
    EXPECT_EQ(r.width, 2600);
    EXPECT_EQ(r.height, 3456);
    EXPECT_EQ(r.fpix, 777.5);
    EXPECT_EQ(r.cy, 1728.25);
    Open();
    EXPECT_TRUE(Items("10434").contains(Utf8("Зенит")));
}

// Every value of a report or an export that no lens has refuses the file,
// naming the field, the value and the range; the boxes and the database stay
// as they were, byte for byte.
TEST_F(CalibMrvDlgTest, ImportedValuesNoCameraHasAreRefusedWithTheirRange) {
    struct Value {
        const char* txt;  // the report's value, replacing the line's default
        const char* field;
        const char* text;
        const char* range;
    };
    // The report's lines with one value replaced; the same value in the export.
    auto report = [](const std::string& key, const std::string& value) {
        std::map<std::string, std::string> v = {
            {"w", "6000"},     {"h", "4000"},    {"fx", "4631.85"}, {"cx", "3011.62"},
            {"cy", "1994.37"}, {"k1", "-0.1"},   {"k2", "0.08"},    {"k3", "-0.02"},
            {"p1", "0.0003"},  {"p2", "-0.0001"}};
        // The field named txt in Value holds the key to replace.
        v[key] = value;
        const std::string txt =
            "Camera Make: Vistar\r\nCamera Model: VX-700\r\nImage Resolution: " + v["w"] + " x " +
            v["h"] + "\r\nMean Reprojection Error: 0.4 px\r\nFx: " + v["fx"] +
            " Fy: 4630\r\nCx: " + v["cx"] + " Cy: " + v["cy"] + "\r\nK1: " + v["k1"] +
            " K2: " + v["k2"] + " K3: " + v["k3"] + "\r\nP1: " + v["p1"] + " P2: " + v["p2"] +
            "\r\n";
        std::string xml =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<calibrations>\n"
            "  <camera cameraMaker=\"Vistar\" cameraModel=\"VX-700\"";
        for (const auto& [name, text] : v)
            xml += " " + name + "=\"" + text + "\"";
        xml += "/>\n</calibrations>\n";
        return std::pair{txt, xml};
    };
    // With a 6000 x 4000 frame, focus must lie between 6000 / 10 = 600 and 6000 x 100 = 600000; Cx
    // must stay below 6000 and Cy below 4000.
    const Value values[] = {
        {"w", "Ширина", "0", "целое число от 1 до 100000"},
        {"w", "Ширина", "100001", "целое число от 1 до 100000"},
        {"h", "Высота", "-4000", "целое число от 1 до 100000"},
        {"fx", "Фокус", "1e300", "число от 600 до 600000"},
        {"fx", "Фокус", "-4631.85", "число от 600 до 600000"},
        {"fx", "Фокус", "1e-300", "число от 600 до 600000"},
        {"fx", "Фокус", "1e-05", "число от 600 до 600000"},
        {"fx", "Фокус", "599.9", "число от 600 до 600000"},
        {"cx", "Cx", "99999", "число больше 0 и меньше 6000"},
        {"cy", "Cy", "4000", "число больше 0 и меньше 4000"},
        {"k1", "K1", "1e300", "число от -100 до 100"},
        {"k2", "K2", "1e308", "число от -100 до 100"},
        {"k3", "K3", "-250", "число от -100 до 100"},
        {"p1", "P1", "1.5", "число от -1 до 1"},
        {"p2", "P2", "-3", "число от -1 до 1"},
    };
    Open();
    for (const Value& v : values) {
        const auto [txt, xml] = report(v.txt, v.text);
        // Each value goes through both import buttons and must give the same message from either
        // one.
        const std::pair<const char*, std::string> files[] = {
            {"10457", WriteFixture("report.txt", txt)}, {"10427", WriteFixture("camera.xml", xml)}};
        for (const auto& [button, path] : files) {
            SCOPED_TRACE(std::string(button) + " " + v.field + " = " + v.text);
            testenv::ScriptedFileDialogs dialogs;
            dialogs.answers = {path};
            messages.Clear();
            Click(button);
            EXPECT_EQ(messages.Texts(),
                      std::vector<std::string>{"Не удалось загрузить файл калибровки\n" + path +
                                               "\nНеверное значение поля «" + v.field + "»: «" +
                                               v.text + "» (нужно " + v.range + ")."});
            // The dialog was opened once and every import is refused, so the boxes stay at their
            // defaults.
            for (const char* id : {"10440", "10453", "10445", "10446", "10448", "10452"})
                EXPECT_EQ(Edit(id)->text(), id == std::string("10440") ? "" : "0") << id;
            EXPECT_TRUE(DatabaseBytes() == original);
        }
    }
    // The same files with every value a lens has are taken, the shortest
    // focal length too, from either file.
    for (const char* focus : {"600", "4631.85"}) {
        const auto [txt, xml] = report("fx", focus);
        for (const auto& [button, path] : {std::pair{"10457", WriteFixture("report.txt", txt)},
                                           std::pair{"10427", WriteFixture("camera.xml", xml)}}) {
            SCOPED_TRACE(std::string(button) + " " + focus);
            testenv::ScriptedFileDialogs dialogs;
            dialogs.answers = {path};
            messages.Clear();
            Click(button);
            EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
            EXPECT_EQ(Edit("10445")->text(), focus);
        }
    }
}
