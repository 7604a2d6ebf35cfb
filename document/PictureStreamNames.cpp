/*
 * Gives each picture a stream name that no picture with different bytes already holds, comparing
 * names without regard to case by upper-casing them with Qt. A map keyed by the upper-cased name
 * keeps the exact spelling and bytes of each claimed name. It is seeded from `kept`, then filled
 * in list order, so earlier pictures keep their names. On a clash, the name of any claimed entry
 * with equal bytes is reused; otherwise "~2", "~3", … are tried on the picture's own name until a
 * key is free.
 */
#include "document/PictureStreamNames.h"

#include <QString>

#include <map>
#include <memory>
#include <string>

#include "model/BmpRect.h"

namespace {

// Counted in UTF-16 code units, as QString::size counts them.
constexpr int kMaxUnits = 31;

std::string Key(const std::string& name) {
    return QString::fromUtf8(name.data(), qsizetype(name.size())).toUpper().toStdString();
}

// The name with "~n" at its end, characters dropped at the front while it
// is longer than a stream name may be (the end holds the file's time, which
// tells pictures apart best).
std::string Numbered(const std::string& name, int n) {
    const QString suffix = QStringLiteral("~%1").arg(n);
    QString base = QString::fromUtf8(name.data(), qsizetype(name.size()));
    // For example, a 30-unit name with n = 2 gets a 2-unit suffix, so one unit is cut, giving 31.
    while (!base.isEmpty() && base.size() + suffix.size() > kMaxUnits) {
        // A surrogate pair is removed whole, so no half character is left at the front.
        const int cut = base.at(0).isHighSurrogate() && base.size() > 1 ? 2 : 1;
        base.remove(0, cut);
    }
    return (base + suffix).toStdString();
}

struct Held {
    std::string name;
    std::shared_ptr<const std::string> bytes;
};

bool SameBytes(const std::shared_ptr<const std::string>& a,
               const std::shared_ptr<const std::string>& b) {
    // A null on either side never matches, so a picture without bytes is numbered until its key is
    // free.
    return a && b && (a == b || *a == *b);
}

}  // namespace

void MakeStreamNamesDistinct(
    const std::vector<BmpRect*>& pictures,
    const std::map<std::string, std::shared_ptr<const std::string>>& kept) {
    std::map<std::string, Held> held;  // by key
    for (const auto& [name, bytes] : kept)
        held.emplace(Key(name), Held{name, bytes});
    for (BmpRect* picture : pictures) {
        if (!picture || !picture->HasPicture() || picture->GetStreamName().empty())
            continue;
        const std::shared_ptr<const std::string> bytes = picture->GetSharedPictureBytes();
        std::string name = picture->GetStreamName();
        for (int n = 2;; ++n) {
            const auto it = held.find(Key(name));
            if (it == held.end()) {
                held.emplace(Key(name), Held{name, bytes});
                break;
            }
            if (SameBytes(it->second.bytes, bytes)) {
                name = it->second.name;
                break;
            }
            // Renamed anyway: the same bytes stored under another name serve.
            const Held* same = nullptr;
            for (const auto& [key, h] : held)
                if (SameBytes(h.bytes, bytes)) {
                    same = &h;
                    break;
                }
            if (same) {
                name = same->name;
                break;
            }
            // Built from the picture's original name each time, so suffixes do not stack ("~2~3").
            name = Numbered(picture->GetStreamName(), n);
        }
        if (name != picture->GetStreamName())
            picture->SetStreamName(name);
    }
}
