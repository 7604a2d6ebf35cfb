#include <gtest/gtest.h>

#include <QSplitter>

#include <filesystem>
#include <string>
#include <vector>

#include "document/DocStorage.h"
#include "platform/Numbers.h"
#include "model/MapNode.h"
#include "model/MapNodeMono.h"
#include "model/TsNode.h"
#include "tests/app/SceneDocument.h"

// "Открыть" with a file that is no document, while a saved document is open:
// the refusal is shown and the open document stays as it was, down to its
// title, its modified flag and the recent-file list.
namespace {

namespace fs = std::filesystem;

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
        bool operator==(const Shown& o) const {
            return title == o.title && path == o.path && modified == o.modified &&
                   recent == o.recent && points == o.points && names == o.names &&
                   photos == o.photos && shapes == o.shapes && rows == o.rows &&
                   photoColumns == o.photoColumns;
        }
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
        return s;
    }
};

}  // namespace

TEST_F(OpenRefusedTest, AFileThatIsNoDocumentLeavesTheOpenOneAsItWas) {
    LoadPhotosAndRecognise();
    ASSERT_FALSE(HasFatalFailure());
    MarkStereo({{1.5, 1.0, 0}, {-2.0, -1.5, 0}, {2.0, -2.0, 0.3}});
    frame->projectData.vecInfo = {"Люк", "", "Столб"};
    const std::string document = Save("site.mrv");
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    ASSERT_EQ(frame->windowTitle(), "site.mrv");
    const std::string kept = frame->projectData.docPath;
    const scenedoc::DxfContent dxf = ExportDxf("before.dxf");

    // Files a user may pick by mistake, each under a document's name.
    const std::string json = folder + "/data.mrv";
    ASSERT_TRUE(platform::WriteFileAtomic(json, "{\"plan\": [1, 2, 3]}\n"));
    const std::string empty = folder + "/empty.mrv";
    ASSERT_TRUE(platform::WriteFileAtomic(empty, ""));
    const std::string noSettings = folder + "/nosettings.mrv";
    {
        DocStorage other;
        other.CreateStorage(noSettings);
        other.WriteCStringStream("<name></name>", "Plan");
        other.Commit();
    }
    const std::string noBlock = folder + "/noblock.mrv";
    {
        DocStorage other;
        other.CreateStorage(noBlock);
        other.WriteStringStream("<?xml version=\"1.0\"?>\n<name>\n</name>\n", "commonData");
        other.Commit();
    }
    const std::string directory = folder + "/folder.mrv";
    fs::create_directories(directory);

    struct Case {
        const char* name;
        std::string path;
        bool modified;  // the open document has unsaved changes, which the user drops
    } cases[] = {
        {"a renamed JSON file", json, false},
        {"an empty file", empty, false},
        {"a compound file without settings", noSettings, false},
        {"settings without their block", noBlock, false},
        {"a folder", directory, false},
        {"a renamed JSON file, the open document changed", json, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.modified) {
            // Closing the point dialog marks the document changed.
            frame->Action(32774)->trigger();
            CloseWithEsc(D::MapNode);
            ASSERT_TRUE(FrameState().bModified);
            messages.Answer(platform::MsgResult::No);  // "Сохранить изменения в документе?"
        }
        const Shown before = Now();
        testenv::ScriptedFileDialogs dialogs;
        dialogs.answers = {c.path};
        frame->Action(57601)->trigger();  // "Открыть"
        ASSERT_EQ(dialogs.opens, 1);
        std::vector<std::string> said = messages.Texts();
        if (c.modified) {
            ASSERT_FALSE(said.empty());
            EXPECT_EQ(said.front(), "Сохранить изменения в документе?");
            said.erase(said.begin());
        }
        ASSERT_EQ(said.size(), 1u) << ::testing::PrintToString(said);
        EXPECT_EQ(said[0].rfind("Не удалось открыть документ\n" + c.path + "\n", 0), 0u) << said[0];
        messages.Clear();
        const Shown after = Now();
        EXPECT_TRUE(after == before) << "title " << after.title << ", path " << after.path;
        EXPECT_EQ(after.title, "site.mrv");
        EXPECT_EQ(after.path, kept);
        EXPECT_EQ(after.modified, c.modified);
        EXPECT_EQ(after.points.size(), 3u + 2u) << "three stereo points, two standpoints";
        EXPECT_TRUE(frame->PhotoLoaded());
    }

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
}
