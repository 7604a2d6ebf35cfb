#include "calibration/CameraBase.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <limits>
#include <system_error>

#include "orientation/CalibrationLimits.h"
#include "platform/Cp1251.h"
#include "platform/FileIO.h"
#include "platform/Folders.h"
#include "platform/MessageBox.h"
#include "platform/Numbers.h"

namespace {

constexpr const char* kMissingText =
    "Не найдена база данных по фотокамерам, переустановите программу.";
constexpr const char* kLineEnd = "\r\n";

// The ten value elements in the order the program writes them.
constexpr const char* kCalibrationNames[] = {"width", "height", "cx", "cy", "fpix",
                                             "k1",    "k2",     "k3", "p1", "p2"};

// ---------------------------------------------------------------- lines

// The file read as text: split at LF, a CR ending a line dropped (also on a
// last line cut off before its LF); no line after a final LF.
std::vector<std::string> SplitLines(std::string_view bytes) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t lf = bytes.find('\n', pos);
        std::size_t stop = lf == std::string_view::npos ? bytes.size() : lf;
        std::size_t end = stop;
        if (end > pos && bytes[end - 1] == '\r')
            --end;
        lines.emplace_back(bytes.substr(pos, end - pos));
        pos = lf == std::string_view::npos ? bytes.size() : lf + 1;
    }
    return lines;
}

bool IsBlank(std::string_view line) {
    return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

bool IsDeclaration(std::string_view line) {
    return line.starts_with("<?xml") && line.ends_with("?>") &&
           line.find("version") != std::string_view::npos &&
           std::count(line.begin(), line.end(), '>') == 1;
}

bool IsCameraStart(std::string_view line) {
    if (!line.starts_with("<Camera") || line.size() < 8)
        return false;
    if (line[7] != ' ' && line[7] != '>')
        return false;
    return line.back() == '>' && std::count(line.begin(), line.end(), '>') == 1 &&
           std::count(line.begin(), line.end(), '<') == 1 &&
           std::count(line.begin(), line.end(), '"') % 2 == 0;
}

// "<name>value</name>" from the first column: the only child form the reader
// recognises. Its name and value when it is one.
bool ParseChildLine(std::string_view line, std::string_view& name, std::string_view& value) {
    if (line.size() < 2 || line[0] != '<')
        return false;
    const std::size_t gt = line.find('>');
    if (gt == std::string_view::npos || gt < 2)
        return false;
    name = line.substr(1, gt - 1);
    for (char c : name) {
        const bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok)
            return false;
    }
    // Element names that would be taken for a record or the root.
    if (name == "baza" || name == "Camera")
        return false;
    std::string_view rest = line.substr(gt + 1);
    const std::size_t closeSize = name.size() + 3;
    if (rest.size() < closeSize)
        return false;
    std::string_view close = rest.substr(rest.size() - closeSize);
    if (!close.starts_with("</") || close.substr(2, name.size()) != name || close.back() != '>')
        return false;
    value = rest.substr(0, rest.size() - closeSize);
    return value.find_first_of("<>") == std::string_view::npos;
}

bool IsChildLine(std::string_view line) {
    std::string_view name, value;
    return ParseChildLine(line, name, value);
}

std::string LineFault(std::size_t line, const std::string& reason) {
    return "строка " + std::to_string(line) + ": " + reason;
}

// Empty when the file follows the layout the reader relies on; otherwise
// where and how it does not. A file that fails here is read as far as it
// goes but never rewritten, so a truncated database is not made final.
std::string FindLayoutFault(const std::vector<std::string>& lines) {
    enum class State { BeforeRoot, InRoot, InCamera, AfterRoot };
    State state = State::BeforeRoot;
    bool first = true;
    std::size_t recordStart = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const std::size_t number = i + 1;
        switch (state) {
            case State::BeforeRoot:
                if (IsBlank(line))
                    continue;
                if (first && IsDeclaration(line)) {
                    first = false;
                    continue;
                }
                first = false;
                if (line == "<baza>") {
                    state = State::InRoot;
                    continue;
                }
                return LineFault(number, "ожидался открывающий тег <baza>");
            case State::InRoot:
                if (IsBlank(line))
                    continue;
                if (IsCameraStart(line)) {
                    state = State::InCamera;
                    recordStart = number;
                    continue;
                }
                if (line == "</baza>") {
                    state = State::AfterRoot;
                    continue;
                }
                return LineFault(number, "строка вне записи фотокамеры");
            case State::InCamera:
                if (line == "</Camera>") {
                    state = State::InRoot;
                    continue;
                }
                if (IsCameraStart(line) || line == "</baza>")
                    return LineFault(recordStart, "запись фотокамеры не закрыта тегом </Camera>");
                if (!IsChildLine(line))
                    return LineFault(number, "строка не по формату базы");
                continue;
            case State::AfterRoot:
                if (IsBlank(line))
                    continue;
                return LineFault(number, "текст после закрывающего тега </baza>");
        }
    }
    switch (state) {
        case State::BeforeRoot:
            return "файл пуст или не содержит тега <baza>";
        case State::InRoot:
            return "файл обрывается: нет закрывающего тега </baza>";
        case State::InCamera:
            return "файл обрывается внутри записи фотокамеры (строка " +
                   std::to_string(recordStart) + ")";
        case State::AfterRoot:
            break;
    }
    return {};
}

std::string FindLayoutFault(std::string_view bytes) {
    // A text file holds no NUL byte: one means the file was damaged (a crash
    // while it was written leaves them), whatever the lines around look like.
    const std::size_t nul = bytes.find('\0');
    if (nul != std::string_view::npos)
        return LineFault(
            1 + static_cast<std::size_t>(std::count(bytes.begin(), bytes.begin() + nul, '\n')),
            "нулевые байты внутри текста");
    return FindLayoutFault(SplitLines(bytes));
}

// The calibration element of each field, in the order of kCalibrationNames.
constexpr CalibrationField kFieldOfName[] = {
    CalibrationField::Width, CalibrationField::Height, CalibrationField::Cx, CalibrationField::Cy,
    CalibrationField::Focus, CalibrationField::K1,     CalibrationField::K2, CalibrationField::K3,
    CalibrationField::P1,    CalibrationField::P2};

// The number the whole text is, blanks around it allowed; NaN for any other
// text ("nan", "inf", "1e", "0,5", "abc"), so that no range takes it. Read
// as far as it went, such a text became a number it does not say (0 or 1).
double WholeNumber(std::string_view text) {
    double value = 0;
    std::size_t used = 0;
    if (!platform::ParseDoublePrefix(text, value, &used) || !IsBlank(text.substr(used)))
        return std::numeric_limits<double>::quiet_NaN();
    return value;
}

// The calibration values a record holds: those it lacks stay 0 and are not
// checked (a record with only the simple model is complete as it is); the
// focal length and principal point are measured against the record's own
// frame when it holds one.
struct HeldValues {
    CalibrationRecord record;
    bool held[std::size(kCalibrationNames)] = {};
    std::size_t line[std::size(kCalibrationNames)] = {};  // 1-based, when read from lines
    std::string text[std::size(kCalibrationNames)];

    bool Take(std::string_view name, std::string_view value, std::size_t lineNumber) {
        for (std::size_t i = 0; i < std::size(kCalibrationNames); ++i) {
            if (name != kCalibrationNames[i] || held[i])
                continue;
            held[i] = true;
            line[i] = lineNumber;
            text[i] = std::string(value);
            CalibrationValueRef(record, kFieldOfName[i]) = WholeNumber(value);
            return true;
        }
        return false;
    }
    // Index into kCalibrationNames of the first value out of its range, or
    // the count when there is none.
    std::size_t FirstFault() const {
        for (std::size_t i = 0; i < std::size(kCalibrationNames); ++i)
            if (held[i] && !CalibrationValueFits(record, kFieldOfName[i]))
                return i;
        return std::size(kCalibrationNames);
    }
};

// A name a list can show: at least one character that is not a space, a
// control or an invisible format character.
bool HasVisibleCharacter(const std::string& utf8) {
    for (char32_t cp : platform::Utf8ToCodePoints(utf8)) {
        const bool blank = cp <= 0x20 || (cp >= 0x7F && cp <= 0xA0) || cp == 0xAD || cp == 0x1680 ||
                           (cp >= 0x2000 && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202F) ||
                           (cp >= 0x205F && cp <= 0x2064) || cp == 0x3000 || cp == 0xFEFF;
        if (!blank)
            return true;
    }
    return false;
}

bool StartLineMake(std::string_view line, std::string_view& make);

// Every record of the file with a value no camera can have, or a name no
// list can show, with the line as FindLayoutFault names lines and the camera.
std::string FindImpossibleValues(const std::vector<std::string>& lines) {
    std::string faults;
    auto add = [&](std::string fault) {
        if (!faults.empty())
            faults += ";\n";
        faults += fault;
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!IsCameraStart(lines[i]))
            continue;
        std::string_view make;
        const bool hasMake = StartLineMake(lines[i], make);
        const std::size_t start = i + 1;
        std::string model, serial;
        std::size_t modelLine = 0, serialLine = 0;
        HeldValues values;
        for (++i; i < lines.size() && lines[i] != "</Camera>" && !IsCameraStart(lines[i]); ++i) {
            std::string_view name, value;
            if (!ParseChildLine(lines[i], name, value))
                continue;
            if (name == "model" && modelLine == 0) {
                model = platform::Cp1251ToUtf8(value);
                modelLine = i + 1;
            } else if (name == "nomer" && serialLine == 0) {
                serial = platform::Cp1251ToUtf8(value);
                serialLine = i + 1;
            } else {
                values.Take(name, value, i + 1);
            }
        }
        if (i < lines.size() && IsCameraStart(lines[i]))
            --i;  // an unclosed record: the next one starts here
        const std::string makeText = hasMake ? platform::Cp1251ToUtf8(make) : std::string();
        const std::string camera = "фотокамера " + makeText + " " + model + " № " + serial;
        if (hasMake && !HasVisibleCharacter(makeText))
            add(LineFault(start, "марка \"" + makeText + "\" без видимых знаков"));
        if (!model.empty() && !HasVisibleCharacter(model))
            add(LineFault(modelLine, "модель \"" + model + "\" без видимых знаков"));
        if (!serial.empty() && !HasVisibleCharacter(serial))
            add(LineFault(serialLine, "номер \"" + serial + "\" без видимых знаков"));
        const std::size_t bad = values.FirstFault();
        if (bad == std::size(kCalibrationNames))
            continue;
        const CalibrationField field = kFieldOfName[bad];
        add(LineFault(values.line[bad], std::string(kCalibrationNames[bad]) + " = \"" +
                                            platform::Cp1251ToUtf8(values.text[bad]) + "\" (" +
                                            camera + "; нужно " +
                                            CalibrationRangeText(values.record, field) + ")"));
    }
    return faults;
}

void ShowDamaged(const std::string& path, const std::string& fault, const char* consequence) {
    platform::ShowMessage(
        "База данных по фотокамерам повреждена:\n" + path + "\n" + fault + ".\n" + consequence,
        platform::MsgButtons::Ok, platform::MsgIcon::Warning);
}

void ShowWriteFailure(const std::string& detail) {
    platform::ShowMessage("Не удалось записать базу данных по фотокамерам.\n" + detail +
                              "\nПрежняя база осталась без изменений.",
                          platform::MsgButtons::Ok, platform::MsgIcon::Warning);
}

// A folder as the file names are appended to it; an empty one stays empty.
std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

// ---------------------------------------------------------------- records

std::string StartLine(const std::string& make) {
    return "<Camera marka=\"" + make + "\">";
}

std::string ValueLine(std::string_view name, const std::string& text) {
    std::string line;
    line.append("<").append(name).append(">").append(text).append("</").append(name).append(">");
    return line;
}

// The calibration lines of a record: ten values, 6 significant digits.
std::vector<std::string> CalibrationLines(const CalibrationRecord& r) {
    const double values[] = {r.width, r.height, r.cx, r.cy, r.fpix, r.k1, r.k2, r.k3, r.p1, r.p2};
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < std::size(values); ++i)
        lines.push_back(ValueLine(kCalibrationNames[i], platform::FormatGeneral(values[i], 6)));
    return lines;
}

bool IsCalibrationName(std::string_view name) {
    return std::find(std::begin(kCalibrationNames), std::end(kCalibrationNames), name) !=
           std::end(kCalibrationNames);
}

// The make of a start line, found as the reader finds it.
bool StartLineMake(std::string_view line, std::string_view& make) {
    const std::size_t at = line.find("marka");
    if (at == std::string_view::npos)
        return false;
    const std::size_t open = line.find('"', at + 5);
    if (open == std::string_view::npos)
        return false;
    const std::size_t close = line.find('"', open + 1);
    if (close == std::string_view::npos)
        return false;
    make = line.substr(open + 1, close - open - 1);
    return true;
}

// The first child line of that name in lines [begin, end).
bool RecordText(const std::vector<std::string>& lines, std::size_t begin, std::size_t end,
                std::string_view wanted, std::string_view& text) {
    for (std::size_t i = begin; i < end; ++i) {
        std::string_view name, value;
        if (ParseChildLine(lines[i], name, value) && name == wanted) {
            text = value;
            return true;
        }
    }
    return false;
}

// A checked name (no " < > &) as the file holds it: in the code page, with
// the characters it lacks as character references, which the reader resolves.
std::string FileText(const std::string& text) {
    return platform::Utf8ToCp1251(platform::CharRefsOutsideCp1251(text));
}

std::vector<std::string> SortedUnique(std::vector<std::string> texts) {
    // Byte order of the file's code page, as the Windows program sorts.
    std::sort(texts.begin(), texts.end(),
              [](const std::string& a, const std::string& b) { return FileText(a) < FileText(b); });
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    return texts;
}

std::string CheckOneName(const std::string& text, const char* what, const char* emptyText) {
    // Blanks alone would show as an empty line in every camera list.
    if (text.empty() || !HasVisibleCharacter(text))
        return emptyText;
    for (char32_t cp : platform::Utf8ToCodePoints(text)) {
        const bool control = cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
        if (control || cp == '"' || cp == '<' || cp == '>' || cp == '&')
            return std::string(what) +
                   " содержит недопустимый символ: нельзя использовать \" < > & и управляющие "
                   "символы.";
    }
    // Characters the code page lacks are stored as references (FileText);
    // bytes that are no text at all cannot be.
    std::string decoded;
    for (char32_t cp : platform::Utf8ToCodePoints(text))
        platform::AppendUtf8(decoded, cp);
    if (decoded != text)
        return std::string(what) + " содержит байты, которые не являются текстом UTF-8.";
    return {};
}

}  // namespace

// ---------------------------------------------------------------- folders

std::string CameraBase::DefaultFolder() {
    return platform::UserDataFolder() + "source/";
}

bool CameraBase::SeedUserDatabase() {
    return SeedUserDatabase(platform::DataFolder(), DefaultFolder());
}

bool CameraBase::SeedUserDatabase(const std::string& dataFolder, const std::string& userFolder) {
    namespace fs = std::filesystem;
    const std::string user = WithSlash(userFolder);
    const std::string data = WithSlash(dataFolder);
    std::error_code ec;
    if (fs::exists(fs::path(user + kDatabaseFile), ec))
        return true;
    std::string bytes;
    if (!platform::ReadFileBytes(data + kDatabaseFile, bytes, platform::kMaxDatabaseBytes))
        return false;
    fs::create_directories(fs::path(user), ec);
    return platform::WriteFileAtomic(user + kDatabaseFile, bytes);
}

std::string CameraBase::CheckCameraNames(const std::string& make, const std::string& model,
                                         const std::string& serial) {
    std::string fault = CheckOneName(make, "Марка фотокамеры", "Не задана марка фотокамеры.");
    if (fault.empty())
        fault = CheckOneName(model, "Модель фотокамеры", "Не задана модель фотокамеры.");
    if (fault.empty())
        fault = CheckOneName(serial, "Номер фотокамеры", "Не задан номер фотокамеры.");
    return fault;
}

// ---------------------------------------------------------------- reading

CameraBase::CameraBase(std::string folder) : folder_(WithSlash(std::move(folder))) {
    const std::string path = DatabasePath();
    std::string bytes, error;
    if (!platform::ReadFileBytes(path, bytes, platform::kMaxDatabaseBytes, &error)) {
        loadStatus_ = LoadResult::Missing;
        // Only a database that is not there calls for reinstalling; one that is
        // there but cannot be read, or a file standing where its folder should
        // be, is the user's to mend, and the reason says what is wrong. The
        // program cannot go on without it, and the user is told so.
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT)
            platform::ShowMessage(kMissingText);
        else
            platform::ShowMessage(
                "База данных по фотокамерам не прочитана.\n" + error + "\nПрограмма будет закрыта.",
                platform::MsgButtons::Ok, platform::MsgIcon::Warning);
        return;
    }
    doc_.LoadFileBytes(bytes);
    const std::string fault = FindLayoutFault(bytes);
    if (fault.empty()) {
        loadStatus_ = LoadResult::Loaded;
    } else {
        loadStatus_ = LoadResult::Damaged;
        ShowDamaged(path, fault,
                    "Пока файл не исправлен, изменения в базу не записываются. Восстановите "
                    "файл или переустановите программу.");
    }
    // The rest of the database stays usable; only these cameras are held back.
    const std::string impossible = FindImpossibleValues(SplitLines(bytes));
    if (!impossible.empty())
        ShowDamaged(path, impossible,
                    "Фотокамеры с такими данными не предлагаются для выбора, пока запись "
                    "не исправлена.");
}

std::string CameraBase::RecordFault(XmlRange camera) const {
    std::string make, model, serial;
    if (doc_.AttributeValue(camera, "marka", make) && !HasVisibleCharacter(make))
        return "марка фотокамеры без видимых знаков";
    if (doc_.ChildText(camera, "model", model) && !model.empty() && !HasVisibleCharacter(model))
        return "модель фотокамеры без видимых знаков";
    if (doc_.ChildText(camera, "nomer", serial) && !serial.empty() && !HasVisibleCharacter(serial))
        return "номер фотокамеры без видимых знаков";
    HeldValues values;
    for (const char* name : kCalibrationNames) {
        std::string text;
        if (doc_.ChildText(camera, name, text))
            values.Take(name, text, 0);
    }
    const std::size_t bad = values.FirstFault();
    if (bad == std::size(kCalibrationNames))
        return {};
    return CalibrationFieldFault(values.record, kFieldOfName[bad]);
}

bool CameraBase::IsUsable(XmlRange camera) const {
    return RecordFault(camera).empty();
}

bool CameraBase::Reload(const std::string& path) {
    return doc_.LoadFile(path, platform::kMaxDatabaseBytes);
}

std::vector<XmlRange> CameraBase::Cameras() const {
    try {
        return doc_.FindChildren(doc_.RootRange(), "Camera");
    } catch (const Err&) {
        return {};  // nothing read, or not even a root
    }
}

std::vector<std::string> CameraBase::GetMakes() const {
    std::vector<std::string> makes;
    for (const XmlRange& camera : Cameras()) {
        std::string make, model, serial;
        if (IsUsable(camera) && doc_.AttributeValue(camera, "marka", make) &&
            doc_.ChildText(camera, "model", model) && doc_.ChildText(camera, "nomer", serial) &&
            !model.empty() && !serial.empty())
            makes.push_back(make);
    }
    return SortedUnique(std::move(makes));
}

std::vector<std::string> CameraBase::GetModels(std::string make) const {
    std::vector<std::string> models;
    for (const XmlRange& camera : Cameras()) {
        std::string cameraMake, model, serial;
        if (!IsUsable(camera) || !doc_.AttributeValue(camera, "marka", cameraMake) ||
            cameraMake != make)
            continue;
        if (doc_.ChildText(camera, "model", model) && doc_.ChildText(camera, "nomer", serial) &&
            !model.empty() && !serial.empty())
            models.push_back(model);
    }
    return SortedUnique(std::move(models));
}

std::vector<std::string> CameraBase::GetSerials(std::string make, std::string model) const {
    std::vector<std::string> serials;
    for (const XmlRange& camera : Cameras()) {
        std::string cameraMake, cameraModel, serial;
        if (!IsUsable(camera) || !doc_.AttributeValue(camera, "marka", cameraMake) ||
            cameraMake != make)
            continue;
        if (!doc_.ChildText(camera, "model", cameraModel) || cameraModel != model)
            continue;
        if (doc_.ChildText(camera, "nomer", serial) && !serial.empty())
            serials.push_back(serial);
    }
    return SortedUnique(std::move(serials));
}

bool CameraBase::FindCamera(const std::string& make, const std::string& model,
                            const std::string& serial, XmlRange& found) const {
    for (const XmlRange& camera : Cameras()) {
        std::string cameraMake, cameraModel, cameraSerial;
        if (!doc_.AttributeValue(camera, "marka", cameraMake) || cameraMake != make)
            continue;
        if (!doc_.ChildText(camera, "model", cameraModel) ||
            !doc_.ChildText(camera, "nomer", cameraSerial))
            continue;
        if (cameraModel == model && cameraSerial == serial) {
            found = camera;
            return true;
        }
    }
    return false;
}

bool CameraBase::GetCalibration(std::string make, std::string model, std::string serial,
                                CalibrationRecord& r, bool& hasMain) const {
    XmlRange camera;
    if (!FindCamera(make, model, serial, camera))
        return false;
    double* fields[] = {&r.width, &r.height, &r.cx, &r.cy, &r.fpix,
                        &r.k1,    &r.k2,     &r.k3, &r.p1, &r.p2};
    bool all = true;
    for (std::size_t i = 0; i < std::size(fields); ++i)
        all = doc_.ChildNumber(camera, kCalibrationNames[i], *fields[i]) && all;
    std::string text;
    hasMain = doc_.ChildText(camera, "main", text);
    // Reported when the database was read; never handed to the pose pass.
    return all && IsUsable(camera);
}

std::string CameraBase::CalibrationProblem(const std::string& make, const std::string& model,
                                           const std::string& serial) const {
    const std::string camera = make + " " + model + " № " + serial;
    XmlRange found;
    if (!FindCamera(make, model, serial, found))
        return kNotFoundText;
    const std::string fault = RecordFault(found);
    if (!fault.empty())
        return "Калибровка фотокамеры " + camera + " в базе данных недопустима: " + fault + ".";
    std::string missing;
    for (const char* name : kCalibrationNames) {
        std::string text;
        if (!doc_.ChildText(found, name, text))
            missing += (missing.empty() ? "" : ", ") + std::string(name);
    }
    if (!missing.empty())
        return "В базе данных нет калибровки фотокамеры " + camera + ": не заданы " + missing + ".";
    return {};
}

namespace {

bool ReadSimpleModel(const XmlDoc& doc, XmlRange camera, SimpleModelRecord& r) {
    const std::pair<const char*, double*> fields[] = {
        {"diag", &r.diag}, {"f", &r.f},   {"distor", &r.distor}, {"xf", &r.xf},
        {"yf", &r.yf},     {"xm", &r.xm}, {"ym", &r.ym}};
    bool all = true;
    for (const auto& [name, field] : fields)
        all = doc.ChildNumber(camera, name, *field) && all;
    return all;
}

}  // namespace

bool CameraBase::GetSimpleModel(std::string make, std::string model, std::string serial,
                                SimpleModelRecord& r, bool& hasMain) const {
    XmlRange camera;
    if (!FindCamera(make, model, serial, camera))
        return false;
    const bool all = ReadSimpleModel(doc_, camera, r);
    std::string text;
    hasMain = doc_.ChildText(camera, "main", text);
    return all;
}

bool CameraBase::GetMainCamera(std::string& make, std::string& model, std::string& serial,
                               SimpleModelRecord& r) const {
    for (const XmlRange& camera : Cameras()) {
        std::string text;
        if (!doc_.ChildText(camera, "main", text))
            continue;
        make.clear();
        model.clear();
        serial.clear();
        doc_.AttributeValue(camera, "marka", make);
        const bool hasModel = doc_.ChildText(camera, "model", model);
        const bool hasSerial = doc_.ChildText(camera, "nomer", serial);
        if (hasModel && hasSerial)
            return ReadSimpleModel(doc_, camera, r);
    }
    return false;
}

// ---------------------------------------------------------------- writing

// Names the user may not store are refused with a warning before the file
// is read.
bool CameraBase::StartChange(const std::string& make, const std::string& model,
                             const std::string& serial, const CalibrationRecord& record,
                             std::string& bytes) const {
    std::string refused = CheckCameraNames(make, model, serial);
    if (refused.empty()) {
        CalibrationField field{};
        if (!CalibrationFault(record, &field).empty())
            refused = "Неверное значение поля «" + std::string(CalibrationFieldName(field)) +
                      "»: " + platform::FormatGeneral(CalibrationValue(record, field), 6) + ". " +
                      CalibrationRangeMessage(record, field);
    }
    if (!refused.empty()) {
        platform::ShowMessage(refused, platform::MsgButtons::Ok, platform::MsgIcon::Warning);
        return false;
    }
    return ReadForChange(bytes);
}

bool CameraBase::ReadForChange(std::string& bytes) const {
    const std::string path = DatabasePath();
    std::string error;
    if (!platform::ReadFileBytes(path, bytes, platform::kMaxDatabaseBytes, &error)) {
        ShowWriteFailure(error);
        return false;
    }
    const std::string fault = FindLayoutFault(bytes);
    if (!fault.empty()) {
        ShowDamaged(path, fault, "Изменения не записаны, файл оставлен как есть.");
        return false;
    }
    return true;
}

bool CameraBase::Commit(const std::string& bytes, const char* tempFile) {
    // A database that is a link to a shared one stays a link: the shared file
    // gets the camera, replaced in its own folder.
    std::string path, error;
    if (!platform::ResolveSaveTarget(DatabasePath(), path, &error)) {
        ShowWriteFailure("Не удалось записать файл " + DatabasePath() + ": " + error + ".");
        return false;
    }
    const std::string temp = (std::filesystem::path(path).parent_path() / tempFile).string();
    if (!platform::WriteFileAtomic(temp, bytes, &error)) {
        ShowWriteFailure(error);
        return false;
    }
    // What is on disk, not what was meant, replaces the database.
    std::string back;
    if (!platform::ReadFileBytes(temp, back, platform::kMaxDatabaseBytes) || back != bytes ||
        !FindLayoutFault(back).empty()) {
        std::error_code ignored;
        std::filesystem::remove(std::filesystem::path(temp), ignored);
        ShowWriteFailure("Файл " + temp + " записан с ошибками.");
        return false;
    }
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(temp), std::filesystem::path(path), ec);
    if (ec) {
        // The new text stays in the temporary file.
        ShowWriteFailure("Не удалось заменить файл " + path + " файлом " + temp + ": " +
                         platform::SaveFailureReason(path, ec.value()) + ".");
        return false;
    }
    // The copy for the user is never read back: a failure is not reported.
    platform::WriteFileAtomic(folder_ + kUserCopyFile, bytes);
    doc_.LoadFileBytes(bytes);
    return true;
}

bool CameraBase::AppendCamera(std::string make, std::string model, std::string serial,
                              const CalibrationRecord& record) {
    std::string bytes;
    if (!StartChange(make, model, serial, record, bytes))
        return false;

    std::string out;
    out.reserve(bytes.size() + 512);
    for (const std::string& line : SplitLines(bytes)) {
        if (line.empty() || line.find("</baza>") != std::string::npos)
            continue;
        out.append(line).append(kLineEnd);
    }
    std::vector<std::string> lines = {StartLine(make), ValueLine("model", model),
                                      ValueLine("nomer", serial)};
    for (std::string& line : CalibrationLines(record))
        lines.push_back(std::move(line));
    lines.push_back("</Camera>");
    lines.push_back("</baza>");
    for (const std::string& line : lines)
        out.append(FileText(line)).append(kLineEnd);

    return Commit(out, kAppendTempFile);
}

bool CameraBase::ReplaceCalibration(std::string make, std::string model, std::string serial,
                                    const CalibrationRecord& record) {
    std::string bytes;
    if (!StartChange(make, model, serial, record, bytes))
        return false;

    const std::string fileMake = FileText(make);
    const std::string fileModel = FileText(model);
    const std::string fileSerial = FileText(serial);
    const std::vector<std::string> lines = SplitLines(bytes);
    std::string out;
    out.reserve(bytes.size() + 256);
    bool replaced = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!IsCameraStart(lines[i])) {
            out.append(lines[i]).append(kLineEnd);
            continue;
        }
        // The layout check guarantees the record's end line.
        std::size_t end = i + 1;
        while (lines[end] != "</Camera>")
            ++end;
        std::string_view cameraMake, cameraModel, cameraSerial;
        const bool match =
            StartLineMake(lines[i], cameraMake) && cameraMake == fileMake &&
            RecordText(lines, i + 1, end, "model", cameraModel) && cameraModel == fileModel &&
            RecordText(lines, i + 1, end, "nomer", cameraSerial) && cameraSerial == fileSerial;
        if (!match) {
            for (std::size_t k = i; k <= end; ++k)
                out.append(lines[k]).append(kLineEnd);
        } else {
            // The program's own order first; lines it does not write (simple
            // model, "main") follow unchanged instead of being lost.
            out.append(lines[i]).append(kLineEnd);
            out.append(ValueLine("model", fileModel)).append(kLineEnd);
            out.append(ValueLine("nomer", fileSerial)).append(kLineEnd);
            for (const std::string& line : CalibrationLines(record))
                out.append(line).append(kLineEnd);
            for (std::size_t k = i + 1; k < end; ++k) {
                std::string_view name, value;
                ParseChildLine(lines[k], name, value);
                if (name == "model" || name == "nomer" || IsCalibrationName(name))
                    continue;
                out.append(lines[k]).append(kLineEnd);
            }
            out.append("</Camera>").append(kLineEnd);
            replaced = true;
        }
        i = end;
    }
    if (!replaced) {
        platform::ShowMessage("Фотокамера " + make + " " + model + " № " + serial +
                                  " не найдена в базе данных. Изменения не записаны.",
                              platform::MsgButtons::Ok, platform::MsgIcon::Warning);
        return false;
    }
    return Commit(out, kReplaceTempFile);
}
