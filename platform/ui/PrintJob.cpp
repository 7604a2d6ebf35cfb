#include "platform/ui/PrintJob.h"

#include <QFile>
#include <QPainter>
#include <QPrintEngine>
#include <QPrinter>
#include <QPrinterInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/FileIO.h"

namespace platform {
namespace {

// Where the CUPS print engine keeps what the printer's own properties chose
// in the print dialog (paper tray, page set, quality); other engines ignore
// the key.
constexpr auto kCupsOptions = QPrintEngine::PrintEnginePropertyKey(0xfe00);

// The settings the print dialog makes, from the set-up onto a job's printer.
// The printer or the PDF output comes first: changing it changes the engine
// that keeps the rest.
void CopySettings(const QPrinter& from, QPrinter& to) {
    if (from.outputFormat() == QPrinter::NativeFormat)
        to.setPrinterName(from.printerName());
    else
        to.setOutputFormat(QPrinter::PdfFormat);
    // An empty name would turn a PDF printer into a system one.
    if (!from.outputFileName().isEmpty())
        to.setOutputFileName(from.outputFileName());
    to.setFullPage(from.fullPage());
    to.setPageLayout(from.pageLayout());
    to.setResolution(from.resolution());
    to.setColorMode(from.colorMode());
    to.setPageOrder(from.pageOrder());
    to.setCopyCount(from.copyCount());
    to.setCollateCopies(from.collateCopies());
    to.setDuplex(from.duplex());
    to.setPaperSource(from.paperSource());
    to.setDocName(from.docName());
    to.setCreator(from.creator());
    to.setPdfVersion(from.pdfVersion());
    to.setFontEmbeddingEnabled(from.fontEmbeddingEnabled());
    if (to.outputFormat() == QPrinter::NativeFormat) {
        const QVariant options = from.printEngine()->property(kCupsOptions);
        if (options.isValid())
            to.printEngine()->setProperty(kCupsOptions, options);
    }
}

// Why the PDF file cannot be written, asked of the system the way the PDF
// writer opens it; a file made only to ask goes again.
std::string FileReason(const QString& file) {
    const std::string path = QFile::encodeName(file).toStdString();
    struct stat st {};
    const bool existed = ::stat(path.c_str(), &st) == 0;
    if (existed && !S_ISREG(st.st_mode))
        return NotRegularReason(st.st_mode);
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0666);
    const int error = errno;
    if (fd < 0)
        return SaveFailureReason(path, error);
    ::close(fd);
    if (!existed)
        ::unlink(path.c_str());
    return "файл не открылся для записи";
}

}  // namespace

PrintJob::PrintJob(const QPrinter& setup)
    : printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
    // A printer the system no longer has would make Qt print on another one.
    if (setup.outputFormat() == QPrinter::NativeFormat &&
        QPrinterInfo::printerInfo(setup.printerName()).isNull())
        missingPrinter_ = setup.printerName().toStdString();
    else
        CopySettings(setup, *printer_);
}

PrintJob::~PrintJob() = default;

bool PrintJob::Begin(QPainter& painter) {
    const auto fail = [this](const std::string& why) {
        failure_ = "Не удалось начать печать" + why + ".";
        return false;
    };
    failure_.clear();
    if (!missingPrinter_.empty())
        return fail(": принтер «" + missingPrinter_ + "» не найден");
    const QString file = printer_->outputFileName();
    // Without a system printer Qt prints to a PDF file, and there is none
    // until the set-up names one.
    if (printer_->outputFormat() == QPrinter::PdfFormat && file.isEmpty())
        return fail(": в системе нет принтера");
    if (painter.begin(printer_.get()))
        return true;
    if (!file.isEmpty())
        return fail(" в файл «" + file.toStdString() + "»: " + FileReason(file));
    return fail(" на принтере «" + printer_->printerName().toStdString() + "»");
}

}  // namespace platform
