/*
 * Keeps one temporary folder per process and, inside it, a fresh home for each test, and puts the
 * process's global state back between tests. Prepare makes the folder and the first home before
 * the app exists. IsolateEachTest snapshots the environment variables, locales, translators and
 * handler setters, then registers a gtest listener. Before every test that listener restores the
 * snapshot and makes a new home; after the test it removes that home. Root and Home hold the
 * shared paths every function here reads, and CleanUp removes the whole folder at the end.
 */
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QLocale>
#include <QSettings>
#include <QString>
#include <QTranslator>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <locale>
#include <map>
#include <optional>
#include <unistd.h>
#include <vector>

#include "model/MainFrameState.h"
#include "platform/ColorDialog.h"
#include "platform/Desktop.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "shapes/ParamDialogs.h"
#include "shapes/TextDialog.h"

namespace testenv {
namespace {

namespace fs = std::filesystem;

// Function-local statics shared by every function here; both stay empty until Prepare runs.
std::string& Root() {
    static std::string root;
    return root;
}

std::string& Home() {
    static std::string home;
    return home;
}

// A new empty home in the process's folder; HOME and the XDG folders the
// program writes to point into it. The cache and runtime folders stay the
// process's: what Qt and fontconfig keep there is not the program's.
void NewHome() {
    // The count keeps homes from colliding within the process: the second call makes home-2 under
    // the root.
    static int count = 0;
    const std::string home = Root() + "/home-" + std::to_string(++count);
    fs::create_directories(home + "/Documents");
    Home() = home;
    // The third argument 1 overwrites an inherited HOME instead of keeping it.
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    // QSettings reads the folder once per process.
    const QString config = QString::fromStdString(home + "/.config");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config);
}

// Entries without '=' are skipped, and a later duplicate name overwrites an earlier one in the
// map.
std::map<std::string, std::string> Variables() {
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::size_t eq = entry.find('=');
        if (eq != std::string::npos)
            vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    return vars;
}

// Names added since the snapshot are unset first. Then only missing or changed names are set, so
// unchanged variables are not rewritten.
void RestoreVariables(const std::map<std::string, std::string>& vars) {
    const std::map<std::string, std::string> now = Variables();
    for (const auto& [name, value] : now)
        if (!vars.count(name))
            unsetenv(name.c_str());
    for (const auto& [name, value] : vars) {
        const auto it = now.find(name);
        if (it == now.end() || it->second != value)
            setenv(name.c_str(), value.c_str(), 1);
    }
}

// The translators the app holds (the start-up installs Qt's Russian ones).
QList<QTranslator*> Translators() {
    // With no app this returns an empty list, so a snapshot taken before the app exists holds no
    // translators.
    QCoreApplication* app = QCoreApplication::instance();
    return app ? app->findChildren<QTranslator*>(Qt::FindDirectChildrenOnly)
               : QList<QTranslator*>{};
}

// Puts every test back where the first one started.
class Isolation : public ::testing::EmptyTestEventListener {
public:
    // Everything is captured at construction, so every test starts from the state at the time
    // IsolateEachTest runs. The default-constructed cppLocale_ and locale_ copy the global C++
    // locale and Qt's default locale as they are then.
    explicit Isolation(std::vector<std::function<void()>> restores)
        : restores_(std::move(restores)),
          variables_(Variables()),
          cLocale_(std::setlocale(LC_ALL, nullptr)),
          translators_(Translators()) {}

    void OnTestStart(const ::testing::TestInfo&) override {
        // Variables come first, because NewHome then overrides HOME and the XDG data and config
        // folders on top of the restored set.
        RestoreVariables(variables_);
        NewHome();
        FrameState() = MainFrameState{};
        std::setlocale(LC_ALL, cLocale_.c_str());
        std::locale::global(cppLocale_);
        QLocale::setDefault(locale_);
        // Only translators added after the snapshot are removed and deleted; the ones present then
        // stay installed.
        for (QTranslator* t : Translators())
            if (!translators_.contains(t)) {
                QCoreApplication::removeTranslator(t);
                delete t;
            }
        // Handler restores run last, each calling its setter with the value AsFound captured.
        for (const auto& restore : restores_)
            restore();
    }

    void OnTestEnd(const ::testing::TestInfo&) override {
        // The error_code overload keeps a missing or undeletable home from throwing out of the
        // listener.
        std::error_code ec;
        fs::remove_all(Home(), ec);
    }

private:
    std::vector<std::function<void()>> restores_;
    std::map<std::string, std::string> variables_;
    std::string cLocale_;
    std::locale cppLocale_;  // the global one
    QLocale locale_;         // the default one
    QList<QTranslator*> translators_;
};

}  // namespace

void Prepare() {
    // A platform the caller set explicitly is left alone.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // mkdtemp replaces the six Xs in place, so tmpl then holds the real folder name. Failure
    // aborts, since every later path depends on this folder.
    std::string tmpl = (fs::temp_directory_path() / "mrv-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
        std::abort();
    Root() = tmpl;
    // Cache and runtime point at the root, not a home, so they outlive each test's home.
    setenv("XDG_CACHE_HOME", (tmpl + "/.cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", tmpl.c_str(), 1);
    unsetenv("MRV_DEBUG_DIR");
    NewHome();
}

void IsolateEachTest(std::vector<std::function<void()>> more) {
    // Each AsFound sets an empty handler and puts the old one back in order to read it. These
    // therefore capture the handlers set at this call, such as the quiet answers from
    // AnswerDialogsQuietly.
    std::vector<std::function<void()>> restores{AsFound(&platform::SetMessageBoxHandler),
                                                AsFound(&platform::SetOpenFileHandler),
                                                AsFound(&platform::SetOpenFileNamesHandler),
                                                AsFound(&platform::SetColorHandler),
                                                AsFound(&platform::SetOpenWithDesktopHandler),
                                                AsFound(&SetShapeParamsHandler),
                                                AsFound(&SetNodeInfoHandler),
                                                AsFound(&SetTextDialogHandler)};
    restores.insert(restores.end(), more.begin(), more.end());
    ::testing::UnitTest::GetInstance()->listeners().Append(new Isolation(std::move(restores)));
}

const std::string& TempHome() {
    return Home();
}

void AnswerDialogsQuietly() {
    // Prints the message to stderr and returns the default answer for its buttons.
    platform::SetMessageBoxHandler([](const platform::MessageRequest& r) {
        std::fprintf(stderr, "%s\n", r.text.c_str());
        return platform::DefaultAnswer(r.buttons);
    });
    platform::SetOpenFileHandler(
        [](const platform::OpenFileRequest&) { return std::optional<std::string>(); });
    SetShapeParamsHandler([](ShapeParams&) { return false; });
    SetNodeInfoHandler([](MapNode&) { return false; });
    SetTextDialogHandler(
        [](const TextDialogRequest&) { return std::optional<TextDialogAnswer>(); });
    platform::SetColorHandler([](const platform::Rgb&) { return std::optional<platform::Rgb>(); });
}

std::string NewTempDir(const std::string& name) {
    // The counter keeps folders with the same name apart: NewTempDir("pdf") twice gives pdf-1,
    // then pdf-2.
    static int counter = 0;
    std::string dir = Root() + "/" + name + "-" + std::to_string(++counter);
    fs::create_directories(dir);
    return dir;
}

void CleanUp() {
    std::error_code ec;
    // The error_code overload keeps cleanup from throwing at exit.
    fs::remove_all(Root(), ec);
}

}  // namespace testenv
