#pragma once

#include <functional>
#include <string>

#include <QDialog>

#include "crater/CraterReport.h"

class QPushButton;
class QTextBrowser;

// "Отчет": the crater report file shown in a text browser, with "Печать".
// Modal.
class VoronkaReportDlg : public QDialog {
    Q_OBJECT
public:
    explicit VoronkaReportDlg(QWidget* parent = nullptr);

    // Shows the report file at `path` and runs the window until it closes.
    void ShowReport(const std::string& path);
    // Prints the shown report after the print dialog; "Печать" stays
    // disabled for two seconds so a second click does not print it twice.
    void OnPrint();

    const std::string& ReportPath() const { return path_; }
    QTextBrowser* Browser() const { return browser_; }
    QPushButton* PrintButton() const { return printButton_; }

    // Runs the window. A test seam on purpose: the program sets no runner
    // and the window runs modally; tests install one that acts on it instead.
    using Runner = std::function<void(VoronkaReportDlg& dialog)>;
    static Runner SetRunner(Runner runner);

private:
    void OnInitDialog();

    std::string path_;
    QTextBrowser* browser_ = nullptr;     // 10183
    QPushButton* printButton_ = nullptr;  // 1007
};

// The wizard's "Отчет": the report written anew to its file, opened on the
// desktop and shown in the report window. False when there is nothing to
// show (no accepted radius or depth, or the file could not be written; the
// user has been told).
bool ShowCraterReport(const CraterReportInput& input, QWidget* parent);
