#include <gtest/gtest.h>

#include <QImage>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>

#include <filesystem>
#include <string>
#include <vector>

#include "crater/ui/VoronkaReportDlg.h"
#include "platform/Desktop.h"
#include "platform/FileIO.h"
#include "platform/Folders.h"
#include "platform/MessageBox.h"
#include "platform/ui/QtPrintDialog.h"
#include "tests/support/TestEnvironment.h"

namespace {

CraterReportInput Example() {
    CraterReportInput in;
    in.number = 2;
    in.photos = "IMG_7.JPG, IMG_8.JPG";
    in.computedRadius = 2.34567;
    in.computedDepth = 1.2;
    in.acceptedRadius = 2.3;
    in.acceptedDepth = 1.25;
    in.layers = {{"Глина", 1.25, 1.225, true}};
    in.charge = 21.5 * 1.225;  // f(n) times the consumption: just above 26.3375
    in.chargeDepth = 1;
    in.volume = 18.8495559;
    in.perimeter = 18.8495559;
    return in;
}

// Replaces the desktop, the print dialog and the modal run for one test:
// the desktop and the window are recorded, printing goes to a PDF file.
class ReportSeams : public ::testing::Test {
protected:
    void SetUp() override {
        pdf = testenv::NewTempDir("report-print") + "/report.pdf";
        previousDesktop = platform::SetOpenWithDesktopHandler([this](const std::string& path) {
            events.push_back("desktop " + path);
            return true;
        });
        previousPrinter = platform::SetPrinterHandler([this](QPrinter& printer, QWidget*) {
            ++printerQuestions;
            if (!printAnswer)
                return false;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QString::fromStdString(pdf));
            return true;
        });
        previousRunner = VoronkaReportDlg::SetRunner([this](VoronkaReportDlg& dialog) {
            events.push_back("window " + dialog.ReportPath());
            if (onWindow)
                onWindow(dialog);
        });
    }
    void TearDown() override {
        platform::SetOpenWithDesktopHandler(previousDesktop);
        platform::SetPrinterHandler(previousPrinter);
        VoronkaReportDlg::SetRunner(previousRunner);
    }

    std::string pdf;
    std::vector<std::string> events;
    int printerQuestions = 0;
    bool printAnswer = true;
    std::function<void(VoronkaReportDlg&)> onWindow;
    platform::OpenHandler previousDesktop;
    platform::PrinterHandler previousPrinter;
    VoronkaReportDlg::Runner previousRunner;
};

}  // namespace

TEST_F(ReportSeams, ReportIsWrittenOpenedShownAndPrinted) {
    const std::string path = CraterReportPath();
    onWindow = [&](VoronkaReportDlg& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("Отчет"));
        const QString shown = dialog.Browser()->toPlainText();
        EXPECT_TRUE(shown.contains(QString::fromUtf8("Воронка №2"))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QString::fromUtf8("расчетный - 2.346м, принятый- 2.3м.")));
        EXPECT_TRUE(shown.contains(QString::fromUtf8("Вес сосредоточенного заряда C = 26.338 кг")));
        EXPECT_TRUE(shown.contains(QString::fromUtf8("1.8375")));

        // The one-layer picture is found and kept for printing.
        QTextDocument* doc = dialog.Browser()->document();
        const QString html = doc->toHtml();
        const qsizetype at = html.indexOf("voronka1.jpg");
        ASSERT_GE(at, 0) << html.toStdString();
        const qsizetype start = html.lastIndexOf('"', at) + 1;
        const QString src = html.mid(start, html.indexOf('"', at) - start);
        EXPECT_TRUE(doc->resource(QTextDocument::ImageResource, QUrl(src)).isValid())
            << src.toStdString();

        QPushButton* print = dialog.findChild<QPushButton*>("1007");
        ASSERT_NE(print, nullptr);
        QTest::mouseClick(print, Qt::LeftButton);
        EXPECT_EQ(printerQuestions, 1);
        EXPECT_FALSE(print->isEnabled());
        // A second click while printing starts nothing.
        QTest::mouseClick(print, Qt::LeftButton);
        EXPECT_EQ(printerQuestions, 1);
        EXPECT_TRUE(QTest::qWaitFor([&] { return print->isEnabled(); }, 5000));
    };

    platform::MessageRecorder messages;
    ASSERT_TRUE(ShowCraterReport(Example(), nullptr));
    EXPECT_TRUE(messages.Texts().empty());
    EXPECT_EQ(events, (std::vector<std::string>{"desktop " + path, "window " + path}));

    std::string bytes;
    ASSERT_TRUE(platform::ReadFileBytes(pdf, bytes));
    EXPECT_EQ(bytes.rfind("%PDF", 0), 0u);
    // The picture itself is printed, not a stand-in for a missing one.
    const QImage picture(QString::fromStdString(platform::DataFolder() + "voronka1.jpg"));
    ASSERT_FALSE(picture.isNull());
    EXPECT_NE(bytes.find("/Width " + std::to_string(picture.width())), std::string::npos);
}

TEST_F(ReportSeams, CancelledPrintDialogPrintsNothing) {
    printAnswer = false;
    onWindow = [&](VoronkaReportDlg& dialog) { dialog.OnPrint(); };
    ASSERT_TRUE(ShowCraterReport(Example(), nullptr));
    EXPECT_EQ(printerQuestions, 1);
    EXPECT_FALSE(std::filesystem::exists(pdf));
}

TEST_F(ReportSeams, NoReportNoWindow) {
    struct Case {
        const char* name;
        bool noData;
        const char* message;
    } cases[] = {
        {"no accepted radius", true, "Нет данных"},
        {"home folder not writable", false, "Не удалось записать файл"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        CraterReportInput in = Example();
        if (c.noData)
            in.acceptedRadius = 0;
        // A folder where the report file should be cannot be replaced by it.
        const std::string path = CraterReportPath();
        std::filesystem::remove(path);
        if (!c.noData)
            std::filesystem::create_directories(path + "/x");
        platform::MessageRecorder messages;
        EXPECT_FALSE(ShowCraterReport(in, nullptr));
        ASSERT_EQ(messages.Texts().size(), 1u);
        EXPECT_EQ(messages.Texts()[0].rfind(c.message, 0), 0u) << messages.Texts()[0];
        EXPECT_TRUE(events.empty());
        std::filesystem::remove_all(path);
    }
}
