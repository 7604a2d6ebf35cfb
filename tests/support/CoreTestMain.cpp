#include <QGuiApplication>

#include <gtest/gtest.h>

#include "tests/support/TestEnvironment.h"

// The core paints into QImage and loads fonts, which needs a GUI application
// (offscreen), but never a widget.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testenv::Prepare();
    QGuiApplication app(argc, argv);
    testenv::IsolateEachTest();
    int rc = RUN_ALL_TESTS();
    testenv::CleanUp();
    return rc;
}
