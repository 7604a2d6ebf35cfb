/*
 * Tests fragment files written and read by ManagS with BmpRectFrag, along with the fragment
 * library folders. Pictures are written with a fixed last-write time, so every stream name is
 * known in advance as the file name, '*' and that time. An external olefile script lists each
 * stream with its size and MD5 and dumps the description, and FragmentElement builds the expected
 * description byte for byte. The tests cover the layout of a written file, shared streams for
 * equal pictures, names outside Windows-1251 and the refusal of damaged, huge or foreign files and
 * impossible sizes. They also cover anchor nodes and clones, opening the user library and reading
 * every installed library file.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QImage>
#include <QProcess>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utime.h>
#include <vector>

#include "document/DocStorage.h"
#include "document/ProjectData.h"
#include "fragments/BmpRectFrag.h"
#include "fragments/FragmentLibrary.h"
#include "fragments/ManagS.h"
#include "model/BmpRect.h"
#include "model/MapNode.h"
#include "model/ShapeRegistry.h"
#include "platform/Cp1251.h"
#include "platform/Desktop.h"
#include "platform/FileIO.h"
#include "platform/Folders.h"
#include "platform/MessageBox.h"
#include "tests/document/DocumentFiles.h"
#include "tests/model/CraftedPictures.h"
#include "tests/support/TestEnvironment.h"

namespace {

// PictureFile sets this as both the access and the modification time. It appears after '*' in
// every expected stream name, as in "знак.png*1700000000".
constexpr long kTime = 1700000000;  // the pictures' last-write time

// Every stream of a compound file read by Debian's olefile, strictly, as
// "name<TAB>size<TAB>md5" lines, then the "xml" stream's bytes in hex: an
// independent reader of the container.
const char* kOleDump = R"PY(
import sys, hashlib, olefile
sys.stdout.reconfigure(encoding='utf-8')
ole = olefile.OleFileIO(sys.argv[1], raise_defects=olefile.DEFECT_INCORRECT)
for entry in sorted(ole.listdir(streams=True, storages=False)):
    data = ole.openstream(entry).read()
    print('%s\t%d\t%s' % ('/'.join(entry), len(data), hashlib.md5(data).hexdigest()))
print(ole.openstream('xml').read().hex())
)PY";

// Lowercase hex, the same form as the script's hexdigest(), so the lines compare as strings.
std::string Md5(const std::string& bytes) {
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Md5)
        .toHex()
        .toStdString();
}

// Lowercase like Python's bytes.hex(), matching the script's last line.
std::string Hex(const std::string& bytes) {
    return QByteArray::fromStdString(bytes).toHex().toStdString();
}

// A solid-colour PNG; a different size or colour gives different bytes, which the tests rely on to
// tell pictures apart.
std::string PngBytes(int w, int h, QRgb colour) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return crafted::Encoded(image, "PNG");
}

// The element of one fragment as the program writes it, every line ended by
// a line feed.
std::string FragmentElement(const std::string& name, const std::string& scale,
                            const std::string& scaley) {
    // Each DimPoint carries nodeNumber and both pages at -1000.
    auto point = [](const char* tag, const char* x) {
        return std::string("<") + tag + ">\n<DimPoint>\n<x>" + x +
               "</x>\n<y>0</y>\n<z>0</z>\n<nodeNumber>-1000</nodeNumber>\n"
               "<page1>-1000</page1>\n<page2>-1000</page2>\n</DimPoint>\n</" +
               tag + ">\n";
    };
    // The element order and the line feeds are fixed because the expected description is compared
    // byte for byte. scale and scaley go in as text, so the caller chooses their exact form.
    return "<Object type=\"BmpRect\">\n<orientNumber>1</orientNumber>\n<name>" + name +
           "</name>\n<smx>0.0000000000</smx>\n<smy>0.0000000000</smy>\n<scale>" + scale +
           "</scale>\n<scaley>" + scaley + "</scaley>\n<fsc>1</fsc>\n" + point("vecBeg", "0") +
           point("vecEnd", "10") + "</Object>\n";
}

class FragmentFileTest : public ::testing::Test {
protected:
    // Each test writes into its own new temporary folder.
    void SetUp() override {
        RegisterPictureShapes();
        RegisterFragmentShapes();
        ProjectDataInstance() = ProjectData{};
        dir = testenv::NewTempDir("fragfiles");
    }
    // A picture file with a fixed last-write time, so its stream name is known.
    std::string PictureFile(const std::string& name, const std::string& bytes) {
        const std::string path = dir + "/" + name;
        EXPECT_TRUE(platform::WriteFileAtomic(path, bytes));
        // Access and modification time both set to kTime.
        utimbuf t{kTime, kTime};
        ::utime(path.c_str(), &t);
        return path;
    }
    // What the creation page does: a picture file, a length and a width.
    bool WriteFromPicture(const std::string& picture, double lengthMm, double widthMm,
                          const std::string& target) {
        // The fragment is deleted here only when its picture fails to load, since it was never
        // handed to the manager.
        auto* f = new BmpRectFrag;
        if (!f->LoadPictureFile(picture)) {
            delete f;
            return false;
        }
        ManagS m;
        m.AddShape(f);
        // A width of 0 lets the height follow the picture's proportions, as the first test checks.
        m.SetFragmentSize(lengthMm, widthMm);
        return m.SaveFragmentFile(target);
    }
    // Writes the script on every call and runs it on path. It returns the stream lines in sorted
    // order, then the description's hex, with empty lines dropped.
    std::vector<std::string> OleDump(const std::string& path) {
        const std::string script = dir + "/oledump.py";
        EXPECT_TRUE(platform::WriteFileAtomic(script, kOleDump));
        QProcess p;
        p.start("/usr/bin/python3", {QString::fromStdString(script), QString::fromStdString(path)});
        // A 60-second limit, so a hung script fails the test.
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        std::vector<std::string> lines;
        for (const QByteArray& line : p.readAllStandardOutput().split('\n'))
            if (!line.isEmpty())
                lines.push_back(line.toStdString());
        return lines;
    }

    ShapeRegistry::Scope scope;
    platform::MessageRecorder messages;
    std::string dir;
};

TEST_F(FragmentFileTest, AWrittenFileHasTheLayoutOfTheFormatAndReadsBackAtItsSize) {
    // 300 by 100 pixels, written at 600 mm long with no width given.
    const std::string bytes = PngBytes(300, 100, 0xFFCC2222);
    const std::string picture = PictureFile("знак.png", bytes);
    const std::string path = dir + "/знак.frag";
    ASSERT_TRUE(WriteFromPicture(picture, 600, 0, path));
    EXPECT_TRUE(messages.Texts().empty());

    const std::string name = "знак.png*1700000000";
    // scaley 1 is the file's "not given" value. The whole description is converted to Windows-1251
    // because that is how the stream is stored.
    const std::string xml =
        platform::Utf8ToCp1251("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<name>\n" +
                               FragmentElement(name, "600", "1") + "</name>\n");
    // The independent reader sees exactly two streams: the description and
    // the picture file's bytes, unchanged.
    const std::vector<std::string> dump = OleDump(path);
    ASSERT_EQ(dump.size(), 3u);
    // "xml" sorts before the Cyrillic picture name, since 'x' has a lower code point than 'з'.
    EXPECT_EQ(dump[0], "xml\t" + std::to_string(xml.size()) + "\t" + Md5(xml));
    EXPECT_EQ(dump[1], name + "\t" + std::to_string(bytes.size()) + "\t" + Md5(bytes));
    EXPECT_EQ(dump[2], Hex(xml));

    ManagS m;
    ASSERT_TRUE(m.LoadFragmentFile(path));
    EXPECT_TRUE(messages.Texts().empty());
    BmpRectFrag* f = m.FirstFragment();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetPictureBytes(), bytes);
    EXPECT_EQ(f->GetStreamName(), name);
    EXPECT_DOUBLE_EQ(f->GetLengthMm(), 600);
    // 600 mm is 0.6 units. The height follows the picture: 0.6 × 100 / 300 = 0.2.
    EXPECT_DOUBLE_EQ(f->imageWidth, 0.6);
    EXPECT_DOUBLE_EQ(f->imageHeight, 0.2) << "the height follows the picture";
    // A freshly read fragment has no anchor offset and an fsc of 1.
    EXPECT_EQ(f->GetAnchorOffset().x, 0);
    EXPECT_EQ(f->fsc, 1);
    EXPECT_DOUBLE_EQ(m.GetFragmentLength(), 600);
    EXPECT_TRUE(m.HasPicture());
    ASSERT_EQ(m.DrawingList().size(), 1u);
    EXPECT_NE(m.DrawingList().front(), f) << "the drawing list holds copies";

    // A width given is kept.
    ASSERT_TRUE(WriteFromPicture(picture, 600, 150, path));
    ManagS again;
    ASSERT_TRUE(again.LoadFragmentFile(path));
    EXPECT_DOUBLE_EQ(again.FirstFragment()->imageHeight, 0.15);
    EXPECT_EQ(OleDump(path)[2],
              Hex(platform::Utf8ToCp1251("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n"
                                         "<name>\n" +
                                         FragmentElement(name, "600", "150") + "</name>\n")));
}

TEST_F(FragmentFileTest, PicturesOfOneNameGetStreamsOfTheirOwnUnlessTheirBytesAreEqual) {
    // Two folders hold "a.png" of the same time: different pictures.
    std::filesystem::create_directories(dir + "/one");
    std::filesystem::create_directories(dir + "/two");
    const std::string red = PngBytes(20, 10, 0xFFFF0000), blue = PngBytes(20, 10, 0xFF0000FF);
    // a1 and a3 hold the same red bytes under the same name and time, while a2 has the same name
    // and time but blue bytes.
    const std::string a1 = PictureFile("one/a.png", red);
    const std::string a2 = PictureFile("two/a.png", blue);
    const std::string a3 = PictureFile("a.png", red);
    ManagS m;
    for (const std::string& p : {a1, a2, a3}) {
        auto* f = new BmpRectFrag;
        ASSERT_TRUE(f->LoadPictureFile(p));
        // Gives each fragment a length of 1000 mm.
        f->widthFactor = 1000;
        m.AddShape(f);
    }
    const std::string path = dir + "/three.frag";
    ASSERT_TRUE(m.SaveFragmentFile(path));
    EXPECT_TRUE(m.IsEmpty()) << "writing empties the manager";

    const std::vector<std::string> dump = OleDump(path);
    // The two red pictures share one stream; the blue one gets its own stream under a different
    // name.
    ASSERT_EQ(dump.size(), 4u) << "xml and two pictures: the equal ones share";
    ManagS back;
    ASSERT_TRUE(back.LoadFragmentFile(path));
    std::vector<std::string> names, contents;
    // Fragments read back in the order they were added, so the contents go red, blue, red.
    for (Shape* s : back.nodeList) {
        auto* f = dynamic_cast<BmpRectFrag*>(s);
        ASSERT_NE(f, nullptr);
        names.push_back(f->GetStreamName());
        contents.push_back(f->GetPictureBytes());
    }
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(contents, (std::vector<std::string>{red, blue, red}));
    EXPECT_NE(names[0], names[1]);
    EXPECT_EQ(names[0], names[2]);
    EXPECT_EQ(names[0], "a.png*1700000000");
    for (const std::string& n : names)
        EXPECT_TRUE(DocStorage::CheckStreamName(n).empty()) << n;
}

// Picture names with letters Windows-1251 has and lacks: the description
// names each picture stream exactly (references for the letters it lacks),
// so every fragment reads back with its own picture; "ü" and "ß" stay apart.
TEST_F(FragmentFileTest, PictureNamesOutsideTheCodePageNameTheirStreams) {
    struct Case {
        const char* file;
        const char* stored;  // how the description writes the name
    } cases[] = {
        {"знак №1.png", "знак №1.png*1700000000"},
        {"ü.png", "&#252;.png*1700000000"},
        {"ß.png", "&#223;.png*1700000000"},
        {"中 ₽.png", "&#20013; &#8381;.png*1700000000"},
    };
    ManagS m;
    std::vector<std::string> bytes;
    for (const Case& c : cases) {
        // Each picture is one pixel taller than the last (10 to 13), so no two share bytes and
        // each must come back with its own.
        bytes.push_back(PngBytes(20, 10 + static_cast<int>(bytes.size()), 0xFF00AA00));
        auto* f = new BmpRectFrag;
        ASSERT_TRUE(f->LoadPictureFile(PictureFile(c.file, bytes.back())));
        f->widthFactor = 1000;
        m.AddShape(f);
    }
    // The target file's own name holds a letter outside the code page too.
    const std::string path = dir + "/чужие ü.frag";
    ASSERT_TRUE(m.SaveFragmentFile(path));
    const std::map<std::string, std::string> streams = docfiles::Streams(path);
    const std::string& xml = streams.at("xml");
    ManagS back;
    ASSERT_TRUE(back.LoadFragmentFile(path));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    ASSERT_EQ(back.nodeList.size(), std::size(cases));
    std::size_t i = 0;
    for (Shape* s : back.nodeList) {
        const Case& c = cases[i];
        auto* f = dynamic_cast<BmpRectFrag*>(s);
        ASSERT_NE(f, nullptr);
        // The stream name keeps the file name in full, and the storage must hold a stream of
        // exactly that name.
        const std::string name = std::string(c.file) + "*1700000000";
        EXPECT_EQ(f->GetStreamName(), name);
        EXPECT_EQ(f->GetPictureBytes(), bytes[i]) << c.file;
        EXPECT_EQ(streams.count(name), 1u) << c.file;
        // Letters missing from Windows-1251 are written as decimal code points, such as 252 for ü
        // and 20013 for 中.
        EXPECT_NE(xml.find(platform::Utf8ToCp1251("<name>" + std::string(c.stored) + "</name>")),
                  std::string::npos)
            << xml;
        ++i;
    }
}

TEST_F(FragmentFileTest, DamagedHugeOrForeignFilesAreToldInRussianAndGiveNothing) {
    // Builds a well-formed fragment whose description names stream "p*1", then fills that stream
    // with whatever bytes the case gives.
    auto fileWith = [&](const std::string& name, const std::string& picture) {
        DocStorage s;
        const std::string path = dir + "/" + name;
        s.CreateStorage(path);
        XmlDoc& xml = s.Xml();
        xml.CreateRoot("name");
        BmpRectFrag f;
        // A small valid picture, so that SaveXml has a fragment to write; it runs from the origin
        // to x 10.
        f.LoadPictureFromStream(std::make_shared<const std::string>(PngBytes(4, 4, 0xFF000000)),
                                "p*1", DimPoint{}, DimPoint{10, 0, 0});
        f.widthFactor = 500;
        f.SaveXml(xml);
        s.WriteXmlStream();
        s.CreateStream("p*1", picture);
        s.Commit();
        return path;
    };
    struct Case {
        const char* what;
        std::string path;
    };
    const std::string notCompound = dir + "/text.frag";
    ASSERT_TRUE(platform::WriteFileAtomic(notCompound, "not a compound file"));
    // Text in place of a picture, a PNG claiming 60000 by 60000 pixels, a PNG with damaged pixel
    // data, a plain text file and a path that does not exist.
    const std::vector<Case> cases = {
        {"no picture", fileWith("text-picture.frag", "просто текст")},
        {"huge picture", fileWith("huge.frag", crafted::PngClaiming(60000, 60000))},
        {"damaged pixels", fileWith("damaged.frag", crafted::PngWithDamagedPixels())},
        {"not a fragment file", notCompound},
        {"missing", dir + "/none.frag"},
    };
    for (const Case& c : cases) {
        messages.Clear();
        ManagS m;
        EXPECT_FALSE(m.LoadFragmentFile(c.path)) << c.what;
        EXPECT_TRUE(m.IsEmpty()) << c.what;
        EXPECT_FALSE(m.HasPicture()) << c.what;
        // Each failure gives exactly one message, which starts with the Russian reading-failure
        // text and carries no English error text.
        ASSERT_EQ(messages.Texts().size(), 1u) << c.what;
        const std::string text = messages.Texts()[0];
        EXPECT_EQ(text.rfind("Не удалось прочитать файл фрагмента", 0), 0u) << c.what << text;
        EXPECT_EQ(text.find("Failed"), std::string::npos) << c.what << ": " << text;
        // A failed read leaves nothing to clone.
        EXPECT_EQ(m.CloneFragmentWithAnchor(), nullptr) << c.what;
    }
}

// Sizes and places no fragment can have are refused, naming the file and the
// value; the bounds themselves and the file's "not given" (1) are taken.
TEST_F(FragmentFileTest, ImpossibleSizesAndPlacesAreRefusedNamingTheFileAndTheValue) {
    auto fileWith = [&](const std::string& file, const std::string& scale,
                        const std::string& scaley, const std::string& x) {
        std::string element = FragmentElement("p*1", scale, scaley);
        const std::string beg = "<vecBeg>\n<DimPoint>\n<x>0</x>";
        // Replaces the vecBeg x that FragmentElement writes as 0, so only the start point changes.
        element.replace(element.find(beg), beg.size(), "<vecBeg>\n<DimPoint>\n<x>" + x + "</x>");
        const std::string xml =
            "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<name>\n" + element + "</name>\n";
        const std::string path = dir + "/" + file;
        DocStorage s;
        s.CreateStorage(path);
        s.WriteStringStream(xml, "xml");
        EXPECT_TRUE(s.CreateStream("p*1", PngBytes(40, 20, 0xFF336699)));
        s.Commit();
        return path;
    };
    struct Case {
        const char* scale;
        const char* scaley;
        const char* x;
        const char* named;  // the value the message names; null when taken
    };
    // scale 0.1 passes but 0.01 does not, scaley 1000000 passes but 2e6 does not, and x -1000
    // passes but -2e6 does not. The message quotes a raw scale or scaley as written, but x as a
    // formatted number: "1e300" appears as "1e+300".
    const Case cases[] = {
        {"1e308", "1", "0", "scale = \"1e308\""},
        {"-5", "1", "0", "scale = \"-5\""},
        {"nan", "1", "0", "scale = \"nan\""},
        {"0", "1", "0", "scale = \"0\""},
        {"inf", "1", "0", "scale = \"inf\""},
        {"0.01", "1", "0", "scale = \"0.01\""},
        {"500", "-1", "0", "scaley = \"-1\""},
        {"500", "2e6", "0", "scaley = \"2e6\""},
        {"500", "1", "-2e6", "vecBeg (x = -2000000"},
        {"500", "1", "1e300", "vecBeg (x = 1e+300"},
        {"1", "1", "0", nullptr},
        {"0.1", "1000000", "0", nullptr},
        {"1000000", "0.1", "-1000", nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A counter gives each case its own file name.
        const std::string path =
            fileWith("размер" + std::to_string(++n) + ".frag", c.scale, c.scaley, c.x);
        SCOPED_TRACE(path);
        messages.Clear();
        ManagS m;
        if (!c.named) {
            EXPECT_TRUE(m.LoadFragmentFile(path));
            EXPECT_TRUE(messages.Texts().empty());
            // An accepted file must give finite bounds with a positive extent along x.
            const RectD b = m.Bounds();
            EXPECT_TRUE(std::isfinite(b.minX) && std::isfinite(b.maxX) && b.maxX > b.minX);
            continue;
        }
        EXPECT_FALSE(m.LoadFragmentFile(path));
        EXPECT_TRUE(m.IsEmpty());
        ASSERT_EQ(messages.Texts().size(), 1u);
        const std::string text = messages.Texts()[0];
        // The message begins with the reading-failure text followed by the file's path in quotes.
        EXPECT_EQ(text.rfind("Не удалось прочитать файл фрагмента \"" + path + "\"", 0), 0u)
            << text;
        EXPECT_NE(text.find(c.named), std::string::npos) << text;
    }

    // Thousands of such fragments are told in one message that fits a screen.
    std::string objects;
    // 3000 copies of a fragment with a negative scale, each of them an error.
    for (int i = 0; i < 3000; ++i)
        objects += FragmentElement("p*1", "-5", "1");
    const std::string many = dir + "/много.frag";
    {
        DocStorage s;
        s.CreateStorage(many);
        s.WriteStringStream(
            "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<name>\n" + objects + "</name>\n",
            "xml");
        EXPECT_TRUE(s.CreateStream("p*1", PngBytes(40, 20, 0xFF336699)));
        s.Commit();
    }
    messages.Clear();
    ManagS m;
    EXPECT_FALSE(m.LoadFragmentFile(many));
    ASSERT_EQ(messages.Texts().size(), 1u);
    // size() counts UTF-8 bytes; the one message must stay under 2000 bytes and still give the
    // total of 3000.
    EXPECT_LT(messages.Texts()[0].size(), 2000u);
    EXPECT_NE(messages.Texts()[0].find("всего ошибок: 3000"), std::string::npos);
}

TEST_F(FragmentFileTest, AFileOfOnlyLinesReadsWithoutAReadingErrorAndAnEmptyManagerWritesNothing) {
    DocStorage s;
    const std::string path = dir + "/lines.frag";
    s.CreateStorage(path);
    XmlDoc& xml = s.Xml();
    const auto root = xml.CreateRoot("name");
    // The file holds only a line object of type Sline, and no fragment.
    const auto obj = xml.AddElement(root, "Object");
    xml.SetAttribute(obj, "type", "Sline");
    s.WriteXmlStream();
    s.Commit();
    // The storage is released before ManagS opens the same file.
    s.Release();
    ManagS m;
    // A file without fragments is refused with one message saying so, and no reading error is
    // reported.
    EXPECT_FALSE(m.LoadFragmentFile(path));
    EXPECT_TRUE(m.IsEmpty());
    ASSERT_EQ(messages.Texts().size(), 1u);
    EXPECT_NE(messages.Texts()[0].find("нет фрагментов"), std::string::npos);

    // An empty manager refuses to save and creates no file.
    EXPECT_FALSE(m.SaveFragmentFile(dir + "/empty.frag"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/empty.frag"));
}

TEST_F(FragmentFileTest, TheAnchorClickMarksARedNodeAndTheCopyHangsByIt) {
    const std::string picture = PictureFile("b.png", PngBytes(200, 100, 0xFF00AA00));
    const std::string path = dir + "/b.frag";
    // 200 by 100 pixels at 2000 mm gives 2.0 by 1.0 units.
    ASSERT_TRUE(WriteFromPicture(picture, 2000, 0, path));
    ManagS m;
    ASSERT_TRUE(m.LoadFragmentFile(path));

    EXPECT_EQ(m.CloneFragmentWithAnchor(), nullptr);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Укажите точку привязки на фрагменте"});

    ASSERT_TRUE(m.ClickAnchor({0.5, 0.25}));
    // A second click moves the anchor instead of adding a node, so only one anchor node is found.
    ASSERT_TRUE(m.ClickAnchor({1.5, 0.75})) << "a second click moves the anchor";
    int nodes = 0;
    for (Shape* s : m.nodeList)
        if (auto* n = dynamic_cast<MapNode*>(s)) {
            ++nodes;
            EXPECT_EQ(n->pen.color.normal, 0xFFFF0000u) << "drawn red";
            EXPECT_EQ(n->pen.width, 2.0);
        }
    EXPECT_EQ(nodes, 1);
    // Pictures first, the anchor node over them.
    ASSERT_EQ(m.DrawingList().size(), 2u);
    EXPECT_NE(dynamic_cast<BmpRectFrag*>(m.DrawingList().front()), nullptr);
    EXPECT_NE(dynamic_cast<MapNode*>(m.DrawingList().back()), nullptr);

    // The copy hangs by the second click, (1.5, 0.75), not the first.
    std::unique_ptr<BmpRectFrag> copy(m.CloneFragmentWithAnchor());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy.get(), m.FirstFragment());
    EXPECT_DOUBLE_EQ(copy->GetAnchorOffset().x, 1.5);
    EXPECT_DOUBLE_EQ(copy->GetAnchorOffset().y, 0.75);
    EXPECT_DOUBLE_EQ(copy->imageWidth, 2.0);
    EXPECT_DOUBLE_EQ(copy->imageHeight, 1.0);
    // The copy keeps its picture after the manager is cleared.
    m.Clear();
    EXPECT_TRUE(copy->HasPicture()) << "the copy holds its own bytes";
}

TEST_F(FragmentFileTest, TheUserLibraryIsMadeAndOpenedOnTheDesktop) {
    std::vector<std::string> opened;
    // The recorder opens nothing and only collects the paths. The previous handler is put back
    // before any ASSERT, so a failure cannot leave the recorder installed.
    const platform::OpenHandler previous =
        platform::SetOpenWithDesktopHandler([&](const std::string& p) {
            opened.push_back(p);
            return true;
        });
    EXPECT_TRUE(fragments::OpenLibraryFolder());
    platform::SetOpenWithDesktopHandler(previous);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], platform::UserDataFolder() + "библиотека/");
    // Opening the library creates the folder when it is missing. It is also the last folder
    // LibraryFolders lists.
    EXPECT_TRUE(std::filesystem::is_directory(opened[0]));
    const std::vector<std::string> folders = fragments::LibraryFolders();
    ASSERT_FALSE(folders.empty());
    EXPECT_EQ(folders.back(), opened[0]);
    EXPECT_TRUE(messages.Texts().empty());
}

TEST_F(FragmentFileTest, EveryFileOfTheInstalledLibraryReadsAsOneSizedFragment) {
    const std::string root = fragments::InstalledLibraryFolder();
    int files = 0;
    // Every regular file found anywhere under the installed library must be a .frag file holding
    // exactly one fragment.
    for (const auto& e :
         std::filesystem::recursive_directory_iterator(std::filesystem::u8path(root))) {
        if (!e.is_regular_file())
            continue;
        ++files;
        const std::u8string u8 = e.path().u8string();
        const std::string path(u8.begin(), u8.end());
        EXPECT_EQ(e.path().extension(), ".frag") << path;
        ManagS m;
        ASSERT_TRUE(m.LoadFragmentFile(path)) << path;
        ASSERT_EQ(m.nodeList.size(), 1u) << path;
        const BmpRectFrag* f = m.FirstFragment();
        EXPECT_GT(f->GetLengthMm(), 100) << path;
        // The height must exceed 0.01 units, which is 10 mm.
        EXPECT_GT(f->imageHeight, 0.01) << path;
        EXPECT_TRUE(m.HasPicture()) << path;
    }
    // At least 8 files, so an empty or missing library folder fails instead of passing with
    // nothing read.
    EXPECT_GE(files, 8);
    EXPECT_TRUE(messages.Texts().empty());
}

}  // namespace
