#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "app/OrientDlg.h"
#include "model/MapNode.h"
#include "model/MapNodeMono.h"
#include "model/MapNodeOrient.h"
#include "model/ToolMode.h"
#include "model/TsNode.h"
#include "orientation/Orientir.h"
#include "shapes/DimLine.h"
#include "platform/Cp1251.h"
#include "platform/Numbers.h"
#include "tests/app/ProgramStart.h"
#include "tests/app/SavedFiles.h"
#include "tests/app/SceneDocument.h"
#include "tests/app/UserMenu.h"

// The corners of a measuring object go through one check wherever they come
// from: a click, a drop in "Изменить положение", a document opened. A corner
// far beyond its photo, on another corner's spot, on one line with two
// corners next to it, or out of the counter-clockwise order round the object
// is refused with the corner to place again named, and nothing is computed
// from it: the window, the DXF and the document saved and opened again
// agree.
namespace {

using D = CMainFrame::Dialog;

// The marker's corners A, B, C, D, counter-clockwise seen from above.
const cv::Point3d kSquare[4] = {
    {-0.85, -0.85, 0}, {0.85, -0.85, 0}, {0.85, 0.85, 0}, {-0.85, 0.85, 0}};

const std::string kClockwise =
    "Точки мерного объекта указаны по часовой стрелке.\nУкажите точки против часовой стрелки!";
std::string OutOfOrder(const char* corner) {
    return std::string(
               "Углы A, B, C, D мерного объекта указаны не по порядку: они должны идти по краю "
               "объекта один за другим против часовой стрелки, и стороны не должны "
               "пересекаться.\nУкажите угол ") +
           corner + " в другом месте.";
}
std::string OnSpot(const char* corner, const char* of) {
    return std::string("Угол ") + corner + " мерного объекта указан на месте угла " + of +
           ".\nУкажите угол " + corner + " в другом месте.";
}

// The corners A..D of a page stream's measuring object, as stored.
std::array<PointD, 4> StoredCorners(const std::string& page) {
    const std::size_t object = page.find("<Object type=\"Orientir\">");
    std::array<PointD, 4> out{};
    const char* names[] = {"A", "B", "C", "D"};
    for (int i = 0; i < 4; ++i) {
        const std::size_t at = page.find(std::string("<") + names[i] + ">", object);
        double x = 0, y = 0;
        EXPECT_TRUE(platform::ParseDoublePrefix(savedfiles::ElementText(page, "x", at), x));
        EXPECT_TRUE(platform::ParseDoublePrefix(savedfiles::ElementText(page, "y", at), y));
        out[i] = {x, y};
    }
    return out;
}

// The page stream with its measuring object's corners replaced, written as
// the program writes them.
std::string WithCorners(std::string page, const std::array<PointD, 4>& corners) {
    const std::size_t object = page.find("<Object type=\"Orientir\">");
    const char* names[] = {"A", "B", "C", "D"};
    for (int i = 0; i < 4; ++i) {
        for (const char* axis : {"x", "y"}) {
            const std::size_t corner = page.find(std::string("<") + names[i] + ">", object);
            const std::size_t open = page.find(std::string("<") + axis + ">", corner) + 3;
            const std::size_t close = page.find('<', open);
            const double v = axis[0] == 'x' ? corners[i].x : corners[i].y;
            page.replace(open, close - open, platform::FormatFixedPoint(v, 6, true));
        }
    }
    return page;
}

std::string CornersLost(std::size_t kept) {
    const char* const from[] = {"углы A, B, C, D не восстановлены", "углы B, C, D не восстановлены",
                                "углы C, D не восстановлены", "угол D не восстановлен"};
    return from[kept];
}

class MeasuringObjectCornersTest : public SceneDocumentTest {
protected:
    std::string NameOf(const Manag* page) {
        const std::string path = page->pagePicture->GetFilePath();
        const std::size_t slash = path.rfind('/');
        return path.substr(slash + 1, path.rfind('.') - slash - 1);
    }
    QPoint Corner(int i) { return At(ViewId::LeftPhoto, kSquare[i]); }
    // The left photo's object being placed, or the one it has.
    Orientir* LeftObject() {
        Manag* page = Page(ViewId::LeftPhoto);
        if (auto* placing = dynamic_cast<Orientir*>(page->newShapeTool.shape);
            placing && page->currentTool == &page->newShapeTool)
            return placing;
        return page->FindOrientir();
    }
    void ClickLeft(QPoint at) { twophotos::Click(*frame, ViewId::LeftPhoto, at); }
    void UndoLeftCorner() { Press(Control<QPushButton>(D::Orient, "1027")); }

    // The pointer over the left photo at `at`, the wheel turned `notches`.
    void ZoomLeft(QPoint at, int notches) { Zoom(ViewId::LeftPhoto, at, notches); }
    void Zoom(ViewId v, QPoint at, int notches) {
        ViewWidget* view = View(v);
        QTest::mouseMove(view, at);
        for (int i = 0; i < std::abs(notches); ++i) {
            QWheelEvent wheel(QPointF(at), view->mapToGlobal(QPointF(at)), QPoint(),
                              QPoint(0, notches > 0 ? 120 : -120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(view, &wheel);
        }
        QApplication::processEvents();
    }

    // What the window shows of the photos' poses and the Plan points made
    // from them, one entry a thing: the corners of each photo, its camera,
    // its standpoint on the Plan and the Plan point of each of its marks.
    using Seen = std::map<std::string, Point3D>;
    Seen Now() {
        Seen seen;
        ManagPlan& plan = frame->plans.Plan(1);
        for (Manag* page : frame->photoSet.pages) {
            const std::string photo = NameOf(page) + " ";
            if (Orientir* o = page->FindOrientir())
                for (std::size_t i = 0; i < o->corners.size(); ++i)
                    seen[photo + "corner " + std::to_string(i)] = {o->corners[i].position.x,
                                                                   o->corners[i].position.y, 0};
            seen[photo + "camera"] = {page->cameraPosition.x, page->cameraPosition.y,
                                      page->cameraPosition.z};
            for (Shape* s : plan.nodeList)
                if (auto* ts = dynamic_cast<TsNode*>(s); ts && ts->photoList == &page->nodeList)
                    seen[photo + "standpoint"] = {ts->X, ts->Y, ts->Z};
            for (Shape* s : page->nodeList) {
                auto* n = dynamic_cast<MapNode*>(s);
                if (!n || dynamic_cast<MapNodeOrient*>(s))
                    continue;
                const std::string mark = photo +
                                         (dynamic_cast<MapNodeMono*>(n) ? "mono " : "stereo ") +
                                         std::to_string(n->number);
                if (MapNode* on = plan.FindPlanNode(n))
                    seen["plan of " + mark] = {on->X, on->Y, on->Z};
            }
        }
        return seen;
    }
    // Everything of `seen` whose name starts with `prefix`.
    static Seen Of(const Seen& seen, const std::string& prefix) {
        Seen out;
        for (const auto& [name, at] : seen)
            if (name.rfind(prefix, 0) == 0)
                out[name] = at;
        return out;
    }
    static void ExpectSame(const Seen& expected, const Seen& got, double tolerance) {
        scenedoc::ExpectSameNamedPlaces(expected, got,
                                        [tolerance](const std::string&) { return tolerance; });
    }

    // The program started anew with the document; the one message it gave
    // (empty when none).
    std::string OpenAnew(const std::string& path) {
        messages.Clear();
        EXPECT_NO_FATAL_FAILURE(Start({"mrv", QString::fromStdString(path)}));
        if (!frame)
            return {};
        EXPECT_LE(messages.Texts().size(), 1u) << "one message at most";
        return messages.Texts().empty() ? std::string() : messages.Texts().front();
    }
    // The edit's text replaced key by key, then `then` pressed.
    void TypeSide(QLineEdit* edit, const char* text, Qt::Key then) {
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, QString::fromUtf8(text));
        QTest::keyClick(edit, then);
    }
    std::string SaveAs(const std::string& name) {
        const std::string path = folder + "/" + name;
        usermenu::SaveAs(*frame, path);
        return path;
    }

    // The sound document of the scene: the marker recognised on both
    // photos, three pairs and three mono points, saved and opened anew. The
    // photo of its first page stream is the one its damaged copies damage.
    struct Sound {
        std::string path;
        std::map<std::string, std::string> streams;
        std::string page;               // the first page stream, as text
        std::string damagedName;        // its photo: "left" or "right"
        std::array<PointD, 4> corners;  // its measuring object's, as stored
        Seen seen;                      // what the window shows of it
        scenedoc::DxfContent dxf;       // and its DXF
        std::vector<savedfiles::DxfEntity> entities;
    };
    void MakeSound(Sound& sound) {
        ASSERT_NO_FATAL_FAILURE(MeasureThreePoints());
        ASSERT_NO_FATAL_FAILURE(MarkMono(ViewId::LeftPhoto, {{-0.6, 1.4, 0}}));
        ASSERT_NO_FATAL_FAILURE(MarkMono(ViewId::RightPhoto, {{0.8, -1.2, 0}, {1.2, 1.6, 0}}));
        ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        sound.path = SaveAs("целый.mrv");
        ASSERT_EQ(OpenAnew(sound.path), "");
        sound.seen = Now();
        ASSERT_EQ(Of(sound.seen, "plan of ").size(), 9u)
            << "three pairs, seen from both photos, and three mono points";
        sound.dxf = ExportDxf("целый.dxf");
        sound.entities = savedfiles::ReadDxfEntities(folder + "/целый.dxf");
        sound.streams = scenedoc::Streams(sound.path);
        sound.page = platform::Cp1251ToUtf8(sound.streams.at("xml1"));
        const std::string file = savedfiles::ElementText(sound.page, "filePath");
        sound.damagedName = file.substr(file.rfind('/') + 1, file.rfind('.') - file.rfind('/') - 1);
        ASSERT_TRUE(sound.damagedName == "left" || sound.damagedName == "right") << file;
        sound.corners = StoredCorners(sound.page);
    }
    // A copy of the sound document whose first page's measuring object holds
    // `corners`.
    std::string WriteDamaged(const Sound& sound, const std::array<PointD, 4>& corners) {
        std::map<std::string, std::string> written = sound.streams;
        written["xml1"] = platform::Utf8ToCp1251(WithCorners(sound.page, corners));
        const std::string path = folder + "/повреждён.mrv";
        savedfiles::WriteStreams(path, written);
        return path;
    }

    // A copy whose corner C lies far above its photo: the open keeps A and
    // B.
    std::string WriteWithCFarUp(const Sound& sound) {
        std::array<PointD, 4> damaged = sound.corners;
        damaged[2].y = 5000;
        return WriteDamaged(sound, damaged);
    }

    // The photo view showing the page.
    ViewId ViewOf(const Manag* page) {
        EXPECT_TRUE(Page(ViewId::LeftPhoto) == page || Page(ViewId::RightPhoto) == page);
        return Page(ViewId::LeftPhoto) == page ? ViewId::LeftPhoto : ViewId::RightPhoto;
    }
    // What "Установка ориентира" says of the photo in the view, and its
    // undo button.
    QString Status(ViewId v) {
        QLabel* label = Control<QLabel>(D::Orient, v == ViewId::LeftPhoto ? "1054" : "1055");
        return label ? label->text() : QString();
    }
    QPushButton* UndoButton(ViewId v) {
        return Control<QPushButton>(D::Orient, v == ViewId::LeftPhoto ? "1027" : "10320");
    }
    void OpenOrientDialog() {
        usermenu::Choose(*frame, "Обработка снимков", 32775);
        ASSERT_TRUE(frame->IsDialogOpen(D::Orient));
    }
    // A click on the photo pixel `at`, the view zoomed in about it first so
    // that a screen pixel is about a thousandth of a photo pixel (a corner put
    // back where the marker's was found), then fitted again.
    void ClickExactly(ViewId v, PointD at) {
        frame->FitToWindow(v);
        // The right view zooms two steps a notch.
        Zoom(v, twophotos::Device(*frame, v, at), v == ViewId::LeftPhoto ? 40 : 20);
        twophotos::Click(*frame, v, twophotos::Device(*frame, v, at));
        frame->FitToWindow(v);
    }
    // The sound document's poses and Plan points: corners clicked agree to a
    // hundredth of a pixel, everything in metres to a tenth of a millimetre.
    static void ExpectAsSound(const Seen& sound, const Seen& got) {
        scenedoc::ExpectSameNamedPlaces(sound, got, [](const std::string& name) {
            return name.find(" corner ") != std::string::npos ? 0.01 : 1e-4;
        });
    }
};

}  // namespace

// A document whose stored measuring object no click could have placed: a
// corner far beyond its photo (each of A..D), two corners crossed, A, B, C
// clockwise, a corner on another's spot or on one line with two others. The
// program started anew with it names the corner and leaves it out with those
// after it; that photo has no pose and nothing on the Plan comes from it,
// while the other photo and its points stay exactly where the sound document
// has them. Saved and opened again, the document shows the same without a
// word, and holds the corners it showed.
TEST_F(MeasuringObjectCornersTest, AStoredObjectNoClickCouldPlaceLeavesItsPhotoUnposed) {
    Sound sound;
    ASSERT_NO_FATAL_FAILURE(MakeSound(sound));
    const Seen& soundSeen = sound.seen;
    const std::string& damagedName = sound.damagedName;
    // The photo of the first page stream, and the other one.
    const std::string damaged = damagedName + " ";
    const std::string other = damagedName == "left" ? "right " : "left ";
    const std::array<PointD, 4> c = sound.corners;

    struct Case {
        const char* what;
        std::function<void(std::array<PointD, 4>&)> damage;
        std::string words;  // what the message says of the object
        std::size_t kept;   // corners left
    };
    const std::vector<Case> cases{
        {"A far right", [](auto& k) { k[0].x = 9000; },
         "угол A: координата x «9000» далеко за краем снимка", 0},
        {"B far left", [](auto& k) { k[1].x = -4500; },
         "угол B: координата x «-4500» далеко за краем снимка", 1},
        {"C far up", [](auto& k) { k[2].y = 5000; },
         "угол C: координата y «5000» далеко за краем снимка", 2},
        {"D far right", [](auto& k) { k[3].x = 5000; },
         "угол D: координата x «5000» далеко за краем снимка", 3},
        {"C and D crossed", [](auto& k) { std::swap(k[2], k[3]); },
         "угол D: углы A, B, C, D указаны не по порядку обхода против часовой стрелки (стороны "
         "пересекаются или идут по часовой стрелке)",
         3},
        {"A, B, C clockwise", [](auto& k) { std::swap(k[1], k[3]); },
         "угол C: углы A, B, C указаны по часовой стрелке", 2},
        {"B on A's spot",
         [](auto& k) {
             k[1] = {k[0].x + 1, k[0].y - 1};
         },
         "угол B: на месте угла A", 1},
        {"C on the line A-B",
         [](auto& k) {
             k[2] = {2 * k[1].x - k[0].x, 2 * k[1].y - k[0].y};
         },
         "угол C: углы A, B, C на одной прямой", 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::array<PointD, 4> corners = c;
        k.damage(corners);
        const std::string path = WriteDamaged(sound, corners);

        const std::string said = OpenAnew(path);
        ASSERT_NE(frame, nullptr);
        const std::string named = "мерный объект: " + k.words + "; " + CornersLost(k.kept) +
                                  ", положение снимка не вычисляется";
        EXPECT_NE(said.find(named), std::string::npos) << named << "\n" << said;
        // The corners read before the refused one, as stored; no pose, no
        // standpoint, no Plan point from that photo.
        const Seen seen = Now();
        Seen expected = Of(soundSeen, other);
        expected.insert({damaged + "camera", {0, 0, 0}});
        for (std::size_t i = 0; i < k.kept; ++i)
            expected.insert(
                {damaged + "corner " + std::to_string(i), {corners[i].x, corners[i].y, 0}});
        // The other photo's mono points stand where the sound document has them.
        for (const auto& [name, at] : Of(soundSeen, "plan of " + other + "mono"))
            expected.insert({name, at});
        ExpectSame(expected, seen, 0);
        Orientir* object = PhotoNamed(damagedName)->FindOrientir();
        ASSERT_NE(object, nullptr);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(object->cameraPos[i], 0) << i;
        const scenedoc::DxfContent dxf = ExportDxf("opened.dxf");

        // What is shown is saved, and comes back without a word.
        const std::string again = SaveAs("сохранён.mrv");
        const std::string stored = platform::Cp1251ToUtf8(scenedoc::Streams(again).at("xml1"));
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_EQ(stored.find(std::string("<") + "ABCD"[i] + ">") != std::string::npos,
                      i < k.kept)
                << "corner "
                << "ABCD"[i];
        // The object saved short of a corner is named at the open, and in
        // the photo list: its photo stays without a pose until it is done.
        const std::string reopened = OpenAnew(again);
        if (k.kept == 0)
            EXPECT_EQ(reopened, "") << "an object without a corner was named at the first open";
        else
            EXPECT_EQ(reopened.rfind("Мерный объект не закончен:\nснимок ", 0), 0u) << reopened;
        if (k.kept > 0)
            EXPECT_NE(reopened.find("(" + damagedName + ".jpg): указано углов " +
                                    std::to_string(k.kept) + " из 4\n"),
                      std::string::npos)
                << reopened;
        EXPECT_EQ(reopened.find("(" + other.substr(0, other.size() - 1) + ".jpg)"),
                  std::string::npos)
            << reopened;
        ExpectSame(seen, Now(), 0);
        EXPECT_TRUE(ExportDxf("reopened.dxf") == dxf) << scenedoc::Describe(dxf);
        usermenu::Choose(*frame, "Обработка снимков", 32776);
        auto* list = Control<QTableWidget>(D::BmpPath, "10234");
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->rowCount(), 2);
        for (int row = 0; row < 2; ++row) {
            const bool short_ = list->item(row, 1)->text().contains(
                QString::fromStdString("/" + damagedName + ".jpg"));
            EXPECT_EQ(list->item(row, 2)->text(),
                      short_ ? QString::fromUtf8("не закончен") : QStringLiteral("+"))
                << list->item(row, 1)->text().toStdString();
        }
        CloseWithEsc(D::BmpPath);
    }
}

// Every order the four corners of the marker can be clicked in, on a photo
// in "Установка ориентира": taken exactly when it goes round the marker
// counter-clockwise (A may start at any corner), refused otherwise at the
// click that breaks it, naming the corner to place again. Each taken order
// goes on its own photo; saved and opened again, every photo holds its
// object as clicked, without a word.
TEST_F(MeasuringObjectCornersTest, EveryOrderOfFourCornerClicksIsTakenOnlyCounterClockwise) {
    ASSERT_NO_FATAL_FAILURE(TakeFourPhotosWithCamera());
    ASSERT_NO_FATAL_FAILURE(
        LoadPhotosWithCamera(scenedoc::kMake, scenedoc::kModel, scenedoc::kSerial));
    CloseWithEsc(D::BmpPath);
    frame->Action(32775)->trigger();
    ASSERT_TRUE(frame->IsDialogOpen(D::Orient));
    const char* const photos[] = {"left", "right", "third", "fourth"};
    std::size_t photo = 0;
    auto showNext = [&] {
        ASSERT_NO_FATAL_FAILURE(
            ShowPhotoPair(PhotoNamed(photos[photo]), PhotoNamed(photos[(photo + 1) % 4])));
    };
    ASSERT_NO_FATAL_FAILURE(showNext());
    std::map<std::string, std::vector<QPoint>> clicked;

    // The orders to refuse first, on the first photo; each taken one then
    // moves on to the next photo.
    std::vector<std::array<int, 4>> orders;
    std::array<int, 4> each{0, 1, 2, 3};
    do
        orders.push_back(each);
    while (std::next_permutation(each.begin(), each.end()));
    auto goesRound = [](const std::array<int, 4>& o) {
        for (int j = 1; j < 4; ++j)
            if ((o[j] - o[j - 1] + 4) % 4 != 1)
                return false;
        return true;
    };
    std::stable_partition(orders.begin(), orders.end(),
                          [&](const std::array<int, 4>& o) { return !goesRound(o); });
    ASSERT_EQ(orders.size(), 24u);
    int taken = 0;
    for (const std::array<int, 4>& order : orders) {
        const std::string what = std::to_string(order[0]) + std::to_string(order[1]) +
                                 std::to_string(order[2]) + std::to_string(order[3]);
        SCOPED_TRACE(what);
        const bool round = goesRound(order);
        const cv::Point3d a = kSquare[order[0]], b = kSquare[order[1]], c = kSquare[order[2]];
        const bool abcLeft = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x) > 0;
        Orientir* placing = LeftObject();
        ASSERT_NE(placing, nullptr);
        ASSERT_TRUE(placing->corners.empty());
        std::vector<QPoint> clicks;
        for (int j = 0; j < 4; ++j) {
            messages.Clear();
            clicks.push_back(Corner(order[j]));
            ClickLeft(clicks.back());
            if (j == 2 && !abcLeft) {
                EXPECT_EQ(messages.Texts(), std::vector<std::string>{kClockwise});
                EXPECT_TRUE(placing->corners.empty()) << "the user starts again at A";
                break;
            }
            if (j == 3 && !round) {
                EXPECT_EQ(messages.Texts(), std::vector<std::string>{OutOfOrder("D")});
                ASSERT_EQ(placing->corners.size(), 3u) << "A, B, C stay";
                for (int u = 0; u < 3; ++u)
                    UndoLeftCorner();
                EXPECT_TRUE(placing->corners.empty());
                break;
            }
            EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        }
        EXPECT_EQ(round, abcLeft && Page(ViewId::LeftPhoto)->FindOrientir() == placing);
        if (round) {
            ++taken;
            EXPECT_EQ(Control<QLabel>(D::Orient, "1054")->text(),
                      QString::fromUtf8(" Мерн.объект установлен"));
            clicked[photos[photo]] = clicks;
            ++photo;
            if (photo < 4) {
                ASSERT_NO_FATAL_FAILURE(showNext());
            }
        }
    }
    EXPECT_EQ(taken, 4);
    ASSERT_EQ(clicked.size(), 4u);

    messages.Clear();
    CloseWithEsc(D::Orient);
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    const Seen shown = Now();
    const std::string document = SaveAs("порядок.mrv");
    ASSERT_EQ(OpenAnew(document), "");
    ExpectSame(shown, Now(), 1e-6);
    for (const auto& [name, clicks] : clicked) {
        SCOPED_TRACE(name);
        const Orientir* object = PhotoNamed(name)->FindOrientir();
        ASSERT_NE(object, nullptr);
        ASSERT_EQ(object->corners.size(), 4u);
    }
}

// A corner clicked one screen pixel from the one before (a double click's
// wobble) is refused as on that corner's spot, at every zoom of the photo,
// and the corners placed before stay. The object then placed
// by clear clicks is taken; a C on the line through A and B names C.
TEST_F(MeasuringObjectCornersTest, ACornerOnePixelFromAnotherIsRefusedAtEveryZoom) {
    ASSERT_NO_FATAL_FAILURE(
        LoadPhotosWithCamera(scenedoc::kMake, scenedoc::kModel, scenedoc::kSerial));
    CloseWithEsc(D::BmpPath);
    frame->Action(32775)->trigger();
    ASSERT_TRUE(frame->IsDialogOpen(D::Orient));
    Orientir* placing = LeftObject();
    ASSERT_NE(placing, nullptr);
    const QPoint a = Corner(0);
    for (int notches : {0, -4, -8, 3, 8, 16, 24}) {
        SCOPED_TRACE("zoom notches " + std::to_string(notches));
        frame->FitToWindow(ViewId::LeftPhoto);
        ZoomLeft(a, notches);
        messages.Clear();
        ClickLeft(a);
        ASSERT_EQ(placing->corners.size(), 1u);
        const PointD placed = placing->corners[0].position;
        for (const QPoint wobble : {QPoint(1, 1), QPoint(1, 0), QPoint(0, -1), QPoint(-1, 1)}) {
            messages.Clear();
            ClickLeft(a + wobble);
            EXPECT_EQ(messages.Texts(), std::vector<std::string>{OnSpot("B", "A")});
            ASSERT_EQ(placing->corners.size(), 1u);
            EXPECT_EQ(placing->corners[0].position.x, placed.x);
            EXPECT_EQ(placing->corners[0].position.y, placed.y);
        }
        UndoLeftCorner();
        ASSERT_TRUE(placing->corners.empty());
    }
    frame->FitToWindow(ViewId::LeftPhoto);
    const QPoint b = Corner(1);
    const std::pair<QPoint, std::string> steps[] = {
        {a, ""},
        {a + QPoint(1, 1), OnSpot("B", "A")},
        {b, ""},
        {b + (b - a),
         "Углы A, B, C мерного объекта лежат на одной прямой: по ним положение "
         "камеры не вычисляется.\nУкажите угол C в другом месте."},
        {Corner(2), ""},
        {Corner(3), ""},
    };
    for (const auto& [at, message] : steps) {
        messages.Clear();
        ClickLeft(at);
        EXPECT_EQ(messages.Texts(),
                  message.empty() ? std::vector<std::string>{} : std::vector<std::string>{message});
    }
    ASSERT_EQ(Page(ViewId::LeftPhoto)->FindOrientir(), placing);
    ASSERT_TRUE(placing->IsComplete());
    const std::vector<PointD> kept = placing->CornerPositions();
    Press(Control<QPushButton>(D::Orient, "10428"));  // the right photo's marker
    CloseWithEsc(D::Orient);
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    const Seen shown = Now();
    ASSERT_EQ(OpenAnew(SaveAs("углы.mrv")), "");
    ExpectSame(shown, Now(), 1e-6);
}

// In "Изменить положение" a corner of the recognised marker dropped across
// a side of the object is refused: the sides would cross (the corner named)
// or A, B, C would turn clockwise. The object, the poses and the Plan stay
// as they were; saved and opened again, they come back so.
TEST_F(MeasuringObjectCornersTest, ACornerDroppedAcrossASideIsRefusedAndNothingMoves) {
    ASSERT_NO_FATAL_FAILURE(LoadPhotosAndRecognise());
    ASSERT_NO_FATAL_FAILURE(MarkStereo({{1.5, 1.0, 0}, {-2.0, -1.5, 0}}));
    ASSERT_NO_FATAL_FAILURE(MarkMono(ViewId::LeftPhoto, {{-0.6, 1.4, 0}}));
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    const Seen before = Now();
    const scenedoc::DxfContent dxf = ExportDxf("before.dxf");
    Orientir* object = Page(ViewId::LeftPhoto)->FindOrientir();
    ASSERT_NE(object, nullptr);
    struct Case {
        int corner;
        cv::Point3d to;
        std::string message;
    };
    const Case cases[] = {
        {0, {0.0, 1.3, 0}, OutOfOrder("A")},   // A above C-D: A-B crosses C-D
        {1, {-1.3, 0.0, 0}, kClockwise},       // B left of D-A
        {2, {-1.3, 0.0, 0}, OutOfOrder("C")},  // C left of D-A: B-C crosses D-A
        {3, {1.3, 0.0, 0}, OutOfOrder("D")},   // D right of B-C: D-A crosses B-C
    };
    auto hoverAndClick = [&](QPoint at) {
        ViewWidget* view = View(ViewId::LeftPhoto);
        QTest::mouseMove(view, at);
        view->repaint();
        twophotos::Click(*frame, ViewId::LeftPhoto, at);
        view->repaint();
    };
    for (const Case& k : cases) {
        SCOPED_TRACE("corner " + std::to_string(k.corner));
        ASSERT_TRUE(scene::InPicture(*frame->camera, Shot(ViewId::LeftPhoto), k.to));
        usermenu::Choose(*frame, "Редактирование", 32813);
        ASSERT_EQ(FrameState().iMode, ToolMode::Move);
        hoverAndClick(
            twophotos::Device(*frame, ViewId::LeftPhoto, object->corners[k.corner].position));
        ASSERT_EQ(object->corners[k.corner].iState, 1) << "picked up";
        messages.Clear();
        hoverAndClick(At(ViewId::LeftPhoto, k.to));
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{k.message});
        EXPECT_EQ(object->corners[k.corner].iState, 1) << "still picked up";
        ExpectSame(before, Now(), 0);
        usermenu::Choose(*frame, "Редактирование", 32813);
        ASSERT_EQ(FrameState().iMode, ToolMode::None);
        EXPECT_EQ(object->corners[k.corner].iState, 0);
        ExpectSame(before, Now(), 0);
    }
    EXPECT_TRUE(ExportDxf("after.dxf") == dxf) << scenedoc::Describe(dxf);
    messages.Clear();
    ASSERT_EQ(OpenAnew(SaveAs("перетащен.mrv")), "");
    ExpectSame(before, Now(), 1e-6);
    EXPECT_TRUE(ExportDxf("reopened.dxf") == dxf) << scenedoc::Describe(dxf);
}

// "Установка ориентира": a side is taken from 0.01 m to 1000 m; below and
// above, or anything that is no number, is refused with the one message
// naming that range, and the sides stay. A side taken at either bound scales
// every camera and Plan point by the same factor; saved and opened again,
// the document shows the same.
TEST_F(MeasuringObjectCornersTest, ASideIsTakenOnlyWithinItsRangeAndScalesEveryFigure) {
    ASSERT_NO_FATAL_FAILURE(MeasureThreePoints());
    ASSERT_NO_FATAL_FAILURE(MarkMono(ViewId::LeftPhoto, {{-0.6, 1.4, 0}}));
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    const Seen at17 = Now();
    const double side = frame->photoSet.dABi;
    ASSERT_EQ(side, scenephotos::kSide);

    frame->Action(32775)->trigger();
    ASSERT_TRUE(frame->IsDialogOpen(D::Orient));
    auto* ab = Control<QLineEdit>(D::Orient, "1036");
    for (const char* text : {"0.009999", "0,000001", "0", "-2", "1000.001", "1e9", "abc", ""}) {
        SCOPED_TRACE(text);
        messages.Clear();
        TypeSide(ab, text, Qt::Key_Return);
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{OrientDlg::kBadSideMessage});
        EXPECT_EQ(OrientDlgInstance()->sideAB, side);
    }
    // Typed, left with Tab and the dialog closed: the close says why, and
    // the sides stay.
    messages.Clear();
    TypeSide(ab, "0.000001", Qt::Key_Tab);
    CloseWithEsc(D::Orient);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{OrientDlg::kBadSideMessage});
    EXPECT_EQ(frame->photoSet.dABi, side);
    ExpectSame(at17, Now(), 1e-9);

    for (const char* text : {"0.01", "1000"}) {
        SCOPED_TRACE(text);
        double typed = 0;
        ASSERT_TRUE(platform::ParseDoublePrefix(text, typed));
        messages.Clear();
        frame->Action(32775)->trigger();
        ab = Control<QLineEdit>(D::Orient, "1036");
        TypeSide(ab, text, Qt::Key_Return);
        CloseWithEsc(D::Orient);
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        EXPECT_EQ(frame->photoSet.dABi, typed);
        const Seen scaled = Now();
        ASSERT_EQ(scaled.size(), at17.size());
        const double k = typed / side;
        for (const auto& [name, at] : at17) {
            const Point3D& now = scaled.at(name);
            // Corners are photo pixels; everything else is in metres.
            const double f = name.find("corner") != std::string::npos ? 1 : k;
            for (auto [was, is] : {std::pair{at.x, now.x}, {at.y, now.y}, {at.z, now.z}})
                EXPECT_NEAR(is, was * f, 1e-6 * std::abs(was * f) + 1e-12) << name;
        }
        const scenedoc::DxfContent dxf = ExportDxf("scaled.dxf");
        ASSERT_EQ(OpenAnew(SaveAs("сторона.mrv")), "");
        ExpectSame(scaled, Now(), 1e-6 * std::max(k, 1.0));
        EXPECT_TRUE(ExportDxf("reopened.dxf") == dxf) << scenedoc::Describe(dxf);
        EXPECT_EQ(frame->photoSet.dABi, typed);
    }
}

// A document whose measuring object lost corner D (or C and D) at the open:
// "Установка ориентира" shows that photo as not set, and the corners it
// lacks, clicked where the marker's were, finish it. The photo is posed and
// its points come onto the Plan at the fourth click, as in the sound
// document to a tenth of a millimetre, in the window and in the DXF; saved
// and opened in a fresh start, the document shows the same without a word.
TEST_F(MeasuringObjectCornersTest, AnObjectTheOpenLeftShortOfACornerIsFinishedByClicks) {
    Sound sound;
    ASSERT_NO_FATAL_FAILURE(MakeSound(sound));
    const QString set = QString::fromUtf8(" Мерн.объект установлен");
    const QString notSet = QString::fromUtf8(" не установлен");
    struct Case {
        const char* what;
        std::function<void(std::array<PointD, 4>&)> damage;
        std::size_t kept;
    };
    const Case cases[] = {
        {"D far right", [](auto& k) { k[3].x = 5000; }, 3},
        {"C far up", [](auto& k) { k[2].y = 5000; }, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::array<PointD, 4> corners = sound.corners;
        k.damage(corners);
        const std::string said = OpenAnew(WriteDamaged(sound, corners));
        ASSERT_NE(frame, nullptr);
        const std::string named = CornersLost(k.kept) +
                                  ", положение снимка не вычисляется, пока объект не указан или "
                                  "не распознан заново";
        EXPECT_NE(said.find(named), std::string::npos) << said;
        Manag* page = PhotoNamed(sound.damagedName);
        Orientir* object = page->FindOrientir();
        ASSERT_NE(object, nullptr);
        ASSERT_EQ(object->corners.size(), k.kept);
        const ViewId v = ViewOf(page);
        const ViewId w = v == ViewId::LeftPhoto ? ViewId::RightPhoto : ViewId::LeftPhoto;

        ASSERT_NO_FATAL_FAILURE(OpenOrientDialog());
        EXPECT_EQ(Status(v), notSet);
        EXPECT_TRUE(UndoButton(v)->isEnabled());
        EXPECT_EQ(Status(w), set);
        EXPECT_FALSE(UndoButton(w)->isEnabled());
        messages.Clear();
        for (std::size_t i = k.kept; i < 4; ++i) {
            SCOPED_TRACE("corner " + std::to_string(i));
            ClickExactly(v, sound.corners[i]);
            EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
            ASSERT_EQ(page->FindOrientir(), object);
            ASSERT_EQ(object->corners.size(), i + 1);
            if (i < 3) {
                EXPECT_EQ(Status(v), notSet);
                EXPECT_EQ(page->cameraPosition.x, 0) << "no pose before the fourth corner";
            }
        }
        // Posed at once, the dialog still open.
        EXPECT_EQ(Status(v), set);
        EXPECT_FALSE(UndoButton(v)->isEnabled());
        ExpectAsSound(sound.seen, Now());
        CloseWithEsc(D::Orient);
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        const Seen shown = Now();
        ExpectAsSound(sound.seen, shown);
        const scenedoc::DxfContent dxf = ExportDxf("finished.dxf");
        EXPECT_TRUE(dxf == sound.dxf) << scenedoc::Describe(dxf);
        const std::vector<savedfiles::DxfEntity> entities =
            savedfiles::ReadDxfEntities(folder + "/finished.dxf");
        savedfiles::ExpectSameEntities(sound.entities, entities, 1e-4);

        EXPECT_EQ(OpenAnew(SaveAs("исправлен.mrv")), "");
        ExpectSame(shown, Now(), 1e-6);
        EXPECT_TRUE(ExportDxf("reopened.dxf") == dxf);
        savedfiles::ExpectSameEntities(entities,
                                       savedfiles::ReadDxfEntities(folder + "/reopened.dxf"), 1e-5);
        ASSERT_NO_FATAL_FAILURE(OpenOrientDialog());
        EXPECT_EQ(Status(ViewId::LeftPhoto), set);
        EXPECT_EQ(Status(ViewId::RightPhoto), set);
        CloseWithEsc(D::Orient);
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    }
}

// The undo button of "Установка ориентира" on an object the open left with
// A and B: it takes back the corners placed since, and the stored ones, as
// for a new object; a refused click keeps what is placed (a clockwise C
// starts again at A); closing the dialog keeps what is placed, and the next
// opening goes on from there. Whatever the way, the four corners at their
// places pose the photo as in the sound document.
TEST_F(MeasuringObjectCornersTest, TheUndoButtonTakesBackTheCornersOfAResumedObject) {
    Sound sound;
    ASSERT_NO_FATAL_FAILURE(MakeSound(sound));
    const std::string path = WriteWithCFarUp(sound);
    const PointD& c = sound.corners[2];
    const PointD& b = sound.corners[1];
    const PointD& a = sound.corners[0];
    // Mirrored in A-B: A, B, C go clockwise.
    const PointD across{a.x + b.x - c.x, a.y + b.y - c.y};
    // 'A'..'D': a click on that corner's place; 'u': the undo button; 'o': C
    // on B's spot; 'x': C across A-B; 'e': the dialog closed and opened again.
    struct Case {
        const char* steps;
        std::vector<std::size_t> corners;  // after each step
        std::vector<std::string> said;     // by the step that refuses
    };
    const std::string onB = OnSpot("C", "B");
    const Case cases[] = {
        {"CuCD", {3, 2, 3, 4}, {}},
        {"uBCD", {1, 2, 3, 4}, {}},
        {"uuuABCD", {1, 0, 0, 1, 2, 3, 4}, {}},
        {"oCD", {2, 3, 4}, {onB}},
        {"xABCD", {0, 1, 2, 3, 4}, {kClockwise}},
        {"CeD", {3, 3, 4}, {}},
        {"ueBCD", {1, 1, 2, 3, 4}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.steps);
        ASSERT_NE(OpenAnew(path).find(CornersLost(2)), std::string::npos);
        Manag* page = PhotoNamed(sound.damagedName);
        const ViewId v = ViewOf(page);
        Orientir* object = page->FindOrientir();
        ASSERT_NO_FATAL_FAILURE(OpenOrientDialog());
        std::vector<std::string> said;
        for (std::size_t i = 0; k.steps[i]; ++i) {
            const char step = k.steps[i];
            SCOPED_TRACE(std::string(1, step) + " at " + std::to_string(i));
            messages.Clear();
            if (step >= 'A' && step <= 'D')
                ClickExactly(v, sound.corners[step - 'A']);
            else if (step == 'o')
                ClickExactly(v, {b.x + 1, b.y});
            else if (step == 'x')
                ClickExactly(v, across);
            else if (step == 'u')
                Press(UndoButton(v));
            else if (step == 'e') {
                CloseWithEsc(D::Orient);
                EXPECT_EQ(page->cameraPosition.x, 0) << "no pose yet";
                ASSERT_NO_FATAL_FAILURE(OpenOrientDialog());
                EXPECT_EQ(Status(v), QString::fromUtf8(" не установлен"));
            }
            const std::vector<std::string> now = messages.Texts();
            said.insert(said.end(), now.begin(), now.end());
            ASSERT_EQ(page->FindOrientir(), object);
            EXPECT_EQ(object->corners.size(), k.corners[i]);
        }
        EXPECT_EQ(said, k.said);
        EXPECT_EQ(Status(v), QString::fromUtf8(" Мерн.объект установлен"));
        ExpectAsSound(sound.seen, Now());
        CloseWithEsc(D::Orient);
    }
}

// "Распознать квадратный маркер Aruco" on a photo whose object the open left
// short of a corner (some placed again or taken back since) finds the marker
// there, as on a photo without an object: the marker's corners replace the
// object's, and the photo is posed with its points on the Plan as in the
// sound document. The other photo, set already, is not searched again.
TEST_F(MeasuringObjectCornersTest, TheMarkerFoundReplacesAnObjectShortOfACorner) {
    Sound sound;
    ASSERT_NO_FATAL_FAILURE(MakeSound(sound));
    const std::string path = WriteWithCFarUp(sound);
    struct Case {
        const char* what;
        std::function<void(ViewId)> before;
    };
    const Case cases[] = {
        {"as opened", [](ViewId) {}},
        {"C placed", [&](ViewId v) { ClickExactly(v, sound.corners[2]); }},
        {"B taken back", [&](ViewId v) { Press(UndoButton(v)); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ASSERT_NE(OpenAnew(path).find(CornersLost(2)), std::string::npos);
        Manag* page = PhotoNamed(sound.damagedName);
        const ViewId v = ViewOf(page);
        Orientir* object = page->FindOrientir();
        Orientir* other =
            Page(v == ViewId::LeftPhoto ? ViewId::RightPhoto : ViewId::LeftPhoto)->FindOrientir();
        const std::vector<PointD> otherCorners = other->CornerPositions();
        ASSERT_NO_FATAL_FAILURE(OpenOrientDialog());
        k.before(v);
        messages.Clear();
        Press(Control<QPushButton>(D::Orient, "10428"));
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        EXPECT_EQ(Status(v), QString::fromUtf8(" Мерн.объект установлен"));
        EXPECT_FALSE(UndoButton(v)->isEnabled());
        ASSERT_EQ(page->FindOrientir(), object);
        ASSERT_EQ(object->corners.size(), 4u);
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(object->corners[i].position.x, sound.corners[i].x, 1e-5) << i;
            EXPECT_NEAR(object->corners[i].position.y, sound.corners[i].y, 1e-5) << i;
        }
        EXPECT_EQ(other->CornerPositions(), otherCorners);
        const Seen shown = Now();
        ExpectSame(sound.seen, shown, 1e-6);
        CloseWithEsc(D::Orient);
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        EXPECT_EQ(OpenAnew(SaveAs("распознан.mrv")), "");
        ExpectSame(shown, Now(), 1e-6);
    }
}

// A dimension of the photo drawn from corner A: in a copy of the document
// whose object lost D at the open, the undo button takes back C and B but
// not A, which the dimension hangs on; B, C, D clicked again finish the
// object, and the dimension, still on A, measures what it measured.
TEST_F(MeasuringObjectCornersTest, TheUndoButtonLeavesTheCornerADimensionHangsOn) {
    Sound sound;
    ASSERT_NO_FATAL_FAILURE(MakeSound(sound));
    Manag* page = PhotoNamed(sound.damagedName);
    ViewId v = ViewOf(page);
    usermenu::Choose(*frame, "Обработка снимков", 32777);
    ASSERT_EQ(FrameState().iMode, ToolMode::DimLine);
    for (const PointD at : {sound.corners[0], scene::Pixel(*frame->camera, Shot(v), {1.5, 1.0, 0}),
                            scene::Pixel(*frame->camera, Shot(v), {0.5, 2.0, 0})})
        twophotos::Click(*frame, v, twophotos::Device(*frame, v, at));
    usermenu::Choose(*frame, "Обработка снимков", 32777);
    ASSERT_EQ(FrameState().iMode, ToolMode::None);
    auto dimensionOf = [](Manag& p) -> DimLine* {
        for (Shape* s : p.nodeList)
            if (auto* d = dynamic_cast<DimLine*>(s))
                return d;
        return nullptr;
    };
    DimLine* dim = dimensionOf(*page);
    ASSERT_NE(dim, nullptr);
    ASSERT_EQ(dim->nodeA, &page->FindOrientir()->corners[0]);
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    const std::string measured = SaveAs("размер.mrv");
    ASSERT_EQ(OpenAnew(measured), "");
    const double length = dimensionOf(*PhotoNamed(sound.damagedName))->length;
    ASSERT_GT(length, 0);

    Sound withDimension = sound;
    withDimension.streams = scenedoc::Streams(measured);
    withDimension.page = platform::Cp1251ToUtf8(withDimension.streams.at("xml1"));
    ASSERT_NE(withDimension.page.find("/" + sound.damagedName + "."), std::string::npos);
    std::array<PointD, 4> damaged = sound.corners;
    damaged[3].x = 5000;
    ASSERT_NE(OpenAnew(WriteDamaged(withDimension, damaged)).find(CornersLost(3)),
              std::string::npos);
    page = PhotoNamed(sound.damagedName);
    v = ViewOf(page);
    Orientir* object = page->FindOrientir();
    dim = dimensionOf(*page);
    ASSERT_NE(dim, nullptr);
    ASSERT_EQ(dim->nodeA, &object->corners[0]);
    ASSERT_NO_FATAL_FAILURE(OpenOrientDialog());
    for (std::size_t left : {2u, 1u, 1u}) {
        Press(UndoButton(v));
        EXPECT_EQ(object->corners.size(), left);
    }
    EXPECT_EQ(dim->nodeA, &object->corners[0]);
    messages.Clear();
    for (int i = 1; i < 4; ++i)
        ClickExactly(v, sound.corners[i]);
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    EXPECT_EQ(Status(v), QString::fromUtf8(" Мерн.объект установлен"));
    ExpectAsSound(sound.seen, Now());
    EXPECT_EQ(dim->nodeA, &object->corners[0]);
    EXPECT_NEAR(dim->length, length, 1e-4);
    CloseWithEsc(D::Orient);
}

// Dimensions on the partial plan between two stereo points and between a
// stereo point and a mono point of a photo: in a copy of the document whose
// object lost corner D at the open, that photo has no pose and its points no
// place on the Plan. The dimensions are not shown, the open says they wait
// for their points, and a save keeps them as they were. Corner D clicked in
// "Установка ориентира" poses the photo and brings them back at once, in
// the window and in the DXF as in the sound document; saved and opened in a
// fresh start, the document shows them without a word.
TEST_F(MeasuringObjectCornersTest, ADrawingOnTheUnposedPhotosPointsComesBackWhenItIsFinished) {
    Sound sound;
    ASSERT_NO_FATAL_FAILURE(MakeSound(sound));
    Manag* page = PhotoNamed(sound.damagedName);
    MapNodeMono* mono = nullptr;
    for (Shape* s : page->nodeList)
        if (auto* m = dynamic_cast<MapNodeMono*>(s); m && !mono)
            mono = m;
    ASSERT_NE(mono, nullptr);
    FitPlan();
    ManagPlan& plan = frame->plans.Plan(1);
    MapNode* monoOnPlan = plan.FindPlanNode(mono);
    ASSERT_NE(monoOnPlan, nullptr);
    const PointD ends[2][2] = {
        {PlanNodeOf("left", 1)->position, PlanNodeOf("left", 2)->position},
        {PlanNodeOf("left", 3)->position, monoOnPlan->position}};
    frame->OnDimensions();
    ASSERT_EQ(FrameState().iMode, ToolMode::DimLine);
    for (const auto& [a, b] : ends) {
        ClickPlan(a);
        ClickPlan(b);
        ClickPlan({(a.x + b.x) / 2 + 0.4, (a.y + b.y) / 2 + 0.4});
    }
    frame->ResetMode(false);
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    auto lengths = [&] {
        std::vector<double> out;
        for (Shape* s : frame->plans.Plan(1).drawList)
            if (auto* d = dynamic_cast<DimLine*>(s); d && d->nodeA && d->nodeB)
                out.push_back(d->length);
        std::sort(out.begin(), out.end());
        return out;
    };
    ASSERT_EQ(lengths().size(), 2u);

    Sound measured = sound;
    measured.path = SaveAs("размеры.mrv");
    ASSERT_EQ(OpenAnew(measured.path), "");
    const std::vector<double> measuredLengths = lengths();
    ASSERT_EQ(measuredLengths.size(), 2u);
    measured.seen = Now();
    const QImage measuredPlan = ShownPlanAtFirstScale();
    measured.dxf = ExportDxf("размеры.dxf");
    measured.entities = savedfiles::ReadDxfEntities(folder + "/размеры.dxf");
    measured.streams = scenedoc::Streams(measured.path);
    measured.page = platform::Cp1251ToUtf8(measured.streams.at("xml1"));
    const std::string planStream = PlanStream(measured.path);

    std::array<PointD, 4> damaged = sound.corners;
    damaged[3].x = 5000;
    const std::string waitingPath = WriteDamaged(measured, damaged);
    const std::string waits =
        "его точки есть на снимках, но ещё не нанесены на план (снимок без положения или моно "
        "точка не на земле); объект не показан, сохранится в файле без изменений и появится на "
        "плане, как только его точки будут нанесены";
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening == 0 ? "the damaged copy" : "saved while waiting");
        const std::string said = OpenAnew(opening == 0 ? waitingPath : SaveAs("ждёт.mrv"));
        // Saved, the object holds the corners it showed, without a word.
        EXPECT_EQ(said.find(CornersLost(3)) != std::string::npos, opening == 0) << said;
        EXPECT_EQ(scenedoc::Occurrences(said, waits), 2) << said;
        EXPECT_EQ(said.find("не будет записан"), std::string::npos) << said;
        EXPECT_TRUE(lengths().empty());
        EXPECT_NE(ShownPlanAtFirstScale(), measuredPlan);
    }
    const QImage waitingPlan = ShownPlanAtFirstScale();
    // Kept as they were read.
    EXPECT_EQ(PlanStream(SaveAs("ждёт ещё.mrv")), planStream);

    page = PhotoNamed(sound.damagedName);
    ASSERT_NO_FATAL_FAILURE(OpenOrientDialog());
    messages.Clear();
    ClickExactly(ViewOf(page), sound.corners[3]);
    EXPECT_EQ(Status(ViewOf(page)), QString::fromUtf8(" Мерн.объект установлен"));
    // Back at the click, the dialog still open.
    std::vector<double> shown = lengths();
    ASSERT_EQ(shown.size(), 2u);
    CloseWithEsc(D::Orient);
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    shown = lengths();
    ASSERT_EQ(shown.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_NEAR(shown[i], measuredLengths[i], 1e-4) << i;
    ExpectAsSound(measured.seen, Now());
    EXPECT_NE(ShownPlanAtFirstScale(), waitingPlan) << "the dimensions are drawn";
    const scenedoc::DxfContent dxf = ExportDxf("вернулись.dxf");
    EXPECT_TRUE(dxf == measured.dxf) << scenedoc::Describe(dxf);
    savedfiles::ExpectSameEntities(measured.entities,
                                   savedfiles::ReadDxfEntities(folder + "/вернулись.dxf"), 1e-4);

    EXPECT_EQ(OpenAnew(SaveAs("исправлен.mrv")), "");
    const std::vector<double> reopened = lengths();
    ASSERT_EQ(reopened.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_NEAR(reopened[i], shown[i], 1e-6) << i;
    EXPECT_TRUE(ExportDxf("вновь.dxf") == dxf);
    EXPECT_NE(ShownPlanAtFirstScale(), waitingPlan);
}

// "Установка ориентира" closed before the fourth corner, by Esc, by its close
// box or by its menu command chosen again, on a photo just loaded: the
// corners clicked stay on the photo as an unfinished measuring object
// ("не закончен" in the photo list), saved and opened again as they were;
// the dialog opened again goes on with the next corner ("<<" takes back
// the kept ones too), and the fourth click poses the photo as four clicks
// in one go do. A photo left without a corner keeps nothing.
TEST_F(MeasuringObjectCornersTest, CornersClickedBeforeTheDialogClosedAreKept) {
    // 'A'..'D': a click on that corner of the marker; 'u': the undo button;
    // 'E': Esc; 'X': the close box; 'M': the menu command again; 'o': the
    // dialog opened; 'S': saved, and the program started anew with it.
    // After each step the photo's object has the corners `corners` names
    // ('-': there is none).
    struct Case {
        const char* steps;
        const char* corners;
    };
    const Case cases[] = {
        {"AEoBCDES", "11123444"},
        {"ABXoCDES", "12223444"},
        {"ABCMoDES", "12333444"},
        {"ABCESoDES", "123333444"},
        {"AXSoBCDXS", "111123444"},
        {"ABEouBCDES", "1222123444"},
        {"ABMSouuuABCDES", "12222100123444"},
        {"AEouESoABCDES", "1110--0123444"},
        {"XS", "--"},
        {"AuMS", "10--"},
        {"ABuuES", "1210--"},
    };
    const QString set = QString::fromUtf8(" Мерн.объект установлен");
    const QString notSet = QString::fromUtf8(" не установлен");
    // The photo the left view shows once the photos are loaded takes the
    // clicks.
    std::string name;
    auto loadPhotos = [&] {
        ASSERT_NO_FATAL_FAILURE(Start({}));
        ASSERT_NO_FATAL_FAILURE(
            LoadPhotosWithCamera(scenedoc::kMake, scenedoc::kModel, scenedoc::kSerial));
        CloseWithEsc(D::BmpPath);
        if (name.empty())
            name = NameOf(Page(ViewId::LeftPhoto));
        ASSERT_EQ(NameOf(Page(ViewId::LeftPhoto)), name);
    };
    auto page = [&] { return PhotoNamed(name); };
    // The marker's corner i on the photo, in photo pixels.
    auto corner = [&](int i) {
        return scene::Pixel(*frame->camera, Shot(ViewOf(page())), kSquare[i]);
    };
    // What the photo list's "Ориентир" column says of the photo, and of the
    // other one.
    auto listed = [&] {
        std::pair<QString, QString> out;
        usermenu::Choose(*frame, "Обработка снимков", 32776);
        auto* list = Control<QTableWidget>(D::BmpPath, "10234");
        EXPECT_NE(list, nullptr);
        EXPECT_EQ(list ? list->rowCount() : 0, 2);
        for (int row = 0; list && row < list->rowCount(); ++row)
            (list->item(row, 1)->text().contains(QString::fromStdString("/" + name + ".jpg"))
                 ? out.first
                 : out.second) = list->item(row, 2)->text();
        CloseWithEsc(D::BmpPath);
        return out;
    };

    // Four clicks in one go.
    ASSERT_NO_FATAL_FAILURE(loadPhotos());
    ASSERT_NO_FATAL_FAILURE(OpenOrientDialog());
    for (int i = 0; i < 4; ++i)
        ClickExactly(ViewId::LeftPhoto, corner(i));
    CloseWithEsc(D::Orient);
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    const Seen inOneGo = Now();
    ASSERT_NE(inOneGo.at(name + " camera").x, 0) << "the photo is posed";
    const scenedoc::DxfContent dxf = ExportDxf("сразу.dxf");
    const std::vector<savedfiles::DxfEntity> entities =
        savedfiles::ReadDxfEntities(folder + "/сразу.dxf");

    for (const Case& k : cases) {
        SCOPED_TRACE(k.steps);
        ASSERT_EQ(std::strlen(k.steps), std::strlen(k.corners));
        ASSERT_NO_FATAL_FAILURE(loadPhotos());
        ASSERT_NO_FATAL_FAILURE(OpenOrientDialog());
        std::vector<PointD> kept;  // the corners as they stood before the last save
        for (std::size_t i = 0; k.steps[i]; ++i) {
            const char step = k.steps[i];
            const char expected = k.corners[i];
            SCOPED_TRACE(std::string(1, step) + " at " + std::to_string(i));
            messages.Clear();
            std::string said;
            const ViewId v = ViewOf(page());
            switch (step) {
                case 'u':
                    Press(UndoButton(v));
                    break;
                case 'E':
                    CloseWithEsc(D::Orient);
                    break;
                case 'X':
                    ASSERT_NE(Dialog(D::Orient), nullptr);
                    Dialog(D::Orient)->close();
                    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                    break;
                case 'M':
                    usermenu::Choose(*frame, "Обработка снимков", 32775);
                    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                    break;
                case 'o':
                    ASSERT_NO_FATAL_FAILURE(OpenOrientDialog());
                    EXPECT_EQ(Status(v), notSet);
                    EXPECT_TRUE(UndoButton(v)->isEnabled());
                    break;
                case 'S':
                    kept = page()->FindOrientir() ? page()->FindOrientir()->CornerPositions()
                                                  : std::vector<PointD>{};
                    said = OpenAnew(SaveAs("углы.mrv"));
                    ASSERT_NE(frame, nullptr);
                    break;
                default:
                    ClickExactly(v, corner(step - 'A'));
                    break;
            }
            const bool open = frame->IsDialogOpen(D::Orient);
            EXPECT_EQ(open, step != 'E' && step != 'X' && step != 'M' && step != 'S');
            // What stands on the photo: the object being placed while the
            // dialog is open, the object in the photo's list once it closed.
            Orientir* object = open ? LeftObject() : page()->FindOrientir();
            if (open)
                ASSERT_EQ(ViewOf(page()), ViewId::LeftPhoto);
            if (expected == '-') {
                EXPECT_EQ(object, nullptr);
            } else {
                ASSERT_NE(object, nullptr);
                EXPECT_EQ(object->corners.size(), std::size_t(expected - '0'));
            }
            const std::size_t n = object ? object->corners.size() : 0;
            if (step == 'S') {
                // One word at the open, naming the photo short of corners.
                if (n > 0 && n < 4) {
                    EXPECT_EQ(said.rfind("Мерный объект не закончен:\nснимок ", 0), 0u) << said;
                    EXPECT_NE(said.find("(" + name + ".jpg): указано углов " + std::to_string(n) +
                                        " из 4\n"),
                              std::string::npos)
                        << said;
                } else {
                    EXPECT_EQ(said, "");
                }
                ASSERT_EQ(object ? object->CornerPositions().size() : 0u, kept.size());
                for (std::size_t c = 0; c < kept.size(); ++c) {
                    EXPECT_NEAR(object->CornerPositions()[c].x, kept[c].x, 1e-6) << c;
                    EXPECT_NEAR(object->CornerPositions()[c].y, kept[c].y, 1e-6) << c;
                }
            } else {
                EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
            }
            if (!open) {
                const auto [column, other] = listed();
                EXPECT_EQ(column, expected == '-' ? QString()
                                  : n < 4         ? QString::fromUtf8("не закончен")
                                                  : QStringLiteral("+"));
                EXPECT_EQ(other, QString());
            }
            if (open)
                EXPECT_EQ(Status(ViewId::LeftPhoto), n < 4 ? notSet : set);
            if (n < 4)
                EXPECT_EQ(page()->cameraPosition.x, 0) << "no pose before the fourth corner";
        }
        // Finished by its fourth click, the object poses its photo as four
        // clicks in one go did; the document opened again shows the same.
        if (k.corners[std::strlen(k.corners) - 1] == '4') {
            ExpectAsSound(inOneGo, Now());
            const scenedoc::DxfContent now = ExportDxf("закончен.dxf");
            EXPECT_TRUE(now == dxf) << scenedoc::Describe(now);
            savedfiles::ExpectSameEntities(
                entities, savedfiles::ReadDxfEntities(folder + "/закончен.dxf"), 1e-4);
        } else {
            const std::string stored =
                platform::Cp1251ToUtf8(scenedoc::Streams(folder + "/углы.mrv").at("xml1") +
                                       scenedoc::Streams(folder + "/углы.mrv").at("xml2"));
            EXPECT_EQ(stored.find("<Object type=\"Orientir\">"), std::string::npos)
                << "a photo without a corner holds no measuring object";
        }
    }
}
