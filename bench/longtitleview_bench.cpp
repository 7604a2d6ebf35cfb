// Opening a document whose page title is 8 MB (mixed Cyrillic and Latin)
// through the program's start-up, up to its first paint, against the same
// document with a title of one word, measured in the same run. Target: under
// one second.
#include <QApplication>
#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/MainFrame.h"
#include "app/ViewWidget.h"
#include "app/ZelmarApp.h"
#include "bench/BenchSupport.h"
#include "model/BmpRect.h"
#include "model/MainFrameState.h"
#include "model/Manag.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"

namespace {

constexpr std::size_t kTitleBytes = 8u << 20;
constexpr int kRuns = 3;

// A document with one photo whose title is `title`, saved through the
// program's save command.
bool WriteDocument(const std::string& photo, const std::string& title, const std::string& doc) {
    std::optional<StartUp> start;
    start.emplace(StartProgram({}));
    CMainFrame* frame = start->frame.get();
    if (!frame->photoSet.pages.front()->pagePicture->LoadFromFile(photo))
        return false;
    frame->photoSet.pages.front()->pagePicture->SetCaption(title);
    platform::SetOpenFileHandler(
        [&](const platform::OpenFileRequest&) { return std::optional<std::string>(doc); });
    frame->OnFileSave();
    platform::SetOpenFileHandler(nullptr);
    start.reset();
    FrameState() = MainFrameState{};
    return std::filesystem::exists(doc);
}

// Start-up with the document, the window shown and painted once.
double OpenMs(const std::string& doc) {
    const auto begin = bench::Clock::now();
    std::optional<StartUp> start;
    start.emplace(StartProgram({"mrv", QString::fromStdString(doc)}));
    start->frame->show();
    QApplication::processEvents();
    start->frame->View(ViewId::LeftPhoto)->repaint();
    const double ms = bench::MsSince(begin);
    start.reset();
    FrameState() = MainFrameState{};
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The program's per-user files go to a folder of this run.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("mrv-longtitle-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "home");
    setenv("HOME", (dir / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir / "home/.local/share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "home/.config").c_str(), 1);
    QApplication app(argc, argv);
    platform::MessageRecorder messages;

    const std::string photo = (dir / "photo.png").string();
    QImage image(1600, 1200, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    image.save(QString::fromStdString(photo));
    std::string title;
    while (title.size() < kTitleBytes)
        title += "Перекрёсток ул. Ленина и Street 7, ";
    const std::string longDoc = (dir / "long.mrv").string();
    const std::string shortDoc = (dir / "short.mrv").string();
    if (!WriteDocument(photo, title, longDoc) || !WriteDocument(photo, "Перекрёсток", shortDoc)) {
        std::fprintf(stderr, "could not write the documents\n");
        return 1;
    }

    std::vector<double> longMs, shortMs;
    for (int i = 0; i < kRuns; ++i) {
        shortMs.push_back(OpenMs(shortDoc));
        longMs.push_back(OpenMs(longDoc));
    }
    const double figure = bench::Median(longMs), limit = bench::Median(shortMs);
    std::printf(
        "open a document with an %.0f MB page title to its first paint: median %.0f ms "
        "(target < 1000 ms); limit (the same document, a one-word title): median %.0f ms; "
        "ratio %.2f\n",
        double(title.size()) / (1 << 20), figure, limit, figure / limit);
    std::filesystem::remove_all(dir);
    return figure < 1000 ? 0 : 2;
}
