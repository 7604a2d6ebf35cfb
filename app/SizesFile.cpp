#include "app/SizesFile.h"

#include <cmath>
#include <filesystem>

#include "orientation/Calculate.h"
#include "platform/FileIO.h"
#include "platform/Folders.h"
#include "platform/Numbers.h"

namespace sizesfile {

std::string Path() {
    const std::string folder = platform::DocumentsFolder();
    if (folder.empty())
        return {};
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec)
        return {};
    return folder + "mrv.txt";
}

bool Exists() {
    const std::string path = Path();
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

std::optional<std::array<double, 3>> Read() {
    const std::string path = Path();
    std::string bytes;
    if (path.empty() || !platform::ReadFileBytes(path, bytes, platform::kMaxTextFileBytes))
        return std::nullopt;
    std::array<double, 3> values{};
    std::string_view rest(bytes);
    for (double& v : values) {
        std::size_t used = 0;
        if (!platform::ParseDoublePrefix(rest, v, &used))
            return std::nullopt;
        // A side is a length: zero, negative or endless values are not one.
        if (!std::isfinite(v) || v <= 0)
            return std::nullopt;
        rest.remove_prefix(used);
    }
    // The two sides the dialog shows must be ones it would take.
    if (!SidesUsable(values[0], values[1]))
        return std::nullopt;
    return values;
}

bool Write(double ab, double bc, double ca) {
    const std::string path = Path();
    if (path.empty())
        return false;
    std::string text;
    for (double v : {ab, bc, ca})
        text += platform::FormatGeneral(v, 6) + "\r\n";
    return platform::WriteFileAtomic(path, text);
}

}  // namespace sizesfile
