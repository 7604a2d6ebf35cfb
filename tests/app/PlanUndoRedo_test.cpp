#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "app/MainFrame.h"
#include "app/ViewWidget.h"
#include "app/ZelmarApp.h"
#include "calibration/CameraBase.h"
#include "model/MainFrameState.h"
#include "model/ShapeRegistry.h"
#include "platform/Cp1251.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/Numbers.h"
#include "shapes/Sline.h"
#include "tests/app/ProgramStart.h"
#include "tests/app/SavedFiles.h"
#include "tests/support/ChooseByKeys.h"
#include "tests/support/TestEnvironment.h"

// Undo and redo of the Plan over lines and parallels drawn with the mouse
// and made from values typed into the line panel, driven as the user does:
// the menu, the panel's buttons, clicks on the Plan view and Ctrl+Z/Ctrl+Y
// on it. Every case ends with Ctrl+S and the document opened by a new start
// of the program.
namespace {

constexpr int kLoadPhotos = 32776, kLine = 32797, kExportDxf = 32788;
constexpr int kWidth = 400, kHeight = 300;
// A camera of its own: the camera database outlives a test, and the main-road
// tests keep another camera under "ТК-1".
const char* const kMake = "Тестовая";
const char* const kModel = "ТК-3";
const char* const kSerial = "003";
const char* const kNothingToUndo = "Нет действия для отмены.";
const char* const kNothingToRedo = "Нет действия для возврата.";

struct Seg {
    PointD a, b;
};
bool operator==(const Seg& l, const Seg& r) {
    return l.a.x == r.a.x && l.a.y == r.a.y && l.b.x == r.b.x && l.b.y == r.b.y;
}
std::ostream& operator<<(std::ostream& os, const Seg& s) {
    return os << "(" << s.a.x << ", " << s.a.y << ")-(" << s.b.x << ", " << s.b.y << ")";
}
using Lines = std::vector<Seg>;

// Signed distance of p from the infinite line of `s`, positive to its left.
double Off(const Seg& s, PointD p) {
    const double dx = s.b.x - s.a.x, dy = s.b.y - s.a.y;
    return (dx * (p.y - s.a.y) - dy * (p.x - s.a.x)) / std::hypot(dx, dy);
}

// A value as the document and the DXF file keep it: six significant digits.
double Stored(double v) {
    double back = 0;
    EXPECT_TRUE(platform::ParseDoublePrefix(platform::FormatGeneral(v, 6), back));
    return back;
}
Lines StoredPlan(const Lines& shown) {
    Lines out;
    for (const Seg& s : shown)
        out.push_back({{Stored(s.a.x), Stored(s.a.y)}, {Stored(s.b.x), Stored(s.b.y)}});
    return out;
}
Lines Sorted(Lines p) {
    std::sort(p.begin(), p.end(), [](const Seg& l, const Seg& r) {
        return std::tie(l.a.x, l.a.y, l.b.x, l.b.y) < std::tie(r.a.x, r.a.y, r.b.x, r.b.y);
    });
    return p;
}

// The lines of the "Plan" stream: every Sline object's two ends, read from
// the text itself.
Lines LinesOfPlanStream(const std::string& cp1251) {
    const std::string text = platform::Cp1251ToUtf8(cp1251);
    Lines lines;
    std::size_t at = 0;
    while ((at = text.find("<Object type=\"Sline\">", at)) != std::string::npos) {
        std::size_t end = text.find("</Object>", at);
        const std::string object = text.substr(at, end - at);
        auto number = [](const std::string& s) {
            double v = 0;
            EXPECT_TRUE(platform::ParseDoublePrefix(s, v)) << s;
            return v;
        };
        using savedfiles::ElementText;
        const std::string beg = ElementText(object, "vecBeg");
        const std::string fin = ElementText(object, "vecEnd");
        lines.push_back({{number(ElementText(beg, "x")), number(ElementText(beg, "y"))},
                         {number(ElementText(fin, "x")), number(ElementText(fin, "y"))}});
        at = end;
    }
    return lines;
}

// What an independent DXF reader finds in the file: its LINE entities (z
// left out: the lines lie on the ground) and anything else by type.
struct DxfContent {
    Lines lines;
    std::vector<std::string> other;
    std::string audit;
};
DxfContent ReadDxf(const std::string& path) {
    DxfContent content;
    QProcess python;
    python.start("/usr/bin/python3", {QString::fromUtf8(MRV_TEST_DATA_DIR "/dxf_readback.py"),
                                      QString::fromStdString(path)});
    EXPECT_TRUE(python.waitForFinished(120000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    for (const QString& line :
         QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.split('\t');
        if (f[0] == "AUDIT") {
            content.audit = line.toStdString();
        } else if (f[0] == "LINE" && f.size() == 8) {
            content.lines.push_back(
                {{f[2].toDouble(), f[3].toDouble()}, {f[5].toDouble(), f[6].toDouble()}});
            if (f[4].toDouble() != 0 || f[7].toDouble() != 0)
                ADD_FAILURE() << "a line off the ground: " << line.toStdString();
        } else if (f[0] != "ENCODING") {
            content.other.push_back(line.toStdString());
        }
    }
    return content;
}

// One step of a case:
//   M  a line drawn with two clicks          T  a line of two typed vertices
//   H  typed first vertex, clicked second    K  clicked first vertex, typed second
//   Q  a parallel of the last line by a pick and a placing click
//   P  a parallel of the last line by a pick and a typed distance
//   R  the distance OK pressed again: a parallel of the last line
//   e  Esc in the line panel               z, y  Ctrl+Z, Ctrl+Y on the Plan view
struct UndoCase {
    const char* name;
    const char* steps;
};
void PrintTo(const UndoCase& c, std::ostream* os) {
    *os << c.name << " " << c.steps;
}

const UndoCase kCases[] = {
    // A line drawn, one typed, the panel closed with Esc, then back and forth.
    {"MouseThenTypedLine", "MTezzyyy"},
    {"TypedLineTypedParallelTypedLine", "TPTzyzzzyyyy"},
    {"VerticesMixedWithinALine", "HKzzzyyy"},
    {"MouseAndTypedParallelsBetweenLines", "MQTPzzzzyyzyyyy"},
    {"RowOfTypedParallels", "TPRRzzyzyyy"},
    // A new line after an undo drops the redo branch.
    {"NewLineAfterAnUndo", "TMzTyzzyyy"},
    // The ends of the history say so.
    {"EmptyPlan", "zyMzzy"},
};

// Ends of the lines drawn or typed, taken in turn; apart from each other so
// that no click snaps to another line's end.
const Seg kLines[] = {
    {{1, 1}, {6, 2}},     {{2, 8.5}, {8, 7}},   {{7.5, 1}, {9, 5}},
    {{1, 4}, {3.5, 9.5}}, {{3, 5}, {6.5, 4.5}}, {{8.5, 8.5}, {5, 9.5}},
};
const double kDistances[] = {1.25, -0.75, 0.5};
const PointD kPlaces[] = {{4.5, 6.2}, {2.2, 2.9}, {6.3, 3.1}};

class PlanUndoRedoTest : public ::testing::TestWithParam<UndoCase> {
protected:
    void SetUp() override {
        folder = testenv::NewTempDir("planundo");
        photo = folder + "/photo.jpg";
        QImage image(kWidth, kHeight, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        ASSERT_TRUE(image.save(QString::fromStdString(photo), "JPG"));
        previousAsk = platform::SetOpenFileHandler([this](const platform::OpenFileRequest&) {
            return std::optional<std::string>(answer);
        });
        previousAskMany = platform::SetOpenFileNamesHandler(
            [this](const platform::OpenFileRequest&) { return std::vector<std::string>{photo}; });
        Start({});
        CalibrationRecord camera;
        camera.width = kWidth;
        camera.height = kHeight;
        camera.fpix = 380;
        camera.cx = kWidth / 2.0;
        camera.cy = kHeight / 2.0;
        ASSERT_TRUE(start->cameras->AppendCamera(kMake, kModel, kSerial, camera));
        LoadPhoto();
        Fit();
    }
    void TearDown() override {
        start.reset();
        FrameState() = MainFrameState{};
        platform::SetOpenFileHandler(previousAsk);
        platform::SetOpenFileNamesHandler(previousAskMany);
    }

    void Start(const QStringList& arguments) {
        ASSERT_NO_FATAL_FAILURE(programstart::Anew(start, frame, arguments));
        frame->activateWindow();
        QApplication::processEvents();
        view = frame->View(ViewId::Plan);
    }
    // 10 x 10 metres fill the Plan view as it stands, clear of the palette
    // at its left edge.
    void Fit() {
        QApplication::processEvents();
        view->Port().FitToBounds(RectD(0, 0, 10, 10), frame->PlanPaletteMargin());
    }
    // The photo through the loading dialog, with the camera chosen there.
    void LoadPhoto() {
        frame->Action(kLoadPhotos)->trigger();
        QDialog* dialog = frame->DialogOf(CMainFrame::Dialog::BmpPath);
        ASSERT_NE(dialog, nullptr);
        for (auto [id, text] :
             {std::pair{"1072", kMake}, std::pair{"1073", kModel}, std::pair{"1074", kSerial}})
            ASSERT_NO_FATAL_FAILURE(
                testenv::ChooseByKeys(dialog->findChild<QComboBox*>(id), QString::fromUtf8(text)))
                << id;
        QTest::mouseClick(dialog->findChild<QPushButton*>("10416"), Qt::LeftButton);
        QTest::keyClick(dialog, Qt::Key_Escape);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(frame->IsDialogOpen(CMainFrame::Dialog::BmpPath));
        ASSERT_TRUE(frame->PhotoLoaded());
        ASSERT_TRUE(messages.Texts().empty()) << ::testing::PrintToString(messages.Texts());
    }

    ManagPlan& PlanShown() { return frame->plans.Shown(); }
    QDialog* Panel() { return frame->DialogOf(CMainFrame::Dialog::Parall); }
    template <class W>
    W* Control(const char* id) {
        W* w = Panel() ? Panel()->findChild<W*>(id) : nullptr;
        EXPECT_NE(w, nullptr) << id;
        return w;
    }
    // The panel through "Рисование → Линия" when it is closed, then a kind.
    void Kind(const char* radio) {
        if (!Panel()) {
            frame->Action(kLine)->trigger();
            ASSERT_NE(Panel(), nullptr);
            // The panel opens over the Plan; the user moves it up, over the
            // photos, to draw where it was.
            Panel()->move(frame->geometry().right() - Panel()->frameGeometry().width(), 0);
            QApplication::processEvents();
            ASSERT_FALSE(Panel()->frameGeometry().intersects(
                QRect(view->mapToGlobal(QPoint(0, 0)), view->size())));
        }
        auto* button = Control<QRadioButton>(radio);
        if (!button->isChecked())
            QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
        ASSERT_TRUE(button->isChecked());
    }
    void Press(const char* id) {
        auto* button = Control<QPushButton>(id);
        ASSERT_TRUE(button->isEnabled()) << id;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    void Type(const char* id, double value) {
        auto* edit = Control<QLineEdit>(id);
        edit->selectAll();
        edit->setFocus();
        QTest::keyClicks(edit, QString::fromStdString(platform::FormatGeneral(value, 15)));
    }
    void TypeVertex(PointD p) {
        Type("10203", p.x);
        Type("10204", p.y);
        Press("1012");
    }
    QPoint At(PointD p) {
        PointD d{p.x, -p.y};
        view->Port().WorldToDevice(d);
        return QPoint(static_cast<int>(std::lround(d.x)), static_cast<int>(std::lround(-d.y)));
    }
    // Where a click at p lands on the Plan.
    PointD Landed(PointD p) {
        PointD d{static_cast<double>(At(p).x()), static_cast<double>(At(p).y())};
        view->Port().DeviceToWorld(d);
        return d;
    }
    double Pixel() { return 1.0 / view->Port().GetMatrix().m11; }
    void Click(PointD p) {
        QTest::mouseMove(view, At(p) + QPoint(1, 1));
        QTest::mouseMove(view, At(p));
        view->repaint();  // previews, hover and snapping run in the paint pass
        QTest::mouseClick(view, Qt::LeftButton, {}, At(p));
        view->repaint();
    }
    void CtrlKey(Qt::Key key) {
        QApplication::setActiveWindow(frame);
        view->setFocus();
        QTest::keyClick(view, key, Qt::ControlModifier);
        QApplication::processEvents();
    }

    // The lines of the Plan shown, in list order.
    Lines Shown() {
        Lines lines;
        for (Shape* s : PlanShown().drawList) {
            auto* line = dynamic_cast<Sline*>(s);
            EXPECT_NE(line, nullptr);
            if (line && line->points.size() == 2)
                lines.push_back({{line->points[0].x, line->points[0].y},
                                 {line->points[1].x, line->points[1].y}});
        }
        return lines;
    }

    // Runs one step and checks what it made or brought back.
    void Step(char step);
    void ExpectNewLine(const Lines& before, const Seg& want, double tolerance);
    void ExpectNewParallel(const Lines& before, const Seg& of, double distance, PointD through);

    ShapeRegistry::Scope scope;
    platform::MessageRecorder messages;
    std::string folder, photo, answer;  // the answer of the file dialogs
    platform::OpenFileHandler previousAsk;
    platform::OpenFileNamesHandler previousAskMany;
    std::optional<StartUp> start;
    CMainFrame* frame = nullptr;
    ViewWidget* view = nullptr;

    // The expected history: every state the user made, and where undo and
    // redo stand in it.
    std::vector<Lines> history{Lines{}};
    std::size_t current = 0;
    std::vector<std::string> expectedMessages;
    int lines = 0, parallels = 0;
    double lastDistance = 0;
};

void PlanUndoRedoTest::ExpectNewLine(const Lines& before, const Seg& want, double tolerance) {
    const Lines after = Shown();
    ASSERT_EQ(after.size(), before.size() + 1) << "one new line";
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin())) << "the rest stays";
    const Seg& got = after.back();
    EXPECT_NEAR(got.a.x, want.a.x, tolerance) << got;
    EXPECT_NEAR(got.a.y, want.a.y, tolerance) << got;
    EXPECT_NEAR(got.b.x, want.b.x, tolerance) << got;
    EXPECT_NEAR(got.b.y, want.b.y, tolerance) << got;
}

void PlanUndoRedoTest::ExpectNewParallel(const Lines& before, const Seg& of, double distance,
                                         PointD through) {
    const Lines after = Shown();
    ASSERT_EQ(after.size(), before.size() + 1) << "one new parallel";
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin())) << "the rest stays";
    const Seg& copy = after.back();
    if (std::isnan(distance)) {
        // Placed by a click: it passes through the click, as far as a pixel.
        EXPECT_NEAR(Off(copy, through), 0, 2 * Pixel()) << copy;
        EXPECT_NEAR(Off(of, copy.a), Off(of, copy.b), 1e-9) << copy;
    } else {
        EXPECT_NEAR(Off(of, copy.a), distance, 1e-9) << copy;
        EXPECT_NEAR(Off(of, copy.b), distance, 1e-9) << copy;
    }
}

void PlanUndoRedoTest::Step(char step) {
    SCOPED_TRACE(std::string("step ") + step);
    const Lines before = Shown();
    if (step == 'z' || step == 'y') {
        const bool undo = step == 'z';
        CtrlKey(undo ? Qt::Key_Z : Qt::Key_Y);
        if (undo ? current == 0 : current + 1 == history.size())
            expectedMessages.push_back(undo ? kNothingToUndo : kNothingToRedo);
        else
            current = undo ? current - 1 : current + 1;
        EXPECT_EQ(Shown(), history[current]);
        EXPECT_EQ(messages.Texts(), expectedMessages);
        return;
    }
    if (step == 'e') {
        auto* edit = Control<QLineEdit>("10203");
        ASSERT_NE(edit, nullptr);
        QTest::keyClick(edit, Qt::Key_Escape);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(Panel(), nullptr);
        EXPECT_EQ(Shown(), before) << "closing the panel changes nothing";
        return;
    }
    if (std::string("MTHK").find(step) != std::string::npos) {
        const Seg want = kLines[lines++ % std::size(kLines)];
        Kind("10202");  // "Новая линия"
        const bool clickedA = step == 'M' || step == 'K';
        const bool clickedB = step == 'M' || step == 'H';
        if (clickedA)
            Click(want.a);
        else
            TypeVertex(want.a);
        if (clickedB)
            Click(want.b);
        else
            TypeVertex(want.b);
        const Seg landed{clickedA ? Landed(want.a) : want.a, clickedB ? Landed(want.b) : want.b};
        ExpectNewLine(before, landed, step == 'T' ? 0 : 1e-9);
    } else {
        ASSERT_FALSE(before.empty()) << "a parallel needs a line";
        const Seg of = before.back();
        Kind("10199");  // "Параллельная линия или кривая"
        const int n = parallels++;
        if (step != 'R')
            Click(PointD{(of.a.x + of.b.x) / 2, (of.a.y + of.b.y) / 2});  // the pick
        if (step == 'Q') {
            const PointD place = kPlaces[n % std::size(kPlaces)];
            Click(place);
            ExpectNewParallel(before, of, std::nan(""), Landed(place));
        } else {
            if (step == 'P') {
                lastDistance = kDistances[n % std::size(kDistances)];
                Type("10195", lastDistance);
            }
            Press("10196");
            ExpectNewParallel(before, of, lastDistance, {});
        }
    }
    // A new step: the redo branch goes, the new state is the last.
    history.resize(current + 1);
    history.push_back(Shown());
    current = history.size() - 1;
    EXPECT_EQ(messages.Texts(), expectedMessages) << "no message on the way";
}

}  // namespace

TEST_P(PlanUndoRedoTest, EveryStepComesBackExactlyAndTheSavedPlanIsTheShownOne) {
    const UndoCase& c = GetParam();
    for (const char* s = c.steps; *s; ++s) {
        Step(*s);
        ASSERT_FALSE(HasFatalFailure());
    }
    const Lines shown = Shown();
    ASSERT_EQ(shown, history[current]);

    // The export as it stands, then Ctrl+S: a new document asks for its name.
    const std::string before = folder + "/before.dxf";
    answer = before;
    frame->Action(kExportDxf)->trigger();
    const std::string document = folder + "/plan.mrv";
    answer = document;
    CtrlKey(Qt::Key_S);
    ASSERT_TRUE(std::filesystem::exists(document));
    EXPECT_FALSE(FrameState().bModified);
    EXPECT_EQ(messages.Texts(), expectedMessages) << "saving says nothing";

    // What the file holds, read from the stream's own text.
    const std::map<std::string, std::string> streams = savedfiles::Streams(document);
    ASSERT_EQ(streams.count("Plan"), 1u);
    EXPECT_EQ(LinesOfPlanStream(streams.at("Plan")), StoredPlan(shown));

    // The program started anew with the document.
    messages.Clear();
    Start({"mrv", QString::fromStdString(document)});
    EXPECT_TRUE(messages.Texts().empty()) << ::testing::PrintToString(messages.Texts());
    EXPECT_EQ(Shown(), StoredPlan(shown));
    const std::string after = folder + "/after.dxf";
    answer = after;
    frame->Action(kExportDxf)->trigger();
    EXPECT_TRUE(messages.Texts().empty()) << ::testing::PrintToString(messages.Texts());

    if (QProcess::execute("/usr/bin/python3", {"-c", "import ezdxf"}) != 0)
        GTEST_SKIP() << "/usr/bin/python3 cannot import ezdxf";
    for (const std::string& path : {before, after}) {
        SCOPED_TRACE(path);
        const DxfContent dxf = ReadDxf(path);
        EXPECT_EQ(dxf.audit, "AUDIT\t0\t0");
        EXPECT_TRUE(dxf.other.empty()) << ::testing::PrintToString(dxf.other);
        EXPECT_EQ(Sorted(dxf.lines), Sorted(StoredPlan(shown)));
    }
}

INSTANTIATE_TEST_SUITE_P(Sequences, PlanUndoRedoTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<UndoCase>& info) {
                             return std::string(info.param.name);
                         });
