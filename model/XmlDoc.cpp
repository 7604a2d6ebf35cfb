#include "model/XmlDoc.h"

#include <QString>

#include "platform/Cp1251.h"
#include "platform/FileIO.h"
#include "platform/Numbers.h"

namespace {

bool Contains(std::string_view token, std::string_view part) {
    return token.find(part) != std::string_view::npos;
}

// The tests look at the tag part of a token only (see XmlToken): every
// lookup costs the length of the tags, not of the values between them.
bool IsStartTokenOf(const XmlToken& t, std::string_view name) {
    return t.closeAt == std::string::npos && t.tagAt != std::string::npos &&
           Contains(std::string_view(t.text).substr(t.tagAt), name);
}

bool IsEndTokenOf(const XmlToken& t, std::string_view name) {
    return t.closeAt != std::string::npos &&
           Contains(std::string_view(t.text).substr(t.closeAt), name);
}

bool IsExactStartTagOf(const XmlToken& t, std::string_view name) {
    const std::string& text = t.text;
    return t.closeAt == std::string::npos && text.size() == name.size() + 2 &&
           text.front() == '<' && text.compare(1, name.size(), name) == 0;
}

}  // namespace

std::string XmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    // The files are Windows-1251: a character it lacks is kept as a
    // reference, never lost to '?' (a photo's name must still name its stream).
    return platform::CharRefsOutsideCp1251(out);
}

namespace {

// The character reference at the start of the text ("&#233;", "&#xE9;"):
// its character and length; false when it is not one well formed.
bool CharReference(std::string_view text, char32_t& cp, std::size_t& length) {
    if (text.size() < 4 || text[0] != '&' || text[1] != '#')
        return false;
    const bool hex = text[2] == 'x' || text[2] == 'X';
    std::size_t i = hex ? 3 : 2;
    const std::size_t first = i;
    std::uint32_t value = 0;
    for (; i < text.size() && i - first < 8; ++i) {
        const char c = text[i];
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            break;
        value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
    }
    if (i == first || i >= text.size() || text[i] != ';')
        return false;
    // Only characters XML allows.
    const bool allowed =
        value == 0x9 || value == 0xA || value == 0xD || (value >= 0x20 && value <= 0xD7FF) ||
        (value >= 0xE000 && value <= 0xFFFD) || (value >= 0x10000 && value <= 0x10FFFF);
    if (!allowed)
        return false;
    cp = value;
    length = i + 1;
    return true;
}

}  // namespace

std::string XmlUnescape(std::string_view text) {
    std::size_t amp = text.find('&');
    if (amp == std::string_view::npos) return std::string(text);
    static constexpr std::pair<std::string_view, char> kEntities[] = {
        {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}};
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (amp != std::string_view::npos) {
        out.append(text, i, amp - i);
        i = amp;
        bool replaced = false;
        for (const auto& [entity, c] : kEntities) {
            if (text.substr(i, entity.size()) == entity) {
                out += c;
                i += entity.size();
                replaced = true;
                break;
            }
        }
        char32_t cp = 0;
        std::size_t length = 0;
        if (!replaced && CharReference(text.substr(i), cp, length)) {
            platform::AppendUtf8(out, cp);
            i += length;
            replaced = true;
        }
        // Anything else stays as it was written.
        if (!replaced) out += text[i++];
        amp = text.find('&', i);
    }
    out.append(text, i, std::string_view::npos);
    return out;
}

double TextToDouble(std::string_view text) {
    double value = 0;
    platform::ParseDoublePrefix(text, value);
    return value;
}

double CStringToDouble(const QString& text) { return TextToDouble(text.toStdString()); }

// ---------------------------------------------------------------- writer

XmlDoc::Position XmlDoc::CreateRoot(const std::string& name) {
    if (!lines_.empty()) throw Err("Root already exist");
    lines_.push_back("<" + name + ">");
    lines_.push_back("</" + name + ">");
    root_ = std::prev(lines_.end());
    hasRoot_ = true;
    return root_;
}

void XmlDoc::ClearLines() {
    lines_.clear();
    root_ = Position{};
    hasRoot_ = false;
}

XmlDoc::Position XmlDoc::AddElement(Position parent, const std::string& name) {
    lines_.insert(parent, "<" + name + ">");
    return lines_.insert(parent, "</" + name + ">");
}

void XmlDoc::SetAttribute(Position pos, const std::string& name, const std::string& value) {
    if (pos == lines_.begin()) return;
    std::string& line = *std::prev(pos);
    const auto gt = line.find('>');
    if (gt == std::string::npos) return;
    line.insert(gt, " " + name + "=\"" + XmlEscape(value) + "\"");
}

void XmlDoc::InsertValue(Position parent, const std::string& name, std::string_view text) {
    std::string line;
    line.reserve(2 * name.size() + text.size() + 5);
    line.append("<").append(name).append(">").append(text).append("</").append(name).append(">");
    lines_.insert(parent, std::move(line));
}

void XmlDoc::AddValueDouble(Position parent, const std::string& name, double value) {
    InsertValue(parent, name, platform::FormatGeneral(value, 6));
}

double XmlDoc::StoredDouble(double value) {
    return TextToDouble(platform::FormatGeneral(value, 6));
}

void XmlDoc::AddValueFloat(Position parent, const std::string& name, float value) {
    AddValueDouble(parent, name, static_cast<double>(value));
}

void XmlDoc::AddValueFixed(Position parent, const std::string& name, double value,
                           int decimals) {
    InsertValue(parent, name, platform::FormatFixedPoint(value, decimals, true));
}

void XmlDoc::AddValueInt(Position parent, const std::string& name, int value) {
    InsertValue(parent, name, platform::FormatInteger(value));
}

void XmlDoc::AddValueUnsigned(Position parent, const std::string& name, std::uint32_t value) {
    InsertValue(parent, name, platform::FormatUnsigned(value));
}

void XmlDoc::AddValueSize(Position parent, const std::string& name, std::uint64_t value) {
    InsertValue(parent, name, platform::FormatUnsigned(value));
}

void XmlDoc::AddValueBool(Position parent, const std::string& name, bool value) {
    InsertValue(parent, name, value ? "1" : "0");
}

void XmlDoc::AddValueString(Position parent, const std::string& name, std::string_view value) {
    InsertValue(parent, name, XmlEscape(value));
}

void XmlDoc::AddValueText(Position parent, const std::string& name, const char* value) {
    AddValueString(parent, name, value ? std::string_view(value) : std::string_view());
}

std::string XmlDoc::Serialize() const {
    std::string out = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n";
    std::size_t size = out.size();
    for (const auto& line : lines_) size += line.size() + 1;
    out.reserve(size);
    for (const auto& line : lines_) {
        out += line;
        out += '\n';
    }
    return out;
}

std::string XmlDoc::SerializeCp1251() const { return platform::Utf8ToCp1251(Serialize()); }

// ---------------------------------------------------------------- reader

bool XmlDoc::LoadFile(const std::string& path, std::uint64_t maxBytes) {
    std::string bytes;
    if (!platform::ReadFileBytes(path, bytes, maxBytes)) return false;
    LoadFileBytes(bytes);
    return true;
}

void XmlDoc::LoadFileBytes(std::string_view bytes) {
    // Text mode: a carriage return before a line feed is dropped.
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        text += bytes[i];
    }
    LoadCp1251(text);
}

void XmlDoc::LoadCp1251(std::string_view bytes) { LoadString(platform::Cp1251ToUtf8(bytes)); }

void XmlDoc::LoadString(std::string_view text) { Tokenize(text); }

void XmlDoc::Tokenize(std::string_view text) {
    tokens_.clear();
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t gt = text.find('>', pos);
        std::size_t stop = gt == std::string_view::npos ? text.size() : gt;
        std::string_view raw = text.substr(pos, stop - pos);
        pos = gt == std::string_view::npos ? text.size() : gt + 1;
        if (!raw.empty() && raw.front() == '\n') raw.remove_prefix(1);
        if (!raw.empty() && raw.front() == '\r') raw.remove_prefix(1);
        if (raw.empty()) continue;  // the token would be ">" alone
        XmlToken token;
        token.text.reserve(raw.size() + 1);
        token.text.append(raw).append(">");
        // Searched from the end: the tag of a value's token is at its end.
        token.closeAt = token.text.rfind("</");
        token.tagAt = token.text.rfind('<');
        tokens_.push_back(std::move(token));
    }
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    endsInTag_ = last != std::string_view::npos && text[last] == '>';
    if (!tokens_.empty() && Contains(tokens_.front().text, "version"))
        tokens_.erase(tokens_.begin());

    int depth = -1;
    bool previousCloses = false;
    for (auto& token : tokens_) {
        const bool closes = token.closeAt != std::string::npos;
        depth += previousCloses ? 0 : 1;
        if (closes) depth -= 1;
        token.depth = depth;
        previousCloses = closes;
    }
}

namespace {

bool IsBlank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// A tag's name for a message: damaged bytes may make it long.
std::string Shown(std::string_view name) {
    constexpr std::size_t kMost = 40;
    if (name.size() <= kMost)
        return std::string(name);
    std::size_t cut = kMost;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;  // not inside a UTF-8 character
    return std::string(name.substr(0, cut)) + "...";
}

}  // namespace

std::string XmlDoc::Malformation() const {
    std::vector<std::string_view> open;
    bool ended = false;  // the root element is closed
    std::size_t lastUsed = tokens_.size();
    bool tags = false;
    for (std::size_t i = 0; i < tokens_.size(); ++i) {
        if (!IsBlank(std::string_view(tokens_[i].text).substr(0, tokens_[i].text.size() - 1)))
            lastUsed = i;
        tags = tags || tokens_[i].tagAt != std::string::npos;
    }
    if (!tags)
        return "в тексте нет ни одного элемента XML";
    // A text cut short fails at its last tag, or leaves elements open.
    auto fault = [&](std::size_t at, std::string what) {
        return endsInTag_ || at != lastUsed ? what : std::string("текст XML оборван");
    };
    for (std::size_t i = 0; i <= lastUsed; ++i) {
        const XmlToken& t = tokens_[i];
        const std::string_view text(t.text);
        // Every token ends in the '>' it was cut at (or that was added to
        // the rest of the text).
        const std::string_view body = text.substr(0, text.size() - 1);
        if (IsBlank(body))
            continue;
        if (ended)
            return fault(i, "данные после конца текста XML");
        if (t.closeAt != std::string::npos) {
            // "</name>" or "value</name>": closes the innermost open element.
            std::string_view name = body.substr(t.closeAt + 2);
            while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
                name.remove_suffix(1);
            if (open.empty())
                return fault(i, "закрывающий тег </" + Shown(name) + "> без открывающего");
            if (open.back() != name)
                return fault(i, "закрывающий тег </" + Shown(name) +
                                    "> не соответствует открывающему <" + Shown(open.back()) + ">");
            open.pop_back();
            ended = open.empty();
            continue;
        }
        if (t.tagAt == std::string::npos || !IsBlank(body.substr(0, t.tagAt)))
            return fault(i, "текст вне элементов XML");
        const std::string_view tag = body.substr(t.tagAt + 1);
        const std::string_view name = tag.substr(0, tag.find_first_of(" \t\r\n/"));
        // Declarations, comments and empty-element tags are never written;
        // the reader would count them as elements left open.
        if (name.empty() || name.front() == '?' || name.front() == '!' || tag.back() == '/')
            return fault(i, "недопустимый тег <" + Shown(tag) + ">");
        open.push_back(name);
    }
    if (!open.empty())
        return "текст XML оборван: не закрыт элемент <" + Shown(open.back()) + ">";
    return {};
}

XmlRange XmlDoc::RootRange() const {
    if (tokens_.size() < 2) throw Err("Empty loadList");
    return XmlRange{0, tokens_.size() - 1};
}

std::vector<XmlRange> XmlDoc::FindChildren(XmlRange range, std::string_view name) const {
    std::vector<XmlRange> result;
    if (range.start >= tokens_.size() || name.empty()) return result;
    const int childDepth = tokens_[range.start].depth + 1;
    const std::size_t end = std::min(range.end, tokens_.size());
    bool haveStart = false, haveEnd = false;
    std::size_t start = 0, stop = 0;
    for (std::size_t i = range.start; i < end; ++i) {
        const XmlToken& t = tokens_[i];
        if (t.depth != childDepth) continue;
        if (IsStartTokenOf(t, name)) {
            start = i;
            haveStart = true;
        } else if (IsEndTokenOf(t, name)) {
            stop = i;
            haveEnd = true;
        }
        if (haveStart && haveEnd) {
            result.push_back(XmlRange{start, stop});
            haveStart = haveEnd = false;
        }
    }
    return result;
}

bool XmlDoc::ChildText(XmlRange range, std::string_view name, std::string& text) const {
    if (range.start >= tokens_.size() || name.empty()) return false;
    const int childDepth = tokens_[range.start].depth + 1;
    const std::size_t end = std::min(range.end, tokens_.size());
    for (std::size_t i = range.start; i < end; ++i) {
        if (tokens_[i].depth != childDepth || !IsExactStartTagOf(tokens_[i], name))
            continue;
        if (i + 1 >= tokens_.size()) {
            text.clear();
            return true;
        }
        // A token holds one '>', its last byte: the closing tag can only
        // stand at its end.
        const XmlToken& next = tokens_[i + 1];
        std::string_view value = next.text;
        if (next.closeAt != std::string::npos && value.size() - next.closeAt == name.size() + 3 &&
            value.compare(next.closeAt + 2, name.size(), name) == 0)
            value = value.substr(0, next.closeAt);
        text = XmlUnescape(value);
        return true;
    }
    return false;
}

bool XmlDoc::ChildNumber(XmlRange range, std::string_view name, double& value) const {
    std::string text;
    if (!ChildText(range, name, text)) return false;
    value = TextToDouble(text);
    return true;
}

bool XmlDoc::ChildInt(XmlRange range, std::string_view name, int& value) const {
    double v;
    if (!ChildNumber(range, name, v) || !(v > -2147483649.0 && v < 2147483648.0))
        return false;
    value = static_cast<int>(v);
    return true;
}

XmlDoc::Stored XmlDoc::ChildFinite(XmlRange range, std::string_view name, double& value,
                                   std::string* text) const {
    std::string stored;
    if (!ChildText(range, name, stored))
        return Stored::Missing;
    if (!platform::ParseFiniteNumber(stored, value)) {
        if (text)
            *text = std::move(stored);
        return Stored::Unreadable;
    }
    return Stored::Read;
}

std::vector<XmlDoc::Child> XmlDoc::Children(XmlRange range) const {
    std::vector<Child> result;
    if (range.start >= tokens_.size())
        return result;
    const int childDepth = tokens_[range.start].depth + 1;
    const std::size_t end = std::min(range.end, tokens_.size());
    bool open = false;
    Child child;
    for (std::size_t i = range.start + 1; i < end; ++i) {
        const XmlToken& t = tokens_[i];
        if (t.depth != childDepth)
            continue;
        if (t.closeAt == std::string::npos) {
            if (t.tagAt == std::string::npos)
                continue;
            std::string_view tag = std::string_view(t.text).substr(t.tagAt + 1);
            tag.remove_suffix(1);  // the '>'
            child.name = tag.substr(0, tag.find_first_of(" \t\r\n"));
            child.range.start = i;
            open = true;
        } else if (open) {
            child.range.end = i;
            result.push_back(child);
            open = false;
        }
    }
    return result;
}

std::string XmlDoc::ValueText(XmlRange range) const {
    if (range.end >= tokens_.size() || range.end != range.start + 1)
        return {};
    const XmlToken& t = tokens_[range.end];
    return XmlUnescape(std::string_view(t.text).substr(0, t.closeAt));
}

bool XmlDoc::AttributeValue(XmlRange range, std::string_view name, std::string& value) const {
    if (range.start >= tokens_.size() || name.empty()) return false;
    const std::string& token = tokens_[range.start].text;
    const auto at = token.find(name);
    if (at == std::string::npos) return false;
    const auto open = token.find('"', at + name.size());
    if (open == std::string::npos) return false;
    const auto close = token.find('"', open + 1);
    if (close == std::string::npos || close == open + 1) return false;
    value = XmlUnescape(std::string_view(token).substr(open + 1, close - open - 1));
    return true;
}
