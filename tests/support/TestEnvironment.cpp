#include "tests/support/TestEnvironment.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/ColorDialog.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "shapes/ParamDialogs.h"
#include "shapes/TextDialog.h"
#include <filesystem>
#include <random>

namespace testenv {
namespace {

std::string& Home() {
    static std::string home;
    return home;
}

}  // namespace

void Prepare() {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    namespace fs = std::filesystem;
    std::string tmpl = (fs::temp_directory_path() / "mrv-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    Home() = tmpl;
    setenv("HOME", tmpl.c_str(), 1);
    setenv("XDG_DATA_HOME", (tmpl + "/.local/share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (tmpl + "/.config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (tmpl + "/.cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", tmpl.c_str(), 1);
    unsetenv("MRV_DEBUG_DIR");
    fs::create_directories(tmpl + "/Documents");
}

const std::string& TempHome() { return Home(); }

void AnswerDialogsQuietly() {
    platform::SetMessageBoxHandler([](const platform::MessageRequest& r) {
        std::fprintf(stderr, "%s\n", r.text.c_str());
        return platform::DefaultAnswer(r.buttons);
    });
    platform::SetOpenFileHandler([](const platform::OpenFileRequest&) {
        return std::optional<std::string>();
    });
    SetShapeParamsHandler([](ShapeParams&) { return false; });
    SetNodeInfoHandler([](MapNode&) { return false; });
    SetTextDialogHandler(
        [](const TextDialogRequest&) { return std::optional<TextDialogAnswer>(); });
    platform::SetColorHandler([](const platform::Rgb&) { return std::optional<platform::Rgb>(); });
}

std::string NewTempDir(const std::string& name) {
    static int counter = 0;
    std::string dir = Home() + "/" + name + "-" + std::to_string(++counter);
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace testenv
