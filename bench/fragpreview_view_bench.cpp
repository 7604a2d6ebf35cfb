// The fragment preview of a file of 5000 fragments of one picture, whose
// decoded copies overflow the picture cache. Prints the process CPU time
// (every thread) while the preview is shown and nothing changes, span after
// span of idle seconds after its first paint until one decodes nothing,
// against the 0.5 s target and against the same span with an empty preview
// measured in this run.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QBuffer>
#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>

#include "document/DocStorage.h"
#include "document/ProjectData.h"
#include "fragments/BmpRectFrag.h"
#include "fragments/ui/FragShowDlg.h"
#include "model/BmpRect.h"
#include "model/EncodedPicture.h"
#include "model/MapNode.h"
#include "model/ShapeRegistry.h"
#include "orientation/SceneShell.h"
#include "platform/MessageBox.h"
#include "shapes/ShapesRegistration.h"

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

std::string WriteFile(const std::string& path) {
    QImage picture(300, 200, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x % 256, y, (x * y) % 256));
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
    }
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
    storage.CreateStream("p*1", std::string_view(png.constData(), std::size_t(png.size())));
    storage.Commit();
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    ProjectData data;
    SetProjectDataInstance(&data);
    SceneShell shell;
    SetShellInstance(&shell);
    platform::MessageRecorder messages;
    RegisterNodeShapes();
    RegisterPictureShapes();
    RegisterFragmentShapes();
    char folder[] = "/tmp/mrv-fragpreview-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    const std::string path = WriteFile(std::string(folder) + "/5000.frag");

    FragShowDlg preview;
    preview.resize(640, 480);
    preview.show();
    const double empty = IdleCpu(seconds);

    QElapsedTimer wall;
    wall.start();
    preview.LoadFragment(path);
    while (preview.ShapePaints() == 0)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    std::printf("%d fragments read and first painted in %.1f s\n", kFragments,
                wall.elapsed() / 1000.0);
    // Idle spans one after the other: the first holds the decodes the
    // first paints asked for; the preview has settled once one decodes
    // nothing.
    std::printf("empty preview, %d s idle: %.3f s CPU\n", seconds, empty);
    double last = 0;
    for (int span = 1; span <= 4; ++span) {
        const std::uint64_t decodes = EncodedPicture::DecodeCount();
        last = IdleCpu(seconds);
        const std::uint64_t decoded = EncodedPicture::DecodeCount() - decodes;
        std::printf(
            "idle span %d (%d s) after the first paint: %.3f s CPU, %llu decodes, "
            "kept image shown: %s\n",
            span, seconds, last, static_cast<unsigned long long>(decoded),
            preview.Settled() ? "yes" : "no");
        if (decoded == 0)
            break;
    }
    std::printf(
        "settled preview: %.3f s CPU per %d s (target < %.1f s), ratio %.2f; "
        "empty preview %.3f s, ratio %.2f\n",
        last, seconds, kTargetSeconds, last / kTargetSeconds, empty,
        empty > 0 ? last / empty : 0.0);
    std::printf("messages shown: %zu\n", messages.Texts().size());
    std::filesystem::remove_all(folder);
    return 0;
}
