// Reading a settings text that holds one 8 MB value, as a damaged or hostile
// document may: every lookup the reader makes must stay linear in the text.
// The figure is set beside the bare minimum any reader pays for the same
// bytes (the Windows-1251 conversion, one copy and one scan), each measured
// in a child process of its own so that the peak memory is that task's.
//
// Prints: time (median of 5) and peak memory above the child's start, for
// the reader and for the bare pass, and their ratios.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench/BenchSupport.h"
#include "model/XmlDoc.h"
#include "platform/Cp1251.h"

namespace {

constexpr std::size_t kValueBytes = 8u << 20;

// The names the settings reader looks up, in its order.
const char* const kNames[] = {
    "ManagCount",  "dAB",         "dBC",       "dCA",         "dABi",         "dBCi",
    "dCAi",        "b2dPlan",     "b3dcoord",  "iRadio3d",    "iZnak",        "iPageTab1",
    "iBaseLine",   "dxfText",     "marka",     "model",       "nomer",        "path1",
    "path2",       "bShowOrient", "bShowNode", "bShowTsNode", "bShowDimLine", "bShowText",
    "bShowLine",   "rDimLine",    "gDimLine",  "bDimLine",    "rDimLineP",    "gDimLineP",
    "bDimLineP",   "bCalib",      "bLine1Pic", "bVert",       "nodeSize",     "nodeSizeP",
    "dimFontPlan", "dimFontView", "dimWid",    "progVersion", "iMultiOrient", "bDeltaNode",
    "xAngRot",     "yAngRot",     "zAngRot",   "zMoLeg",      "bfmod",        "iMoType",
    "ivtoch"};

// A "commonData" text (Windows-1251) whose make is 8 MB of mixed Cyrillic
// and Latin text with escaped characters in it.
std::string MakeSettings() {
    const std::string piece = platform::Utf8ToCp1251("Кэнон EOS &amp; &lt;марка&gt; 5D ");
    std::string value;
    value.reserve(kValueBytes + piece.size());
    while (value.size() < kValueBytes)
        value += piece;
    std::string text = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<name>\n<Xml3Data>\n";
    for (const char* name : kNames) {
        const std::string v = std::strcmp(name, "marka") == 0 ? value : std::string("1");
        text.append("<").append(name).append(">").append(v).append("</").append(name).append(">\n");
    }
    text += "</Xml3Data>\n</name>\n";
    return text;
}

// What the settings reader does with the text.
std::size_t ReadAsTheReaderDoes(const std::string& bytes) {
    XmlDoc xml;
    xml.LoadCp1251(bytes);
    const XmlRange root = xml.RootRange();
    const auto blocks = xml.FindChildren(root, "Xml3Data");
    if (blocks.empty())
        return 0;
    std::size_t sum = 0;
    std::string text;
    for (const char* name : kNames)
        if (xml.ChildText(blocks.front(), name, text))
            sum += text.size();
    for (const char* list : {"vecInfo", "currVert", "multiMo1", "multiMo2", "multiMo3", "multiMo4",
                             "multiMo5", "multiMo6"})
        sum += xml.FindChildren(blocks.front(), list).size();
    return sum;
}

// The least any reader does: convert, keep a copy, look at every byte once.
std::size_t BarePass(const std::string& bytes) {
    const std::string utf8 = platform::Cp1251ToUtf8(bytes);
    const std::string copy = utf8;
    return static_cast<std::size_t>(std::count(copy.begin(), copy.end(), '>')) + utf8.size();
}

long StatusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0)
            return std::atol(line.c_str() + n + 1);
    return -1;
}

struct Run {
    double ms = 0;
    double peakMb = 0;
    std::size_t result = 0;
};

// The task once, in a child process: its time and its peak memory above the
// memory the child started with.
Run InChild(const std::function<std::size_t()>& task) {
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // Freed memory the parent left resident would hide the task's own.
        malloc_trim(0);
        const long startKb = StatusKb("VmRSS:");
        const auto start = bench::Clock::now();
        const std::size_t result = task();
        Run r;
        r.ms = bench::MsSince(start);
        r.result = result;
        r.peakMb = (StatusKb("VmHWM:") - startKb) / 1024.0;
        const ssize_t written = write(fds[1], &r, sizeof r);
        _exit(written == sizeof r ? 0 : 1);
    }
    close(fds[1]);
    Run r;
    const ssize_t got = read(fds[0], &r, sizeof r);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return got == sizeof r ? r : Run{};
}

Run Median(const std::function<std::size_t()>& task) {
    std::vector<double> ms, mb;
    for (int i = 0; i < 5; ++i) {
        const Run r = InChild(task);
        ms.push_back(r.ms);
        mb.push_back(r.peakMb);
    }
    return {bench::Median(ms), bench::Median(mb)};
}

}  // namespace

int main() {
    const std::string bytes = MakeSettings();
    // Checked in a child too, so that this process holds nothing but the text.
    const Run check = InChild([&] { return ReadAsTheReaderDoes(bytes) >= kValueBytes ? 1 : 0; });
    if (check.result != 1) {
        std::fprintf(stderr, "the reader did not find the value\n");
        return 1;
    }
    const Run reader = Median([&] { return ReadAsTheReaderDoes(bytes); });
    const Run bare = Median([&] { return BarePass(bytes); });
    std::printf("settings text with one %.1f MB value (%.1f MB in all)\n", kValueBytes / 1048576.0,
                bytes.size() / 1048576.0);
    std::printf("%-32s %10s %12s\n", "", "time ms", "peak MB");
    std::printf("%-32s %10.1f %12.1f\n", "settings reader (XmlDoc)", reader.ms, reader.peakMb);
    std::printf("%-32s %10.1f %12.1f\n", "bare pass (convert, copy, scan)", bare.ms, bare.peakMb);
    std::printf("%-32s %10.2f %12.2f\n", "ratio", reader.ms / std::max(bare.ms, 0.001),
                reader.peakMb / std::max(bare.peakMb, 0.001));
    return 0;
}
