#include "platform/ui/QtPrintDialog.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSettings>

#include <cmath>
#include <optional>
#include <utility>

#include "platform/ui/ModalDialog.h"

namespace platform {
namespace {

PrinterHandler& Handler() {
    static PrinterHandler handler;
    return handler;
}

bool& PrintersHidden() {
    static bool hidden = false;
    return hidden;
}

// The profile's section of the print set-up.
constexpr const char* kGroup = "Print Setup";
constexpr const char* kPdf = "pdf";
constexpr const char* kSystemPrinter = "printer";

// The section open while the object lives.
class Section {
public:
    explicit Section(QSettings& profile) : profile_(profile) { profile_.beginGroup(kGroup); }
    ~Section() { profile_.endGroup(); }
    Section(const Section&) = delete;
    Section& operator=(const Section&) = delete;

    // A whole number in [low, high]; none when the profile has no such
    // value or a damaged one.
    std::optional<int> Int(const char* key, int low, int high) const {
        bool ok = false;
        const int v = profile_.value(key).toInt(&ok);
        return ok && v >= low && v <= high ? std::optional(v) : std::nullopt;
    }
    // A length in [0, high].
    std::optional<double> Length(const char* key, double high) const {
        bool ok = false;
        const double v = profile_.value(key).toDouble(&ok);
        return ok && std::isfinite(v) && v >= 0 && v <= high ? std::optional(v) : std::nullopt;
    }

private:
    QSettings& profile_;
};

}  // namespace

bool AskPrinter(QPrinter& printer, QWidget* parent) {
    if (Handler())
        return Handler()(printer, parent);
    QPrintDialog dialog(&printer, parent);
    return ExecModal(dialog) == QDialog::Accepted;
}

PrinterHandler SetPrinterHandler(PrinterHandler handler) {
    return std::exchange(Handler(), std::move(handler));
}

std::unique_ptr<QPrinter> NewPrinterSetup() {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // What Qt makes of a machine without a printer.
    if (PrintersHidden())
        printer->setOutputFormat(QPrinter::PdfFormat);
    // Plans and photos are wider than tall.
    printer->setPageOrientation(QPageLayout::Landscape);
    return printer;
}

void SavePrinterSetup(const QPrinter& printer, QSettings& profile) {
    const Section section(profile);
    const bool pdf = printer.outputFormat() == QPrinter::PdfFormat;
    profile.setValue("output", pdf ? kPdf : kSystemPrinter);
    profile.setValue("printer", pdf ? QString() : printer.printerName());
    profile.setValue("file", pdf ? printer.outputFileName() : QString());
    const QPageLayout layout = printer.pageLayout();
    const QPageSize size = layout.pageSize();
    profile.setValue("paper", static_cast<int>(size.id()));
    profile.setValue("paperName", size.name());
    profile.setValue("paperWidth", size.size(QPageSize::Millimeter).width());
    profile.setValue("paperHeight", size.size(QPageSize::Millimeter).height());
    profile.setValue("orientation", static_cast<int>(layout.orientation()));
    const QMarginsF margins = layout.margins(QPageLayout::Millimeter);
    profile.setValue("marginLeft", margins.left());
    profile.setValue("marginTop", margins.top());
    profile.setValue("marginRight", margins.right());
    profile.setValue("marginBottom", margins.bottom());
    profile.setValue("colour", static_cast<int>(printer.colorMode()));
    profile.setValue("duplex", static_cast<int>(printer.duplex()));
    profile.setValue("copies", printer.copyCount());
    profile.setValue("collate", printer.collateCopies() ? 1 : 0);
    profile.setValue("pageOrder", static_cast<int>(printer.pageOrder()));
}

void RestorePrinterSetup(QPrinter& printer, QSettings& profile) {
    const Section section(profile);
    // The printer or the PDF output first: the rest is kept by its engine.
    const QString output = profile.value("output").toString();
    if (output == QLatin1String(kPdf)) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString file = profile.value("file").toString();
        if (!file.isEmpty())
            printer.setOutputFileName(file);
    } else if (output == QLatin1String(kSystemPrinter)) {
        const QString name = profile.value("printer").toString();
        // A printer gone from the system would leave Qt printing elsewhere.
        if (name.isEmpty() || PrintersHidden() || QPrinterInfo::printerInfo(name).isNull())
            return;
        printer.setPrinterName(name);
    } else {
        return;
    }

    constexpr double kLargestPaperMm = 10000;
    const auto paper = section.Int("paper", 0, QPageSize::LastPageSize);
    if (paper && *paper != QPageSize::Custom) {
        printer.setPageSize(QPageSize(static_cast<QPageSize::PageSizeId>(*paper)));
    } else if (paper) {
        const auto width = section.Length("paperWidth", kLargestPaperMm);
        const auto height = section.Length("paperHeight", kLargestPaperMm);
        if (width && height && *width > 0 && *height > 0)
            printer.setPageSize(QPageSize(QSizeF(*width, *height), QPageSize::Millimeter,
                                          profile.value("paperName").toString()));
    }
    if (const auto orientation = section.Int("orientation", 0, 1))
        printer.setPageOrientation(static_cast<QPageLayout::Orientation>(*orientation));
    const auto left = section.Length("marginLeft", kLargestPaperMm);
    const auto top = section.Length("marginTop", kLargestPaperMm);
    const auto right = section.Length("marginRight", kLargestPaperMm);
    const auto bottom = section.Length("marginBottom", kLargestPaperMm);
    if (left && top && right && bottom)
        printer.setPageMargins(QMarginsF(*left, *top, *right, *bottom), QPageLayout::Millimeter);
    if (const auto colour = section.Int("colour", QPrinter::GrayScale, QPrinter::Color))
        printer.setColorMode(static_cast<QPrinter::ColorMode>(*colour));
    if (const auto duplex = section.Int("duplex", QPrinter::DuplexNone, QPrinter::DuplexShortSide))
        printer.setDuplex(static_cast<QPrinter::DuplexMode>(*duplex));
    if (const auto copies = section.Int("copies", 1, 999))
        printer.setCopyCount(*copies);
    if (const auto collate = section.Int("collate", 0, 1))
        printer.setCollateCopies(*collate != 0);
    if (const auto order =
            section.Int("pageOrder", QPrinter::FirstPageFirst, QPrinter::LastPageFirst))
        printer.setPageOrder(static_cast<QPrinter::PageOrder>(*order));
}

bool SetSystemPrintersHidden(bool hidden) {
    return std::exchange(PrintersHidden(), hidden);
}

}  // namespace platform
