#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "platform/Clock.h"
#include "tests/support/TestEnvironment.h"

// The tests of input through a real X server: ctest runs them in a virtual
// display of their own (xvfb-run), on Qt's X platform.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "These tests need an X server: run them under xvfb-run.\n");
        return 1;
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    testenv::Prepare();
    QApplication app(argc, argv);
    testenv::AnswerDialogsQuietly();
    testenv::IsolateEachTest({testenv::AsFound(&platform::SetClockHandler)});
    int rc = RUN_ALL_TESTS();
    testenv::CleanUp();
    return rc;
}
