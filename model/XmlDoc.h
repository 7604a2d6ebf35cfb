#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <vector>

#include "model/Err.h"

class QString;

// One tag token of a text being read: its text up to and including a '>',
// and its depth (an element's start and end tokens share one depth).
struct XmlToken {
    std::string text;
    int depth = 0;
    // Where the tag part starts: the last "</" of an end token (a value's
    // token is "value</name>"), else the last '<'; npos when there is none.
    // Names are looked for there only, so a long value is never searched.
    std::size_t closeAt = std::string::npos;
    std::size_t tagAt = std::string::npos;
};

// One element of the token list: its start and end token indices.
struct XmlRange {
    std::size_t start = 0;
    std::size_t end = 0;
};

// The program's own XML: the writer emits one element per line with values as
// element text; the reader cuts the text into tokens at every '>' and finds
// elements by plain string searches. It reads exactly what it writes. Text is
// UTF-8 here; the Windows-1251 bytes of files are converted at the edge
// (SerializeCp1251, LoadFile, LoadCp1251).
class XmlDoc {
public:
    // A stable reference to one written line (a closing tag).
    using Position = std::list<std::string>::iterator;

    XmlDoc() = default;
    ~XmlDoc() = default;

    // --- writer ---
    Position CreateRoot(const std::string& name);
    Position AddElement(Position parent, const std::string& name);
    void SetAttribute(Position pos, const std::string& name, const std::string& value);

    void AddValueDouble(Position parent, const std::string& name, double value);
    // The value a double written by AddValueDouble reads back as.
    static double StoredDouble(double value);
    void AddValueFloat(Position parent, const std::string& name, float value);
    void AddValueFixed(Position parent, const std::string& name, double value, int decimals);
    void AddValueInt(Position parent, const std::string& name, int value);
    void AddValueUnsigned(Position parent, const std::string& name, std::uint32_t value);
    void AddValueSize(Position parent, const std::string& name, std::uint64_t value);
    void AddValueBool(Position parent, const std::string& name, bool value);
    void AddValueString(Position parent, const std::string& name, std::string_view value);
    void AddValueText(Position parent, const std::string& name, const char* value);
    void AddValueCString(Position parent, const std::string& name, const std::string& value) {
        AddValueString(parent, name, value);
    }

    bool HasRoot() const { return hasRoot_; }
    Position Root() const { return root_; }
    // Empties the written lines so the object can write again.
    void ClearLines();
    const std::list<std::string>& Lines() const { return lines_; }

    std::string Serialize() const;         // UTF-8
    std::string SerializeCp1251() const;   // the bytes stored in files

    // --- reader ---
    // A Windows-1251 file, CR LF or LF; false when it cannot be read or is
    // larger than maxBytes (64 MB by default).
    bool LoadFile(const std::string& path, std::uint64_t maxBytes = 64ull << 20);
    void LoadFileBytes(std::string_view bytes);  // such a file's bytes
    void LoadString(std::string_view text);     // UTF-8 text, line ends as they are
    void LoadCp1251(std::string_view bytes);    // a stored stream's bytes

    XmlRange RootRange() const;
    std::vector<XmlRange> FindChildren(XmlRange range, std::string_view name) const;
    bool ChildText(XmlRange range, std::string_view name, std::string& text) const;
    bool ChildNumber(XmlRange range, std::string_view name, double& value) const;
    // A stored int: read as a number and truncated toward zero; a value an
    // int cannot hold is refused and `value` is left as it was.
    bool ChildInt(XmlRange range, std::string_view name, int& value) const;
    bool AttributeValue(XmlRange range, std::string_view name, std::string& value) const;

    // A stored number read strictly (see platform::ParseFiniteNumber):
    // Unreadable, with the text as stored in `text`, when the element is
    // there but its text is no finite number; `value` is then left alone.
    enum class Stored { Missing, Unreadable, Read };
    Stored ChildFinite(XmlRange range, std::string_view name, double& value,
                       std::string* text = nullptr) const;

    // The elements directly inside `range`, in the order written, found in
    // one pass over it: reading many children by name one at a time would
    // search the element again for each.
    struct Child {
        std::string_view name;
        XmlRange range;
    };
    std::vector<Child> Children(XmlRange range) const;
    // The text of a value element (`range` from Children), unescaped.
    std::string ValueText(XmlRange range) const;

    const std::vector<XmlToken>& Tokens() const { return tokens_; }
    // Empty when the text read is one element whose tags nest and match, as
    // every text the writer makes is; otherwise what is wrong, in Russian
    // ("текст XML оборван: не закрыт элемент <Object>"). The reader finds
    // elements by depth: a text cut short or damaged reads as fewer objects
    // without a word, so the caller tells the damage here.
    std::string Malformation() const;

private:
    void InsertValue(Position parent, const std::string& name, std::string_view text);
    void Tokenize(std::string_view text);

    std::list<std::string> lines_;
    std::vector<XmlToken> tokens_;
    bool endsInTag_ = false;  // the text read ends with '>' (and white space)
    Position root_{};
    bool hasRoot_ = false;
};

// Escaping of the characters that would break a line of the writer's layout;
// characters Windows-1251 lacks become character references ("&#8381;").
// The reader resolves those four entities and decimal and hexadecimal
// character references; any other '&' stays as it is.
std::string XmlEscape(std::string_view text);
std::string XmlUnescape(std::string_view text);

// Reads one number from the start of the text as a C-locale input stream does
// (see platform::ParseDoublePrefix); a text with no leading number gives 0.
double TextToDouble(std::string_view text);
double CStringToDouble(const QString& text);
