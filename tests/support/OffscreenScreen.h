#pragma once

// Tests of this program run again in a program of their own whose offscreen
// screen has a chosen size, with window frames: the screen a process shows
// on is fixed when it starts.

#include <QSize>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/support/PdfFiles.h"
#include "tests/support/TestEnvironment.h"

namespace testenv {

// The file of the running test program.
inline std::string ThisProgram() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

// "1366x768".
inline std::string ScreenName(QSize size) {
    return std::to_string(size.width()) + "x" + std::to_string(size.height());
}

// The screen size a run on a screen of its own was asked for in
// `variable`; an empty size in an ordinary run.
inline QSize ScreenAskedFor(const char* variable) {
    const char* asked = std::getenv(variable);
    if (!asked)
        return {};
    const std::string size = asked;
    const std::size_t x = size.find('x');
    return x == std::string::npos
               ? QSize()
               : QSize(std::stoi(size.substr(0, x)), std::stoi(size.substr(x + 1)));
}

// The tests `filter` names, run by this program anew on an offscreen screen
// of `size`, with `variable` set to the size's name: what the run printed,
// ending in "exit=" and its exit code.
inline std::string RunOnScreen(QSize size, const char* variable, const std::string& filter) {
    const std::string name = ScreenName(size);
    const std::string config = NewTempDir("screen-" + name) + "/screen.json";
    std::ofstream(config) << "{\"screens\": [{\"name\": \"screen\", \"x\": 0, \"y\": 0, "
                             "\"width\": "
                          << size.width() << ", \"height\": " << size.height()
                          << ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}], "
                             "\"windowFrameMargins\": true}";
    return CommandOutput(std::string(variable) + "=" + name +
                         " QT_QPA_PLATFORM='offscreen:configfile=" + config + "' '" +
                         ThisProgram() + "' --gtest_filter='" + filter +
                         "' --gtest_brief=0 2>&1; echo \"exit=$?\"");
}

}  // namespace testenv
