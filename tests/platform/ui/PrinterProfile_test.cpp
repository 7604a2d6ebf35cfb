#include <gtest/gtest.h>

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QSettings>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/QtPrintDialog.h"
#include "tests/support/TestEnvironment.h"

// The printer set-up kept in a profile and read back into a new set-up, as
// the program does at its next start.
namespace {

// What a set-up holds that the profile keeps.
struct Held {
    QPrinter::OutputFormat format;
    QString file;
    QPageSize::PageSizeId paper;
    QPageLayout::Orientation orientation;
    QMarginsF margins;
    QPrinter::ColorMode colour;
    QPrinter::DuplexMode duplex;
    int copies;
    bool collate;
    QPrinter::PageOrder order;

    bool operator==(const Held&) const = default;
};

Held Of(const QPrinter& p) {
    const QPageLayout layout = p.pageLayout();
    return {p.outputFormat(),
            p.outputFileName(),
            layout.pageSize().id(),
            layout.orientation(),
            layout.margins(QPageLayout::Millimeter),
            p.colorMode(),
            p.duplex(),
            p.copyCount(),
            p.collateCopies(),
            p.pageOrder()};
}

std::ostream& operator<<(std::ostream& out, const Held& h) {
    return out << "format " << h.format << " file " << h.file.toStdString() << " paper " << h.paper
               << " orientation " << h.orientation << " margins " << h.margins.left() << ","
               << h.margins.top() << "," << h.margins.right() << "," << h.margins.bottom()
               << " colour " << h.colour << " duplex " << h.duplex << " copies " << h.copies
               << " collate " << h.collate << " order " << h.order;
}

class PrinterProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        hidden = platform::SetSystemPrintersHidden(true);
        profileFile = QString::fromStdString(testenv::NewTempDir("profile") + "/profile.ini");
        // A set-up unlike a new one in every field the profile keeps.
        chosen = platform::NewPrinterSetup();
        chosen->setOutputFileName(
            QString::fromStdString(testenv::NewTempDir("profile-pdf") + "/план.pdf"));
        chosen->setPageSize(QPageSize(QPageSize::A5));
        chosen->setPageOrientation(QPageLayout::Portrait);
        chosen->setPageMargins(QMarginsF(7, 8, 9, 10), QPageLayout::Millimeter);
        chosen->setColorMode(QPrinter::GrayScale);
        chosen->setDuplex(QPrinter::DuplexLongSide);
        chosen->setCopyCount(3);
        chosen->setCollateCopies(false);
        chosen->setPageOrder(QPrinter::LastPageFirst);
    }
    void TearDown() override { platform::SetSystemPrintersHidden(hidden); }

    // A new set-up as the next start makes it from the profile.
    Held Restored() {
        auto printer = platform::NewPrinterSetup();
        QSettings profile(profileFile, QSettings::IniFormat);
        platform::RestorePrinterSetup(*printer, profile);
        return Of(*printer);
    }
    void Save() {
        QSettings profile(profileFile, QSettings::IniFormat);
        platform::SavePrinterSetup(*chosen, profile);
    }
    void Put(const char* key, const QVariant& value) {
        QSettings profile(profileFile, QSettings::IniFormat);
        profile.setValue(QStringLiteral("Print Setup/") + QLatin1String(key), value);
    }

    QString profileFile;
    std::unique_ptr<QPrinter> chosen;
    bool hidden = false;
};

}  // namespace

TEST_F(PrinterProfileTest, TheSetUpComesBackWhole) {
    const Held fresh = Restored();
    EXPECT_EQ(fresh, Of(*platform::NewPrinterSetup())) << "an empty profile changes nothing";
    ASSERT_NE(Of(*chosen).paper, fresh.paper);
    Save();
    EXPECT_EQ(Restored(), Of(*chosen));
}

// A damaged value leaves its field as a new set-up has it and takes
// nothing else with it; a profile naming no known output, or a printer the
// system does not have, leaves the whole set-up new.
TEST_F(PrinterProfileTest, DamagedValuesLeaveTheirFieldsNew) {
    Save();
    const Held saved = Of(*chosen);
    const Held blank = Of(*platform::NewPrinterSetup());
    struct Case {
        const char* key;
        QVariant value;
        std::function<void(Held&)> expect;  // the saved set-up as it comes back
    };
    const auto field = [&](auto member) {
        return [&blank, member](Held& h) { h.*member = blank.*member; };
    };
    const auto all = [&blank](Held& h) { h = blank; };
    const std::vector<Case> cases = {
        {"copies", "три", field(&Held::copies)},
        {"copies", 0, field(&Held::copies)},
        {"copies", "1e9", field(&Held::copies)},
        {"paper", 9999, field(&Held::paper)},
        {"paper", -1, field(&Held::paper)},
        {"orientation", 2, field(&Held::orientation)},
        {"colour", "x", field(&Held::colour)},
        {"duplex", 17, field(&Held::duplex)},
        {"pageOrder", -3, field(&Held::order)},
        {"collate", 5, field(&Held::collate)},
        {"marginTop", -4, field(&Held::margins)},
        {"marginLeft", "nan", field(&Held::margins)},
        {"output", "плоттер", all},
        {"output", "printer", all},  // no printer of that name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value.toString().toStdString());
        Save();
        Put(c.key, c.value);
        Held expected = saved;
        c.expect(expected);
        EXPECT_EQ(Restored(), expected);
    }
}
