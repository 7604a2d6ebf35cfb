#pragma once

// What the generators of the installed fragment files share: their start and
// the program's own fragment writer.

#include <QImage>
#include <QString>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utime.h>

#include "fragments/BmpRectFrag.h"
#include "fragments/ManagS.h"
#include "platform/MessageBox.h"

namespace fragment_writer {

// A fixed time for the temporary pictures, so that their stream names and
// the files written stay the same from one run to the next.
constexpr long kTime = 1767225600;  // 2026-01-01

// Messages go to the error output; the output folder from the command line,
// ending in '/', or empty (with the usage printed) when none is given.
inline std::string StartGenerator(int argc, char** argv, const char* folderName) {
    platform::SetMessageBoxHandler([](const platform::MessageRequest& r) {
        std::fprintf(stderr, "%s\n", r.text.c_str());
        return platform::MsgResult::Ok;
    });
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <%s>\n", argv[0], folderName);
        return {};
    }
    std::string root = argv[1];
    if (!root.empty() && root.back() != '/')
        root += '/';
    return root;
}

// The picture as a fragment file at `path`, `lengthMm` by `widthMm` on the Plan.
inline bool WriteFragmentPicture(const QImage& picture, const std::string& path, double lengthMm,
                                 double widthMm) {
    const std::string temp =
        std::filesystem::temp_directory_path().string() + "/" +
        std::filesystem::u8path(path).filename().replace_extension(".png").string();
    if (!picture.save(QString::fromStdString(temp), "PNG"))
        return false;
    utimbuf t{kTime, kTime};
    ::utime(temp.c_str(), &t);
    auto* f = new BmpRectFrag;
    const bool loaded = f->LoadPictureFile(temp);
    std::filesystem::remove(temp);
    if (!loaded) {
        delete f;
        return false;
    }
    ManagS manager;
    manager.AddShape(f);
    manager.SetFragmentSize(lengthMm, widthMm);
    return manager.SaveFragmentFile(path);
}

}  // namespace fragment_writer
