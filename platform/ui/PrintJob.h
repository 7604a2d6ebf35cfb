#pragma once

#include <memory>
#include <string>

class QPainter;
class QPrinter;

namespace platform {

// One print job on a printer of its own, set up as the program's printer
// set-up is: the printer or PDF file, paper, orientation, colour, copies and
// page order chosen there. The set-up itself is never printed on: Qt leaves
// a printer whose job failed to start marked active, and an active printer
// takes no new settings, so one failed print would keep every later set-up
// and print from working.
class PrintJob {
public:
    explicit PrintJob(const QPrinter& setup);
    ~PrintJob();
    PrintJob(const PrintJob&) = delete;
    PrintJob& operator=(const PrintJob&) = delete;

    // Starts `painter` on the job's printer. False when the job cannot
    // start; Failure() then says why.
    bool Begin(QPainter& painter);

    QPrinter& Printer() { return *printer_; }

    // Why the job did not start, a sentence in Russian: "Не удалось начать
    // печать: в системе нет принтера." Empty while nothing failed.
    const std::string& Failure() const { return failure_; }

private:
    std::unique_ptr<QPrinter> printer_;
    std::string missingPrinter_;  // the set-up's printer, when the system no longer has it
    std::string failure_;
};

}  // namespace platform
