/*
 * Shows the crater report file in a modal text browser with a print button. ShowReport stores the
 * path and loads the file, then hands the window to the runner installed with SetRunner, or runs
 * it with exec when none is set. That runner is one function-local static shared by every window.
 * ShowCraterReport writes the report, opens it on the desktop and then shows it here.
 */
#include "crater/ui/VoronkaReportDlg.h"

#include <QHBoxLayout>
#include <QPrinter>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

#include "platform/Cp1251.h"
#include "platform/Desktop.h"
#include "platform/FileIO.h"
#include "platform/ui/QtPrintDialog.h"

namespace {

VoronkaReportDlg::Runner& CurrentRunner() {
    static VoronkaReportDlg::Runner runner;
    return runner;
}

}  // namespace

VoronkaReportDlg::VoronkaReportDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8("Отчет"));
    setModal(true);
    browser_ = new QTextBrowser(this);
    browser_->setObjectName("10183");
    // Clicking a link in the report does not navigate away from it.
    browser_->setOpenLinks(false);
    // Lines break between words only, as a browser breaks them: a narrow
    // table column grows to its longest word instead of cutting it.
    browser_->setWordWrapMode(QTextOption::WordWrap);
    printButton_ = new QPushButton(QString::fromUtf8("Печать"), this);
    printButton_->setObjectName("1007");
    auto* closeButton = new QPushButton(QString::fromUtf8("Закрыть"), this);
    closeButton->setObjectName("2");
    connect(printButton_, &QPushButton::clicked, this, [this] { OnPrint(); });
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(printButton_);
    buttons->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(browser_, 1);
    layout->addLayout(buttons);
    resize(684, 613);
}

VoronkaReportDlg::Runner VoronkaReportDlg::SetRunner(Runner runner) {
    // Returns the previous runner so that a caller can put it back.
    return std::exchange(CurrentRunner(), std::move(runner));
}

void VoronkaReportDlg::ShowReport(const std::string& path) {
    path_ = path;
    OnInitDialog();
    if (CurrentRunner())
        CurrentRunner()(*this);
    else
        exec();
}

void VoronkaReportDlg::OnInitDialog() {
    // The file declares Windows-1251, which the text browser cannot decode by
    // itself. A missing file shows an empty page.
    std::string bytes;
    // A file that cannot be read or is larger than kMaxTextFileBytes is shown as an empty page.
    if (!platform::ReadFileBytes(path_, bytes, platform::kMaxTextFileBytes))
        bytes.clear();
    browser_->setHtml(QString::fromStdString(platform::Cp1251ToUtf8(bytes)));
}

void VoronkaReportDlg::OnPrint() {
    if (!printButton_->isEnabled())
        return;
    printButton_->setEnabled(false);
    QPrinter printer(QPrinter::HighResolution);
    if (platform::AskPrinter(printer, this))
        browser_->document()->print(&printer);
    // The button is enabled again two seconds later whether or not anything was printed; because
    // the timer is tied to this window, it does not fire after the window is gone.
    QTimer::singleShot(2000, this, [this] { printButton_->setEnabled(true); });
}

bool ShowCraterReport(const CraterReportInput& input, QWidget* parent) {
    const std::string path = CraterReportPath();
    // When writing the report fails, nothing is opened or shown.
    if (!MakeCraterReport(input, path))
        return false;
    platform::OpenWithDesktop(path);
    VoronkaReportDlg dialog(parent);
    dialog.ShowReport(path);
    return true;
}
