// Writing a whole document to its compound file and reading it back.
#include <algorithm>
#include <charconv>
#include <exception>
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
#include "model/BmpRect.h"
#include "model/Err.h"
#include "model/Manag.h"
#include "model/ManagPlan.h"
#include "model/PlanManagers.h"
#include "model/ShapeRegistry.h"
#include "model/Shell.h"
#include "orientation/Calculate.h"
#include "orientation/CameraModel.h"
#include "orientation/Orientir.h"
#include "orientation/PhotoSet.h"
#include "platform/FileIO.h"
#include "platform/MessageBox.h"

namespace {

constexpr const char* kCommonDataStream = "commonData";
constexpr const char* kPlanStream = "Plan";
constexpr const char* kInfoStream = "info";
constexpr const char* kOpenFailed = "Файл открыт другим приложением или поврежден.";
constexpr const char* kChangedOutside =
    "Документ изменен другой программой после открытия. Перезаписать?";
constexpr const char* kNotADocument = "Файл поврежден или не является документом программы.";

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

// The one message of a document that is not opened: which file, why, and
// the token of the failed step when there is one.
std::string OpenFailureText(const std::string& path, const std::string& why,
                            const std::string& error) {
    std::string text = "Не удалось открыть документ\n" + path + "\n" + why;
    if (!error.empty())
        text += IsStepToken(error) ? " (" + error + ")" : "\n" + error;
    return text;
}

// Shapes held by the seven plans, to tell whether the Plan stream gave any.
std::size_t PlanShapeCount(PlanManagers& plans) {
    std::size_t n = 0;
    for (int i = 0; i < PlanManagers::kCount; ++i)
        n += plans.Plan(i).drawList.size() + plans.Plan(i).nodeList.size();
    return n;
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

constexpr const char* kCountUnknown =
    "число снимков (ManagCount): снимки взяты по потокам документа";

// Pages announced but without a stream, and streams past the count.
std::vector<std::string> PageCountLosses(int announced, int tried, int lastPresent) {
    auto pages = [](int from, int to, const std::string& why) {
        return (from == to ? "снимок " + std::to_string(from)
                           : "снимки " + std::to_string(from) + ".." + std::to_string(to)) +
               " (" + why + ")";
    };
    std::vector<std::string> lines;
    if (announced > tried)
        lines.push_back(pages(tried + 1, announced,
                              announced - tried == 1 ? "нет потока " + PageStreamName(announced)
                                                     : "нет потоков " + PageStreamName(tried + 1) +
                                                           ".." + PageStreamName(announced)));
    // Streams past the count stay unread, as they always have, but the
    // user learns that the file holds more photos than it says.
    if (lastPresent > announced)
        lines.push_back(pages(announced + 1, lastPresent,
                              "число снимков в документе " + std::to_string(announced)));
    return lines;
}

std::string UnknownStreamLoss(const std::string& name) {
    return "поток \"" + name + "\" (имя неизвестно, не прочитан)";
}

std::string TypeOf(const XmlDoc& xml, XmlRange el) {
    std::string type;
    xml.AttributeValue(el, "type", type);
    return type;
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

// A document's streams as the reader takes them, read whole and their XML
// parsed into throwaway values before anything of the open document is let
// go: the photo set and the plans are built in place, so a file that fails
// while they are built would leave the window empty. The bytes read here are
// the ones the reader uses; the picture streams stay in the storage's table.
struct CheckedDocument {
    // A stream present but unreadable to its end, or XML that is damaged:
    // the line the reader names that part by, and the damage. The reader
    // goes on without what it cannot take, as it does for a missing part,
    // and names each damage once.
    std::vector<std::pair<std::string, std::string>> damage;
    // What the reader would name lost when no page, Plan object or note can
    // come of the file, which it refuses; empty otherwise.
    std::vector<std::string> lostAll;
    bool countUnknown = false;
    int announced = 0;    // pages the settings announce; the streams present when unknown
    int lastPresent = 0;  // the highest n of the streams "xml" + n
    // The texts of the page streams tried, from the first on: as many as
    // the settings announce and the streams allow; none for a missing one.
    std::vector<std::optional<std::string>> pages;
    std::optional<std::string> plan;   // UTF-8; none when the Plan is not read
    std::optional<std::string> notes;  // UTF-8; none without a notes stream
};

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
    auto picture = [&](const std::string& name, const std::string& what) {
        try {
            storage.OpenStream(name);
            return true;
        } catch (const Err& e) {
            if (storage.Lists(name))
                c.damage.emplace_back(
                    what, "рисунок (поток \"" + name + "\") не читается (" + e.Message() + ")");
            return false;
        }
    };

    sound(settings, "настройки (поток commonData)");

    const std::vector<std::string> names = storage.StreamNames();
    for (const std::string& name : names)
        c.lastPresent = std::max(c.lastPresent, PageStreamNumber(name));
    int count = -1;
    ProjectData::ReadPageCount(settings, block, count);
    c.countUnknown = count < 0;
    c.announced = count < 0 ? c.lastPresent : count;
    const int tried = std::min(c.announced, c.lastPresent);

    std::set<std::string> known = {kCommonDataStream, kPlanStream, kInfoStream};
    std::vector<std::string> failed;
    int pagesRead = 0;
    for (int i = 1; i <= tried; ++i) {
        const std::string what =
            "снимок " + std::to_string(i) + " (поток " + PageStreamName(i) + ")";
        // Without a photo set the reader reads no page.
        c.pages.push_back(havePhotos ? read(PageStreamName(i), what, false) : std::nullopt);
        bool page = false;
        if (c.pages.back()) {
            XmlDoc xml;
            xml.LoadCp1251(*c.pages.back());
            if (sound(xml, what) && !xml.FindChildren(xml.RootRange(), "BmpRect").empty()) {
                const std::string name = PagePictureName(xml);
                known.insert(name);
                page = name.empty() || picture(name, what);
            }
        }
        if (page)
            ++pagesRead;
        else
            failed.push_back(what);
    }

    bool planObjects = false;
    if (havePlans && storage.HasStream(kPlanStream)) {
        c.plan = read(kPlanStream, "план (поток Plan)", true);
        // An empty stream holds no Plan; the reader passes over it.
        if (c.plan && !c.plan->empty()) {
            XmlDoc xml;
            xml.LoadString(*c.plan);
            if (sound(xml, "план (поток Plan)")) {
                planObjects = !xml.FindChildren(xml.RootRange(), "Object").empty();
                for (const std::string& name : PlanPictureNames(xml))
                    picture(name, "рисунок на плане");
            }
        }
    }
    if (storage.HasStream(kInfoStream))
        c.notes = read(kInfoStream, "заметки (поток info)", true);

    if (pagesRead > 0 || planObjects || (c.notes && !c.notes->empty()))
        return c;
    // Nothing to read: what the reader would name, in its order.
    if (c.countUnknown)
        c.lostAll.push_back(kCountUnknown);
    c.lostAll.insert(c.lostAll.end(), failed.begin(), failed.end());
    for (const std::string& line : PageCountLosses(c.announced, tried, c.lastPresent))
        c.lostAll.push_back(line);
    for (const std::string& name : names)
        if (!known.count(name) && PageStreamNumber(name) == 0)
            c.lostAll.push_back(UnknownStreamLoss(name));
    NameDamage(c.lostAll, c.damage);
    return c;
}

}  // namespace

// ---------------------------------------------------------------- writing

bool ProjectData::SaveDocument(const std::string& path, bool* declined) {
    if (declined)
        *declined = false;
    if (!MayWriteOver(path, stampPath, docStamp)) {
        if (declined)
            *declined = true;
        return false;
    }
    Shell& shell = ShellInstance();
    PhotoSet* photos = PhotoSetInstance();
    PlanManagers* plans = PlanManagersInstance();
    const int pageCount = photos ? static_cast<int>(photos->pages.size()) : 0;

    SaveProgress progress(shell, pageCount + 1);
    Pump(shell, 11);
    std::string failure;
    try {
        // The target is replaced only by Commit, after every stream is in.
        docStorage.CreateStorage(path);
        // The placings are those of the general plan as it is now, each
        // with the number of its plan.
        if (plans) {
            multiObjects.clear();
            for (const auto& part : plans->General().Parts()) {
                const ManagPlan& copy = *part->copy;
                if (copy.placed)
                    multiObjects.push_back({part->source->orientNumber, copy.initPoint,
                                            copy.rotPoint, copy.endPoint, copy.rotAngle,
                                            part->turn});
            }
        }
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
            MakeStreamNamesDistinct(pictures);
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
        platform::ShowMessage("Документ не сохранен: " + SaveFailureText(failure) + "\n" + path +
                              "\nПрежний файл не изменен.");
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
        // A step token means the compound file failed; a Russian reason says
        // what the path names instead of a document (a folder, a FIFO, ...).
        if (IsStepToken(e.Message()))
            platform::ShowMessage(OpenFailureText(path, kOpenFailed, e.Message()));
        else
            platform::ShowMessage(
                OpenFailureText(path, "Файл не прочитан: " + e.Message() + ".", ""));
        return false;
    }
    XmlDoc settings;
    std::vector<XmlRange> blocks;
    try {
        settings.LoadCp1251(opened.ReadStringStream(kCommonDataStream));
        // Without its settings block the file holds nothing this reader can
        // trust, not even the number of photos.
        blocks = settings.FindChildren(settings.RootRange(), "Xml3Data");
        if (blocks.empty())
            throw Err("No Xml3Data");
    } catch (const Err& e) {
        platform::ShowMessage(OpenFailureText(path, kNotADocument, e.Message()));
        return false;
    }
    // Every stream the reader will take is read and checked now, while the
    // open document can still stay.
    CheckedDocument checked;
    try {
        checked =
            CheckDocument(opened, settings, blocks.front(), photos != nullptr, plans != nullptr);
    } catch (const Err& e) {
        platform::ShowMessage(OpenFailureText(path, kNotADocument, e.Message()));
        return false;
    } catch (const std::bad_alloc&) {
        platform::ShowMessage(
            OpenFailureText(path, "Недостаточно памяти для чтения документа.", {}));
        return false;
    }
    // A file that would give nothing would open as an empty document under
    // its name, and saving that would destroy what is left of it.
    if (!checked.lostAll.empty()) {
        platform::ShowMessage(
            OpenFailureText(path,
                            std::string(kNotADocument) +
                                "\nИз файла ничего не удалось прочитать:" + Joined(checked.lostAll),
                            {}));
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

    // What could not be read, told to the user in one message at the end.
    std::vector<std::string> lost;
    try {
        ApplyCommonData(settings, blocks.front());

        // The count comes from the file: only the page streams present are
        // tried, however many pages it announces. A count that is missing or
        // not a number must not read as "no photos": the page streams
        // present are read instead.
        if (checked.countUnknown)
            lost.push_back(kCountUnknown);
        const int announced = checked.announced;
        const int lastPresent = checked.lastPresent;
        const int tried = static_cast<int>(checked.pages.size());

        // Streams some part of the reader asked for; the rest are named at
        // the end: a damaged name must not make a part vanish unremarked.
        std::set<std::string> known = {kCommonDataStream, kPlanStream, kInfoStream};
        std::vector<int> failed;
        // The stream each page came from, to name its losses: the pages may
        // be in another order by the time their points are read.
        std::map<const Manag*, int> streamOf;
        for (int i = 1; i <= tried; ++i) {
            const std::size_t before = photos ? photos->pages.size() : 0;
            std::vector<std::string> skipped;
            try {
                if (!photos)
                    throw Err("no photo set");
                const std::optional<std::string>& text = checked.pages[i - 1];
                if (!text)
                    throw Err("Failed OpenWXmlStream");
                std::string pictureName;
                Manag* page = photos->LoadPhotoXml(*text, i, pictureName, &skipped);
                known.insert(pictureName);
                if (!pictureName.empty()) {
                    const DocStream stream = docStorage.OpenStream(pictureName);
                    // The stored path is only a label: the picture comes from
                    // the document, never from that path. Its bytes are the
                    // stream's, not a copy; a picture that cannot be shown
                    // keeps its page and is saved back as it was.
                    const std::string problem = page->pagePicture->LoadFromDocument(
                        stream.SharedBytes(), pictureName, page->filePath, page->titleName);
                    if (!problem.empty())
                        lost.push_back("снимок " + std::to_string(i) + ": рисунок не читается, " +
                                       problem);
                    page->pagePicture->RotateQuarterTurns(page->rotCount);
                }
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
                    lost.push_back("снимок " + std::to_string(i) + ": " + s);
                streamOf[page] = i;
            } catch (const Err&) {
                failed.push_back(i);
                lost.push_back("снимок " + std::to_string(i) + " (поток " + PageStreamName(i) +
                               ")");
                // A half-read page is not kept: an appended one goes, the
                // first or second one is emptied.
                if (photos && photos->pages.size() > before) {
                    Manag* page = photos->pages.back();
                    photos->pages.pop_back();
                    delete page;
                } else if (photos && i <= 2) {
                    (i == 1 ? photos->pages.front() : photos->pages.back())->Reset();
                }
            }
        }
        for (const std::string& line : PageCountLosses(announced, tried, lastPresent))
            lost.push_back(line);
        // Pages past the last stream are failed too; their partner numbers
        // find no page anyway, so they need not be listed for the nodes.
        ManagCount = tried - static_cast<int>(failed.size());

        if (photos && !currVert.empty())
            photos->SetCurrVert(currVert);
        if (camera)
            camera->ComputePoses();
        // A camera missing from the database leaves the photos without poses;
        // their points still pair by the numbers they were stored with.
        if (photos && (!camera || !HasCalibration(*camera)))
            photos->NumberInStoredOrder();
        if (photos) {
            // Each loss named with the stream its page came from.
            auto pageLosses = [&](const Manag& page, const std::vector<std::string>& skipped) {
                const auto it = streamOf.find(&page);
                for (const std::string& s : skipped)
                    lost.push_back(it == streamOf.end()
                                       ? s
                                       : "снимок " + std::to_string(it->second) + ": " + s);
            };
            photos->LoadAllNodes(failed, pageLosses);
            photos->AddAllPlanPoints();
            photos->LoadAllDimensions(pageLosses);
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
        bool notesRead = false;
        if (checked.notes) {
            notes = *checked.notes;
            notesRead = !notes.empty();
        }
        std::size_t planShapesRead = 0;
        if (plans && checked.plan) {
            const std::size_t before = PlanShapeCount(*plans);
            try {
                const std::string& text = *checked.plan;
                plans->Shown().ApplyPlanNodeSize();
                // Reports the objects it could not take itself.
                plans->ReadPlanXml(text);
                planShapesRead = PlanShapeCount(*plans) - std::min(before, PlanShapeCount(*plans));
                if (camera)
                    camera->RecomputeOrientation(false);
                plans->Shown().ResetUndo();
            } catch (const Err&) {
                lost.push_back("план (поток Plan)");
            }
        }

        if (plans)
            for (int i = 0; i < PlanManagers::kCount; ++i) {
                for (Shape* shape : plans->Plan(i).ListBmpRectFrags())
                    if (const auto* picture = dynamic_cast<const BmpRect*>(shape))
                        known.insert(picture->GetStreamName());
                for (Shape* shape : plans->Plan(i).ListCarFrags())
                    for (const BmpRect* piece : ShapeRegistry::PictureParts(*shape))
                        known.insert(piece->GetStreamName());
            }
        for (const std::string& name : docStorage.StreamNames())
            if (!known.count(name) && PageStreamNumber(name) == 0)
                lost.push_back(UnknownStreamLoss(name));
        NameDamage(lost, checked.damage);

        // The stitch lines are in place with their Plan points: the pair is
        // shown and the later series brought into the earlier one's frame.
        if (photos)
            photos->ShowStitchPair();
        ApplyRadio3d();
        if (plans) {
            plans->Shown().SetNodeSize(static_cast<float>(nodeSizeP));
            plans->Shown().ApplyDimensionColor();
        }
        for (ViewId v : {ViewId::LeftPhoto, ViewId::RightPhoto, ViewId::Plan})
            shell.FitToWindow(v);
        for (ViewId v : {ViewId::LeftPhoto, ViewId::RightPhoto, ViewId::Plan})
            shell.RedrawView(v);

        docStorage.Release();
        // A damaged file that gave nothing would open as an empty document
        // under its name, and saving that would destroy what is left of it.
        if (!lost.empty() && ManagCount <= 0 && planShapesRead == 0 && !notesRead) {
            platform::ShowMessage(
                OpenFailureText(path,
                                std::string(kNotADocument) +
                                    "\nИз файла ничего не удалось прочитать:" + Joined(lost),
                                {}));
            return false;
        }
        docPath = path;
        bNodeSizeSet = true;

        if (plans && iMultiOrient > 1 && !multiObjects.empty()) {
            ManagPlanSum& general = plans->General();
            for (const MultiObjectRecord& rec : multiObjects) {
                if (rec.planNumber < 1 || rec.planNumber >= PlanManagers::kCount)
                    continue;
                general.ReplayPlacement(plans->Plan(rec.planNumber), rec.initPoint, rec.rotPoint,
                                        rec.endPoint, &rec.turn);
            }
            plans->Show(0);
            // The Plan was painted while the document was read: it shows
            // the general plan only once asked again.
            shell.RedrawView(ViewId::Plan);
        }
    } catch (const Err& e) {
        docStorage.Release();
        platform::ShowMessage(OpenFailureText(path, kNotADocument, e.Message()));
        return false;
    } catch (const std::bad_alloc&) {
        docStorage.Release();
        platform::ShowMessage(
            OpenFailureText(path, "Недостаточно памяти для чтения документа.", {}));
        return false;
    }

    if (!lost.empty())
        platform::ShowMessage("Не удалось прочитать из документа:" + Joined(lost));
    return true;
}
