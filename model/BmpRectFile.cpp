#include "model/BmpRectFile.h"

#include <optional>

#include "platform/FileDialog.h"
#include "platform/MessageBox.h"

BmpRectFile::BmpRectFile() {
    static const std::vector<platform::FileFilter> kFilters = {
        {"JPEG", "*.JPG;*.JPEG;*.JPE;*.JFIF"},
        {"BMP", "*.BMP;*.DIB;*.RLE"},
        {"GIF", "*.GIF"},
        {"TIFF", "*.TIF;*.TIFF"},
        {"PNG", "*.PNG"},
    };
    const std::optional<std::string> path =
        platform::AskOpenFileName("Укажите файл рисунка", kFilters);
    if (!path)
        return;
    if (path->empty()) {
        platform::ShowMessage("Неправильный путь");
        return;
    }
    LoadFromFile(*path);
}
