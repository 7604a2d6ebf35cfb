/*
 * Produces the two-photo pixel coordinate report and saves it. BuildPixelCoordinates puts each
 * page's coordinate list under its heading with CR LF line ends. ExportPixelCoordinates encodes
 * that UTF-8 text to Windows-1251 and writes it with an atomic replace. AskTextFileName only
 * supplies the path; a failed write shows the collected error and returns false.
 */
#include "exports/PixelExport.h"

#include <filesystem>

#include "model/Manag.h"
#include "platform/Cp1251.h"
#include "platform/FileDialog.h"
#include "platform/FileIO.h"
#include "platform/MessageBox.h"

namespace {

// The page's block with the CR LF line ends of a text file.
std::string Block(const Manag* page) {
    // Without a page, only the header line of an empty list is used, so the block keeps its
    // caption.
    const std::string lines = page ? page->WriteCoordinateList() : "   Координаты маркиров\n";
    std::string out;
    out.reserve(lines.size() + 16);
    for (char c : lines) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

}  // namespace

std::string BuildPixelCoordinates(const Manag* left, const Manag* right) {
    return "Первый снимок\r\n" + Block(left) + "\r\n\r\n" + "Второй снимок\r\n" + Block(right);
}

std::optional<std::string> AskTextFileName(const std::string& folder) {
    return platform::AskSaveFileName("Сохранить файл", {{"*.txt", "*.txt"}}, folder, "txt");
}

bool ExportPixelCoordinates(const Manag* left, const Manag* right, const std::string& path) {
    if (path.empty())
        return false;
    std::string error;
    if (platform::WriteFileAtomic(path, platform::Utf8ToCp1251(BuildPixelCoordinates(left, right)),
                                  &error))
        return true;
    std::error_code ec;
    const std::filesystem::path target(path);
    // An existing file that cannot be replaced keeps its old contents; the
    // reason follows.
    if (std::filesystem::exists(target, ec))
        error = target.filename().string() + " не может быть удален.\n" + error;
    platform::ShowMessage(error);
    return false;
}
