/*
 * Runs the UI tests offscreen, each with its own home and quiet dialog answers, and restores the
 * printer, report-runner and clock handlers before every test.
 */
#include <QApplication>

#include <gtest/gtest.h>

#include "crater/ui/VoronkaReportDlg.h"
#include "platform/Clock.h"
#include "platform/ui/QtPrintDialog.h"
#include "tests/support/TestEnvironment.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Prepare comes before QApplication so the platform and XDG variables are set when Qt reads
    // them.
    testenv::Prepare();
    QApplication app(argc, argv);
    testenv::AnswerDialogsQuietly();
    testenv::IsolateEachTest({testenv::AsFound(&platform::SetPrinterHandler),
                              testenv::AsFound(&platform::SetSystemPrintersHidden),
                              testenv::AsFound(&VoronkaReportDlg::SetRunner),
                              testenv::AsFound(&platform::SetClockHandler)});
    int rc = RUN_ALL_TESTS();
    testenv::CleanUp();
    return rc;
}
