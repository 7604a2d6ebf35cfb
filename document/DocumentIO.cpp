// Writing a whole document to its compound file and reading it back.
#include <QString>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "document/PictureStreamNames.h"
#include "document/ProjectData.h"
#include "document/SettingsRead.h"
#include "model/BmpRect.h"
#include "model/Err.h"
#include "model/Geometry.h"
#include "model/Manag.h"
#include "model/ManagPlan.h"
#include "model/PlanManagers.h"
#include "model/MapNode.h"
#include "model/ShapeRegistry.h"
#include "model/StoredValues.h"
#include "model/Shell.h"
#include "orientation/Calculate.h"
#include "orientation/CameraModel.h"
#include "orientation/Orientir.h"
#include "orientation/PhotoSet.h"
#include "platform/Cp1251.h"
#include "platform/FileIO.h"
#include "platform/MessageBox.h"
#include "platform/Numbers.h"
#include "shapes/MyText.h"
#include "shapes/RectShape.h"

namespace {

constexpr const char* kCommonDataStream = "commonData";
constexpr const char* kPlanStream = "Plan";
constexpr const char* kInfoStream = "info";
constexpr const char* kOpenFailed = "Файл открыт другим приложением или поврежден";
constexpr const char* kChangedOutside =
    "Документ изменен другой программой после открытия. Перезаписать?";
constexpr const char* kNotADocument = "Файл поврежден или не является документом программы";
constexpr const char* kNoMemory = "Недостаточно памяти для чтения документа.";
constexpr const char* kNoSettingsBlock = "No Xml3Data";

// The Err of a failed step is a bare token ("Failed WriteStream") that tells
// the user nothing; Russian texts are already the user's.
bool IsStepToken(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x80;
    });
}

// What a failed step of the writer means, in the user's words, with the
// token kept for whoever has to look into the fault.
std::string SaveFailureText(const std::string& error) {
    if (!IsStepToken(error))
        return error;
    std::string words = "ошибка записи";
    if (error == "Failed StgCreateStorageEx")
        words = "не удалось создать файл в этой папке";
    else if (error == "Failed CreateStream")
        words = "не удалось создать поток в файле";
    else if (error == "Failed WriteStream" || error == "Failed Write to StreamF")
        words = "не удалось записать данные в файл";
    else if (error == "Failed Commit")
        words = "не удалось завершить запись файла";
    return words + " (" + error + ")";
}

// The one message of a document that is not opened: which file, and why.
std::string OpenFailureText(const std::string& path, const std::string& why) {
    return "Не удалось открыть документ\n" + path + "\n" + why;
}

// A reason in the user's words as a sentence, with the token of the failed
// step in brackets after it for whoever has to look into the fault, as the
// save messages have it, and the part of the file it concerns before the
// token; a Russian error is the user's already and follows in full.
std::string WithToken(const std::string& words, const std::string& error,
                      const std::string& part = {}) {
    if (!error.empty() && !IsStepToken(error))
        return words + ": " + error;
    const std::string inside = part.empty() ? error : error.empty() ? part : part + ", " + error;
    return inside.empty() ? words + "." : words + " (" + inside + ").";
}

// A line of what could not be read that ends in a bare step token, from a
// reader that reports it as it came ("план: фрагмент: Failed OpenStream"),
// with what the step means said before the token.
std::string ReadLossInWords(const std::string& line) {
    const std::size_t at = line.rfind(": ");
    const std::string token = at == std::string::npos ? line : line.substr(at + 2);
    if (!IsStepToken(token))
        return line;
    // The readers open picture streams only; the rest is the storage's.
    const std::string words =
        token == "Failed OpenStream" ? "рисунок не прочитан" : "ошибка чтения";
    return line.substr(0, at == std::string::npos ? 0 : at + 2) + words + " (" + token + ")";
}

// The reason as the start of a sentence: its first letter a capital.
std::string Sentence(const std::string& words) {
    QString text = QString::fromStdString(words);
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text.toStdString();
}

// Why the settings of a file, the first thing the reader needs, cannot be
// taken, by the token of the step that failed.
std::string SettingsProblem(const std::string& error, bool listed, bool emptyStream) {
    if (error == "Failed Read Xml" || (error == "Failed OpenWXmlStream" && listed))
        return "настройки документа не читаются";
    if (error == "Failed OpenWXmlStream")
        return "в нем нет настроек документа";
    if (error == "Empty loadList")
        return emptyStream ? "настройки документа пустые"
                           : "в настройках документа нет ни одного элемента XML";
    if (error == kNoSettingsBlock)
        return "в настройках документа нет их основного блока";
    return "настройки документа не прочитаны";
}

std::string PageStreamName(int n) {
    return "xml" + std::to_string(n);
}

// n of a stream named "xml" + n (decimal, no sign or leading zero); 0 otherwise.
int PageStreamNumber(const std::string& name) {
    if (name.size() < 4 || name.compare(0, 3, "xml") != 0 || name[3] == '0')
        return 0;
    int n = 0;
    const char* end = name.data() + name.size();
    const auto [p, ec] = std::from_chars(name.data() + 3, end, n);
    return ec == std::errc{} && p == end && n > 0 ? n : 0;
}

void Pump(Shell& shell, int times) {
    for (int i = 0; i < times; ++i)
        shell.PumpOneMessage();
}

// The progress window stays open exactly as long as the save runs.
class SaveProgress {
public:
    SaveProgress(Shell& shell, int range) : shell_(shell) { shell_.ShowSaveProgress(range); }
    ~SaveProgress() { shell_.CloseSaveProgress(); }
    SaveProgress(const SaveProgress&) = delete;
    SaveProgress& operator=(const SaveProgress&) = delete;

private:
    Shell& shell_;
};

// A picture goes into the file once, under its own name, from the bytes the
// program holds: the file it was loaded from may be gone or changed by now.
void StorePicture(DocStorage& storage, const BmpRect& picture, const std::string& what) {
    const std::string& name = picture.GetStreamName();
    const std::string& bytes = picture.GetPictureBytes();
    if (name.empty() || bytes.empty())
        throw Err("Нет данных рисунка: " + what + ".");
    if (storage.HasStream(name))
        return;
    if (!storage.CreateStream(name, bytes))
        throw Err("Не удалось записать рисунок \"" + name + "\" (" + what +
                  "): " + SaveFailureText(storage.LastError()));
}

// Another instance of the program (or any other program) may have saved the
// file since this document read or wrote it: its work is not replaced
// without asking. Any other file is new to this document, and a file deleted
// meanwhile holds nobody's work.
bool MayWriteOver(const std::string& path, const std::string& knownPath,
                  const platform::FileStamp& known) {
    if (knownPath.empty() || !platform::SamePath(path, knownPath))
        return true;
    if (platform::CompareWithStamp(path, known) != platform::FileChange::Changed)
        return true;
    return platform::ShowMessage(kChangedOutside, platform::MsgButtons::YesNo,
                                 platform::MsgIcon::Question) == platform::MsgResult::Yes;
}

// The notes stream is plain Windows-1251 text: a character it lacks cannot
// be kept, and the user decides, before anything is written, whether to
// save without it. True to go on.
bool MayLoseNotesCharacters(const std::string& notes) {
    const std::string lost = platform::CharsOutsideCp1251(notes);
    if (lost.empty())
        return true;
    return platform::ShowMessage(
               "В заметках есть символы, которых нет в кодировке Windows-1251: " + lost +
                   "\nВ документе они будут заменены знаком «?».\n"
                   "Сохранить документ?",
               platform::MsgButtons::YesNo, platform::MsgIcon::Warning) == platform::MsgResult::Yes;
}

// What the parts of the reader tell on their own while a document is built
// (a camera missing from the database, a pose that cannot be computed) is
// held, to go into the one message of the open with the document's losses.
// Questions still reach the user at once.
class HeldMessages {
public:
    HeldMessages() {
        previous_ = platform::SetMessageBoxHandler([this](const platform::MessageRequest& r) {
            if (r.buttons != platform::MsgButtons::Ok)
                return previous_ ? previous_(r) : platform::DefaultAnswer(r.buttons);
            texts_.push_back(r.text);
            return platform::MsgResult::Ok;
        });
    }
    ~HeldMessages() { Release(); }
    HeldMessages(const HeldMessages&) = delete;
    HeldMessages& operator=(const HeldMessages&) = delete;

    // The messages go to the user's boxes again; those held, in order.
    std::vector<std::string> Release() {
        if (!released_) {
            platform::SetMessageBoxHandler(previous_);
            released_ = true;
        }
        return std::move(texts_);
    }

private:
    platform::MessageBoxHandler previous_;
    std::vector<std::string> texts_;
    bool released_ = false;
};

// The one message of an open: `first`, then what the reader's parts told,
// each after an empty line.
void ShowOnce(std::string first, const std::vector<std::string>& told) {
    for (const std::string& text : told)
        first += (first.empty() ? "" : "\n\n") + text;
    if (!first.empty())
        platform::ShowMessage(first);
}

// One line per kind of loss, repeated ones counted, in order of first
// appearance: a lost page may take dozens of points with it.
std::string Joined(const std::vector<std::string>& lines) {
    std::vector<std::pair<std::string, int>> counted;
    for (const std::string& line : lines) {
        auto it = std::find_if(counted.begin(), counted.end(),
                               [&](const auto& c) { return c.first == line; });
        if (it == counted.end())
            counted.emplace_back(line, 1);
        else
            ++it->second;
    }
    std::string out;
    for (const auto& [line, n] : counted)
        out += "\n" + line + (n > 1 ? " (" + std::to_string(n) + ")" : std::string());
    return out;
}

// Each damage once, with its reason: on the line that names its part when
// there is one, else on its own line.
void NameDamage(std::vector<std::string>& lines,
                const std::vector<std::pair<std::string, std::string>>& damage) {
    for (const auto& [what, why] : damage) {
        const auto it = std::find(lines.begin(), lines.end(), what);
        if (it != lines.end())
            *it = what + ": " + why;
        else
            lines.push_back(what + ": " + why);
    }
}

// A value of the settings as the file holds it, for a message: a damaged
// one may be anything, of any length.
std::string StoredText(const std::string& text) {
    return ShortStoredText(QString::fromStdString(text).trimmed().toStdString());
}

// Why the page count of the settings gives way to the page streams
// present; empty when it agrees with them or announces pages the file lacks
// (those are named one by one).
std::string PageCountProblem(const XmlDoc& settings, XmlRange block, int count, int lastPresent) {
    const std::string taken = ": снимки взяты по потокам документа";
    std::string text;
    if (!settings.ChildText(block, "ManagCount", text))
        return "число снимков (ManagCount) не указано" + taken;
    if (count < 0)
        return "число снимков (ManagCount = " + StoredText(text) + ") неверно" + taken;
    if (count < lastPresent)
        return "число снимков (ManagCount = " + std::to_string(count) +
               ") меньше, чем снимков в потоках документа (последний " +
               PageStreamName(lastPresent) + ")" + taken;
    return {};
}

// Pages announced but without a stream.
std::vector<std::string> PageCountLosses(int announced, int tried) {
    if (announced <= tried)
        return {};
    if (announced - tried == 1)
        return {"снимок " + std::to_string(announced) + " (нет потока " +
                PageStreamName(announced) + ")"};
    return {"снимки " + std::to_string(tried + 1) + ".." + std::to_string(announced) +
            " (нет потоков " + PageStreamName(tried + 1) + ".." + PageStreamName(announced) + ")"};
}

// The sides of the measuring object the poses are computed with, under the
// names a document stores them by: the newer name, then the older one.
struct StoredSide {
    const char* label;
    const char* name;
    const char* oldName;
    double PhotoSet::*entered;
    double PhotoSet::*working;
};
constexpr StoredSide kStoredSides[] = {{"A --> B", "dABi", "dAB", &PhotoSet::dABi, &PhotoSet::dAB},
                                       {"B --> C", "dBCi", "dBC", &PhotoSet::dBCi, &PhotoSet::dBC}};

// The side's text as the document stores it; false when it stores none.
bool StoredSideText(const XmlDoc& settings, XmlRange block, const StoredSide& side,
                    std::string& text) {
    return settings.ChildText(block, side.name, text) ||
           settings.ChildText(block, side.oldName, text);
}

// A side the document does not give is unknown, not the one the program
// held before: held as 0, like an impossible one it waits to be entered
// (and is saved so until then).
void ForgetMissingSides(const XmlDoc& settings, XmlRange block, PhotoSet& photos) {
    for (const StoredSide& side : kStoredSides) {
        std::string text;
        if (!StoredSideText(settings, block, side, text))
            photos.*side.entered = photos.*side.working = 0;
    }
}

// The sides of the measuring object a document holds that no pose can be
// computed with, or that it lacks: which ones, as stored, and what becomes
// of the points.
std::string WrongSidesText(const XmlDoc& settings, XmlRange block, const PhotoSet& photos) {
    std::string named;
    bool missing = false;
    for (const StoredSide& side : kStoredSides) {
        const double value = photos.*side.entered;
        if (SidesUsable(value, value))
            continue;
        std::string text;
        const bool stored = StoredSideText(settings, block, side, text);
        missing = missing || !stored;
        named += std::string(named.empty() ? "" : ", ") + side.label +
                 (stored ? " = " + StoredText(text) : std::string(" не указана"));
    }
    return "Неверные размеры мерного объекта в документе (" + named + "): стороны должны быть " +
           (missing ? "указаны, " : "") + kSideRangeText +
           ". Пары точек на снимках сохранены и будут построены, когда в окне "
           "«Установка ориентира» будут введены верные размеры.";
}

// A loss of the photo read from page stream `stream`, named once the open
// knows where the photo stands in the list: the pages may move while read.
std::string PhotoLoss(int stream, const std::string& what) {
    return "\x01" + std::to_string(stream) + "\x01" + what;
}

// A photo as the photo list shows it: its row and its file's name.
std::string PhotoInWords(const PhotoSet& photos, const Manag& page) {
    int row = 0;
    for (const Manag* p : photos.pages) {
        if (p->pagePicture->HasPicture() || p == &page)
            ++row;
        if (p == &page)
            break;
    }
    const std::string& path = page.pagePicture->GetFilePath();
    const std::string file = FileNameOfPath(path.empty() ? page.filePath : path);
    return "снимок " + std::to_string(row) + (file.empty() ? "" : " (" + ShortStoredText(file) + ")");
}

// The photos of `pages` whose measuring object was saved with some of its
// corners (one left without any was named when it lost them):
// they have no pose, so their points are not on the Plan until the object
// is finished; empty when there are none.
std::string UnfinishedObjectsText(const PhotoSet& photos, const std::set<const Manag*>& pages) {
    std::string named;
    for (Manag* page : photos.pages)
        if (const Orientir* o = page->FindUnfinishedOrientir();
            o && !o->corners.empty() && pages.count(page))
            named += "\n" + PhotoInWords(photos, *page) + ": указано углов " +
                     std::to_string(o->corners.size()) + " из 4";
    if (named.empty())
        return {};
    return "Мерный объект не закончен:" + named +
           "\nПоложение этих снимков не вычисляется и их точки не построены на Плане, пока "
           "объект не указан до конца (Обработка снимков → Установка ориентира) или не "
           "распознан заново.";
}

// Each photo's loss named by the photo (PhotoLoss); `streamOf` gives the
// stream each page read came from.
void NamePhotos(std::vector<std::string>& lines, const PhotoSet* photos,
                const std::map<const Manag*, int>& streamOf) {
    for (std::string& line : lines) {
        if (line.empty() || line.front() != '\x01')
            continue;
        const std::size_t end = line.find('\x01', 1);
        const int stream = std::atoi(line.substr(1, end - 1).c_str());
        const auto it = std::find_if(streamOf.begin(), streamOf.end(),
                                     [stream](const auto& read) { return read.second == stream; });
        const std::string photo = photos && it != streamOf.end()
                                      ? PhotoInWords(*photos, *it->first)
                                      : "снимок (поток " + PageStreamName(stream) + ")";
        line = photo + ": " + line.substr(end + 1);
    }
}

std::string UnknownStreamLoss(const std::string& name) {
    return "поток \"" + name + "\" (имя неизвестно, не прочитан)";
}

std::string TypeOf(const XmlDoc& xml, XmlRange el) {
    std::string type;
    xml.AttributeValue(el, "type", type);
    return type;
}

// A stitch line the file holds but the reader could not take leaves the
// series it stitched in its own frame, metres from where it stood: said so,
// with where it stands now. Empty when the stitch the file's lines make is
// in effect.
std::string UnstitchedSeriesLoss(PhotoSet& photos, bool placedOnGeneral) {
    struct Line {
        int series;
        bool read;
    };
    std::vector<Line> lines;  // a page's first line, as the stitch takes them
    for (Manag* page : photos.pages) {
        bool stored = false;
        try {
            for (const XmlRange& el : page->xmlDoc.FindChildren(page->xmlDoc.RootRange(), "Object"))
                stored = stored || TypeOf(page->xmlDoc, el) == "OrientLine";
        } catch (const Err&) {
        }
        if (stored)
            lines.push_back({page->orientNumber, page->FindOrientLine() != nullptr});
    }
    std::stable_sort(lines.begin(), lines.end(),
                     [](const Line& a, const Line& b) { return a.series > b.series; });
    if (lines.size() < 2 || (lines[0].read && lines[1].read))
        return {};
    const int series2 = lines[0].series, series1 = lines[1].series;
    if (series2 <= series1 || series2 >= PlanManagers::kCount)
        return {};
    const std::size_t at = static_cast<std::size_t>(series2 - 2);
    if (at < photos.stitches.size() && photos.stitches[at].series2 == series2)
        return {};
    return "мерный объект №" + std::to_string(series2) + ": линия сшивки с мерным объектом №" +
           std::to_string(series1) +
           " не восстановлена, и он не сшит с ним — его точки, фотокамеры и объекты Плана на них "
           "поставлены заново там, где их ставит его собственный мерный объект" +
           (placedOnGeneral ? ", а на общем плане — по сохранённому размещению его плана; "
                              "размеры и линии общего плана на его точках следуют за ними"
                            : "") +
           "; так он будет сохранён. Чтобы сшить его снова, проведите линии сшивки (Вид → Линия "
           "связывания мерных объектов)";
}

// The picture stream a page's header names, as the page reader finds it;
// empty when it names none.
std::string PagePictureName(const XmlDoc& xml) {
    std::string name;
    for (const XmlRange& h : xml.FindChildren(xml.RootRange(), "BmpRect"))
        if (TypeOf(xml, h).empty()) {
            xml.ChildText(h, "name", name);
            break;
        }
    return name;
}

// Why a picture the file lists cannot be read: its bytes are not all there.
const std::string kCutShort = "документ оборван или поврежден";

// The file of the photo a page's header names, as the photo list shows it:
// the stored path's last part, else the picture stream's name up to its key.
std::string PagePhotoFile(const XmlDoc& xml) {
    std::string path, name;
    for (const XmlRange& h : xml.FindChildren(xml.RootRange(), "BmpRect"))
        if (TypeOf(xml, h).empty()) {
            xml.ChildText(h, "filePath", path);
            xml.ChildText(h, "name", name);
            break;
        }
    const std::string file = FileNameOfPath(path);
    return file.empty() ? name.substr(0, name.find('*')) : file;
}

// The picture streams the objects of a well-formed Plan text name: every
// element of type "BmpRect" (a fragment, a car's piece) names one.
std::vector<std::string> PlanPictureNames(const XmlDoc& xml) {
    std::vector<std::string> names;
    std::vector<std::size_t> open;
    const std::vector<XmlToken>& tokens = xml.Tokens();
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const XmlToken& t = tokens[i];
        if (t.tagAt == std::string::npos)
            continue;  // white space
        if (t.closeAt == std::string::npos) {
            open.push_back(i);
            continue;
        }
        if (open.empty())
            break;
        const XmlRange el{open.back(), i};
        open.pop_back();
        std::string name;
        if (TypeOf(xml, el) == "BmpRect" && xml.ChildText(el, "name", name) && !name.empty())
            names.push_back(name);
    }
    return names;
}

// Whether the text has a root element: without one nothing can be read of it.
bool HasRootElement(const XmlDoc& xml) {
    try {
        xml.RootRange();
        return true;
    } catch (const Err&) {
        return false;
    }
}

// A page stream as the check found it.
struct CheckedPage {
    std::string what;                 // the line that names it: "снимок n (поток xmln)"
    std::optional<std::string> text;  // its bytes; none when missing or unreadable
    // The reader makes a page of it: its text has a page header, and the
    // picture the header names (if any) is there to be read.
    bool taken = false;
    // Its XML is whole. A page taken from damaged XML is read as far as it
    // goes, but does not keep a file from being refused as empty.
    bool sound = false;
};

// A document's streams as the reader takes them, read whole and their XML
// parsed into throwaway values before anything of the open document is let
// go: the photo set and the plans are built in place, so a file that fails
// while they are built would leave the window empty. What is decided here,
// which page is taken, whether the file gives anything at all and what it
// lacks, the reader goes by without deciding again. The bytes read here are
// the ones the reader uses; the picture streams stay in the storage's table.
struct CheckedDocument {
    // A stream present but unreadable to its end, or XML that is damaged:
    // the line the reader names that part by, and the damage. The reader
    // goes on without what it cannot take, as it does for a missing part,
    // and names each damage once.
    std::vector<std::pair<std::string, std::string>> damage;
    // Why the page count was not taken as it stands; empty when it was.
    std::string countProblem;
    int announced = 0;    // pages the settings announce; the streams present when they are more
    int lastPresent = 0;  // the highest n of the streams "xml" + n
    // The page streams tried, from the first on: as many as the settings
    // announce and the streams allow.
    std::vector<CheckedPage> pages;
    // UTF-8, with a root element or empty; none when the Plan is not read.
    std::optional<std::string> plan;
    std::optional<std::string> notes;  // UTF-8; none without a notes stream
    // Streams no part of the document names.
    std::vector<std::string> unknownStreams;
    // No page, Plan object or note can come of the file: it is refused.
    bool nothing = false;
};

// What the file lacks, as the user is told it: the page count, the pages
// left out (for a refusal also those that give nothing whole), the pages
// the streams do not hold, then `read`, what the reader itself could not
// take, then the streams nobody names; each damage on the line of its part.
std::vector<std::string> Losses(const CheckedDocument& c, bool refused,
                                const std::vector<std::string>& read = {}) {
    std::vector<std::string> lines;
    if (!c.countProblem.empty())
        lines.push_back(c.countProblem);
    for (const CheckedPage& page : c.pages)
        if (!page.taken || (refused && !page.sound))
            lines.push_back(page.what);
    const int tried = static_cast<int>(c.pages.size());
    for (const std::string& line : PageCountLosses(c.announced, tried))
        lines.push_back(line);
    lines.insert(lines.end(), read.begin(), read.end());
    lines.insert(lines.end(), c.unknownStreams.begin(), c.unknownStreams.end());
    NameDamage(lines, c.damage);
    return lines;
}

// Streams that are missing are the reader's to name as it always has (the
// notes and the Plan may be absent, a page without its stream or picture is
// left out); only what is there must be sound.
CheckedDocument CheckDocument(DocStorage& storage, const XmlDoc& settings, XmlRange block,
                              bool havePhotos, bool havePlans) {
    CheckedDocument c;
    auto read = [&](const std::string& name, const std::string& what,
                    bool text) -> std::optional<std::string> {
        try {
            return text ? storage.ReadCStringStream(name) : storage.ReadStringStream(name);
        } catch (const Err& e) {
            if (storage.Lists(name))
                c.damage.emplace_back(what, "поток не читается (" + e.Message() + ")");
            return std::nullopt;
        }
    };
    auto sound = [&](const XmlDoc& xml, const std::string& what) {
        const std::string wrong = xml.Malformation();
        if (!wrong.empty())
            c.damage.emplace_back(what, wrong);
        return wrong.empty();
    };
    // A picture stream is read whole into the storage's table, where its
    // reader takes it from; false when the file has none of that name or it
    // cannot be read.
    auto picture = [&](const std::string& name, const std::string& what, bool page) {
        try {
            storage.OpenStream(name);
            return true;
        } catch (const Err&) {
            // Named by what the user knows, the photo's or the picture's
            // file; the stream and the storage's step mean nothing to them.
            if (storage.Lists(name) && page)
                c.damage.emplace_back(what, "рисунок снимка не прочитан — " + kCutShort);
            else if (storage.Lists(name))
                c.damage.emplace_back(
                    what + " " + QuotedStoredValue(name.substr(0, name.find('*'))),
                    "не прочитан — " + kCutShort);
            else if (page)
                c.damage.emplace_back(what, "нет рисунка (нет потока \"" + name + "\")");
            return false;
        }
    };

    sound(settings, "настройки (поток commonData)");

    const std::vector<std::string> names = storage.StreamNames();
    for (const std::string& name : names)
        c.lastPresent = std::max(c.lastPresent, PageStreamNumber(name));
    int count = -1;
    ProjectData::ReadPageCount(settings, block, count);
    // A document of drawings alone announces its one empty page and writes
    // no page: nothing of it is lost.
    if (count == 1 && c.lastPresent == 0 && storage.HasStream(kPlanStream))
        count = 0;
    // A count that cannot be true, or one lower than the page streams the
    // file holds, gives way to the streams: a save would otherwise throw
    // away the photos past it.
    c.countProblem = PageCountProblem(settings, block, count, c.lastPresent);
    c.announced = std::max(count, c.lastPresent);
    const int tried = std::min(c.announced, c.lastPresent);

    std::set<std::string> known = {kCommonDataStream, kPlanStream, kInfoStream};
    bool anyPage = false;
    for (int i = 1; i <= tried; ++i) {
        CheckedPage page;
        // A stream missing between others is named as missing, as one past
        // the last is.
        page.what = "снимок " + std::to_string(i) +
                    (storage.Lists(PageStreamName(i)) ? " (поток " : " (нет потока ") +
                    PageStreamName(i) + ")";
        // Without a photo set the reader reads no page.
        if (havePhotos)
            page.text = read(PageStreamName(i), page.what, false);
        if (page.text) {
            XmlDoc xml;
            xml.LoadCp1251(*page.text);
            page.sound = sound(xml, page.what);
            if (HasRootElement(xml) && !xml.FindChildren(xml.RootRange(), "BmpRect").empty()) {
                const std::string name = PagePictureName(xml);
                known.insert(name);
                // A photo whose picture is in the file but unreadable is
                // named by its file, as the photo list showed it.
                page.taken = name.empty() || picture(name, page.what, true);
                const std::string file = PagePhotoFile(xml);
                if (!page.taken && storage.Lists(name) && !file.empty()) {
                    // Not numbered: the photo list's numbers are the
                    // photos read, which it is not among.
                    const std::string byFile = "снимок (" + ShortStoredText(file) + ")";
                    for (auto& [what, why] : c.damage)
                        if (what == page.what)
                            what = byFile;
                    page.what = byFile;
                }
            }
        }
        anyPage = anyPage || (page.taken && page.sound);
        c.pages.push_back(std::move(page));
    }

    bool planObjects = false;
    if (havePlans && storage.HasStream(kPlanStream)) {
        const char* what = "план (поток Plan)";
        std::optional<std::string> text = read(kPlanStream, what, true);
        // An empty stream holds no Plan; a text without a root element
        // gives nothing, which its damage says.
        if (text && !text->empty()) {
            XmlDoc xml;
            xml.LoadString(*text);
            const bool whole = sound(xml, what);
            if (!HasRootElement(xml)) {
                text.reset();
            } else {
                planObjects = whole && !xml.FindChildren(xml.RootRange(), "Object").empty();
                for (const std::string& name : PlanPictureNames(xml)) {
                    known.insert(name);
                    picture(name, "рисунок на плане", false);
                }
            }
        }
        c.plan = std::move(text);
    }
    if (storage.HasStream(kInfoStream))
        c.notes = read(kInfoStream, "заметки (поток info)", true);

    for (const std::string& name : names)
        if (!known.count(name) && PageStreamNumber(name) == 0)
            c.unknownStreams.push_back(UnknownStreamLoss(name));
    // A document written without photos, drawings or notes holds its
    // settings, all it ever had: it opens. One that announces pages, or
    // lacks or damages a part, gave what it had to the loss.
    const bool wholeEmpty =
        c.announced == 0 && c.damage.empty() && c.plan && c.notes && c.unknownStreams.empty();
    c.nothing = !anyPage && !planObjects && !(c.notes && !c.notes->empty()) && !wholeEmpty;
    return c;
}

// A Plan object names the points it hangs on by their pages' stored
// numbers. It is given today's numbers; a point of a page that was left out
// is named no more, so that its number cannot come to name another page's
// point once the pages after it move down: the end keeps only its place.
using PageLost = std::function<bool(int)>;

void RenamePages(DimPoint& r, const std::map<int, int>& today, const PageLost& lost) {
    if (r.nodeNumber <= 0)  // no point, or a corner of the measuring object
        return;
    int* const pages[] = {&r.page1, &r.page2, &r.page3};
    for (int* p : pages)
        if (*p > 0 && lost(*p)) {
            r = DimPoint{r.x, r.y, r.z};
            return;
        }
    for (int* p : pages)
        if (const auto it = today.find(*p); it != today.end())
            *p = it->second;
}

void RenamePages(ManagPlan& plan, const std::map<int, int>& today, const PageLost& lost) {
    for (Shape* s : plan.drawList) {
        for (std::vector<DimPoint>* list : {&s->points, &s->redoPoints})
            for (DimPoint& r : *list)
                RenamePages(r, today, lost);
        if (auto* rect = dynamic_cast<RectShape*>(s))
            for (DimPoint* r : {&rect->p1, &rect->p2, &rect->p3, &rect->p4})
                RenamePages(*r, today, lost);
        if (auto* text = dynamic_cast<MyText*>(s))
            for (DimPoint* r : {&text->DimPoint1, &text->DimPoint2})
                RenamePages(*r, today, lost);
    }
}

void RenamePages(PlanManagers& plans, const std::map<int, int>& today, const PageLost& lost) {
    for (int i = 0; i < PlanManagers::kCount; ++i)
        RenamePages(plans.Plan(i), today, lost);
}

}  // namespace

// ---------------------------------------------------------------- writing

void ProjectData::TakePlacings(const ManagPlanSum& general) {
    multiObjects.clear();
    for (const auto& part : general.Parts()) {
        const ManagPlan& copy = *part->copy;
        if (copy.placed)
            multiObjects.push_back({part->source->orientNumber, copy.initPoint, copy.rotPoint,
                                    copy.endPoint, copy.rotAngle, part->turn, part->drawingsZ,
                                    part->lift});
    }
}

bool ProjectData::SaveDocument(const std::string& path, bool* declined) {
    if (declined)
        *declined = false;
    if (!MayWriteOver(path, stampPath, docStamp)) {
        if (declined)
            *declined = true;
        return false;
    }
    if (!MayLoseNotesCharacters(notes))
        return false;
    Shell& shell = ShellInstance();
    PhotoSet* photos = PhotoSetInstance();
    PlanManagers* plans = PlanManagersInstance();
    const int pageCount = photos ? static_cast<int>(photos->pages.size()) : 0;

    // The window's events run between the pictures: what the user does
    // meanwhile must not change the document half written, and a close
    // comes once the file is complete.
    const ShellWork work(shell, "сохранение документа");
    SaveProgress progress(shell, pageCount + 1);
    Pump(shell, 11);
    std::string failure;
    try {
        // The target is replaced only by Commit, after every stream is in.
        docStorage.CreateStorage(path);
        if (plans)
            TakePlacings(plans->General());
        docStorage.WriteStringStream(WriteCommonData(), "commonData");

        std::string planText;
        if (plans) {
            // The Plan names each fragment's stream: the names must be final
            // before it is written.
            std::vector<BmpRect*> pictures;
            if (photos)
                for (Manag* page : photos->pages)
                    if (page->pagePicture)
                        pictures.push_back(page->pagePicture.get());
            for (int i = 0; i < PlanManagers::kCount; ++i) {
                for (Shape* s : plans->Plan(i).ListBmpRectFrags())
                    if (auto* picture = dynamic_cast<BmpRect*>(s))
                        pictures.push_back(picture);
                for (Shape* s : plans->Plan(i).ListCarFrags())
                    for (BmpRect* piece : ShapeRegistry::PictureParts(*s))
                        pictures.push_back(piece);
            }
            MakeStreamNamesDistinct(pictures, plans->General().unshownPictures);
            planText = plans->BuildPlanXml();
            // An empty text means the Plan could not be written (already
            // shown): a document without its Plan must not replace the old one.
            if (planText.empty())
                throw Err("Не удалось записать план.");
        }
        docStorage.WriteCStringStream(planText, kPlanStream);
        docStorage.WriteCStringStream(notes, kInfoStream);

        shell.SetSaveProgress(0);
        int g = 1;
        if (photos) {
            for (Manag* page : photos->pages) {
                if (!page->pagePicture || !page->pagePicture->HasPicture())
                    continue;
                const std::string text = page->WritePageXml();
                if (text.empty())
                    throw Err("Не удалось записать снимок " + std::to_string(g) + ".");
                docStorage.WriteCStringStream(text, PageStreamName(g));
                StorePicture(docStorage, *page->pagePicture, "снимок " + std::to_string(g));
                Pump(shell, 1);
                shell.SetSaveProgress(g - 1);
                Pump(shell, 1);
                ++g;
            }
        }

        // The "Plan" stream holds the objects of all seven plans, so the
        // pictures of all seven are stored, not only those of the plan shown.
        if (plans) {
            for (int i = 0; i < PlanManagers::kCount; ++i) {
                for (Shape* s : plans->Plan(i).ListBmpRectFrags()) {
                    const auto* picture = dynamic_cast<const BmpRect*>(s);
                    if (picture && picture->HasPicture())
                        StorePicture(docStorage, *picture, "фрагмент плана");
                }
                // A car stores its three pieces (front, centre, rear).
                for (Shape* s : plans->Plan(i).ListCarFrags())
                    for (const BmpRect* piece : ShapeRegistry::PictureParts(*s))
                        if (piece->HasPicture())
                            StorePicture(docStorage, *piece, "автомобиль плана");
            }
            // The pictures of the general plan's drawings kept as read.
            for (const auto& [name, bytes] : plans->General().unshownPictures)
                if (bytes && !docStorage.HasStream(name) && !docStorage.CreateStream(name, *bytes))
                    throw Err("Не удалось записать рисунок \"" + name +
                              "\" (общий план): " + SaveFailureText(docStorage.LastError()));
        }
        shell.SetSaveProgress(pageCount + 1);
        docStorage.Commit();
    } catch (const Err& e) {
        failure = e.Message();
    } catch (const std::bad_alloc&) {
        failure = "Недостаточно памяти.";
    } catch (const std::exception& e) {
        failure = e.what();
    }
    const platform::FileStamp written = docStorage.Stamp();
    // Without Commit, Release throws the temporary file away.
    docStorage.Release();
    if (!failure.empty()) {
        // Only a file that is there can be said to be kept as it was.
        std::error_code error;
        const bool previous = std::filesystem::is_regular_file(path, error);
        platform::ShowMessage("Документ не сохранен: " + SaveFailureText(failure) + "\n" + path +
                              (previous ? "\nПрежний файл не изменен." : ""));
        return false;
    }
    docPath = path;
    stampPath = path;
    docStamp = written;
    return true;
}

// ---------------------------------------------------------------- reading

Manag* PhotoSet::LoadPhotoXml(std::string_view bytes, int slot, std::string& pictureName,
                              std::vector<std::string>* skipped) {
    Manag* page = nullptr;
    if (slot == 1)
        page = pages.front();
    else if (slot == 2)
        page = pages.back();
    else {
        page = new Manag;
        pages.push_back(page);
    }
    page->xmlDoc.LoadCp1251(bytes);
    if (page->xmlDoc.FindChildren(page->xmlDoc.RootRange(), "BmpRect").empty())
        throw Err("Failed Read Xml");
    page->ReadPageHeaderXml(skipped);
    pictureName = page->name;
    return page;
}

void PhotoSet::LoadAllNodes(const std::vector<int>& failed, const PageLosses& lost) {
    for (Manag* page : pages) {
        std::vector<std::string> skipped;
        if (page->FindOrientir())
            page->ReadPageNodesXml(failed, &skipped);
        lost(*page, skipped);
    }
}

void PhotoSet::LoadAllDimensions(const PageLosses& lost) {
    for (Manag* page : pages) {
        std::vector<std::string> skipped;
        if (page->FindOrientir())
            page->ReadPageLinesXml(&skipped);
        lost(*page, skipped);
    }
}

bool ProjectData::LoadDocument(const std::string& path, const std::function<void()>& discard) {
    Shell& shell = ShellInstance();
    PhotoSet* photos = PhotoSetInstance();
    PlanManagers* plans = PlanManagersInstance();
    CameraModel* camera = CameraModelInstance();

    // The file is opened and its settings block read before anything of the
    // open document is touched: a file that is no document leaves it as it was.
    DocStorage opened;
    try {
        opened.OpenStorage(path);
    } catch (const Err& e) {
        // A step token means the compound file failed, and the storage says
        // why; a Russian reason says what the path names instead of a
        // document (a folder, a FIFO, ...). The token of the opening step
        // adds nothing to the reason and is not shown.
        if (IsStepToken(e.Message())) {
            const std::string& why = opened.LastError();
            platform::ShowMessage(OpenFailureText(
                path, (why.empty() ? std::string(kOpenFailed) : Sentence(why)) + "."));
        } else {
            platform::ShowMessage(OpenFailureText(path, "Файл не прочитан: " + e.Message() + "."));
        }
        return false;
    }
    XmlDoc settings;
    std::vector<XmlRange> blocks;
    std::string settingsBytes;
    try {
        settingsBytes = opened.ReadStringStream(kCommonDataStream);
        settings.LoadCp1251(settingsBytes);
        // Without its settings block the file holds nothing this reader can
        // trust, not even the number of photos.
        blocks = settings.FindChildren(settings.RootRange(), "Xml3Data");
        if (blocks.empty())
            throw Err(kNoSettingsBlock);
    } catch (const Err& e) {
        platform::ShowMessage(OpenFailureText(
            path, WithToken(std::string(kNotADocument) + ": " +
                                SettingsProblem(e.Message(), opened.Lists(kCommonDataStream),
                                                settingsBytes.empty()),
                            e.Message(), "поток commonData")));
        return false;
    }
    // Every stream the reader will take is read and checked now, while the
    // open document can still stay.
    CheckedDocument checked;
    try {
        checked =
            CheckDocument(opened, settings, blocks.front(), photos != nullptr, plans != nullptr);
    } catch (const Err& e) {
        platform::ShowMessage(OpenFailureText(path, WithToken(kNotADocument, e.Message())));
        return false;
    } catch (const std::bad_alloc&) {
        platform::ShowMessage(OpenFailureText(path, kNoMemory));
        return false;
    }
    // A file that would give nothing would open as an empty document under
    // its name, and saving that would destroy what is left of it.
    if (checked.nothing) {
        platform::ShowMessage(OpenFailureText(
            path, std::string(kNotADocument) +
                      ".\nИз файла ничего не удалось прочитать:" + Joined(Losses(checked, true))));
        return false;
    }

    if (discard)
        discard();
    docStorage.Release();
    docStorage = std::move(opened);
    for (ViewId v : {ViewId::LeftPhoto, ViewId::RightPhoto})
        if (Manag* page = shell.ShownPage(v))
            page->ClearShapes();
    stampPath = path;
    docStamp = docStorage.Stamp();

    // What the reader could not take, told with what the check found lost
    // in one message at the end.
    std::vector<std::string> lost;
    std::string sidesMessage;
    std::string unfinishedMessage;
    std::set<const Manag*> storedShort;  // pages whose stored object lacks a corner
    HeldMessages held;
    // The stream each page came from, to name its losses: the pages may be
    // in another order by the time their points are read.
    std::map<const Manag*, int> streamOf;
    try {
        ApplyCommonData(settings, blocks.front());
        lost.insert(lost.end(), readLosses.begin(), readLosses.end());
        if (photos)
            ForgetMissingSides(settings, blocks.front(), *photos);

        // The pages the check took fill the photo set from its first page
        // on, whichever streams are missing before them. Each page with a
        // measuring object was stored under its place among those pages: a
        // page left out keeps its number unused, so that the numbers the
        // document stored still name the pages it meant.
        std::map<const Manag*, int> stored;
        std::vector<int> unused;
        int pagesRead = 0, number = 0;
        for (std::size_t k = 0; k < checked.pages.size(); ++k) {
            const CheckedPage& checkedPage = checked.pages[k];
            const int i = static_cast<int>(k) + 1;
            if (!photos || !checkedPage.taken) {
                unused.push_back(++number);
                continue;
            }
            const std::size_t before = photos->pages.size();
            const int slot = pagesRead + 1;
            std::vector<std::string> skipped;
            try {
                std::string pictureName;
                Manag* page = photos->LoadPhotoXml(*checkedPage.text, slot, pictureName, &skipped);
                if (!pictureName.empty()) {
                    const DocStream stream = docStorage.OpenStream(pictureName);
                    // The stored path is only a label: the picture comes from
                    // the document, never from that path. Its bytes are the
                    // stream's, not a copy; a picture that cannot be shown
                    // keeps its page and is saved back as it was.
                    const std::string problem = page->pagePicture->LoadFromDocument(
                        stream.SharedBytes(), pictureName, page->filePath, page->titleName);
                    if (!problem.empty())
                        lost.push_back(PhotoLoss(i, "рисунок не читается, " + problem));
                    page->pagePicture->RotateQuarterTurns(page->rotCount);
                }
                // An object stored short of a corner is told of below; one
                // the reader cut short is named with the corner it refused.
                const bool cutHere =
                    std::any_of(skipped.begin(), skipped.end(), [](const std::string& line) {
                        return line.find("мерный объект") != std::string::npos;
                    });
                if (page->FindUnfinishedOrientir() && !cutHere)
                    storedShort.insert(page);
                // Before any pose: a corner no click could have placed is
                // used by nothing.
                page->DropRefusedCorners(&skipped);
                if (iMultiOrient > 0) {
                    for (const MultiObjectRecord& rec : multiObjects) {
                        if (rec.planNumber != page->orientNumber)
                            continue;
                        page->initPoint = rec.initPoint;
                        page->rotPoint = rec.rotPoint;
                        page->endPoint = rec.endPoint;
                        page->rotAngle = rec.rotAngle;
                        page->placed = true;
                    }
                }
                for (const std::string& s : skipped)
                    lost.push_back(PhotoLoss(i, s));
                streamOf[page] = i;
                ++pagesRead;
                if (page->FindOrientir())
                    stored[page] = ++number;
            } catch (const Err&) {
                unused.push_back(++number);
                lost.push_back(checkedPage.what);
                // A half-read page is not kept: an appended one goes, the
                // first or second one is emptied.
                if (photos->pages.size() > before) {
                    Manag* page = photos->pages.back();
                    photos->pages.pop_back();
                    delete page;
                } else if (slot <= 2) {
                    (slot == 1 ? photos->pages.front() : photos->pages.back())->Reset();
                }
            }
        }
        // Pages announced after the last stream there is are left out too:
        // a number past the pages read names no page.
        const bool pagesLost =
            !unused.empty() || checked.announced > static_cast<int>(checked.pages.size());
        ManagCount = pagesRead;
        // A damaged count of measuring objects: every series a photo names
        // is in use, and its placement is replayed below.
        if (photos && SeriesCountTakenFromPhotos(*this))
            for (const Manag* page : photos->pages)
                iMultiOrient = std::max(iMultiOrient, std::clamp(page->orientNumber, 1, 6));

        const std::set<int> left(unused.begin(), unused.end());

        // One value for each page with a measuring object, as stored: those
        // of the pages left out are not given to the next ones.
        if (photos && !currVert.empty()) {
            std::vector<int> values;
            for (std::size_t k = 0; k < currVert.size(); ++k)
                if (!left.count(static_cast<int>(k) + 1))
                    values.push_back(currVert[k]);
            photos->SetCurrVert(values);
        }
        // Sides no pose can be computed with, as a damaged file holds them,
        // are the user's to mend: the pass would only say they are wrong.
        const bool sidesWrong = photos && !SidesUsable(photos->dABi, photos->dBCi);
        if (sidesWrong)
            sidesMessage = WrongSidesText(settings, blocks.front(), *photos);
        if (photos)
            photos->planPointsPending = false;
        if (camera && !sidesWrong)
            camera->ComputePoses();
        // A camera missing from the database, or wrong sides, leave the
        // photos without poses; their points still pair by the numbers they
        // were stored with, and come onto the Plan once the poses can be
        // computed.
        if (photos && (sidesWrong || !camera || !HasCalibration(*camera))) {
            photos->NumberInStoredOrder();
            photos->planPointsPending = true;
        }
        // Everything that names a page by number is read under the numbers
        // stored, then the pages get back the ones of today's order.
        std::map<const Manag*, int> today;
        for (const auto& [page, n] : stored)
            today[page] = page->pageNumber;
        const bool renumbered = photos && today != stored;
        if (renumbered)
            photos->NumberPages(stored);
        if (photos) {
            // Each loss named with the stream its page came from.
            auto pageLosses = [&](const Manag& page, const std::vector<std::string>& skipped) {
                const auto it = streamOf.find(&page);
                for (const std::string& s : skipped)
                    lost.push_back(it == streamOf.end() ? s : PhotoLoss(it->second, s));
            };
            photos->LoadAllNodes(unused, pageLosses);
            // A document written before the points kept their own names
            // shows the list by number on every pair.
            photos->NameStereoPointsByNumber(vecInfo);
            // A mono point whose ray misses the ground ahead has no place on
            // the Plan: it stays on its photo, named.
            photos->AddAllPlanPoints([&](const Manag& page, const std::vector<std::string>& named) {
                std::vector<std::string> lines;
                for (const std::string& line : named)
                    lines.push_back(line +
                                    "; перенесите её на землю на снимке (Редактирование → "
                                    "Изменить положение)");
                pageLosses(page, lines);
            });
            photos->LoadAllDimensions(pageLosses);
            unfinishedMessage = UnfinishedObjectsText(*photos, storedShort);
        }
        if (plans)
            plans->EnsureOrientirs();
        if (camera)
            camera->RecomputeOrientation(false);
        if (photos)
            photos->UpdateNavigationButtons();

        if (bDeltaNode)
            for (ViewId v : {ViewId::LeftPhoto, ViewId::RightPhoto})
                if (Manag* page = shell.ShownPage(v))
                    page->SetShowDelta(true);

        // The notes and the Plan are optional; what is there was read whole
        // by the check.
        if (checked.notes)
            notes = *checked.notes;
        if (plans && checked.plan) {
            try {
                plans->Shown().ApplyPlanNodeSize();
                // What it cannot take goes with the other losses.
                std::vector<std::string> skipped;
                // The pages carry the numbers the file names them by.
                const auto pageOf = [&](int number) -> const Manag* {
                    if (photos)
                        for (const Manag* page : photos->pages)
                            if (page->pageNumber == number)
                                return page;
                    return nullptr;
                };
                plans->ReadPlanXml(*checked.plan, &skipped, PlanManagers::Which::Partial, nullptr,
                                   pageOf);
                for (const std::string& line : skipped)
                    lost.push_back(ReadLossInWords(line));
                if (camera)
                    camera->RecomputeOrientation(false);
                plans->Shown().ResetUndo();
            } catch (const Err&) {
                lost.push_back("план (поток Plan)");
            }
        }
        const bool renamed = plans && (renumbered || pagesLost);
        std::map<int, int> todayOf;
        for (const auto& [page, n] : stored)
            todayOf[n] = today.at(page);
        const PageLost pageLeftOut = [&](int n) { return left.count(n) || n > number; };
        if (renamed)
            RenamePages(*plans, todayOf, pageLeftOut);
        if (renumbered)
            photos->NumberPages(today);
        // An XY dimension that names its points no more measures its ends
        // now, as it will when the document is opened again.
        if (renamed)
            for (int i = 0; i < PlanManagers::kCount; ++i)
                plans->Plan(i).RefreshAllDimensions();
        lost = Losses(checked, false, lost);

        // The stitch lines are in place with their Plan points: the pair is
        // shown and the later series brought into the earlier one's frame.
        if (photos) {
            photos->ShowStitchPair();
            const std::string unstitched = UnstitchedSeriesLoss(
                *photos, iMultiOrient > 1 && !multiObjects.empty());
            if (!unstitched.empty())
                lost.push_back(unstitched);
        }
        ApplyRadio3d();
        if (plans) {
            plans->Shown().SetNodeSize(static_cast<float>(nodeSizeP));
            plans->Shown().ApplyDimensionColor();
        }
        for (ViewId v : {ViewId::LeftPhoto, ViewId::RightPhoto, ViewId::Plan})
            shell.FitToWindow(v);
        for (ViewId v : {ViewId::LeftPhoto, ViewId::RightPhoto, ViewId::Plan})
            shell.RedrawView(v);

        docPath = path;
        bNodeSizeSet = true;

        if (plans && iMultiOrient > 1 && !multiObjects.empty()) {
            ManagPlanSum& general = plans->General();
            for (const MultiObjectRecord& rec : multiObjects) {
                if (rec.planNumber < 1 || rec.planNumber >= PlanManagers::kCount)
                    continue;
                general.ReplayPlacement(plans->Plan(rec.planNumber), rec.initPoint, rec.rotPoint,
                                        rec.endPoint, &rec.turn, rec.drawingsZ, rec.lift);
            }
            plans->Show(0);
        }
        // The general plan's own drawing hangs on the nodes of its parts,
        // which stand only now where they are shown: it is read last.
        if (plans && checked.plan) {
            std::vector<std::string> skipped;
            try {
                ManagPlanSum& general = plans->General();
                plans->ReadPlanXml(*checked.plan, &skipped, PlanManagers::Which::General,
                                   [&](int stored) {
                                       if (!renamed || stored <= 0)
                                           return stored;
                                       if (pageLeftOut(stored))
                                           return 0;
                                       const auto it = todayOf.find(stored);
                                       return it == todayOf.end() ? stored : it->second;
                                   });
                if (renamed)
                    RenamePages(general, todayOf, pageLeftOut);
                // Each end on a point stands on it exactly, not where six
                // stored digits put it.
                for (Shape* s : general.drawList)
                    for (MapNode** ref : ShapeRegistry::NodeRefs(*s))
                        if (*ref)
                            ShapeRegistry::FollowNode(*s, **ref);
                general.RefreshAllDimensions();
                general.ResetUndo();
            } catch (const Err&) {
                skipped.push_back("общий план (поток Plan)");
            }
            for (const std::string& line : skipped)
                lost.push_back(ReadLossInWords(line));
            // The drawings kept as read keep their pictures too.
            ManagPlanSum& general = plans->General();
            for (const std::string& object : general.unshownObjects) {
                XmlDoc xml;
                xml.LoadString(object);
                for (const std::string& name : PlanPictureNames(xml)) {
                    try {
                        general.unshownPictures[name] = docStorage.OpenStream(name).SharedBytes();
                    } catch (const Err&) {
                        // Not in the file: the object is kept as it was.
                    }
                }
            }
        }
        // The general plan's pictures are read from the file with its own
        // drawings, so the file is let go only now.
        docStorage.Release();
        // The Plan was painted while the document was read: it shows the
        // general plan, and its own drawing, only once asked again.
        shell.RedrawView(ViewId::Plan);
    } catch (const Err& e) {
        docStorage.Release();
        ShowOnce(OpenFailureText(path, WithToken(kNotADocument, e.Message())), held.Release());
        return false;
    } catch (const std::bad_alloc&) {
        docStorage.Release();
        ShowOnce(OpenFailureText(path, kNoMemory), held.Release());
        return false;
    }

    NamePhotos(lost, photos, streamOf);
    std::vector<std::string> told = held.Release();
    if (!sidesMessage.empty())
        told.insert(told.begin(), sidesMessage);
    if (!unfinishedMessage.empty())
        told.push_back(unfinishedMessage);
    ShowOnce(lost.empty() ? std::string() : "Не удалось прочитать из документа:" + Joined(lost),
             told);
    return true;
}
