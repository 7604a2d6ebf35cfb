#include <gtest/gtest.h>

#include <QSplitter>
#include <QTextEdit>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "document/DocStorage.h"
#include "platform/Numbers.h"
#include "model/MapNode.h"
#include "model/MapNodeMono.h"
#include "model/TsNode.h"
#include "tests/app/SceneDocument.h"
#include "tests/app/UserMenu.h"
#include "tests/support/EnglishWords.h"

// "Открыть" with a file that is no document, or a document with a damaged
// part, while a saved document is open: the refusal is shown and the open
// document stays as it was, down to its title, its modified flag and the
// recent-file list. A document that only lacks parts a document may lack
// still opens.
namespace {

namespace fs = std::filesystem;
using Streams = std::map<std::string, std::string>;
using savedfiles::WriteStreams;

// The file's bytes with a field of one stream's directory entry changed:
// its first sector (0x74) or its size (0x78) made one the file does not
// have, as a bad block or a copy cut short leaves it. The stream is listed
// but cannot be read.
std::string WithEntryChanged(std::string bytes, const std::string& name, std::size_t field) {
    std::string entryName;
    for (char c : name + '\0')
        entryName += {c, '\0'};  // the names are ASCII here
    int found = 0;
    // The directory's entries are 128 bytes each, in sectors after the
    // 512-byte header.
    for (std::size_t at = 512; at + 128 <= bytes.size(); at += 128) {
        if (bytes.compare(at, entryName.size(), entryName) != 0 ||
            static_cast<unsigned char>(bytes[at + 0x40]) != entryName.size() ||
            bytes[at + 0x42] != 2)
            continue;
        const char beyond[4] = {'\x00', '\xFF', '\xFF', '\x00'};
        bytes.replace(at + field, 4, beyond, 4);
        ++found;
    }
    EXPECT_EQ(found, 1) << name;
    return bytes;
}

// Nothing in this process holds a lock on the file: another opener could
// take it exclusively.
bool Unlocked(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return true;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

// English words of a message outside brackets and quotes: a reason the
// user cannot read. The file's path, the names of streams in quotes, the
// file's own tags in angle brackets and the tokens of failed steps in
// brackets after a Russian reason are allowed.
std::vector<std::string> EnglishOutsideBrackets(std::string text, const std::string& path) {
    for (std::size_t at; (at = text.find(path)) != std::string::npos;)
        text.erase(at, path.size());
    return testenv::EnglishOutside(text, "()<>");
}

// The Plan's points as the Plan view shows them: kind, number, position.
std::vector<std::string> PlanPoints(ManagPlan& plan) {
    std::vector<std::string> out;
    for (Shape* s : plan.nodeList)
        if (auto* n = dynamic_cast<MapNode*>(s)) {
            const char* kind = dynamic_cast<TsNode*>(s)        ? "standpoint"
                               : dynamic_cast<MapNodeMono*>(s) ? "mono"
                                                               : "stereo";
            out.push_back(std::string(kind) + " " + std::to_string(n->number) + " " +
                          platform::FormatGeneral(n->position.x, 9) + " " +
                          platform::FormatGeneral(n->position.y, 9));
        }
    return out;
}

class OpenRefusedTest : public SceneDocumentTest {
protected:
    // What the window shows of the open document.
    struct Shown {
        std::string title, path;
        bool modified = false;
        std::vector<std::string> recent, points, names;
        std::size_t photos = 0, shapes = 0;
        QList<int> rows, photoColumns;
        // The pages the photo views show, the same objects, not rebuilt ones.
        const Manag* left = nullptr;
        const Manag* right = nullptr;
        std::string notes;
        bool operator==(const Shown&) const = default;
    };
    Shown Now() {
        Shown s;
        s.title = frame->windowTitle().toStdString();
        s.path = frame->projectData.docPath;
        s.modified = FrameState().bModified;
        s.recent = CMainFrame::RecentFiles();
        s.points = PlanPoints(frame->plans.Plan(1));
        s.names = frame->projectData.vecInfo;
        s.photos = 0;
        for (Manag* page : frame->photoSet.pages)
            s.photos += page->pagePicture->HasPicture();
        s.shapes = frame->plans.Plan(1).drawList.size();
        const auto splitters = frame->findChildren<QSplitter*>();
        for (QSplitter* sp : splitters)
            (sp->orientation() == Qt::Vertical ? s.rows : s.photoColumns) = sp->sizes();
        s.left = frame->ShownPage(ViewId::LeftPhoto);
        s.right = frame->ShownPage(ViewId::RightPhoto);
        s.notes = frame->projectData.notes;
        return s;
    }
};

}  // namespace

TEST_F(OpenRefusedTest, AFileThatIsNoDocumentOrIsDamagedLeavesTheOpenOneAsItWas) {
    LoadPhotosAndRecognise();
    ASSERT_FALSE(HasFatalFailure());
    MarkStereo({{1.5, 1.0, 0}, {-2.0, -1.5, 0}, {2.0, -2.0, 0.3}});
    frame->projectData.vecInfo = {"Люк", "", "Столб"};
    const std::string notes = "Осмотр места, ясно";
    frame->projectData.notes = notes;
    const std::string document = Save("site.mrv");
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    ASSERT_EQ(frame->windowTitle().toStdString(), document);
    const std::string kept = frame->projectData.docPath;
    const scenedoc::DxfContent dxf = ExportDxf("before.dxf");

    // Files a user may pick by mistake, each under a document's name.
    const std::string json = folder + "/data.mrv";
    ASSERT_TRUE(platform::WriteFileAtomic(json, "{\"plan\": [1, 2, 3]}\n"));
    const std::string empty = folder + "/empty.mrv";
    ASSERT_TRUE(platform::WriteFileAtomic(empty, ""));
    const std::string noSettings = folder + "/nosettings.mrv";
    WriteStreams(noSettings, {{"Plan", "<name></name>"}});
    const std::string noBlock = folder + "/noblock.mrv";
    WriteStreams(noBlock, {{"commonData", "<?xml version=\"1.0\"?>\n<name>\n</name>\n"}});
    const std::string directory = folder + "/folder.mrv";
    fs::create_directories(directory);

    // The saved document with one part damaged, as a bad block, a copy cut
    // short or a stray edit leaves it.
    const Streams stored = scenedoc::Streams(document);
    const std::string picture = Page(ViewId::RightPhoto)->pagePicture->GetStreamName();
    ASSERT_EQ(stored.count(picture), 1u);
    // The photo as the photo list names it: by its file.
    const std::string pictureFile = picture.substr(0, picture.find('*'));
    auto changed = [&](const std::string& name, const std::function<void(Streams&)>& change) {
        Streams streams = stored;
        change(streams);
        const std::string path = folder + "/" + name;
        WriteStreams(path, streams);
        return path;
    };
    auto replaced = [](std::string& text, const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    };
    const std::string planCut =
        changed("plancut.mrv", [](Streams& s) { s["Plan"].resize(s["Plan"].size() - 5); });
    const std::string pageCut =
        changed("pagecut.mrv", [](Streams& s) { s["xml2"].resize(s["xml2"].size() / 2); });
    const std::string pageTag =
        changed("pagetag.mrv", [&](Streams& s) { replaced(s["xml1"], "</Object>", "</Objekt>"); });
    const std::string settingsTag = changed("settingstag.mrv", [&](Streams& s) {
        replaced(s["commonData"], "</Xml3Data>", "</Xml3Data>\n<vecInfo>");
    });
    const std::string nothingLeft = changed("nothing.mrv", [](Streams& s) {
        for (const char* name : {"xml1", "xml2", "Plan", "info"})
            s.erase(name);
    });
    const std::string allDamaged = changed("alldamaged.mrv", [](Streams& s) {
        // Cut inside a tag, wherever the page's points take it.
        s["xml1"].resize(s["xml1"].find("<bShowNomer>") + 6);
        s["xml2"] = "garbage";
        s["Plan"].resize(s["Plan"].size() - 5);
        s.erase("info");
    });
    const std::string settingsEmpty =
        changed("settingsempty.mrv", [](Streams& s) { s["commonData"].clear(); });
    const std::string settingsGarbage =
        changed("settingsgarbage.mrv", [](Streams& s) { s["commonData"] = "garbage"; });
    // The Plan given an object of a kind no program knows, and cut short:
    // one loss of the Plan and its damage, told in one message.
    const std::string planCutUnknown = changed("planunknown.mrv", [&](Streams& s) {
        replaced(s["Plan"], "</name>",
                 "<Object type=\"Cloud\">\n<orientNumber>1</orientNumber>\n</Object>\n</na");
    });
    // Nothing but a Plan object of that kind: the check lets it through, and
    // the reader, which goes by the check, opens it with the loss named
    // rather than refusing it once the open document is gone.
    const std::string onlyUnknown = changed("onlyunknown.mrv", [&](Streams& s) {
        for (const char* name : {"xml1", "xml2", "info"})
            s.erase(name);
        s["Plan"] =
            "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<name>\n"
            "<Object type=\"Cloud\">\n<orientNumber>1</orientNumber>\n</Object>\n"
            "</name>\n";
    });
    std::string bytes;
    ASSERT_TRUE(platform::ReadFileBytes(document, bytes));
    // A copy cut short within its sectors: it starts as a document does.
    const std::string cutShort = folder + "/cutshort.mrv";
    ASSERT_TRUE(platform::WriteFileAtomic(cutShort, bytes.substr(0, 1536)));
    // A copy another program holds open, as the Windows program locks it.
    const std::string busy = folder + "/busy.mrv";
    ASSERT_TRUE(platform::WriteFileAtomic(busy, bytes));
    const int busyFd = ::open(busy.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(busyFd, 0);
    ASSERT_EQ(::flock(busyFd, LOCK_EX | LOCK_NB), 0);
    const std::string gone = folder + "/gone.mrv";
    auto unreadable = [&](const std::string& file, const std::string& stream,
                          std::size_t field = 0x74) {
        const std::string path = folder + "/" + file;
        EXPECT_TRUE(platform::WriteFileAtomic(path, WithEntryChanged(bytes, stream, field)));
        return path;
    };
    const std::string notesBad = unreadable("notesbad.mrv", "info");
    const std::string planBad = unreadable("planbad.mrv", "Plan");
    const std::string pageBad = unreadable("pagebad.mrv", "xml1");
    const std::string pictureBad = unreadable("picturebad.mrv", picture);
    const std::string pictureLong = unreadable("picturelong.mrv", picture, 0x78);
    const std::string settingsBad = unreadable("settingsbad.mrv", "commonData");

    struct Case {
        const char* name;
        std::string path;
        std::string reason;  // in the message after the file's name
        bool modified;       // the open document has unsaved changes, which the user drops
    } cases[] = {
        {"a renamed JSON file", json, "\nФайл не является документом программы.", false},
        {"an empty file", empty, "\nФайл пустой.", false},
        {"a compound file without settings", noSettings,
         "Файл поврежден или не является документом программы: в нем нет настроек документа "
         "(поток commonData, Failed OpenWXmlStream).",
         false},
        {"settings without their block", noBlock,
         "Файл поврежден или не является документом программы: в настройках документа нет их "
         "основного блока (поток commonData, No Xml3Data).",
         false},
        {"a folder", directory, "Файл не прочитан: это папка, а не файл.", false},
        {"a file that is gone", gone, "\nФайл не найден.", false},
        {"a document cut short", cutShort, "\nФайл поврежден.", false},
        {"a document another program holds", busy, "\nФайл открыт другим приложением.", false},
        {"settings emptied", settingsEmpty,
         "Файл поврежден или не является документом программы: настройки документа пустые "
         "(поток commonData, Empty loadList).",
         false},
        {"settings of garbage", settingsGarbage,
         "Файл поврежден или не является документом программы: в настройках документа нет ни "
         "одного элемента XML (поток commonData, Empty loadList).",
         false},
        {"settings that cannot be read", settingsBad,
         "Файл поврежден или не является документом программы: настройки документа не читаются "
         "(поток commonData, Failed OpenWXmlStream).",
         false},
        {"every part missing", nothingLeft,
         "Из файла ничего не удалось прочитать:\nснимки 1..2 (нет потоков xml1..xml2)", false},
        {"every part damaged", allDamaged,
         "Из файла ничего не удалось прочитать:\nснимок 1 (поток xml1): текст XML оборван: не "
         "закрыт элемент <bShow>\nснимок 2 (поток xml2): в тексте нет ни одного элемента XML\n",
         false},
        // Last: the open document stays changed.
        {"a renamed JSON file, the open document changed", json,
         "\nФайл не является документом программы.", true},
        {"every part damaged, the open document changed", allDamaged,
         "Из файла ничего не удалось прочитать:", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.modified) {
            // A word written into the notes: a change to be saved.
            frame->Action(32782)->trigger();
            testenv::ScriptedTextDialog::Type(Dialog(D::Text)->findChild<QTextEdit*>("1100"),
                                              QStringLiteral(" ещё"));
            CloseWithEsc(D::Text);
            ASSERT_TRUE(FrameState().bModified);
            messages.Answer(platform::MsgResult::No);  // "Сохранить изменения в документе?"
        }
        const Shown before = Now();
        usermenu::Open(*frame, c.path);
        ASSERT_FALSE(HasFatalFailure());
        std::vector<std::string> said = messages.Texts();
        if (c.modified) {
            ASSERT_FALSE(said.empty());
            EXPECT_EQ(said.front(), "Сохранить изменения в документе?");
            said.erase(said.begin());
        }
        ASSERT_EQ(said.size(), 1u) << ::testing::PrintToString(said);
        EXPECT_EQ(said[0].rfind("Не удалось открыть документ\n" + c.path + "\n", 0), 0u) << said[0];
        EXPECT_NE(said[0].find(c.reason), std::string::npos) << said[0];
        EXPECT_EQ(EnglishOutsideBrackets(said[0], c.path), std::vector<std::string>{}) << said[0];
        messages.Clear();
        // The refused file is let go, and the open one is held by nobody.
        EXPECT_TRUE(c.path == busy || Unlocked(c.path));
        EXPECT_TRUE(Unlocked(document));
        const Shown after = Now();
        EXPECT_TRUE(after == before) << "title " << after.title << ", path " << after.path;
        EXPECT_EQ(after.title, document);
        EXPECT_EQ(after.path, kept);
        EXPECT_EQ(after.modified, c.modified);
        EXPECT_EQ(after.points.size(), 3u + 2u) << "three stereo points, two standpoints";
        EXPECT_TRUE(frame->PhotoLoaded());
    }

    ::close(busyFd);

    // The document, still open, saved and opened by the program started
    // anew: what it showed before the refusals.
    const Shown shown = Now();
    const scenedoc::DxfContent still = ExportDxf("still.dxf");
    EXPECT_TRUE(still == dxf) << scenedoc::Describe(still);
    frame->OnFileSave();
    ASSERT_FALSE(FrameState().bModified);
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    const std::string common = platform::Cp1251ToUtf8(scenedoc::Streams(document).at("commonData"));
    EXPECT_EQ(scenedoc::Occurrences(common, "<vecInfo>"), 3) << common;
    EXPECT_NE(common.find("<str>Люк</str>"), std::string::npos) << common;

    Start({"mrv", QString::fromStdString(document)});
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    FitPlan();
    EXPECT_EQ(frame->windowTitle().toStdString(), document);
    EXPECT_EQ(PlanPoints(frame->plans.Plan(1)).size(), shown.points.size());
    EXPECT_EQ(frame->projectData.vecInfo, shown.names);
    const scenedoc::DxfContent reopened = ExportDxf("after.dxf");
    EXPECT_TRUE(reopened == dxf) << scenedoc::Describe(reopened);

    // Files that lack or have damaged only some parts open in its place with
    // what is left: the Plan and the notes may be absent without a word; a
    // part missing, unreadable or damaged is named, a damaged one with why.
    const std::string lean = changed("lean.mrv", [](Streams& s) {
        s.erase("Plan");
        s.erase("info");
    });
    const std::string onePhoto = changed("onephoto.mrv", [&](Streams& s) { s.erase(picture); });
    // What the reader's parts tell besides the losses goes into the same
    // message: a side no pose can be computed with, a camera the database
    // lacks.
    const std::string badSide = changed("badside.mrv", [&](Streams& s) {
        replaced(s["commonData"], "<dABi>1.7</dABi>", "<dABi>-1.7</dABi>");
        s.erase("xml2");
    });
    const std::string otherCamera = changed("othercamera.mrv", [&](Streams& s) {
        replaced(s["commonData"], "<nomer>017</nomer>", "<nomer>018</nomer>");
        s.erase("xml2");
    });
    struct Allowed {
        const char* name;
        std::string path;
        std::size_t photos;
        std::string notes;
        std::string said;  // what the message names; empty: no message
    } allowed[] = {
        {"no Plan and no notes", lean, 2, "", ""},
        {"no picture of the second photo", onePhoto, 1, notes,
         "Не удалось прочитать из документа:\nснимок 2 (поток xml2): нет рисунка (нет потока \"" +
             picture +
             "\")\nснимок 1 (left.jpg): стереоточки, второй снимок пары которых не прочитан, — не "
             "восстановлены (3)"},
        {"the Plan cut short", planCut, 2, notes, "план (поток Plan): текст XML оборван"},
        {"a page stream cut short", pageCut, 2, notes, "снимок 2 (поток xml2): текст XML оборван"},
        {"a page stream with a damaged tag", pageTag, 2, notes,
         "снимок 1 (поток xml1): закрывающий тег </Objekt> не соответствует открывающему <Object>"},
        {"settings with a tag left open", settingsTag, 2, notes,
         "настройки (поток commonData): закрывающий тег </name> не соответствует открывающему "
         "<vecInfo>"},
        {"notes that cannot be read", notesBad, 2, "", "заметки (поток info): поток не читается"},
        {"a Plan that cannot be read", planBad, 2, notes, "план (поток Plan): поток не читается"},
        {"a page stream that cannot be read", pageBad, 1, notes,
         "снимок 1 (поток xml1): поток не читается"},
        {"a photo that cannot be read", pictureBad, 1, notes,
         "\nснимок (" + pictureFile + "): рисунок снимка не прочитан — документ оборван или поврежден"},
        {"a photo longer than the file", pictureLong, 1, notes,
         "\nснимок (" + pictureFile + "): рисунок снимка не прочитан — документ оборван или поврежден"},
        {"a side that cannot be, and no second page", badSide, 1, notes,
         "снимок 2 (нет потока xml2)\nснимок 1 (left.jpg): стереоточки, второй снимок пары которых "
         "не прочитан, — не восстановлены (3)\nпоток \"" +
             picture +
             "\" (имя неизвестно, не прочитан)\n\nНеверные размеры мерного объекта в документе "
             "(A --> B = -1.7): стороны должны быть от 0.01 до 1000 м."},
        {"a camera the database lacks, and no second page", otherCamera, 1, notes,
         "(имя неизвестно, не прочитан)\n\nФотоаппарат с данными параметрами в базе не "
         "обнаружен."},
        {"a Plan cut short with an object of an unknown kind", planCutUnknown, 2, notes,
         "план мерного объекта 1: объект неизвестного вида (Cloud) — объект не показан и при "
         "сохранении не будет записан\nплан (поток Plan): текст XML оборван"},
        {"nothing but an object of an unknown kind", onlyUnknown, 0, "",
         "снимки 1..2 (нет потоков xml1..xml2)\nплан мерного объекта 1: объект неизвестного вида "
         "(Cloud) — объект не показан"},
    };
    for (const Allowed& a : allowed) {
        SCOPED_TRACE(a.name);
        usermenu::Open(*frame, a.path);
        ASSERT_FALSE(HasFatalFailure());
        const std::vector<std::string> said = messages.Texts();
        if (a.said.empty()) {
            EXPECT_TRUE(said.empty()) << ::testing::PrintToString(said);
        } else {
            ASSERT_EQ(said.size(), 1u) << ::testing::PrintToString(said);
            EXPECT_EQ(said[0].rfind("Не удалось прочитать из документа:\n", 0), 0u) << said[0];
            EXPECT_NE(said[0].find(a.said), std::string::npos) << said[0];
            EXPECT_EQ(EnglishOutsideBrackets(said[0], a.path), std::vector<std::string>{})
                << said[0];
            // An unreadable photo is named by its file, with no stream nor
            // step of the storage.
            if (a.said.find("рисунок снимка не прочитан") != std::string::npos) {
                EXPECT_EQ(said[0].find(picture), std::string::npos) << said[0];
                EXPECT_EQ(said[0].find("Failed"), std::string::npos) << said[0];
            }
        }
        messages.Clear();
        const Shown now = Now();
        EXPECT_EQ(now.title, a.path);
        EXPECT_EQ(now.path, a.path);
        EXPECT_FALSE(now.modified);
        ASSERT_FALSE(now.recent.empty());
        EXPECT_EQ(now.recent.front(), a.path);
        EXPECT_EQ(now.photos, a.photos);
        EXPECT_EQ(now.notes, a.notes);
        EXPECT_EQ(now.names, shown.names);
        EXPECT_TRUE(Unlocked(a.path));
    }
}
