#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QTableWidget>
#include <QTextEdit>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/CMyListCtrl.h"
#include "app/MapNodeDlg.h"
#include "fragments/BmpRectFrag.h"
#include "fragments/ManagS.h"
#include "model/ToolMode.h"
#include "model/XmlDoc.h"
#include "shapes/MyText.h"
#include "tests/app/SceneDocument.h"
#include "tests/app/UserMenu.h"

// Names and texts with letters Windows-1251 has and lacks, loaded and typed
// as a user does: the photos' files and folder, the document's own path,
// the camera, the stereo points' names, a Plan text and the notes. After
// "Сохранить как" and an open by the program started anew, each comes back
// as it was, or the user was told before the save which characters the
// plain-text notes cannot keep; the document opens without a message, and
// the Plan, its DXF export and the stored streams agree with what was shown.
namespace {

struct Case {
    const char* what;
    const char* folder;     // of the photos and the document
    const char* photos[2];  // the photos' file names without ".jpg"
    const char* document;
    const char* make;
    const char* model;
    const char* serial;
    std::vector<std::string> points;  // the stereo points' names
    const char* planText;
    const char* notes;       // typed into "Заметки"
    const char* notesLost;   // what the save names; empty: no message
    const char* notesSaved;  // the notes after reopening
    const char* fragment;    // a fragment's picture file, placed on the Plan
};

const Case kCases[] = {
    {"Windows-1251 only",
     "Осмотр № 5 «Е»",
     {"левый", "правый €"},
     "осмотр №5.mrv",
     "Сцена",
     "СК-2 «Ё»",
     "№ 017",
     {"Люк", "Столб №2", "Опора — А"},
     "Колодец № 3 — €",
     "Место съёмки: двор\nСнимал: Ёжиков",
     "",
     "Место съёмки: двор\nСнимал: Ёжиков",
     "знак №1.png"},
    {"Latin letters beyond it",
     "Müller Straße",
     {"ü", "ß"},
     "café.mrv",
     "Müller",
     "Ü-2",
     "ß17",
     {"Café", "Straße", "Öl"},
     "Проба ü ß é",
     "Проба ü ß",
     "ü ß",
     "Проба ? ?",
     "ü.png"},
    {"other scripts and signs",
     "照片 ₽",
     {"café", "中文 照片"},
     "осмотр ₽ 中.mrv",
     "Zenit 中",
     "₽-1",
     "≤7",
     {"Проба ≤ ≠", "中", "Люк"},
     "Проба ≤ ≠ 中 ₽ ü",
     "Проба ≤ ≠ 中 ₽ ü",
     "≤ ≠ 中 ₽ ü",
     "Проба ? ? ? ? ?",
     "中 ₽.png"},
};

// A photo page as the program holds it.
struct ShownPage {
    std::string stream, path, title, bytes;
    bool operator==(const ShownPage&) const = default;
};

void PrintTo(const ShownPage& p, std::ostream* os) {
    *os << "{" << p.stream << ", " << p.path << ", " << p.title << ", " << p.bytes.size()
        << " bytes}";
}

class TextsOutsideCp1251Test : public SceneDocumentTest {
protected:
    // The photos are taken per case.
    void SetUp() override {}

    // A fresh program with the case's photos and camera, the photos loaded
    // and the marker recognised.
    void Stage(const Case& c) {
        folder = testenv::NewTempDir("beyond") + "/" + c.folder;
        std::filesystem::create_directories(std::filesystem::u8path(folder));
        shots = scenephotos::LeftAndRight();
        shots[0].name = c.photos[0];
        shots[1].name = c.photos[1];
        paths.clear();
        ASSERT_NO_FATAL_FAILURE(TakePhotos(scenedoc::kGroundSeed));
        ASSERT_NO_FATAL_FAILURE(Start({}));
        ASSERT_TRUE(
            start->cameras->AppendCamera(c.make, c.model, c.serial, scenedoc::TestCamera()));
        ASSERT_NO_FATAL_FAILURE(LoadPhotosWithCamera(c.make, c.model, c.serial));
        CloseWithEsc(D::BmpPath);
        ASSERT_NO_FATAL_FAILURE(RecogniseMarkers());
        ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        FitPlan();
    }

    // Typed in "Установка Стерео СТ" for the first points in order, then
    // what each row shows.
    std::vector<std::string> PointNames(const std::vector<std::string>& typed = {}) {
        std::vector<std::string> shown;
        MapNodeDlg* dialog = OpenPointDialog();
        EXPECT_NE(dialog, nullptr);
        if (!dialog)
            return shown;
        auto* field = Control<QLineEdit>(D::MapNode, "1093");
        for (int row = 0; row < dialog->PointList()->rowCount(); ++row) {
            SelectRow(dialog, row);
            if (row < static_cast<int>(typed.size()))
                Type(field, typed[row].c_str());
            shown.push_back(field->text().toStdString());
        }
        CloseWithEsc(D::MapNode);
        return shown;
    }

    void PlaceText(const char* text, PointD at) {
        testenv::ScriptedTextDialog dialog;
        dialog.steps = {testenv::ScriptedTextDialog::Fill(QString::fromUtf8(text), "8", 1, false)};
        frame->Action(32799)->trigger();
        ClickPlan(at);
        ASSERT_EQ(FrameState().iMode, ToolMode::None);
    }
    // The Plan's texts and fragments: text or picture stream, and place.
    std::vector<std::string> PlanObjects() {
        std::vector<std::string> out;
        auto place = [](PointD p) {
            return " " + std::to_string(std::lround(p.x * 1000)) + " " +
                   std::to_string(std::lround(p.y * 1000));
        };
        for (Shape* s : Plan().drawList) {
            if (auto* t = dynamic_cast<MyText*>(s))
                out.push_back(t->str + place({t->DimPoint1.x, t->DimPoint1.y}));
            if (auto* f = dynamic_cast<BmpRectFrag*>(s))
                out.push_back(f->GetStreamName() + " " +
                              std::to_string(f->GetPictureBytes().size()) + place(f->corners[0]));
        }
        return out;
    }
    // A fragment file made of the picture, shown by the library and placed on
    // the Plan by two clicks, as the library hands it over.
    void PlaceFragment(const std::string& picture, PointD a, PointD b) {
        QImage image(60, 30, QImage::Format_RGB32);
        image.fill(0xFF2266CC);
        ASSERT_TRUE(image.save(QString::fromStdString(folder + "/" + picture), "PNG"));
        auto* made = new BmpRectFrag;
        ASSERT_TRUE(made->LoadPictureFile(folder + "/" + picture));
        ManagS maker;
        maker.AddShape(made);
        maker.SetFragmentSize(1000, 0);
        const std::string file = folder + "/" + picture + ".frag";
        ASSERT_TRUE(maker.SaveFragmentFile(file));
        ManagS library;
        ASSERT_TRUE(library.LoadFragmentFile(file));
        ASSERT_TRUE(library.ClickAnchor({0, 0}));
        ViewWidget* view = View(ViewId::Plan);
        ASSERT_TRUE(view->StartPlacingPicture(library.CloneFragmentWithAnchor()));
        TurnToThePlan();
        ClickPlan(a);
        ClickPlan(b);
        ASSERT_EQ(Plan().ListBmpRectFrags().size(), 1u);
    }
    void TypeNotes(const char* text) {
        frame->Action(32782)->trigger();
        ASSERT_TRUE(frame->IsDialogOpen(D::Text));
        auto* edit = Dialog(D::Text)->findChild<QTextEdit*>("1100");
        ASSERT_NE(edit, nullptr);
        edit->clear();
        const QStringList lines = QString::fromUtf8(text).split('\n');
        for (int i = 0; i < lines.size(); ++i) {
            if (i > 0)
                QTest::keyClick(edit, Qt::Key_Return);
            testenv::ScriptedTextDialog::Type(edit, lines[i]);
        }
        CloseWithEsc(D::Text);
    }

    std::vector<ShownPage> Pages() {
        std::vector<ShownPage> out;
        for (Manag* page : frame->photoSet.pages) {
            const BmpRect& p = *page->pagePicture;
            out.push_back({p.GetStreamName(), p.GetFilePath(), p.GetTitle(),
                           p.HasPicture() ? p.GetPictureBytes() : std::string()});
        }
        return out;
    }
    std::string Camera() {
        const ProjectData& pd = frame->projectData;
        return pd.marka + "|" + pd.model + "|" + pd.nomer;
    }
};

}  // namespace

TEST_F(TextsOutsideCp1251Test, NamesAndTextsComeBackOrTheUserIsToldBeforeTheSave) {
    const std::vector<cv::Point3d> points{{1.5, 1.0, 0}, {-2.0, -1.5, 0}, {2.0, -2.0, 0.3}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        messages.Clear();
        ASSERT_NO_FATAL_FAILURE(Stage(c));
        MarkStereo(points);
        ASSERT_EQ(PointNames(c.points), c.points);
        ASSERT_NO_FATAL_FAILURE(PlaceText(c.planText, PointD{-1, 2}));
        ASSERT_NO_FATAL_FAILURE(PlaceFragment(c.fragment, PointD{2, 2}, PointD{3, 2}));
        const std::vector<std::string> objects = PlanObjects();
        ASSERT_EQ(objects.size(), 2u);
        EXPECT_EQ(objects[0].rfind(std::string(c.planText) + " ", 0), 0u) << objects[0];
        EXPECT_EQ(objects[1].rfind(std::string(c.fragment) + "*", 0), 0u) << objects[1];
        ASSERT_NO_FATAL_FAILURE(TypeNotes(c.notes));
        ASSERT_EQ(frame->projectData.notes, c.notes);
        ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();

        const std::vector<ShownPage> pages = Pages();
        ASSERT_EQ(pages.size(), 2u);
        for (const ShownPage& p : pages) {
            EXPECT_EQ(p.path.rfind(folder + "/", 0), 0u) << p.path;
            EXPECT_FALSE(p.bytes.empty());
        }
        EXPECT_NE(pages[0].stream, pages[1].stream);
        const std::string camera = Camera();
        EXPECT_EQ(camera, std::string(c.make) + "|" + c.model + "|" + c.serial);
        const std::string document = folder + "/" + c.document;

        if (*c.notesLost) {
            // Refused: nothing is written, the document keeps its state.
            messages.Answer(platform::MsgResult::No);
            testenv::ScriptedFileDialogs dialogs;
            dialogs.answers = {document};
            usermenu::Choose(*frame, "Файл", 32817);
            ASSERT_EQ(messages.Texts().size(), 1u);
            EXPECT_EQ(messages.Texts()[0],
                      "В заметках есть символы, которых нет в кодировке Windows-1251: " +
                          std::string(c.notesLost) +
                          "\nВ документе они будут заменены знаком «?».\nСохранить документ?");
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(document)));
            EXPECT_TRUE(frame->projectData.docPath.empty());
            messages.Clear();
        }
        // Accepted (the default answer): the notes lose what they were told.
        usermenu::SaveAs(*frame, document);
        EXPECT_EQ(messages.Texts().size(), *c.notesLost ? 1u : 0u);
        EXPECT_TRUE(frame->windowTitle().contains(QString::fromUtf8(c.document)))
            << frame->windowTitle().toStdString();
        // The Plan's labels are the points' numbers: nothing to tell.
        messages.Clear();
        const scenedoc::DxfContent shown = ExportDxf("before.dxf");
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        EXPECT_EQ(shown.entities.at("POINT"), 8);

        // The stored page texts name the picture streams the file holds, and
        // no XML stream holds a '?' the user did not type.
        const std::map<std::string, std::string> streams = scenedoc::Streams(document);
        std::vector<std::string> named;
        for (const auto& [name, bytes] : streams) {
            if (name == "info") {
                EXPECT_EQ(platform::Cp1251ToUtf8(bytes), c.notesSaved);
                continue;
            }
            if (name != "commonData" && name != "Plan" && name.rfind("xml", 0) != 0)
                continue;
            EXPECT_EQ(bytes.find('?', bytes.find('\n')), std::string::npos) << name << bytes;
            if (name.rfind("xml", 0) == 0) {
                XmlDoc xml;
                xml.LoadCp1251(bytes);
                std::string stream;
                for (const XmlRange& h : xml.FindChildren(xml.RootRange(), "BmpRect"))
                    xml.ChildText(h, "name", stream);
                named.push_back(stream);
                EXPECT_EQ(streams.count(stream), 1u) << stream;
            }
        }
        EXPECT_EQ(named.size(), 2u);

        // The program started anew opens it without a message.
        messages.Clear();
        ASSERT_NO_FATAL_FAILURE(Start({"mrv", QString::fromStdString(document)}));
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        FitPlan();
        EXPECT_TRUE(frame->windowTitle().contains(QString::fromUtf8(c.document)))
            << frame->windowTitle().toStdString();
        EXPECT_EQ(frame->projectData.docPath, document);
        EXPECT_EQ(Pages(), pages);
        EXPECT_EQ(Camera(), camera);
        EXPECT_EQ(PointNames(), c.points);
        EXPECT_EQ(PlanObjects(), objects);
        EXPECT_EQ(frame->projectData.notes, c.notesSaved);
        messages.Clear();
        const scenedoc::DxfContent reopened = ExportDxf("after.dxf");
        EXPECT_TRUE(reopened == shown) << scenedoc::Describe(reopened);
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        messages.Clear();
    }
}
