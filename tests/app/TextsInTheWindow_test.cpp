#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/MainFrame.h"
#include "app/ViewWidget.h"
#include "app/ZelmarApp.h"
#include "calibration/CameraBase.h"
#include "model/BmpRect.h"
#include "model/DrawKit.h"
#include "model/MainFrameState.h"
#include "model/MapNode.h"
#include "model/MapNodeMono.h"
#include "model/ShapeRegistry.h"
#include "model/ToolMode.h"
#include "model/TsNode.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "shapes/Arc1.h"
#include "shapes/DimSpline.h"
#include "shapes/MyText.h"
#include "shapes/Sline.h"
#include "shapes/Spline.h"
#include "shapes/ui/SplineDlg.h"
#include "tests/app/ProgramStart.h"
#include "tests/app/TwoPhotos.h"
#include "tests/app/WindowGrab.h"
#include "tests/support/ScriptedTextDialog.h"
#include "tests/support/TestEnvironment.h"

// The program as it starts, its main window at its usual size: texts on
// the Plan (a text, point and camera numbers, an angle's figure, a curve's
// length) and on the right photo (a point's label, the photo's long title)
// are seen where they are drawn, in a grab of the whole window, while they
// are placed, after, and after reopening.
namespace {

constexpr int kTextCommand = 32799;
constexpr int kAngleCommand = 32809;
constexpr int kCurveCommand = 32798;
constexpr int kCurveLengthCommand = 32810;
constexpr int kMonoCommand = 32816;

// A colour far from another in some channel.
bool Differs(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))}) > 48;
}

class TextsInTheWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = testenv::NewTempDir("texts-in-window");
        Start({});
        twophotos::Stage(*frame, used);
    }
    void TearDown() override {
        start.reset();
        FrameState() = MainFrameState{};
    }
    void Start(const QStringList& arguments) {
        ASSERT_NO_FATAL_FAILURE(programstart::Anew(start, frame, arguments));
        frame->activateWindow();
        QApplication::setActiveWindow(frame);
        QApplication::processEvents();
    }

    // The camera of the staged photos (the program's own model, calibrated
    // by the staging), in the database under the name the document keeps, so
    // the program started anew finds it.
    void NameTheCamera() {
        ASSERT_TRUE(start->cameras->AppendCamera("Тестовая", "ТК-2", "002",
                                                 twophotos::RecordOf(*frame->camera)));
        frame->SetDocumentCamera({"Тестовая", "ТК-2", "002"});
    }

    ViewWidget* View(ViewId v) { return frame->View(v); }
    ViewWidget* PlanView() { return View(ViewId::Plan); }
    ManagPlan& Plan() { return frame->plans.Shown(); }
    // A device point of the Plan view as a share of its width and height.
    QPoint PlanAt(double across, double down) {
        ViewWidget* v = PlanView();
        const int margin = frame->PlanPaletteMargin();
        return QPoint(margin + int((v->width() - margin) * across), int(v->height() * down));
    }
    // The Plan point under a device point.
    PointD World(QPoint device) {
        PointD p{double(device.x()), double(device.y())};
        PlanView()->Port().DeviceToWorld(p);
        return p;
    }
    QPoint Device(PointD world) { return twophotos::Device(*frame, ViewId::Plan, world); }
    void MoveOnPlan(QPoint at) {
        QTest::mouseMove(PlanView(), at);
        PlanView()->repaint();  // previews follow the cursor in the paint pass
    }
    void ClickOnPlan(QPoint at) {
        MoveOnPlan(at);
        QTest::mouseClick(PlanView(), Qt::LeftButton, {}, at);
    }
    void ClickOnPlan(PointD world) { ClickOnPlan(Device(world)); }

    // The view painted straight into an image through its own transform:
    // the ground alone (background and photo), and with the shapes.
    QImage Paint(ViewId v, bool shapes) {
        ViewWidget* view = View(v);
        QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(v == ViewId::Plan ? QColor(Qt::white) : QColor(146, 155, 201));
        const draw::ScreenScope screen;
        QPainter g(&image);
        g.setRenderHint(QPainter::Antialiasing);
        if (v == ViewId::Plan) {
            if (shapes)
                Plan().PaintPlan(g, view->Port());
        } else if (Manag* page = frame->ShownPage(v)) {
            BmpRect& picture = *page->pagePicture;
            const bool title = picture.bCaption;
            picture.bCaption = shapes;  // the title is one of the texts
            picture.Draw(g, view->Port());
            picture.bCaption = title;
            if (shapes)
                page->Paint(g, view->Port());
        }
        return image;
    }

    // A label drawn in `box` (device pixels of the view) shows in the window
    // as it does when the view is painted straight into an image: the
    // label's own pixels there (those the shapes add to the ground) are
    // inked in the window too.
    void ExpectShown(const char* what, ViewId v, QRectF box) {
        SCOPED_TRACE(what);
        ViewWidget* view = View(v);
        const QImage shown = windowgrab::SettledShown(view);
        const QImage ground = Paint(v, false), drawn = Paint(v, true);
        const QRect r = box.toAlignedRect().adjusted(-1, -1, 1, 1) & view->rect();
        ASSERT_FALSE(r.isEmpty()) << "the label lies in the view";
        int label = 0, seen = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                if (!Differs(drawn.pixel(x, y), ground.pixel(x, y)))
                    continue;
                ++label;
                seen += Differs(shown.pixel(x, y), ground.pixel(x, y));
            }
        EXPECT_GE(label, 15) << "the label has ink of its own";
        EXPECT_GE(seen, 0.9 * label) << "ink seen in the window, of " << label;
    }
    // A box in the Plan's drawing coordinates (y down), in device pixels.
    QRectF PlanBox(QRectF drawing) { return PlanView()->Port().Transform().mapRect(drawing); }
    static QRectF Box(const std::array<PointD, 4>& corners) {
        QRectF r;
        for (const PointD& c : corners)
            r |= QRectF(QPointF(c.x, c.y), QSizeF(1e-6, 1e-6));
        return r;
    }

    template <class T>
    std::vector<T*> Shapes(ShapeList& list) {
        std::vector<T*> out;
        for (Shape* s : list)
            if (auto* t = dynamic_cast<T*>(s))
                out.push_back(t);
        return out;
    }

    // Every label on the Plan and the right photo's point label, in the
    // window as the views paint it now.
    void ExpectEveryLabelShown(const std::string& when) {
        SCOPED_TRACE(when);
        frame->activateWindow();
        QApplication::setActiveWindow(frame);
        PlanView()->setFocus();
        QApplication::processEvents();
        // Painted once, so the shapes know where their labels go.
        windowgrab::SettledShown(PlanView());

        const std::vector<MyText*> texts = Shapes<MyText>(Plan().drawList);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0]->str, "Знак 1");
        ExpectShown("the text", ViewId::Plan, PlanBox(texts[0]->textBox));

        Manag* left = frame->ShownPage(ViewId::LeftPhoto);
        Manag* right = frame->ShownPage(ViewId::RightPhoto);
        ASSERT_TRUE(left && right);
        MapNode* stereo = Plan().FindNodeByNumber(1, left->pageNumber, right->pageNumber);
        MapNodeMono* mono = Plan().FindMonoByNumber(1, right->pageNumber);
        ASSERT_NE(stereo, nullptr);
        ASSERT_NE(mono, nullptr);
        ExpectShown("the stereo point's label on the Plan", ViewId::Plan,
                    PlanBox(Box(stereo->labelBox)));
        ExpectShown("the mono point's label on the Plan", ViewId::Plan,
                    PlanBox(Box(mono->labelBox)));
        const std::vector<TsNode*> cameras = Shapes<TsNode>(Plan().nodeList);
        EXPECT_EQ(cameras.size(), 2u);
        for (TsNode* camera : cameras)
            ExpectShown(("the camera number " + camera->label + " on the Plan").c_str(),
                        ViewId::Plan, PlanBox(Box(camera->labelBox)));

        const std::vector<Arc1*> arcs = Shapes<Arc1>(Plan().drawList);
        ASSERT_EQ(arcs.size(), 1u);
        EXPECT_EQ(arcs[0]->label.substr(0, 2), "90");
        ExpectShown("the angle's figure", ViewId::Plan,
                    PlanBox(QRectF(QPointF(arcs[0]->c0.x, arcs[0]->c0.y),
                                   QPointF(arcs[0]->c3.x, arcs[0]->c3.y))
                                .normalized()));

        const std::vector<DimSpline*> lengths = Shapes<DimSpline>(Plan().drawList);
        ASSERT_EQ(lengths.size(), 1u);
        EXPECT_EQ(lengths[0]->labelText.substr(0, 2), "L=");
        const QRectF under = lengths[0]->labelBox;  // the text stands on its top edge
        ExpectShown("the curve's length", ViewId::Plan,
                    PlanBox(under.translated(0, -under.height())));

        MapNodeMono* onPhoto = right->FindMapNodeMono(1);
        ASSERT_NE(onPhoto, nullptr);
        // Photo labels are drawn in device pixels.
        ExpectShown("the point's label on the right photo", ViewId::RightPhoto,
                    Box(onPhoto->labelBox));
        // The title runs along the photo's lower edge, in photo pixels.
        const BmpRect& picture = *right->pagePicture;
        ASSERT_EQ(picture.GetTitle(), title);
        const double size = 46 * frame->projectData.nodeSize;
        const QRectF along(picture.corners[0].x + 4, picture.corners[0].y - 1.3 * size,
                           picture.corners[1].x - picture.corners[0].x, 1.3 * size);
        ExpectShown("the right photo's title", ViewId::RightPhoto,
                    View(ViewId::RightPhoto)->Port().Transform().mapRect(along));
    }

    ShapeRegistry::Scope scope;
    platform::MessageRecorder messages;
    std::string folder;
    std::optional<StartUp> start;
    CMainFrame* frame = nullptr;
    std::vector<scene::TrueCamera> used;
    std::string title;
};

}  // namespace

TEST_F(TextsInTheWindowTest, PlanAndPhotoLabelsShowWhereTheyAreDrawn) {
    // The views lie at their places: the photos under the menu and toolbar,
    // the right one beside the left, the Plan below them.
    EXPECT_GT(windowgrab::InWindow(View(ViewId::RightPhoto)).left(), 100);
    EXPECT_GT(windowgrab::InWindow(View(ViewId::RightPhoto)).top(), 0);
    EXPECT_GT(windowgrab::InWindow(PlanView()).top(), 100);

    // The right photo's title, long enough to be laid out piece by piece.
    while (title.size() < 3000)
        title += "Перекрёсток ул. Ленина и Street 7, ";
    frame->ShownPage(ViewId::RightPhoto)->pagePicture->SetCaption(title);

    // A stereo point and, on the right photo near its lower edge, a mono point.
    frame->OnStereoPoints();
    const cv::Point3d stereo{0.4, 0.3, 1.8};
    for (ViewId v : {ViewId::LeftPhoto, ViewId::RightPhoto})
        twophotos::Click(*frame, v,
                         twophotos::At(*frame, v, used[v == ViewId::LeftPhoto ? 0 : 1], stereo));
    frame->OnStereoPoints();
    frame->Action(kMonoCommand)->trigger();
    const scene::TrueCamera& rightCamera = used[1];
    twophotos::Click(*frame, ViewId::RightPhoto,
                     twophotos::Device(*frame, ViewId::RightPhoto,
                                       {0.4 * rightCamera.width, 0.04 * rightCamera.height}));
    frame->Action(kMonoCommand)->trigger();
    ASSERT_NE(frame->ShownPage(ViewId::RightPhoto)->FindMapNodeMono(1), nullptr);
    ASSERT_EQ(messages.Texts(), std::vector<std::string>{});

    // The Plan fitted ("Под разм.окна" on the active Plan).
    frame->ActivateView(ViewId::Plan);
    frame->Action(32778)->trigger();
    QApplication::processEvents();

    // Рисование -> Текст, "Знак 1", OK: the text follows the cursor, then a
    // click puts it down (the next text's dialog is cancelled).
    {
        testenv::ScriptedTextDialog dialog;
        dialog.steps = {testenv::ScriptedTextDialog::Fill("Знак 1", "20", 0, false)};
        frame->Action(kTextCommand)->trigger();
        ASSERT_EQ(FrameState().iMode, ToolMode::MyText);
        const QPoint place = PlanAt(0.75, 0.3);
        MoveOnPlan(place);
        auto* waiting = dynamic_cast<MyText*>(Plan().placedShape);
        ASSERT_NE(waiting, nullptr);
        windowgrab::SettledShown(PlanView());
        ExpectShown("the text while it is placed", ViewId::Plan, PlanBox(waiting->textBox));
        ClickOnPlan(place);
        EXPECT_EQ(FrameState().iMode, ToolMode::None);
    }

    // Two lines meeting at a right angle, and the angle between them.
    const PointD corner = World(PlanAt(0.3, 0.55));
    const double reach = std::abs(World(PlanAt(0.3, 0.25)).y - corner.y);
    auto addLine = [&](PointD a, PointD b) {
        auto* line = new Sline;
        line->SetEnds(DimPoint{a.x, a.y, 0}, DimPoint{b.x, b.y, 0});
        line->wdt = Sline::kThin;
        line->picsPlan = 0.1 * reach;  // wide enough to be picked at a rounded pixel
        line->orientNumber = Plan().orientNumber;
        line->bPlan = true;
        Plan().drawList.Add(line);
        line->SetOwner(&Plan().nodeList);
    };
    addLine({corner.x - reach, corner.y}, {corner.x + reach, corner.y});
    addLine({corner.x, corner.y - reach}, {corner.x, corner.y + reach});
    frame->Action(kAngleCommand)->trigger();
    ASSERT_EQ(FrameState().iMode, ToolMode::DimAngle);
    ClickOnPlan(PointD{corner.x + 0.7 * reach, corner.y});
    ClickOnPlan(PointD{corner.x, corner.y + 0.7 * reach});
    ClickOnPlan(PointD{corner.x + 0.45 * reach, corner.y + 0.35 * reach});
    QTest::keyClick(PlanView(), Qt::Key_Escape);
    ASSERT_EQ(FrameState().iMode, ToolMode::None);
    ASSERT_EQ(Shapes<Arc1>(Plan().drawList).size(), 1u)
        << ::testing::PrintToString(messages.Texts());

    // A curve through the curve panel, and its length.
    frame->Action(kCurveCommand)->trigger();
    auto* panel = dynamic_cast<SplineDlg*>(frame->DialogOf(CMainFrame::Dialog::Spline));
    ASSERT_NE(panel, nullptr);
    panel->kindCombo->setCurrentIndex(0);
    const PointD curveStart = World(PlanAt(0.5, 0.8));
    for (PointD p : {curveStart, World(PlanAt(0.58, 0.65)), World(PlanAt(0.66, 0.85))})
        ClickOnPlan(p);
    QTest::mouseClick(panel->finishButton, Qt::LeftButton);
    frame->Action(kCurveCommand)->trigger();
    frame->activateWindow();
    QApplication::processEvents();
    frame->Action(kCurveLengthCommand)->trigger();
    ASSERT_EQ(FrameState().iMode, ToolMode::DimSpline);
    ClickOnPlan(curveStart);
    ClickOnPlan(World(PlanAt(0.85, 0.75)));
    frame->Action(kCurveLengthCommand)->trigger();
    ASSERT_EQ(messages.Texts(), std::vector<std::string>{});

    ExpectEveryLabelShown("as placed");

    // Saved, and opened by a program started anew.
    NameTheCamera();
    const std::string document = folder + "/labels.mrv";
    platform::SetOpenFileHandler([document](const platform::OpenFileRequest&) {
        return std::optional<std::string>(document);
    });
    frame->OnFileSave();
    platform::SetOpenFileHandler(nullptr);
    ASSERT_TRUE(std::filesystem::exists(document));
    ASSERT_EQ(messages.Texts(), std::vector<std::string>{});
    Start({"mrv", QString::fromStdString(document)});
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{});
    ExpectEveryLabelShown("after reopening");
}
