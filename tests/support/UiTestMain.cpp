#include <QApplication>

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/MessageBox.h"
#include "tests/support/TestEnvironment.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testenv::Prepare();
    QApplication app(argc, argv);
    testenv::AnswerDialogsQuietly();
    int rc = RUN_ALL_TESTS();
    std::filesystem::remove_all(testenv::TempHome());
    return rc;
}
