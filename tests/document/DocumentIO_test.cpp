#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <cstdlib>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "document/DocStorage.h"
#include "document/ProjectData.h"
#include "fragments/BmpRectFrag.h"
#include "fragments/CarFrag.h"
#include "model/BmpRect.h"
#include "model/EncodedPicture.h"
#include "model/Manag.h"
#include "model/ManagPlan.h"
#include "model/MapNode.h"
#include "model/MapNodeMono.h"
#include "model/PlanManagers.h"
#include "model/ShapeRegistry.h"
#include "orientation/CameraModel.h"
#include "orientation/LineView.h"
#include "orientation/OrientLine.h"
#include "orientation/Orientir.h"
#include "orientation/PhotoSet.h"
#include "orientation/SceneShell.h"
#include "platform/Cp1251.h"
#include "platform/Folders.h"
#include "platform/MessageBox.h"
#include "shapes/DimLine.h"
#include "shapes/ShapesRegistration.h"
#include "shapes/Sline.h"
#include "tests/document/DocumentFiles.h"
#include "tests/fragments/CarTemplates.h"
#include "tests/model/CraftedPictures.h"
#include "tests/orientation/SyntheticScene.h"
#include "tests/support/FileModes.h"
#include "tests/support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

using docfiles::FolderEntries;
using docfiles::ReadAll;
using Streams = std::map<std::string, std::string>;

void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

Streams ReadStreams(const std::string& path) {
    DocStorage s;
    s.OpenStorage(path);
    Streams out;
    for (const std::string& name : s.StreamNames())
        out[name] = s.ReadStringStream(name);
    return out;
}

void WriteStreams(const std::string& path, const Streams& streams) {
    DocStorage s;
    s.CreateStorage(path);
    for (const auto& [name, bytes] : streams)
        s.WriteStringStream(bytes, name);
    s.Commit();
}

// A photo-like picture: smooth colours and a few shapes.
void WritePhoto(const std::string& path, int seed) {
    cv::RNG rng(seed);
    cv::Mat coarse(60, 80, CV_8UC3);
    rng.fill(coarse, cv::RNG::UNIFORM, 0, 255);
    cv::Mat photo;
    cv::resize(coarse, photo, cv::Size(800, 600), 0, 0, cv::INTER_CUBIC);
    for (int k = 0; k < 20; ++k)
        cv::circle(photo, {rng.uniform(0, 800), rng.uniform(0, 600)}, rng.uniform(5, 80),
                   cv::Scalar(rng.uniform(0, 255), rng.uniform(0, 255), rng.uniform(0, 255)), 3);
    ASSERT_TRUE(cv::imwrite(path, photo, {cv::IMWRITE_JPEG_QUALITY, 90}));
}

// The objects of an open document: the photo set, the seven plans, the
// camera and the settings, all installed as the program's instances.
class DocumentIOTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterNodeShapes();
        RegisterOrientirShapes();
        RegisterPictureShapes();
        RegisterStereoShapes();
        RegisterLineShapes();
        RegisterStitchShapes();
        previous_ = SetShellInstance(&shell);
        SetProjectDataInstance(&data);
        dir = testenv::NewTempDir("docio");
    }
    void TearDown() override {
        SetShellInstance(previous_);
        SetProjectDataInstance(nullptr);
        fs::remove_all(dir);
    }

    // Two oriented photos of a synthetic scene, three stereo points, a mono
    // point, their Plan points, a line on the Plan and notes.
    void BuildDocument() {
        CalibrationRecord rec;
        rec.width = 800;
        rec.height = 600;
        rec.fpix = 700;
        rec.cx = 401.5;
        rec.cy = 298.25;
        rec.k1 = -0.02;
        camera.TakeCalibration(rec);
        const std::vector<scene::TrueCamera> cams{
            scene::LookAt("a", {-6.0, -7.0, 4.5}, {0.3, 0.2, 0.5}, {0, 0, 1}, 800, 600),
            scene::LookAt("b", {1.0, 9.0, 6.5}, {0.0, 0.0, 0.0}, {0, 0, 1}, 800, 600)};
        Manag* pages[2] = {photos.pages.front(), photos.pages.back()};
        for (int k = 0; k < 2; ++k) {
            photoPaths[k] = dir + "/IMG_00" + std::to_string(k + 1) + ".JPG";
            WritePhoto(photoPaths[k], k + 7);
            ASSERT_TRUE(pages[k]->pagePicture->LoadFromFile(photoPaths[k]));
            pages[k]->pagePicture->PlaceByPoints(PointD{0, 0}, PointD{0, 100});
            pages[k]->pagePicture->SetCaption(fs::path(photoPaths[k]).filename().string());
            const std::vector<cv::Point3d> corners{
                {-0.85, -0.85, 0}, {0.85, -0.85, 0}, {0.85, 0.85, 0}, {-0.85, 0.85, 0}};
            PointD px[4];
            for (int i = 0; i < 4; ++i)
                px[i] = scene::Pixel(camera, cams[k], corners[i]);
            pages[k]->nodeList.Add(new Orientir(px[0], px[1], px[2], px[3]));
        }
        camera.ComputePoses();
        ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        const int own[2] = {pages[0]->pageNumber, pages[1]->pageNumber};
        ASSERT_GT(own[0], 0);
        const auto points = scene::Points();
        for (int n = 1; n <= 3; ++n) {
            for (int k = 0; k < 2; ++k) {
                ASSERT_TRUE(scene::InPicture(camera, cams[k], points[n]));
                auto* node = new MapNode(scene::Pixel(camera, cams[k], points[n]), "");
                node->SetNumberAndPartner(n, &pages[1 - k]->nodeList, own[k]);
                pages[k]->nodeList.Add(node);
            }
        }
        auto* mono = new MapNodeMono;
        mono->SetNumber(1);
        mono->position = scene::Pixel(camera, cams[0], points[0]);
        pages[0]->nodeList.Add(mono);
        photos.AddAllPlanPoints();
        plans.EnsureOrientirs();

        auto* line = new Sline;
        DimPoint a, b;
        a.x = -1.5;
        a.y = 0.25;
        b.x = 2.75;
        b.y = -1.125;
        line->SetEnds(a, b);
        line->orientNumber = 1;
        line->bPlan = true;
        plans.Plan(1).drawList.Add(line);
        line->SetOwner(&plans.Plan(1).nodeList);
        data.notes = "Заметки к месту: «перекрёсток»";
        ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    }

    // What the New command leaves.
    void ClearDocument() {
        photos.Clear();
        plans.ResetPlans();
        data.Clear();
    }

    int PagesWithPicture() const {
        int n = 0;
        for (Manag* p : photos.pages)
            n += p->pagePicture->HasPicture() ? 1 : 0;
        return n;
    }

    ShapeRegistry::Scope scope;
    SceneShell shell;
    Shell* previous_ = nullptr;
    ProjectData data;
    CameraModel camera;
    PlanManagers plans;
    PhotoSet photos;
    platform::MessageRecorder messages;
    std::string dir;
    std::string photoPaths[2];
};

}  // namespace

TEST_F(DocumentIOTest, RoundTripRebuildsTheDocumentAndSavesTheSameStreams) {
    BuildDocument();
    const std::string first = dir + "/место.mrv";
    ASSERT_TRUE(data.SaveDocument(first));
    EXPECT_TRUE(messages.Texts().empty());
    EXPECT_EQ(data.docPath, first);
    EXPECT_EQ(FolderEntries(dir).size(), 3u) << "two photos and the document, no temporary file";

    const Streams saved = ReadStreams(first);
    const std::string pic1 = photos.pages.front()->pagePicture->GetStreamName();
    const std::string pic2 = photos.pages.back()->pagePicture->GetStreamName();
    for (const std::string& name :
         {std::string("commonData"), std::string("Plan"), std::string("info"), std::string("xml1"),
          std::string("xml2"), pic1, pic2})
        EXPECT_EQ(saved.count(name), 1u) << name;
    EXPECT_EQ(saved.size(), 7u);
    EXPECT_EQ(saved.at(pic1), ReadAll(photoPaths[0])) << "the photo's own bytes";
    EXPECT_NE(saved.at("Plan").find("Sline"), std::string::npos);

    const int nodesA = photos.pages.front()->CountMapNodes();
    const int monosA = photos.pages.front()->CountMonoNodes();
    const int nodesB = photos.pages.back()->CountMapNodes();
    ASSERT_GT(nodesB, 0);
    const int planObjects = static_cast<int>(plans.Plan(1).drawList.size());
    const int planNodes = static_cast<int>(plans.Plan(1).nodeList.size());
    ClearDocument();
    ASSERT_EQ(PagesWithPicture(), 0);
    ASSERT_TRUE(data.LoadDocument(first));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    EXPECT_EQ(data.docPath, first);
    EXPECT_EQ(data.ManagCount, 2);
    EXPECT_EQ(data.notes, "Заметки к месту: «перекрёсток»");
    ASSERT_EQ(photos.pages.size(), 2u);
    EXPECT_EQ(PagesWithPicture(), 2);
    Manag* a = photos.pages.front();
    Manag* b = photos.pages.back();
    EXPECT_EQ(a->pagePicture->GetPictureBytes(), ReadAll(photoPaths[0]));
    EXPECT_EQ(a->CountMapNodes(), nodesA);
    EXPECT_EQ(a->CountMonoNodes(), monosA);
    EXPECT_EQ(b->CountMapNodes(), nodesB);
    EXPECT_NE(a->FindMapNode(&b->nodeList, 2), nullptr) << "pairs linked again";
    EXPECT_EQ(static_cast<int>(plans.Plan(1).drawList.size()), planObjects);
    EXPECT_EQ(static_cast<int>(plans.Plan(1).nodeList.size()), planNodes);

    const std::string second = dir + "/копия.mrv";
    ASSERT_TRUE(data.SaveDocument(second));
    EXPECT_EQ(ReadStreams(second), saved);
    // Saving onto the document's own path works as well.
    ASSERT_TRUE(data.SaveDocument(first));
    EXPECT_EQ(ReadStreams(first), saved);
}

// Each stereo point keeps its own name, on both photos of its pair; the
// settings keep the list by number. A document written before the points
// kept names (none on a point) names every point of number i with name i
// of that list, and a number past the list leaves its point unnamed.
TEST_F(DocumentIOTest, StereoPointNamesComeBackOnTheirPointsAndAnOlderListNamesThemByNumber) {
    BuildDocument();
    const std::vector<std::string> names{"Люк", "", "Столб <1> & \"2\""};
    Manag* pages[2] = {photos.pages.front(), photos.pages.back()};
    for (int n = 1; n <= 3; ++n)
        for (int k = 0; k < 2; ++k)
            pages[k]->FindMapNode(&pages[1 - k]->nodeList, n)->pointName = names[n - 1];
    data.vecInfo = photos.StereoNamesByNumber();
    ASSERT_EQ(data.vecInfo, names);
    const std::string first = dir + "/names.mrv";
    ASSERT_TRUE(data.SaveDocument(first));

    auto namesRead = [&] {
        std::vector<std::string> read;
        Manag* a = photos.pages.front();
        Manag* b = photos.pages.back();
        for (int n = 1; n <= 3; ++n) {
            const MapNode* on[2] = {a->FindMapNode(&b->nodeList, n),
                                    b->FindMapNode(&a->nodeList, n)};
            if (!on[0] || !on[1] || !on[0]->pointName || on[0]->pointName != on[1]->pointName) {
                ADD_FAILURE() << "point " << n << " is not named alike on both photos";
                return read;
            }
            read.push_back(*on[0]->pointName);
        }
        return read;
    };
    ClearDocument();
    ASSERT_TRUE(data.LoadDocument(first));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    EXPECT_EQ(namesRead(), names);
    EXPECT_EQ(data.vecInfo, names);

    Streams older = ReadStreams(first);
    for (const char* page : {"xml1", "xml2"}) {
        std::string& text = older.at(page);
        ASSERT_NE(text.find("<pointName>"), std::string::npos);
        for (std::size_t at = text.find("<pointName>"); at != std::string::npos;
             at = text.find("<pointName>"))
            text.erase(at, text.find('\n', at) + 1 - at);
    }
    std::string& common = older.at("commonData");
    const std::size_t from = common.find("<vecInfo>");
    const std::string last = "</vecInfo>\n";
    const std::size_t to = common.rfind(last) + last.size();
    ASSERT_TRUE(from != std::string::npos && to > from);
    common.replace(from, to - from,
                   platform::Utf8ToCp1251("<vecInfo>\n<str>Опора</str>\n</vecInfo>\n"
                                          "<vecInfo>\n<str>Знак</str>\n</vecInfo>\n"));
    const std::string olderPath = dir + "/older.mrv";
    WriteStreams(olderPath, older);
    ClearDocument();
    ASSERT_TRUE(data.LoadDocument(olderPath));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    EXPECT_EQ(namesRead(), (std::vector<std::string>{"Опора", "Знак", ""}));
    EXPECT_EQ(data.vecInfo, (std::vector<std::string>{"Опора", "Знак"}));
}

// Pictures of one stream name but different bytes (two files of one name
// and time from different folders, or a fragment named like a photo) keep
// their own bytes through saving; equal bytes share one stream.
TEST_F(DocumentIOTest, FragmentPicturesOfOneNameKeepTheirOwnBytes) {
    RegisterFragmentShapes();
    BuildDocument();
    auto png = [](QRgb colour) {
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return std::make_shared<const std::string>(bytes.toStdString());
    };
    const auto red = png(0xFFFF0000), blue = png(0xFF0000FF);
    const std::string photoName = photos.pages.front()->pagePicture->GetStreamName();
    struct Put {
        int plan;
        std::shared_ptr<const std::string> bytes;
        std::string name;
    };
    const std::vector<Put> puts = {{1, red, "знак.png*5"},
                                   {1, blue, "знак.png*5"},
                                   {1, std::make_shared<const std::string>(*red), "ЗНАК.PNG*5"},
                                   {2, blue, photoName}};
    for (const Put& p : puts) {
        auto* f = new BmpRectFrag;
        f->widthFactor = 2000;
        f->LoadPictureFromStream(p.bytes, p.name, DimPoint{1, 1, 0}, DimPoint{3, 1, 0});
        f->orientNumber = p.plan;
        f->bPlan = true;
        plans.Plan(p.plan).drawList.Add(f);
        f->SetOwner(&plans.Plan(p.plan).nodeList);
    }
    const std::string path = dir + "/знаки.mrv";
    ASSERT_TRUE(data.SaveDocument(path));
    EXPECT_TRUE(messages.Texts().empty());
    const Streams saved = ReadStreams(path);
    EXPECT_EQ(saved.size(), 7u + 2u) << "one stream each for red and blue";
    EXPECT_EQ(saved.at(photoName), ReadAll(photoPaths[0])) << "the photo keeps its stream";

    ClearDocument();
    ASSERT_TRUE(data.LoadDocument(path));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    std::vector<std::string> back;
    for (int plan : {1, 2})
        for (Shape* s : plans.Plan(plan).ListBmpRectFrags())
            back.push_back(dynamic_cast<BmpRect*>(s)->GetPictureBytes());
    EXPECT_EQ(back, (std::vector<std::string>{*red, *blue, *red, *blue}));
}

// Cars on two plans keep their view, dimensions, anchor and place through
// saving; a car whose piece picture is gone is named and skipped, and the
// rest of the document, the other car too, is read.
TEST_F(DocumentIOTest, CarsKeepTheirPiecesAndADamagedCarLosesOnlyItself) {
    RegisterFragmentShapes();
    RegisterCarShapes();
    BuildDocument();
    const std::string templates = cartemplates::PrivateCopy();
    struct Put {
        int plan;
        const char* folder;
        int view;
        double dims[4];
        PointD anchor, p0, p1;
    };
    const std::vector<Put> puts = {
        {1, "легковые/седан/", 1, {4300, 1900, 2600, 800}, {1.0, 0.5}, {2, 3}, {2, 8}},
        {2, "грузовые/2-х осн.борт/", 2, {7000, 2600, 3700, 1200}, {0.2, 0}, {-4, 1}, {1, 6}}};
    for (const Put& p : puts) {
        auto* car = new CarFrag;
        ASSERT_TRUE(car->LoadTemplates(templates + p.folder, p.view));
        ASSERT_TRUE(car->SetDimensions(p.dims[0], p.dims[1], p.dims[2], p.dims[3]));
        car->anchorOffset = p.anchor;
        car->points = {DimPoint{p.p0.x, p.p0.y, 0}, DimPoint{p.p1.x, p.p1.y, 0}};
        car->Place();
        car->orientNumber = p.plan;
        car->bPlan = true;
        plans.Plan(p.plan).drawList.Add(car);
        car->SetOwner(&plans.Plan(p.plan).nodeList);
    }
    auto carOf = [&](int plan) -> CarFrag* {
        const auto cars = plans.Plan(plan).ListCarFrags();
        return cars.size() == 1 ? dynamic_cast<CarFrag*>(cars.front()) : nullptr;
    };
    const auto corners1 = carOf(1)->Corners(), corners2 = carOf(2)->Corners();
    const std::string path = dir + "/машины.mrv";
    ASSERT_TRUE(data.SaveDocument(path));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    Streams saved = ReadStreams(path);
    EXPECT_EQ(saved.size(), 7u + 6u) << "three pieces of each car";

    ClearDocument();
    ASSERT_TRUE(data.LoadDocument(path));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const Put& p = puts[i];
        CarFrag* car = carOf(p.plan);
        ASSERT_NE(car, nullptr);
        EXPECT_EQ(car->vid, p.view);
        EXPECT_EQ(car->type, 1);
        EXPECT_EQ(car->kyzov, 1);
        EXPECT_DOUBLE_EQ(car->dlina, p.dims[0]);
        EXPECT_DOUBLE_EQ(car->shirina, p.dims[1]);
        EXPECT_DOUBLE_EQ(car->baza, p.dims[2]);
        EXPECT_DOUBLE_EQ(car->kapot, p.dims[3]);
        EXPECT_NEAR(car->anchorOffset.x, p.anchor.x, 1e-9);
        EXPECT_NEAR(car->anchorOffset.y, p.anchor.y, 1e-9);
        const auto& before = i == 0 ? corners1 : corners2;
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(car->Corners()[k].x, before[k].x, 1e-4);
            EXPECT_NEAR(car->Corners()[k].y, before[k].y, 1e-4);
        }
        EXPECT_DOUBLE_EQ(car->Rear()->widthFactor, p.dims[0] - p.dims[2] - p.dims[3]);
    }
    // Saved again, the same streams.
    const std::string again = dir + "/снова.mrv";
    ASSERT_TRUE(data.SaveDocument(again));
    EXPECT_EQ(ReadStreams(again), saved);

    // The first car's rear picture lost.
    const std::string rearName = carOf(1)->Rear()->GetStreamName();
    ASSERT_EQ(saved.erase(rearName), 1u);
    const std::string damaged = dir + "/повреждён.mrv";
    WriteStreams(damaged, saved);
    ClearDocument();
    messages.Clear();
    ASSERT_TRUE(data.LoadDocument(damaged));
    // One message names the car; its other two pictures are the car's, not
    // streams nobody knows.
    ASSERT_EQ(messages.Texts().size(), 1u);
    const std::string said = messages.Texts().front();
    EXPECT_EQ(said.rfind("Не удалось прочитать из документа:\nплан мерного объекта 1: автомобиль: "
                         "задняя часть",
                         0),
              0u)
        << said;
    EXPECT_EQ(said.find("имя неизвестно"), std::string::npos) << said;
    EXPECT_EQ(carOf(1), nullptr);
    EXPECT_NE(carOf(2), nullptr);
    EXPECT_EQ(data.ManagCount, 2);
}

// The photo files are not needed any more once loaded: the document is
// written from the bytes held.
TEST_F(DocumentIOTest, PhotosDeletedFromDiskAreStillSaved) {
    BuildDocument();
    const std::string original = ReadAll(photoPaths[1]);
    for (const std::string& p : photoPaths)
        fs::remove(p);
    const std::string path = dir + "/doc.mrv";
    ASSERT_TRUE(data.SaveDocument(path));
    EXPECT_TRUE(messages.Texts().empty());
    ClearDocument();
    ASSERT_TRUE(data.LoadDocument(path));
    EXPECT_EQ(photos.pages.back()->pagePicture->GetPictureBytes(), original);
    // The stored path names a file that is gone: only a label.
    EXPECT_EQ(photos.pages.back()->pagePicture->GetFilePath(), photoPaths[1]);
}

TEST_F(DocumentIOTest, AFailedSaveLeavesThePreviousFileAndPath) {
    BuildDocument();
    const std::string path = dir + "/doc.mrv";
    ASSERT_TRUE(data.SaveDocument(path));
    const std::string before = ReadAll(path);
    data.notes = "changed";

    // Where the file cannot be written at all.
    fs::create_directories(dir + "/folder.mrv");
    WriteAll(dir + "/notAFolder", "x");
    const std::pair<std::string, std::string> targets[] = {
        {dir + "/missing/doc.mrv", "папка не найдена (ENOENT, создание файла)"},
        {dir + "/notAFolder/doc.mrv", "на месте папки «" + dir +
                                          "/notAFolder» находится файл (ENOTDIR, создание "
                                          "файла)"},
        {dir + "/folder.mrv", "это папка, а не файл"},
    };
    for (const auto& [target, reason] : targets) {
        SCOPED_TRACE(target);
        messages.Clear();
        EXPECT_FALSE(data.SaveDocument(target));
        ASSERT_EQ(messages.Texts().size(), 1u);
        // The reason in words, the system's token and the failed step after
        // them; no file was there, so none is said to be kept.
        EXPECT_EQ(messages.Texts().front(), "Документ не сохранен: " + reason + "\n" + target);
        EXPECT_EQ(data.docPath, path);
    }
    EXPECT_TRUE(fs::is_directory(dir + "/folder.mrv"));
    EXPECT_EQ(ReadAll(dir + "/notAFolder"), "x");

    // A full disk, as a file size limit: the pictures do not fit.
    messages.Clear();
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 8 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool ok = data.SaveDocument(path);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_FALSE(ok);
    ASSERT_EQ(messages.Texts().size(), 1u);
    EXPECT_NE(messages.Texts().front().find("doc.mrv"), std::string::npos);
    EXPECT_NE(messages.Texts().front().find("файл слишком большой (EFBIG, запись "),
              std::string::npos)
        << messages.Texts().front();
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_EQ(data.docPath, path);
    EXPECT_EQ(FolderEntries(dir), (std::vector<std::string>{"IMG_001.JPG", "IMG_002.JPG", "doc.mrv",
                                                            "folder.mrv", "notAFolder"}));
}

// A folder the user may not write to: the document in it stays as it was.
// Root ignores permission bits, so the save runs without that override
// (this thread only).
TEST_F(DocumentIOTest, AReadOnlyFolderLeavesTheDocumentAsItWas) {
    BuildDocument();
    const std::string folder = dir + "/site";
    fs::create_directories(folder);
    const std::string path = folder + "/doc.mrv";
    ASSERT_TRUE(data.SaveDocument(path));
    const std::string before = ReadAll(path);
    data.notes = "changed";
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);

    messages.Clear();
    bool ok = true;
    {
        testenv::FileModesHold modes;
        ok = data.SaveDocument(path);
    }
    chmod(folder.c_str(), 0755);

    EXPECT_FALSE(ok);
    ASSERT_EQ(messages.Texts().size(), 1u);
    EXPECT_NE(messages.Texts().front().find("нет прав на запись (EACCES"), std::string::npos)
        << messages.Texts().front();
    EXPECT_NE(messages.Texts().front().find("Прежний файл не изменен"), std::string::npos);
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"doc.mrv"});
}

TEST_F(DocumentIOTest, DamagedFilesGiveAMessageAndNeverCrash) {
    BuildDocument();
    const std::string good = dir + "/good.mrv";
    ASSERT_TRUE(data.SaveDocument(good));
    const std::string bytes = ReadAll(good);
    const std::string bad = dir + "/bad.mrv";

    std::vector<std::string> damaged;
    for (std::size_t cut : {std::size_t(0), std::size_t(100), std::size_t(512), std::size_t(4096),
                            bytes.size() / 2, bytes.size() - 1})
        damaged.push_back(bytes.substr(0, cut));
    cv::RNG rng(5);
    std::string noise(bytes.size(), '\0');
    for (char& c : noise)
        c = static_cast<char>(rng.uniform(0, 256));
    damaged.push_back(noise);
    std::string header = bytes.substr(0, 512) + noise.substr(512);  // a sound header over noise
    damaged.push_back(header);

    for (std::size_t k = 0; k < damaged.size(); ++k) {
        SCOPED_TRACE(k);
        WriteAll(bad, damaged[k]);
        ClearDocument();
        messages.Clear();
        if (!data.LoadDocument(bad)) {
            EXPECT_TRUE(data.docPath.empty());
        }
        EXPECT_FALSE(messages.Texts().empty());
    }
}

// Missing or odd streams: what can be read is read, and the user is told
// what could not.
TEST_F(DocumentIOTest, MissingStreamsAreNamedAndTheRestIsRead) {
    BuildDocument();
    const std::string good = dir + "/good.mrv";
    ASSERT_TRUE(data.SaveDocument(good));
    const Streams all = ReadStreams(good);
    const std::string pic1 = photos.pages.front()->pagePicture->GetStreamName();

    struct Case {
        std::string name;
        std::function<void(Streams&)> change;
        bool opens;
        int pages;              // pages with a picture afterwards
        std::string mentioned;  // in the message; empty: no message
    };
    const std::string count = "<ManagCount>2</ManagCount>";
    const std::vector<Case> cases{
        {"no commonData", [](Streams& s) { s.erase("commonData"); }, false, 0, "Failed"},
        {"no second page", [](Streams& s) { s.erase("xml2"); }, true, 1, "xml2"},
        {"no picture of the first page", [&](Streams& s) { s.erase(pic1); }, true, 1, "xml1"},
        {"page text not a page",
         [](Streams& s) { s["xml1"] = "<?xml version=\"1.0\"?>\n<name>\n</name>\n"; }, true, 1,
         "xml1"},
        // Present but no XML at all: left out like a missing page, with why.
        {"page text of garbage", [](Streams& s) { s["xml1"] = "garbage"; }, true, 1,
         "снимок 1 (поток xml1): в тексте нет ни одного элемента XML"},
        {"no Plan and no notes",
         [](Streams& s) {
             s.erase("Plan");
             s.erase("info");
         },
         true, 2, ""},
        {"a huge page count",
         [&](Streams& s) {
             std::string& c = s["commonData"];
             c.replace(c.find(count), count.size(), "<ManagCount>100000</ManagCount>");
         },
         true, 2, "100000"},
        // A count lower than the page streams gives way to them.
        {"a page count lower than the streams",
         [&](Streams& s) {
             std::string& c = s["commonData"];
             c.replace(c.find(count), count.size(), "<ManagCount>1</ManagCount>");
         },
         true, 2, "(ManagCount = 1) меньше"},
        // A count that cannot be true is named, and the pages present are read.
        {"a negative page count",
         [&](Streams& s) {
             std::string& c = s["commonData"];
             c.replace(c.find(count), count.size(), "<ManagCount>-7</ManagCount>");
         },
         true, 2, "ManagCount"},
        {"a page count that is not a number",
         [&](Streams& s) {
             std::string& c = s["commonData"];
             c.replace(c.find(count), count.size(), "<ManagCount>abc</ManagCount>");
         },
         true, 2, "ManagCount"},
        {"no page count",
         [&](Streams& s) {
             std::string& c = s["commonData"];
             c.erase(c.find(count), count.size());
         },
         true, 2, "ManagCount"},
        // Nothing can be trusted without the settings block.
        {"settings without their block",
         [](Streams& s) {
             s["commonData"] =
                 "<?xml version=\"1.0\"?>\n<name>\n<ManagCount>2</ManagCount>\n</name>\n";
         },
         false, 0, "No Xml3Data"},
        {"settings of garbage", [](Streams& s) { s["commonData"] = "\x01\xff garbage"; }, false, 0,
         "Empty loadList"},
        {"settings of garbage with tags",
         [](Streams& s) { s["commonData"] = "<a><b>c</b>\n<<>>x</q>"; }, false, 0, "No Xml3Data"},
        {"settings cut mid-line",
         [](Streams& s) {
             std::string& c = s["commonData"];
             c.resize(c.find("<nodeSize>") + 5);
         },
         false, 0, "No Xml3Data"},
        // A stream whose name was damaged is all that can be told of it.
        {"notes under a damaged name",
         [](Streams& s) {
             s["inFo"] = s["info"];
             s.erase("info");
         },
         true, 2, "\"inFo\" (имя неизвестно"},
        // Every part lost: refused, not opened empty.
        {"nothing readable",
         [](Streams& s) {
             for (const char* name : {"xml1", "xml2", "Plan", "info"})
                 s.erase(name);
         },
         false, 0, "ничего не удалось прочитать"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Streams streams = all;
        c.change(streams);
        const std::string path = dir + "/changed.mrv";
        WriteStreams(path, streams);
        ClearDocument();
        messages.Clear();
        EXPECT_EQ(data.LoadDocument(path), c.opens);
        if (c.opens) {
            EXPECT_EQ(PagesWithPicture(), c.pages);
        }
        if (c.mentioned.empty()) {
            EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        } else {
            ASSERT_EQ(messages.Texts().size(), 1u);
            EXPECT_NE(messages.Texts().front().find(c.mentioned), std::string::npos)
                << messages.Texts().front();
        }
        if (!c.opens) {
            // Which document, and that it is not one this program can read.
            EXPECT_EQ(
                messages.Texts().front().rfind("Не удалось открыть документ\n" + path + "\n", 0),
                0u)
                << messages.Texts().front();
            EXPECT_TRUE(data.docPath.empty());
        }
        if (c.opens) {
            EXPECT_EQ(data.ManagCount, c.pages);
        }
    }
}

// Opening reads the pictures' headers, never their pixels, and the pictures
// hold the stream's bytes themselves: two pages naming one stream share one
// buffer.
TEST_F(DocumentIOTest, OpeningDecodesNoPhotoAndPicturesShareTheStreamBytes) {
    BuildDocument();
    const std::string path = dir + "/doc.mrv";
    ASSERT_TRUE(data.SaveDocument(path));
    Streams streams = ReadStreams(path);
    const std::string pic1 = photos.pages.front()->pagePicture->GetStreamName();
    const std::string pic2 = photos.pages.back()->pagePicture->GetStreamName();
    std::string& page2 = streams["xml2"];
    for (std::size_t at; (at = page2.find(pic2)) != std::string::npos;)
        page2.replace(at, pic2.size(), pic1);
    streams.erase(pic2);
    WriteStreams(path, streams);

    ClearDocument();
    const auto decodes = EncodedPicture::DecodeCount();
    ASSERT_TRUE(data.LoadDocument(path));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    EXPECT_EQ(EncodedPicture::DecodeCount(), decodes);
    const auto a = photos.pages.front()->pagePicture->GetSharedPictureBytes();
    const auto b = photos.pages.back()->pagePicture->GetSharedPictureBytes();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(*a, ReadAll(photoPaths[0]));
    // The two pictures and a and b: nothing else holds them once the file is
    // closed.
    EXPECT_EQ(a.use_count(), 4);
}

// A photo the program cannot show keeps its page and its points; the reader
// names it, and saving writes its bytes back unchanged.
TEST_F(DocumentIOTest, PhotosThatCannotBeShownKeepTheirPagesAndAreSavedBack) {
    BuildDocument();
    const std::string good = dir + "/good.mrv";
    ASSERT_TRUE(data.SaveDocument(good));
    const Streams all = ReadStreams(good);
    const std::string pic2 = photos.pages.back()->pagePicture->GetStreamName();
    const int nodes = photos.pages.back()->CountMapNodes();
    const std::string& photo = all.at(pic2);
    struct Case {
        const char* name;
        std::string bytes;
        std::string problem;
    };
    const Case cases[] = {
        {"cut", photo.substr(0, photo.size() / 3), "файл рисунка обрезан"},
        {"random bytes", crafted::Encoded(crafted::Noise(8, 8), "BMP").substr(40) + "noise",
         "это не рисунок JPEG, BMP, GIF, TIFF или PNG"},
        {"claims 65000 x 65000", crafted::JpegClaiming(65000, 65000),
         "размер 65000x65000 больше допустимого (200 мегапикселей)"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Streams streams = all;
        streams[pic2] = k.bytes;
        const std::string path = dir + "/damaged.mrv";
        WriteStreams(path, streams);
        ClearDocument();
        messages.Clear();
        ASSERT_TRUE(data.LoadDocument(path));
        ASSERT_EQ(messages.Texts().size(), 1u);
        EXPECT_EQ(
            messages.Texts().front(),
            "Не удалось прочитать из документа:\nснимок 2 (IMG_002.JPG): рисунок не читается, " +
                k.problem);
        EXPECT_EQ(data.ManagCount, 2);
        EXPECT_EQ(PagesWithPicture(), 2);
        EXPECT_EQ(photos.pages.back()->CountMapNodes(), nodes);
        EXPECT_EQ(photos.pages.back()->pagePicture->GetPictureBytes(), k.bytes);

        messages.Clear();
        const std::string again = dir + "/again.mrv";
        ASSERT_TRUE(data.SaveDocument(again));
        EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
        const Streams saved = ReadStreams(again);
        ASSERT_EQ(saved.count(pic2), 1u);
        EXPECT_EQ(saved.at(pic2), k.bytes) << "saved back unchanged";
        EXPECT_EQ(saved.size(), all.size());
    }
}

namespace {

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"); 0 when absent.
long StatusKb(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0)
            return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    return 0;
}

}  // namespace

// Every kind of damage the storage and document tests make, through the real
// reader: a damaged document is either refused with a message naming it, or
// opened with every lost part named and nothing named that was not lost. It
// never opens silently empty.
TEST_F(DocumentIOTest, EveryDamagedDocumentIsRefusedOrOpensWithItsLossesNamed) {
    // The peak is measured from here: the tests run before this one in the
    // same process, and what they left resident, are not this reader's.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long startKb = StatusKb("VmRSS");
    BuildDocument();
    const std::string good = dir + "/good.mrv";
    ASSERT_TRUE(data.SaveDocument(good));
    const std::string bytes = ReadAll(good);
    const Streams all = ReadStreams(good);
    const std::string pic1 = photos.pages.front()->pagePicture->GetStreamName();
    const std::string pic2 = photos.pages.back()->pagePicture->GetStreamName();

    // The parts as the sound file gives them.
    ClearDocument();
    ASSERT_TRUE(data.LoadDocument(good));
    ASSERT_TRUE(messages.Texts().empty());
    struct PageParts {
        std::string name;  // of its picture stream
        int nodes, monos;
        std::string file;  // of its photo
    };
    auto pageParts = [](const Manag* p) {
        const std::string path = p->pagePicture->GetFilePath();
        return PageParts{p->name, p->CountMapNodes(), p->CountMonoNodes(),
                         path.substr(path.rfind('/') + 1)};
    };
    const PageParts sound[2] = {pageParts(photos.pages.front()), pageParts(photos.pages.back())};
    ASSERT_NE(sound[0].name, sound[1].name);
    const std::size_t planObjects = plans.Plan(1).drawList.size();
    const std::string notes = data.notes;
    ASSERT_GT(planObjects, 0u);

    auto le32 = [](std::string& b, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<char>(v >> (8 * i));
    };
    auto rd32 = [](const std::string& b, std::size_t at) {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
        return v;
    };
    auto withStreams = [&](const std::function<void(Streams&)>& change) {
        Streams s = all;
        change(s);
        const std::string path = dir + "/made.mrv";
        WriteStreams(path, s);
        return ReadAll(path);
    };
    // The settings with one element's text replaced.
    auto setting = [&](const std::string& name, const std::string& value) {
        return withStreams([&](Streams& s) {
            std::string& c = s["commonData"];
            const auto from = c.find("<" + name + ">");
            const auto to = c.find("</" + name + ">");
            ASSERT_LT(from, to) << name;
            c.replace(from, to - from, "<" + name + ">" + value);
        });
    };

    struct Case {
        std::string what;
        std::string bytes;
        // Damage the reader cannot see (a changed digit, a changed pixel, a
        // side too large to be true) may open whole without a word.
        bool mustTell = true;
    };
    std::vector<Case> cases;
    // Truncations.
    for (std::size_t cut :
         {std::size_t(0), std::size_t(1), std::size_t(100), std::size_t(511), std::size_t(512),
          std::size_t(1024), std::size_t(4096), bytes.size() / 4, bytes.size() / 2,
          bytes.size() - 513, bytes.size() - 1})
        cases.push_back({"cut at " + std::to_string(cut), bytes.substr(0, cut)});
    // Each header field, zeroed and filled.
    const std::pair<std::size_t, std::size_t> fields[] = {
        {0x00, 8}, {0x18, 2}, {0x1A, 2}, {0x1C, 2}, {0x1E, 2}, {0x20, 2}, {0x2C, 4},
        {0x30, 4}, {0x38, 4}, {0x3C, 4}, {0x40, 4}, {0x44, 4}, {0x48, 4}, {0x4C, 4}};
    for (const auto& [at, size] : fields)
        for (char fill : {'\0', '\xFF', '\x7F'}) {
            std::string b = bytes;
            std::fill_n(b.begin() + static_cast<std::ptrdiff_t>(at), size, fill);
            // Fields the reader does not need (versions, unused tables) may
            // be anything.
            cases.push_back({"header field " + std::to_string(at) + " filled with " +
                                 std::to_string(static_cast<unsigned char>(fill)),
                             b, false});
        }
    // Chains that loop: the directory's first sector and a big stream's.
    {
        // Where sector s's successor is kept (512-byte sectors, the first
        // 109 allocation sectors listed in the header).
        auto fatEntry = [&](std::uint32_t sector) {
            return 512 + rd32(bytes, 0x4C + 4 * (sector / 128)) * 512u + (sector % 128) * 4;
        };
        const std::uint32_t dirStart = rd32(bytes, 0x30);
        std::string b = bytes;
        le32(b, fatEntry(dirStart), dirStart);
        cases.push_back({"directory chain loops", b});
        std::u16string wide;
        for (char c : pic1)
            wide += static_cast<char16_t>(static_cast<unsigned char>(c));
        const std::string entryName(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
        const std::size_t entry = bytes.find(entryName);
        ASSERT_NE(entry, std::string::npos);
        const std::uint32_t start = rd32(bytes, entry + 0x74);
        std::string loop = bytes;
        le32(loop, fatEntry(start), start);
        cases.push_back({"picture chain loops", loop});
        std::string size = bytes;
        le32(size, entry + 0x78, 0x7FFFFFF0u);
        cases.push_back({"picture size beyond the file", size});
    }
    // Bad counts and sides.
    for (const char* bad : {"-5", "abc", "0", "1", "3", "100000", "1e300", ""})
        cases.push_back({std::string("page count ") + bad, setting("ManagCount", bad)});
    for (const char* bad : {"-1.7", "0", "nan", "1e308", "x"})
        cases.push_back(
            {std::string("side ") + bad, setting("dABi", bad), std::string(bad) != "1e308"});
    // Bad settings streams.
    cases.push_back({"settings without their block", withStreams([](Streams& s) {
                         s["commonData"] = "<name>\n<ManagCount>2</ManagCount>\n</name>\n";
                     })});
    cases.push_back({"settings cut mid-line", withStreams([](Streams& s) {
                         s["commonData"].resize(s["commonData"].size() / 2);
                     })});
    cases.push_back({"settings of garbage",
                     withStreams([](Streams& s) { s["commonData"] = "\x01\x02garbage"; })});
    // Bad pictures.
    for (const std::string& pic : {pic1, pic2}) {
        cases.push_back({"picture emptied", withStreams([&](Streams& s) { s[pic].clear(); })});
        cases.push_back({"picture cut in half",
                         withStreams([&](Streams& s) { s[pic].resize(s[pic].size() / 2); })});
        cases.push_back({"picture of noise", withStreams([&](Streams& s) {
                             cv::RNG rng(3);
                             for (char& c : s[pic])
                                 c = static_cast<char>(rng.uniform(0, 256));
                         })});
    }
    // Random damage over a fixed seed: bytes anywhere, and two bit flips in
    // the directory's sector.
    std::mt19937 rng(11);
    for (int round = 0; round < 60; ++round) {
        std::string b = bytes;
        const int flips = 1 + static_cast<int>(rng() % 8);
        for (int i = 0; i < flips; ++i)
            b[rng() % b.size()] = static_cast<char>(rng());
        cases.push_back({"random bytes, round " + std::to_string(round), b, false});
    }
    const std::size_t dirAt = 512 + rd32(bytes, 0x30) * 512u;
    for (int round = 0; round < 60; ++round) {
        std::string b = bytes;
        for (int i = 0; i < 2; ++i)
            b[dirAt + rng() % 512] ^= static_cast<char>(1u << (rng() % 8));
        cases.push_back({"directory bit flips, round " + std::to_string(round), b, false});
    }

    const std::string path = dir + "/damaged.mrv";
    int refused = 0, partial = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(path, c.bytes);
        ClearDocument();
        messages.Clear();
        const bool opened = data.LoadDocument(path);
        std::string said;
        for (const std::string& t : messages.Texts())
            said += t + "\n";
        // A Plan or notes stream that lost its name can only be told as a
        // stream the reader does not know.
        const bool unknownStream = said.find("имя неизвестно") != std::string::npos;
        // A page whose picture cannot be shown keeps its points and bytes: it
        // is named as unreadable, not as lost.
        std::string saidLost;
        {
            std::istringstream lines(said);
            for (std::string line; std::getline(lines, line);)
                if (line.find(": рисунок не читается") == std::string::npos)
                    saidLost += line + "\n";
        }
        auto named = [&](const std::string& what) {
            return saidLost.find(what) != std::string::npos;
        };
        if (!opened) {
            ++refused;
            ASSERT_FALSE(messages.Texts().empty());
            EXPECT_NE(said.find("Не удалось открыть документ\n" + path + "\n"), std::string::npos)
                << said;
            EXPECT_TRUE(data.docPath.empty());
            continue;
        }
        EXPECT_EQ(data.docPath, path);
        ASSERT_EQ(photos.pages.size(), 2u);
        bool complete = true;
        for (int k = 0; k < 2; ++k) {
            // The page read from stream k + 1, wherever it now stands.
            const Manag* page = nullptr;
            for (const Manag* p : photos.pages)
                if (p->pagePicture->HasPicture() && p->name == sound[k].name)
                    page = p;
            const bool lost = !page || page->CountMapNodes() != sound[k].nodes ||
                              page->CountMonoNodes() != sound[k].monos;
            // A page left out is named by its stream; a photo read, by its
            // file as the photo list shows it.
            const std::string name = "снимок " + std::to_string(k + 1);
            const std::string file = sound[k].name.substr(0, sound[k].name.find('*'));
            const bool inRange = named("снимки 1..") || (k == 1 && named("снимки 2.."));
            const bool stream = named(name + " (поток xml") || named(name + " (нет потока xml");
            // A photo whose picture cannot be read is named by its file alone.
            const bool photo = named("(" + file + "): ") || named("снимок (" + sound[k].file + "): ");
            // A damaged part the reader still took whole is named with its
            // damage, though nothing of it is lost.
            const bool damaged = named(name + " (поток xml" + std::to_string(k + 1) + "): ");
            if (lost)
                EXPECT_TRUE(stream || photo || inRange) << name << "\n" << said;
            else
                EXPECT_TRUE(!(stream || photo || inRange) || damaged) << name << "\n" << said;
            complete = complete && !lost;
        }
        const bool planLost = plans.Plan(1).drawList.size() != planObjects;
        const bool notesLost = data.notes.empty() != notes.empty();
        if (!unknownStream) {
            const bool planNamed = named("план") || named("План");
            EXPECT_TRUE(planLost ? planNamed : !planNamed || named("план (поток Plan): ")) << said;
            EXPECT_TRUE(notesLost ? named("заметки")
                                  : !named("заметки") || named("заметки (поток info): "))
                << said;
        }
        complete = complete && !planLost && !notesLost;
        if (!complete)
            ++partial;
        if (c.mustTell) {
            EXPECT_FALSE(messages.Texts().empty()) << "opened without a word";
        }
    }
    // The table reaches both outcomes.
    EXPECT_GT(refused, 10);
    EXPECT_GT(partial, 5);
    // No damage makes the reader take memory beyond bounds: the rise of the
    // process's peak over this test, documents of a few hundred kilobytes
    // each.
    const long peakKb = StatusKb("VmHWM");
    EXPECT_GT(peakKb, 0);
    EXPECT_LT(peakKb - startKb, 1024L * 1024) << "peak memory, kB";
}

// Distance dimensions on a photo and on the Plan come back on their own page
// and plan, between the same points, with the same lengths.
TEST_F(DocumentIOTest, DimensionsComeBackBetweenTheSamePointsWithTheirLengths) {
    BuildDocument();
    data.iZnak = 3;
    Manag* a = photos.pages.front();
    Manag* b = photos.pages.back();
    ManagPlan& plan = plans.Plan(1);
    Orientir* own = a->FindOrientir();
    Orientir* onPlan = Manag::FirstOrientir(plan.nodeList);
    ASSERT_TRUE(own && onPlan);
    MapNode* mono = a->FindMapNodeMono(1);
    auto add = [](ShapeList& list, bool planSide, MapNode* p, MapNode* q, PointD click) {
        auto* d = new DimLine;
        d->bPlan = planSide;
        d->nodeA = p;
        d->nodeB = q;
        list.Add(d);
        d->MeasureOnPhoto();
        d->ComputeLegs(click);
        return d;
    };
    std::vector<std::string> labels{
        add(a->nodeList, false, a->FindMapNode(&b->nodeList, 1), a->FindMapNode(&b->nodeList, 3),
            PointD{400, 500})
            ->label,
        add(a->nodeList, false, mono, own->CornerById(-2), PointD{100, 100})->label,
    };
    for (DimLine* d : {add(plan.drawList, true, plan.FindPlanNode(a->FindMapNode(&b->nodeList, 2)),
                           plan.FindPlanNode(a->FindMapNode(&b->nodeList, 3)), PointD{0, 3}),
                       add(plan.drawList, true, onPlan->CornerById(-1), plan.FindPlanNode(mono),
                           PointD{-2, 2})}) {
        d->SetOwner(&plan.nodeList);
        labels.push_back(d->label);
    }
    for (const std::string& l : labels)
        ASSERT_FALSE(l.empty());

    const std::string path = dir + "/размеры.mrv";
    ASSERT_TRUE(data.SaveDocument(path));
    const Streams saved = ReadStreams(path);
    ClearDocument();
    ASSERT_TRUE(data.LoadDocument(path));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    std::vector<std::string> read;
    std::vector<DimLine*> dims;
    for (Shape* s : photos.pages.front()->nodeList)
        if (auto* d = dynamic_cast<DimLine*>(s))
            dims.push_back(d);
    for (Shape* s : plans.Plan(1).drawList)
        if (auto* d = dynamic_cast<DimLine*>(s))
            dims.push_back(d);
    for (DimLine* d : dims) {
        read.push_back(d->label);
        // Each length is that of the reopened points.
        const std::optional<Point3D> p = d->EndOnPlan(d->nodeA), q = d->EndOnPlan(d->nodeB);
        ASSERT_TRUE(p && q);
        EXPECT_NEAR(d->length, scene::Distance(*p, *q), 1e-12);
    }
    EXPECT_EQ(read, labels);
    EXPECT_EQ(dims.size() > 1 ? dims[1]->nodeA : nullptr, photos.pages.front()->FindMapNodeMono(1));
    const std::string again = dir + "/размеры2.mrv";
    ASSERT_TRUE(data.SaveDocument(again));
    EXPECT_EQ(ReadStreams(again), saved);
}

namespace {

OrientLine* LineOf(PhotoSet& photos) {
    for (Manag* p : photos.pages)
        if (OrientLine* line = p->FindOrientLine())
            return line;
    return nullptr;
}

}  // namespace

// A stitch line comes back between the same two points; one that names a
// point the page lacks, or no partner photo, is left out and named, and the
// rest of the document is read.
TEST_F(DocumentIOTest, StitchLinesComeBackAndADamagedOneIsNamed) {
    BuildDocument();
    Manag* a = photos.pages.front();
    Manag* b = photos.pages.back();
    auto* line = new OrientLine;
    for (int n : {1, 3}) {
        MapNode* node = a->FindMapNode(&b->nodeList, n);
        ASSERT_NE(node, nullptr);
        (line->points.empty() ? line->nodeA : line->nodeB) = node;
        DimPoint p;
        p.x = node->position.x;
        p.y = node->position.y;
        line->points.push_back(p);
    }
    line->SetColor(10, 20, 30);
    a->nodeList.Add(line);
    const std::string good = dir + "/сшивка.mrv";
    ASSERT_TRUE(data.SaveDocument(good));
    const Streams all = ReadStreams(good);
    std::string withLine;
    for (const auto& [name, text] : all)
        if (text.find("OrientLine") != std::string::npos)
            withLine = name;
    ASSERT_FALSE(withLine.empty());

    ClearDocument();
    ASSERT_TRUE(data.LoadDocument(good));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    OrientLine* read = LineOf(photos);
    ASSERT_NE(read, nullptr);
    ASSERT_TRUE(read->HasBothEnds());
    EXPECT_EQ(read->nodeA->number, 1);
    EXPECT_EQ(read->nodeB->number, 3);
    EXPECT_EQ(read->points[1].x, read->nodeB->position.x);
    EXPECT_EQ(read->rc, 10);
    EXPECT_EQ(read->bc, 30);
    int nodes = 0;
    for (Manag* p : photos.pages)
        nodes += p->CountMapNodes();
    const std::size_t planObjects = plans.Plan(1).drawList.size();

    // A value of the stored line (the points carry some of the same names).
    auto replaced = [&](const std::string& from, const std::string& to) {
        return [=](std::string& text) {
            const auto at = text.find(from, text.find("\"OrientLine\""));
            ASSERT_NE(at, std::string::npos) << from;
            text.replace(at, from.size(), to);
        };
    };
    struct Case {
        const char* what;
        std::function<void(std::string&)> change;
    };
    const Case cases[] = {
        {"an end that is no point of the page",
         replaced("<nodeNumber2>3</nodeNumber2>", "<nodeNumber2>99</nodeNumber2>")},
        {"no partner photo",
         [&](std::string& text) {
             replaced("<zavodNumber>", "<zavod>")(text);
             replaced("</zavodNumber>", "</zavod>")(text);
         }},
        {"a partner photo that does not exist", replaced("<zavodNumber>", "<zavodNumber>7")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Streams streams = all;
        c.change(streams[withLine]);
        if (HasFatalFailure())
            return;
        const std::string path = dir + "/повреждена.mrv";
        WriteStreams(path, streams);
        ClearDocument();
        messages.Clear();
        ASSERT_TRUE(data.LoadDocument(path));
        EXPECT_EQ(LineOf(photos), nullptr);
        ASSERT_EQ(messages.Texts().size(), 1u);
        EXPECT_NE(messages.Texts()[0].find("линия сшивки"), std::string::npos)
            << messages.Texts()[0];
        int nodesNow = 0;
        for (Manag* p : photos.pages)
            nodesNow += p->CountMapNodes();
        EXPECT_EQ(nodesNow, nodes);
        EXPECT_EQ(plans.Plan(1).drawList.size(), planObjects);
        EXPECT_EQ(PagesWithPicture(), 2);
    }
}
