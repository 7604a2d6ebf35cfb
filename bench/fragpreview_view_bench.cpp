// The fragment preview of a file of 5000 fragments of one picture, opened as
// the user opens it: the program started, the fragment library dialog, the
// file chosen in its tree. Prints the process CPU time (every thread) over
// the idle seconds after the preview's first paint, span after span until
// one decodes nothing, against the 0.5 s target, beside the CPU of the same
// span with the dialog open and nothing chosen, and of decoding the file's
// one picture once, measured in this run.
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include "app/MainFrame.h"
#include "app/ZelmarApp.h"
#include "document/DocStorage.h"
#include "fragments/FragmentLibrary.h"
#include "fragments/ui/FragSetDlg.h"
#include "fragments/ui/FragShowDlg.h"
#include "model/EncodedPicture.h"
#include "model/MainFrameState.h"
#include "platform/MessageBox.h"

namespace {

constexpr int kFragments = 5000;
constexpr double kTargetSeconds = 0.5;

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// CPU seconds spent while the event loop runs for that many seconds.
double IdleCpu(int seconds) {
    const double start = CpuSeconds();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    return CpuSeconds() - start;
}

std::string Png() {
    QImage picture(300, 200, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x % 256, y, (x * y) % 256));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return png.toStdString();
}

void WriteFile(const std::string& path, const std::string& png) {
    std::string objects;
    for (int i = 0; i < kFragments; ++i)
        objects +=
            "<Object type=\"BmpRect\">\n<name>p*1</name>\n<scale>3000</scale>\n"
            "<vecBeg>\n<DimPoint>\n<x>0</x>\n<y>0</y>\n</DimPoint>\n</vecBeg>\n"
            "<vecEnd>\n<DimPoint>\n<x>10</x>\n<y>0</y>\n</DimPoint>\n</vecEnd>\n"
            "</Object>\n";
    DocStorage storage;
    storage.CreateStorage(path);
    storage.WriteStringStream(
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<name>\n" + objects + "</name>\n",
        "xml");
    storage.CreateStream("p*1", png);
    storage.Commit();
}

QTreeWidgetItem* FindItem(QTreeWidgetItem* parent, const QString& text) {
    for (int i = 0; i < parent->childCount(); ++i) {
        QTreeWidgetItem* child = parent->child(i);
        if (child->text(0) == text)
            return child;
        if (QTreeWidgetItem* deeper = FindItem(child, text))
            return deeper;
    }
    return nullptr;
}

// CPU seconds of decoding the picture once at every size the preview may
// ask for: what a preview that decodes each picture once may spend.
double DecodeOnceCpu(const std::string& png) {
    const double start = CpuSeconds();
    const auto bytes = std::make_shared<const std::string>(png);
    for (int divisor : EncodedPicture::kDivisors)
        EncodedPicture::FromBytes(bytes)->Pixels(divisor);
    return CpuSeconds() - start;
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The program's per-user files go to a folder of this run.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("mrv-fragpreview-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "home");
    setenv("HOME", (dir / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir / "home/.local/share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "home/.config").c_str(), 1);
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    platform::MessageRecorder messages;

    std::optional<StartUp> start;
    start.emplace(StartProgram({"mrv"}));
    if (start->exitCode != 0) {
        std::fprintf(stderr, "the program did not start\n");
        return 1;
    }
    CMainFrame* frame = start->frame.get();
    frame->show();
    const std::string png = Png();
    const std::string name = "Пять тысяч.frag";
    WriteFile(fragments::UserLibraryFolder() + name, png);

    // The library dialog as the menu opens it, nothing chosen yet.
    frame->Action(32796)->trigger();
    FragSetDlg* dlg = FragSetDlgInstance();
    if (!dlg) {
        std::fprintf(stderr, "the fragment library did not open\n");
        return 1;
    }
    dlg->show();
    QElapsedTimer shown;
    shown.start();
    while (!(dlg->windowHandle() && dlg->windowHandle()->isExposed()) && shown.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    FragShowDlg* preview = dlg->Preview();
    QTreeWidgetItem* item = FindItem(dlg->tree->invisibleRootItem(), QString::fromStdString(name));
    if (!item) {
        std::fprintf(stderr, "the file is not in the library's tree\n");
        return 1;
    }
    const double empty = IdleCpu(seconds);
    const double decodeOnce = DecodeOnceCpu(png);

    QElapsedTimer wall;
    wall.start();
    const int paints = preview->ShapePaints();
    dlg->tree->setCurrentItem(item);
    while (preview->ShapePaints() == paints)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    std::printf("%d fragments read and first painted in %.1f s (%zu shown)\n", kFragments,
                wall.elapsed() / 1000.0, preview->Manager().DrawingList().size());
    // Idle spans one after the other: the first holds the decodes the first
    // paints asked for; the preview has settled once one decodes nothing.
    double first = 0;
    for (int span = 1; span <= 4; ++span) {
        const std::uint64_t decodes = EncodedPicture::DecodeCount();
        const int before = preview->ShapePaints();
        const double cpu = IdleCpu(seconds);
        if (span == 1)
            first = cpu;
        const std::uint64_t decoded = EncodedPicture::DecodeCount() - decodes;
        std::printf(
            "idle span %d (%d s) after the first paint: %.3f s CPU, %llu decodes, "
            "%d paints of the shapes, kept image shown: %s\n",
            span, seconds, cpu, static_cast<unsigned long long>(decoded),
            preview->ShapePaints() - before, preview->Settled() ? "yes" : "no");
        if (decoded == 0 && span > 1)
            break;
    }
    std::printf(
        "fragment preview of %d objects, CPU over the first %d s idle after its first paint: "
        "%.3f s (target < %.1f s), ratio %.2f; limits measured in this run: the dialog open "
        "with nothing chosen %.3f s, decoding the picture once at each size %.3f s\n",
        kFragments, seconds, first, kTargetSeconds, first / kTargetSeconds, empty, decodeOnce);
    std::printf("messages shown: %zu\n", messages.Texts().size());
    start.reset();
    FrameState() = MainFrameState{};
    std::filesystem::remove_all(dir);
    return first < kTargetSeconds ? 0 : 2;
}
