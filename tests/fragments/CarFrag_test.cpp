/*
 * Tests CarFrag, which builds a car from three picture pieces (front, centre and rear) loaded as
 * fragment files from one class and body folder for one of two views. The first test opens every
 * installed template both through ManagS and through an external olefile script. The other tests
 * work on a private copy of the templates in `templates`. They check that the pieces give the car
 * its dimensions, and that SetDimensions resizes the pieces or refuses the values and leaves the
 * car unchanged. They also cover placement on two points, rotation, a cancelled move, piece names
 * outside Windows-1251 surviving a save and load, and cloning through ManagS with an anchor.
 * Before each test the fixture registers the shape types, resets the project data and marks the
 * frame idle.
 */
#include <gtest/gtest.h>

#include <QProcess>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "document/DocStorage.h"
#include "document/ProjectData.h"
#include "fragments/BmpRectFrag.h"
#include "fragments/CarFrag.h"
#include "fragments/ManagS.h"
#include "model/BmpRect.h"
#include "model/MainFrameState.h"
#include "model/MapNode.h"
#include "model/ShapeRegistry.h"
#include "model/ViewPort.h"
#include "platform/FileIO.h"
#include "platform/Folders.h"
#include "platform/MessageBox.h"
#include "platform/Numbers.h"
#include "tests/fragments/CarTemplates.h"
#include "tests/support/TestEnvironment.h"

namespace {

// A class folder and a body folder under the templates root; Installed and Folder join them into a
// path that ends in '/'.
struct BodyFolder {
    const char* klass;
    const char* body;
};

// Every class and body the car dialog offers.
const std::vector<BodyFolder> kBodies = {{"легковые", "седан"},
                                         {"легковые", "универсал"},
                                         {"легковые", "хэтчбек"},
                                         {"легковые", "джип"},
                                         {"грузовые", "2-х осн.борт"}};

// Points into the installed data folder rather than the private copy, and is used only by the
// first test, which opens the installed files read-only.
std::string Installed(const BodyFolder& b) {
    return platform::DataFolder() + "шаблоны/" + b.klass + "/" + b.body + "/";
}

// Every stream of a compound file as "name<TAB>size" lines, read by Debian's
// olefile, strictly: a reader that shares nothing with the program's.
const char* kOleList = R"PY(
import sys, olefile
sys.stdout.reconfigure(encoding='utf-8')
ole = olefile.OleFileIO(sys.argv[1], raise_defects=olefile.DEFECT_INCORRECT)
for entry in sorted(ole.listdir(streams=True, storages=False)):
    print('%s\t%d' % ('/'.join(entry), len(ole.openstream(entry).read())))
xml = ole.openstream('xml').read().decode('cp1251')
print('BmpRect' in xml and '<scaley>' in xml)
)PY";

// Each test gets a fresh template copy and an empty message recorder, so overwritten template
// files and collected messages never carry over between tests.
class CarFragTest : public ::testing::Test {
protected:
    // The shape registrations come before any template is read, because the fragment files name
    // their objects by type. bEditIdle starts true so the move test can see OnEditClick clear it
    // and CancelEdit set it again.
    void SetUp() override {
        RegisterPictureShapes();
        RegisterFragmentShapes();
        RegisterCarShapes();
        ProjectDataInstance() = ProjectData{};
        FrameState().bEditIdle = true;
        templates = cartemplates::PrivateCopy();
    }
    std::string Folder(const BodyFolder& b) const {
        return templates + b.klass + "/" + b.body + "/";
    }
    // EXPECT rather than ASSERT, since an ASSERT cannot return a value; a car whose templates
    // failed to load is still returned, and the calling test goes on with it.
    std::unique_ptr<CarFrag> Sedan(int view = 1) {
        auto car = std::make_unique<CarFrag>();
        EXPECT_TRUE(car->LoadTemplates(Folder(kBodies[0]), view));
        return car;
    }

    ShapeRegistry::Scope scope;
    // Collects the texts of the messages shown, which the tests read with Texts() and empty with
    // Clear().
    platform::MessageRecorder messages;
    std::string templates;
};

// Five bodies, three pieces and two views give the 30 files counted at the end.
TEST_F(CarFragTest, EveryTemplateFileOpensWithTheFragmentReaderAndAnIndependentReader) {
    const std::string dir = testenv::NewTempDir("cartemplates");
    const std::string script = dir + "/olelist.py";
    ASSERT_TRUE(platform::WriteFileAtomic(script, kOleList));
    int files = 0;
    for (const BodyFolder& b : kBodies) {
        for (const char* piece : {"pered", "center", "zad"}) {
            for (int view : {1, 2}) {
                // For example, the installed sedan folder followed by "center2.frag".
                const std::string path = Installed(b) + piece + std::to_string(view) + ".frag";
                SCOPED_TRACE(path);
                ManagS manager;
                ASSERT_TRUE(manager.LoadFragmentFile(path));
                ASSERT_NE(manager.FirstFragment(), nullptr);
                // Piece lengths are above 100 mm, and widths above 1000 mm, since the template
                // sets the height.
                EXPECT_GT(manager.FirstFragment()->GetLengthMm(), 100);
                EXPECT_GT(manager.FirstFragment()->GetWidthMm(), 1000) << "its height is set";
                // The manager is emptied before the external reader opens the same file.
                manager.Clear();

                QProcess p;
                p.start("/usr/bin/python3",
                        {QString::fromStdString(script), QString::fromStdString(path)});
                // Waits at most 60 seconds; a script that hangs fails the test here instead of
                // blocking it.
                ASSERT_TRUE(p.waitForFinished(60000));
                ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
                // trimmed() drops the final newline, so the split gives exactly the two sorted
                // stream lines and the True/False line.
                const QList<QByteArray> lines = p.readAllStandardOutput().trimmed().split('\n');
                // The picture stream and the description, nothing else.
                ASSERT_EQ(lines.size(), 3);
                // The sorted position of "xml" against the picture stream depends on the picture's
                // name, so x picks whichever of the first two lines holds it.
                const int x = lines[0].startsWith("xml\t") ? 0 : 1;
                EXPECT_TRUE(lines[x].startsWith("xml\t"));
                EXPECT_TRUE(lines[1 - x].contains(".png*")) << lines[1 - x].toStdString();
                EXPECT_FALSE(lines[1 - x].endsWith("\t0"));
                // The script prints True only when the decoded description mentions BmpRect and
                // contains a <scaley> element.
                EXPECT_EQ(lines[2], "True");
                ++files;
            }
        }
    }
    EXPECT_EQ(files, 30);
    // gtest evaluates the streamed message only on failure, so front() is reached only when the
    // list is not empty.
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
}

// For each body and view, the car's dimensions must come from its three loaded pieces.
TEST_F(CarFragTest, TemplatesGiveTheCarItsDimensionsInBothViews) {
    for (const BodyFolder& b : kBodies) {
        for (int view : {1, 2}) {
            SCOPED_TRACE(std::string(b.body) + " " + std::to_string(view));
            CarFrag car;
            ASSERT_TRUE(car.LoadTemplates(Folder(b), view));
            EXPECT_EQ(car.vid, view);
            EXPECT_DOUBLE_EQ(car.kapot, car.Front()->GetLengthMm());
            EXPECT_DOUBLE_EQ(car.baza, car.Centre()->GetLengthMm());
            // dlina is the sum of all three piece lengths, and the rear is whatever remains after
            // kapot and baza.
            EXPECT_DOUBLE_EQ(car.dlina, car.kapot + car.baza + car.Rear()->GetLengthMm());
            EXPECT_DOUBLE_EQ(car.shirina, car.Front()->GetWidthMm());
            // Plausible cars: longer than wide, the wheelbase the largest part.
            EXPECT_GT(car.dlina, 3000);
            EXPECT_LT(car.dlina, 12000);
            EXPECT_GT(car.dlina, car.shirina);
            EXPECT_GT(car.baza, car.kapot);
            // The rear length, dlina - baza - kapot, must also be shorter than baza.
            EXPECT_GT(car.baza, car.dlina - car.baza - car.kapot);
            // Laid out from the origin along +x.
            EXPECT_EQ(car.Corners()[0], (PointD{0, 0}));
        }
    }
    CarFrag none;
    // View 3 does not exist, and the folder "нет/" is missing. Both loads fail without any
    // message, and the car is left without templates.
    EXPECT_FALSE(none.LoadTemplates(Folder(kBodies[0]), 3));
    EXPECT_FALSE(none.LoadTemplates(templates + "нет/", 1));
    EXPECT_FALSE(none.TemplatesLoaded());
    EXPECT_TRUE(messages.Texts().empty());
}

TEST_F(CarFragTest, DimensionsSizeThePiecesOrAreRefused) {
    struct Case {
        double dlina, shirina, baza, kapot;
        bool accepted;
    };
    // The rear piece takes dlina - baza - kapot, so 4000 - 3000 - 1000 = 0 is accepted and kapot
    // 1001 (rear -1) is refused. A kapot of 0 is allowed, but a zero dlina, shirina or baza, a
    // negative value, NaN or infinity is refused. 100000 passes for both length and width, while
    // 100001 is over the bound.
    const std::vector<Case> cases = {
        {4100, 1700, 2424, 651, true},     {4650, 2020, 2750, 920, true},
        {4000, 1800, 3000, 1000, true},   // no rear piece
        {4000, 1800, 3000, 1001, false},  // one millimetre too much
        {4000, 1800, 3000, 0, true},      // no front overhang
        {0, 1800, 2500, 800, false},       {4000, 0, 2500, 800, false},
        {4000, 1800, 0, 800, false},       {4000, 1800, 2500, -1, false},
        {7200, 2500, 3800, 1300, true},    {1e308, 1800, 2500, 800, false},
        {4000, 1e308, 2500, 800, false},   {INFINITY, 1800, 2500, 800, false},
        {4000, NAN, 2500, 800, false},     {4000, 1800, 2500, NAN, false},
        {100001, 2500, 3000, 1000, false}, {100000, 100000, 90000, 10000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dlina) + " " + std::to_string(c.shirina) + " " +
                     std::to_string(c.baza) + " " + std::to_string(c.kapot));
        auto car = Sedan();
        // A snapshot taken to prove that a refused call changes neither the four dimensions, nor
        // the front piece's scale, nor type.
        const double before[4] = {car->dlina, car->shirina, car->baza, car->kapot};
        const double frontBefore = car->Front()->widthFactor;
        messages.Clear();
        EXPECT_EQ(car->SetDimensions(c.dlina, c.shirina, c.baza, c.kapot), c.accepted);
        if (!c.accepted) {
            // A refusal shows exactly one message, the invalid-dimensions text.
            EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Некорректные размеры."});
            EXPECT_EQ(car->dlina, before[0]);
            EXPECT_EQ(car->shirina, before[1]);
            EXPECT_EQ(car->baza, before[2]);
            EXPECT_EQ(car->kapot, before[3]);
            EXPECT_EQ(car->Front()->widthFactor, frontBefore);
            EXPECT_EQ(car->type, 0);
            continue;
        }
        EXPECT_TRUE(messages.Texts().empty());
        // An accepted call sets type and kyzov to 1.
        EXPECT_EQ(car->type, 1);
        EXPECT_EQ(car->kyzov, 1);
        // Each piece's widthFactor is its length in millimetres, and every piece's heightFactor is
        // the car's shirina.
        EXPECT_DOUBLE_EQ(car->Front()->widthFactor, c.kapot);
        EXPECT_DOUBLE_EQ(car->Centre()->widthFactor, c.baza);
        EXPECT_DOUBLE_EQ(car->Rear()->widthFactor, c.dlina - c.baza - c.kapot);
        for (BmpRect* piece : car->Pieces())
            EXPECT_DOUBLE_EQ(static_cast<BmpRectFrag*>(piece)->heightFactor, c.shirina);
        // Laid from the origin; neighbouring pieces overlap by 5 mm.
        EXPECT_NEAR(car->Centre()->corners[0].x, c.kapot / 1000 - 0.005, 1e-12);
        EXPECT_NEAR(car->Rear()->corners[0].x, (c.kapot + c.baza) / 1000 - 0.010, 1e-12);
        // The far side's y is shirina in model units, for example 1.7 for 1700.
        EXPECT_NEAR(car->Corners()[3].y, c.shirina / 1000, 1e-12);
    }
}

// A template set whose piece has a size no car has is refused: the user is
// told which file and which value, and the car stays as it was.
TEST_F(CarFragTest, TemplatesWithImpossibleSizesAreRefusedNamingTheFile) {
    // file is the piece to overwrite, scale is the length written into it, and named is the text
    // the message must contain.
    struct Case {
        const char* file;
        const char* scale;
        const char* named;
    };
    const Case cases[] = {
        {"zad1.frag", "1e+308", "scale = \"1e+308\""},
        {"pered1.frag", "-651", "scale = \"-651\""},
        {"center1.frag", "500000", "длина 500000 мм"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Each case rewrites a file in its own fresh copy, so an earlier case's damaged piece
        // cannot be the one that fails a later case.
        const std::string folder = cartemplates::PrivateCopy() + "легковые/седан/";
        const std::string path = folder + c.file;
        // The piece written again with its picture and that length.
        std::string bytes, name;
        double width = 0;
        {
            ManagS m;
            ASSERT_TRUE(m.LoadFragmentFile(path));
            BmpRectFrag* piece = m.FirstFragment();
            ASSERT_NE(piece, nullptr);
            bytes = piece->GetPictureBytes();
            name = piece->GetStreamName();
            width = piece->GetWidthMm();
        }
        auto point = [](const char* tag, const char* x) {
            return std::string("<") + tag + ">\n<DimPoint>\n<x>" + x +
                   "</x>\n<y>0</y>\n<z>0</z>\n</DimPoint>\n</" + tag + ">\n";
        };
        // scale carries the impossible length, while scaley keeps the original width, formatted by
        // FormatGeneral with 10. The piece runs from x 0 to x 10.
        const std::string xml =
            "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<name>\n<Object "
            "type=\"BmpRect\">\n<name>" +
            name + "</name>\n<scale>" + c.scale + "</scale>\n<scaley>" +
            platform::FormatGeneral(width, 10) + "</scaley>\n" + point("vecBeg", "0") +
            point("vecEnd", "10") + "</Object>\n</name>\n";
        {
            DocStorage storage;
            // The file is rewritten in place, holding the description and the picture stream under
            // the name the description gives.
            storage.CreateStorage(path);
            storage.WriteStringStream(xml, "xml");
            ASSERT_TRUE(storage.CreateStream(name, bytes));
            storage.Commit();
        }

        // The car first loads from the fixture's own copy, so it starts valid, and dlina records
        // that valid length before the failed load.
        auto car = Sedan();
        const double length = car->dlina;
        messages.Clear();
        bool told = false;
        // told comes back true because the user has already seen a message about the file.
        EXPECT_FALSE(car->LoadTemplates(folder, 1, &told));
        EXPECT_TRUE(told);
        ASSERT_EQ(messages.Texts().size(), 1u);
        const std::string text = messages.Texts()[0];
        EXPECT_NE(text.find(path), std::string::npos) << text;
        // The first two values are refused as file values and are named by their raw attribute.
        // 500000 is refused for a car piece and is named as a length in millimetres.
        EXPECT_NE(text.find(c.named), std::string::npos) << text;
        EXPECT_EQ(car->dlina, length);
    }
    // Missing templates are not "told": the dialog says they are missing.
    CarFrag car;
    // told starts true so that the test proves LoadTemplates writes false when the folder is
    // missing.
    bool told = true;
    EXPECT_FALSE(car.LoadTemplates(templates + "нет/", 1, &told));
    EXPECT_FALSE(told);
}

// At half, normal and triple size, the anchor lands on the clicked point and each joint overlaps
// by 0.005.
TEST_F(CarFragTest, PlacedPiecesOverlapByFiveMillimetresWhateverTheSize) {
    for (double scale : {0.5, 1.0, 3.0}) {
        auto car = Sedan();
        ASSERT_TRUE(car->SetDimensions(4000 * scale, 1800 * scale, 2500 * scale, 800 * scale));
        car->anchorOffset = {1.0, 0.5};
        // The first point is where the car is put. The second point, straight up from it, turns
        // the car's length to +y.
        car->points = {DimPoint{10, 20, 0}, DimPoint{10, 30, 0}};  // turned to +y
        car->Place();
        const PointD c0 = car->Corners()[0];
        // The anchor (1, 0.5) from C0 lies on the clicked point.
        EXPECT_NEAR(c0.x, 10 + 0.5, 1e-12);
        EXPECT_NEAR(c0.y, 20 - 1.0, 1e-12);
        // The centre starts kapot, 0.8 × scale, along the car less the overlap; at scale 3 that is
        // 2.395 from C0.
        EXPECT_NEAR(car->Centre()->corners[0].y - c0.y, 0.8 * scale - 0.005, 1e-12);
        const double frontEnd = car->Front()->corners[1].y;
        EXPECT_NEAR(frontEnd - car->Centre()->corners[0].y, 0.005, 1e-12);
        EXPECT_NEAR(car->Centre()->corners[1].y - car->Rear()->corners[0].y, 0.005, 1e-12);
    }
}

// Nodes are attached at both ends, yet Rotate still turns the car, and a cancelled move puts it
// back.
TEST_F(CarFragTest, TurnsAboutTheCentreEvenOnNodesAndCancelRestoresAMove) {
    auto car = Sedan();
    MapNode a, b;
    car->points = {DimPoint{0, 0, 0}, DimPoint{10, 0, 0}};
    car->nodeA = &a;
    car->nodeB = &b;
    car->Place();
    // A quarter turn about the origin takes the second point from (10, 0) to (0, 10), and corner 1
    // from the car's length on x to the same length on y.
    car->Rotate(M_PI / 2, {0, 0});
    EXPECT_NEAR(car->points[1].x, 0, 1e-12);
    EXPECT_NEAR(car->points[1].y, 10, 1e-12);
    EXPECT_NEAR(car->Corners()[1].x, 0, 1e-12);
    EXPECT_NEAR(car->Corners()[1].y, car->dlina / 1000, 1e-12);

    // A move begun and given up: the car back in place, the frame idle.
    const auto cornersBefore = car->Corners();
    const auto pointsBefore = car->points;
    // The car is marked as hovered so that the click at the cursor begins a move on it.
    car->bHover = true;
    ViewPort vp;
    vp.cursorWorld = {0.1, 1.0};
    car->OnEditClick(vp);
    // State 1 is the move in progress; while it lasts the frame is no longer idle.
    ASSERT_EQ(car->iState, 1);
    EXPECT_FALSE(FrameState().bEditIdle);
    car->Translate(3, 4, 0);
    // Cancelling must undo the translation of (3, 4), return the car to state 0, make the frame
    // idle and keep node A attached.
    car->CancelEdit();
    EXPECT_EQ(car->iState, 0);
    EXPECT_TRUE(FrameState().bEditIdle);
    EXPECT_EQ(car->Corners(), cornersBefore);
    EXPECT_EQ(car->points.size(), pointsBefore.size());
    EXPECT_EQ(car->points[0].x, pointsBefore[0].x);
    EXPECT_EQ(car->nodeA, &a);
}

// Template pictures whose names hold letters Windows-1251 lacks: a car's
// description names each piece's stream, which reads back as that piece.
TEST_F(CarFragTest, PieceNamesOutsideTheCodePageNameTheirStreams) {
    const std::string folder = cartemplates::PrivateCopy() + "легковые/седан/";
    const std::string pictureFolder = testenv::NewTempDir("carpictures");
    const char* files[3] = {"pered1.frag", "center1.frag", "zad1.frag"};
    // Cyrillic, Latin letters outside Windows-1251, a CJK character and a currency sign, one name
    // per piece.
    const char* pictures[3] = {"перед ü.png", "середина ß.png", "зад 中 ₽.png"};
    // Each template piece is written again from a picture file with that name, at the piece's
    // original size. Its stream name then starts with the unusual file name.
    for (int i = 0; i < 3; ++i) {
        std::string bytes;
        double length = 0, width = 0;
        {
            ManagS m;
            ASSERT_TRUE(m.LoadFragmentFile(folder + files[i]));
            BmpRectFrag* piece = m.FirstFragment();
            ASSERT_NE(piece, nullptr);
            bytes = piece->GetPictureBytes();
            length = piece->GetLengthMm();
            width = piece->GetWidthMm();
        }
        const std::string picture = pictureFolder + "/" + pictures[i];
        ASSERT_TRUE(platform::WriteFileAtomic(picture, bytes));
        auto* f = new BmpRectFrag;
        ASSERT_TRUE(f->LoadPictureFile(picture));
        ManagS m;
        m.AddShape(f);
        m.SetFragmentSize(length, width);
        ASSERT_TRUE(m.SaveFragmentFile(folder + files[i]));
    }
    CarFrag car;
    ASSERT_TRUE(car.LoadTemplates(folder, 1));
    // The car's pieces are kept for comparison after it is saved and read back.
    const BmpRectFrag* pieces[3] = {car.Front(), car.Centre(), car.Rear()};
    XmlDoc xml;
    xml.CreateRoot("name");
    ASSERT_TRUE(car.SaveXml(xml));
    const std::string path = testenv::NewTempDir("carnames") + "/машина.mrv";
    {
        DocStorage storage;
        storage.CreateStorage(path);
        // The description goes in Windows-1251 under "Plan", and each piece's picture goes under
        // its own stream name.
        storage.WriteStringStream(xml.SerializeCp1251(), "Plan");
        for (const BmpRectFrag* p : pieces)
            ASSERT_TRUE(storage.CreateStream(p->GetStreamName(), p->GetPictureBytes()));
        storage.Commit();
    }
    DocStorage storage;
    storage.OpenStorage(path);
    XmlDoc back;
    // The description is read back from the reopened file; it must hold one Object, the car, which
    // LoadXml rebuilds with its pictures from the storage.
    back.LoadCp1251(storage.ReadStringStream("Plan"));
    const std::vector<XmlRange> objects = back.FindChildren(back.RootRange(), "Object");
    ASSERT_EQ(objects.size(), 1u);
    std::unique_ptr<CarFrag> read(CarFrag::LoadXml(back, objects.front(), nullptr, storage));
    ASSERT_NE(read, nullptr);
    const BmpRectFrag* readPieces[3] = {read->Front(), read->Centre(), read->Rear()};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(pictures[i]);
        // rfind(prefix, 0) == 0 tests that the stream name begins with the file name followed by
        // '*'.
        EXPECT_EQ(pieces[i]->GetStreamName().rfind(std::string(pictures[i]) + "*", 0), 0u)
            << pieces[i]->GetStreamName();
        ASSERT_NE(readPieces[i], nullptr);
        EXPECT_EQ(readPieces[i]->GetStreamName(), pieces[i]->GetStreamName());
        EXPECT_EQ(readPieces[i]->GetPictureBytes(), pieces[i]->GetPictureBytes());
    }
    // The storage is released before the test ends. front() in the next message is evaluated only
    // on failure.
    storage.Release();
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
}

TEST_F(CarFragTest, AClonedCarKeepsItsDimensionsAndAnchor) {
    auto car = Sedan(2);
    // The rear gets 4300 - 2600 - 800 = 900, which the clone must keep.
    ASSERT_TRUE(car->SetDimensions(4300, 1500, 2600, 800));
    ManagS manager;
    // The manager takes the car, and release() leaves the unique_ptr empty.
    manager.AddShape(car.release());
    EXPECT_TRUE(manager.HasPicture());
    EXPECT_DOUBLE_EQ(manager.GetFragmentLength(), 4300);
    // With no anchor clicked yet, cloning gives nothing and asks for the anchor point.
    EXPECT_EQ(manager.CloneCarWithAnchor(), nullptr);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Укажите точку привязки на фрагменте"});
    ASSERT_TRUE(manager.ClickAnchor({1.2, 0.3}));
    std::unique_ptr<CarFrag> clone(manager.CloneCarWithAnchor());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->vid, 2);
    EXPECT_DOUBLE_EQ(clone->dlina, 4300);
    EXPECT_DOUBLE_EQ(clone->Rear()->widthFactor, 900);
    EXPECT_EQ(clone->anchorOffset, (PointD{1.2, 0.3}));
    // The clone's pieces are separate objects from those of the car held by the manager.
    EXPECT_NE(clone->Front(), manager.FindCar()->Front());
}

}  // namespace
