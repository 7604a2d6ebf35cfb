#include <gtest/gtest.h>

#include <QPainter>
#include <QPrinter>

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/FileIO.h"
#include "platform/ui/PrintJob.h"
#include "platform/ui/QtPrintDialog.h"
#include "tests/support/PdfFiles.h"
#include "tests/support/QtMessages.h"
#include "tests/support/TestEnvironment.h"

namespace {

// One page with a line on it, through a job of the set-up.
bool PrintOnePage(const QPrinter& setup, std::string* failure = nullptr) {
    platform::PrintJob job(setup);
    QPainter painter;
    if (!job.Begin(painter)) {
        if (failure)
            *failure = job.Failure();
        return false;
    }
    painter.drawLine(0, 0, 1000, 1000);
    return painter.end();
}

class PrintJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        hidden = platform::SetSystemPrintersHidden(true);
        setup = platform::NewPrinterSetup();
        dir = testenv::NewTempDir("printjob");
    }
    void TearDown() override { platform::SetSystemPrintersHidden(hidden); }

    bool hidden = false;
    std::unique_ptr<QPrinter> setup;
    std::string dir;
};

}  // namespace

// A job prints as the set-up says: its file, paper, orientation, margins,
// colour, copies and page order; the set-up itself is never printed on.
TEST_F(PrintJobTest, PrintsWithEverySettingOfTheSetUp) {
    const std::string pdf = dir + "/план.pdf";
    setup->setOutputFileName(QString::fromStdString(pdf));
    setup->setPageSize(QPageSize(QPageSize::A3));
    setup->setPageOrientation(QPageLayout::Portrait);
    setup->setPageMargins(QMarginsF(10, 12, 14, 16), QPageLayout::Millimeter);
    setup->setColorMode(QPrinter::GrayScale);
    setup->setPageOrder(QPrinter::LastPageFirst);
    setup->setCopyCount(3);
    setup->setCollateCopies(false);
    setup->setDocName(QString::fromUtf8("План"));

    platform::PrintJob job(*setup);
    const QPrinter& p = job.Printer();
    EXPECT_NE(&p, setup.get());
    EXPECT_EQ(p.outputFormat(), QPrinter::PdfFormat);
    EXPECT_EQ(p.outputFileName(), setup->outputFileName());
    EXPECT_TRUE(p.pageLayout().isEquivalentTo(setup->pageLayout()));
    EXPECT_EQ(p.pageLayout().margins(QPageLayout::Millimeter),
              setup->pageLayout().margins(QPageLayout::Millimeter));
    EXPECT_EQ(p.resolution(), setup->resolution());
    EXPECT_EQ(p.colorMode(), QPrinter::GrayScale);
    EXPECT_EQ(p.pageOrder(), QPrinter::LastPageFirst);
    EXPECT_EQ(p.copyCount(), 3);
    EXPECT_FALSE(p.collateCopies());
    EXPECT_EQ(p.docName(), QString::fromUtf8("План"));

    ASSERT_TRUE(PrintOnePage(*setup));
    EXPECT_EQ(testenv::PdfPages(pdf), 1);
    EXPECT_EQ(testenv::PdfInfo(pdf, "Page size"), "842 x 1191 pts (A3)") << "A3 upright";
    EXPECT_EQ(setup->printerState(), QPrinter::Idle);
}

// A job that cannot start says why; the set-up still takes every new choice
// the print dialog makes, and the next job on it prints.
TEST_F(PrintJobTest, AFailedStartSaysWhyAndBlocksNothingAfter) {
    const std::string folder = dir + "/папка.pdf";
    std::filesystem::create_directory(folder);
    struct Case {
        const char* what;
        std::string file;
        std::string failure;
    };
    const Case cases[] = {
        {"no printer and no file", "", "Не удалось начать печать: в системе нет принтера."},
        {"a file in a missing folder", dir + "/нет/план.pdf",
         "Не удалось начать печать в файл «" + dir + "/нет/план.pdf»: папка не найдена (ENOENT)."},
        {"a folder in place of the file", folder,
         "Не удалось начать печать в файл «" + folder +
             "»: " + platform::NotRegularReason(S_IFDIR) + "."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setup = platform::NewPrinterSetup();
        testenv::QtMessages qt;
        if (!c.file.empty())
            setup->setOutputFileName(QString::fromStdString(c.file));
        std::string failure;
        EXPECT_FALSE(PrintOnePage(*setup, &failure));
        EXPECT_EQ(failure, c.failure);
        EXPECT_FALSE(std::filesystem::exists(dir + "/нет"));
        EXPECT_EQ(std::filesystem::directory_iterator(folder),
                  std::filesystem::directory_iterator())
            << "nothing left in the folder";

        // What the print dialog sets when the user then chooses a PDF file.
        const std::string pdf = dir + "/после.pdf";
        std::filesystem::remove(pdf);
        setup->setPrinterName({});
        setup->setOutputFileName(QString::fromStdString(pdf));
        setup->setColorMode(QPrinter::Color);
        setup->setPageOrder(QPrinter::FirstPageFirst);
        setup->setCopyCount(1);
        EXPECT_EQ(setup->outputFileName(), QString::fromStdString(pdf));
        ASSERT_TRUE(PrintOnePage(*setup, &failure)) << failure;
        EXPECT_EQ(testenv::PdfPages(pdf), 1);
        EXPECT_TRUE(qt.Containing("printer is active").empty()) << qt.Containing("active")[0];
    }
}
