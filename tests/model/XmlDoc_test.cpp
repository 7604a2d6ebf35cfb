#include <gtest/gtest.h>

#include <QString>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>

#include "model/XmlDoc.h"
#include "platform/Cp1251.h"
#include "platform/FileIO.h"
#include "tests/support/TestEnvironment.h"

namespace {

const std::string kDecl = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n";

std::string Body(const XmlDoc& xml) { return xml.Serialize().substr(kDecl.size()); }

// Writes one value under a root "r" and returns the single value line.
std::string ValueLine(const std::function<void(XmlDoc&, XmlDoc::Position)>& add) {
    XmlDoc xml;
    add(xml, xml.CreateRoot("r"));
    std::string body = Body(xml);
    EXPECT_EQ(body.substr(0, 4), "<r>\n");
    return body.substr(4, body.size() - 4 - 5);  // strip "<r>\n" and "</r>\n"
}

}  // namespace

TEST(XmlDocWriter, DocumentLayout) {
    XmlDoc xml;
    auto root = xml.CreateRoot("name");
    auto el = xml.AddElement(root, "DimPoint");
    xml.AddValueDouble(el, "x", 1.5);
    EXPECT_EQ(xml.Serialize(),
              "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<name>\n<DimPoint>\n"
              "<x>1.5</x>\n</DimPoint>\n</name>\n");
    EXPECT_EQ(kDecl.size(), 46u);  // 45 characters and the line feed
}

TEST(XmlDocWriter, ValueTexts) {
    using P = XmlDoc::Position;
    struct Case {
        std::function<void(XmlDoc&, P)> add;
        const char* line;
    } cases[] = {
        {[](XmlDoc& x, P p) { x.AddValueDouble(p, "v", 1.5); }, "<v>1.5</v>\n"},
        {[](XmlDoc& x, P p) { x.AddValueDouble(p, "v", 100); }, "<v>100</v>\n"},
        {[](XmlDoc& x, P p) { x.AddValueDouble(p, "v", 0.1); }, "<v>0.1</v>\n"},
        {[](XmlDoc& x, P p) { x.AddValueDouble(p, "v", 1234567); }, "<v>1.23457e+06</v>\n"},
        {[](XmlDoc& x, P p) { x.AddValueDouble(p, "v", 0.00001); }, "<v>1e-05</v>\n"},
        {[](XmlDoc& x, P p) { x.AddValueDouble(p, "v", 1234.5678); }, "<v>1234.57</v>\n"},
        {[](XmlDoc& x, P p) { x.AddValueDouble(p, "v", -0.5); }, "<v>-0.5</v>\n"},
        {[](XmlDoc& x, P p) { x.AddValueFloat(p, "v", 0.1f); }, "<v>0.1</v>\n"},
        {[](XmlDoc& x, P p) { x.AddValueFixed(p, "v", 2.5, 6); }, "<v>2.500000</v>\n"},
        {[](XmlDoc& x, P p) { x.AddValueFixed(p, "v", -1.0 / 3, 10); },
         "<v>-0.3333333333</v>\n"},
        {[](XmlDoc& x, P p) { x.AddValueFixed(p, "v", 7, 0); }, "<v>7.</v>\n"},
        {[](XmlDoc& x, P p) { x.AddValueInt(p, "v", -1000); }, "<v>-1000</v>\n"},
        {[](XmlDoc& x, P p) { x.AddValueInt(p, "v", 0); }, "<v>0</v>\n"},
        {[](XmlDoc& x, P p) { x.AddValueUnsigned(p, "v", 4294967295u); },
         "<v>4294967295</v>\n"},
        {[](XmlDoc& x, P p) { x.AddValueSize(p, "v", 18446744073709551615ull); },
         "<v>18446744073709551615</v>\n"},
        {[](XmlDoc& x, P p) { x.AddValueBool(p, "v", true); }, "<v>1</v>\n"},
        {[](XmlDoc& x, P p) { x.AddValueBool(p, "v", false); }, "<v>0</v>\n"},
        {[](XmlDoc& x, P p) { x.AddValueString(p, "v", "Общий план"); },
         "<v>Общий план</v>\n"},
        {[](XmlDoc& x, P p) { x.AddValueText(p, "v", "abc"); }, "<v>abc</v>\n"},
        {[](XmlDoc& x, P p) { x.AddValueCString(p, "v", ""); }, "<v></v>\n"},
        // Markup characters in texts are escaped so they cannot break the line.
        {[](XmlDoc& x, P p) { x.AddValueString(p, "v", "a<b>&\"c\""); },
         "<v>a&lt;b&gt;&amp;&quot;c&quot;</v>\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(ValueLine(c.add), c.line);
}

TEST(XmlDocWriter, ElementsNestInCallOrderAndAttributesGoIntoTheStartTag) {
    XmlDoc xml;
    auto root = xml.CreateRoot("name");
    auto a = xml.AddElement(root, "Object");
    xml.SetAttribute(a, "type", "BmpRect");
    xml.SetAttribute(a, "extra", "q\"x");
    xml.AddValueInt(a, "orientNumber", 2);
    auto b = xml.AddElement(root, "Object");
    auto inner = xml.AddElement(b, "DimPoint");
    xml.AddValueInt(inner, "page1", 3);
    xml.AddValueInt(b, "after", 1);  // later children go after earlier ones
    EXPECT_EQ(Body(xml),
              "<name>\n<Object type=\"BmpRect\" extra=\"q&quot;x\">\n<orientNumber>2</orientNumber>\n"
              "</Object>\n<Object>\n<DimPoint>\n<page1>3</page1>\n</DimPoint>\n<after>1</after>\n"
              "</Object>\n</name>\n");
}

TEST(XmlDocWriter, SecondRootIsRefused) {
    XmlDoc xml;
    xml.CreateRoot("a");
    try {
        xml.CreateRoot("b");
        FAIL() << "no exception";
    } catch (const Err& e) {
        EXPECT_EQ(e.Message(), "Root already exist");
    }
    EXPECT_EQ(Body(xml), "<a>\n</a>\n");
    xml.ClearLines();
    EXPECT_NO_THROW(xml.CreateRoot("b"));
}

TEST(XmlDocWriter, FileHoldsCp1251Bytes) {
    XmlDoc xml;
    auto root = xml.CreateRoot("name");
    xml.AddValueString(root, "title", "Съёмка №1");
    const std::string path = testenv::NewTempDir("xml") + "/plan.xml";
    ASSERT_TRUE(platform::WriteFileAtomic(path, xml.SerializeCp1251()));
    std::string bytes;
    ASSERT_TRUE(platform::ReadFileBytes(path, bytes));
    EXPECT_EQ(bytes.rfind(kDecl, 0), 0u);
    EXPECT_EQ(bytes, kDecl + "<name>\n<title>\xD1\xFA\xB8\xEC\xEA\xE0 \xB9" "1</title>\n</name>\n");

    XmlDoc back;
    ASSERT_TRUE(back.LoadFile(path));
    std::string title;
    ASSERT_TRUE(back.ChildText(back.RootRange(), "title", title));
    EXPECT_EQ(title, "Съёмка №1");
}

TEST(XmlDocReader, TokensAndDepths) {
    XmlDoc xml;
    xml.LoadString(kDecl + "<name>\n<DimPoint>\n<x>1.5</x>\n</DimPoint>\n</name>\n");
    const std::vector<std::pair<std::string, int>> expected = {
        {"<name>", 0}, {"<DimPoint>", 1}, {"<x>", 2}, {"1.5</x>", 2},
        {"</DimPoint>", 1}, {"</name>", 0}};
    ASSERT_EQ(xml.Tokens().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(xml.Tokens()[i].text, expected[i].first);
        EXPECT_EQ(xml.Tokens()[i].depth, expected[i].second) << expected[i].first;
    }
    auto points = xml.FindChildren(xml.RootRange(), "DimPoint");
    ASSERT_EQ(points.size(), 1u);
    double x = 0;
    ASSERT_TRUE(xml.ChildNumber(points[0], "x", x));
    EXPECT_EQ(x, 1.5);
}

TEST(XmlDocReader, WriterOutputReadsBack) {
    XmlDoc out;
    auto root = out.CreateRoot("Plan");
    for (int i = 0; i < 3; ++i) {
        auto obj = out.AddElement(root, "Object");
        out.SetAttribute(obj, "type", i == 1 ? "Sline" : "MyText");
        out.AddValueInt(obj, "orientNumber", i + 1);
        out.AddValueString(obj, "text", i == 2 ? "x < y > z & \"q\"" : "Текст");
        out.AddValueFixed(obj, "big", 123456.123456, 6);
    }
    XmlDoc in;
    in.LoadString(out.Serialize());
    auto objects = in.FindChildren(in.RootRange(), "Object");
    ASSERT_EQ(objects.size(), 3u);
    std::string type, text;
    double n = 0, big = 0;
    ASSERT_TRUE(in.AttributeValue(objects[1], "type", type));
    EXPECT_EQ(type, "Sline");
    ASSERT_TRUE(in.ChildNumber(objects[2], "orientNumber", n));
    EXPECT_EQ(n, 3);
    ASSERT_TRUE(in.ChildText(objects[2], "text", text));
    EXPECT_EQ(text, "x < y > z & \"q\"");
    ASSERT_TRUE(in.ChildText(objects[0], "text", text));
    EXPECT_EQ(text, "Текст");
    ASSERT_TRUE(in.ChildNumber(objects[0], "big", big));
    EXPECT_EQ(big, 123456.123456);
}

TEST(XmlDocReader, ChildrenBySubstringExactTagsAndDirectChildrenOnly) {
    XmlDoc xml;
    xml.LoadString(
        "<r>\n<page1>1</page1>\n<page1a>2</page1a>\n<Object type=\"Sline\">\n<page1>9</page1>\n"
        "</Object>\n <page1>3</page1>\n<empty></empty>\n</r>\n");
    const XmlRange root = xml.RootRange();
    // Substring match: page1 also finds page1a; the blank-led one is found too;
    // the grandchild inside Object is not.
    EXPECT_EQ(xml.FindChildren(root, "page1").size(), 3u);
    EXPECT_EQ(xml.FindChildren(root, "Object").size(), 1u);
    EXPECT_TRUE(xml.FindChildren(root, "missing").empty());

    std::string text = "untouched";
    ASSERT_TRUE(xml.ChildText(root, "page1", text));
    EXPECT_EQ(text, "1");
    ASSERT_TRUE(xml.ChildText(root, "page1a", text));
    EXPECT_EQ(text, "2");
    ASSERT_TRUE(xml.ChildText(root, "empty", text));
    EXPECT_EQ(text, "");
    // An attribute in the start tag, or a blank before it, defeats the exact match.
    text = "untouched";
    EXPECT_FALSE(xml.ChildText(root, "Object", text));
    EXPECT_EQ(text, "untouched");
    XmlDoc blank;
    blank.LoadString("<r>\n <v>3</v>\n</r>\n");
    EXPECT_EQ(blank.FindChildren(blank.RootRange(), "v").size(), 1u);
    EXPECT_FALSE(blank.ChildText(blank.RootRange(), "v", text));
}

TEST(XmlDocReader, ChildOfElementWithChildrenReturnsFirstChildToken) {
    XmlDoc xml;
    xml.LoadString("<r>\n<DimPoint>\n<x>1</x>\n</DimPoint>\n</r>\n");
    std::string text;
    ASSERT_TRUE(xml.ChildText(xml.RootRange(), "DimPoint", text));
    EXPECT_EQ(text, "<x>");
}

TEST(XmlDocReader, Attributes) {
    struct Case {
        const char* start;
        const char* name;
        bool found;
        const char* value;
    } cases[] = {
        {"<Object type=\"BmpRect\">", "type", true, "BmpRect"},
        {"<Object type=\"\">", "type", false, ""},
        {"<Object>", "type", false, ""},
        {"<Object type=\"open>", "type", false, ""},
        {"<Object a=\"1\" zz=\"2\">", "zz", true, "2"},
        // "b" first occurs inside "Object", so the first quoted value answers.
        {"<Object a=\"1\" b=\"2\">", "b", true, "1"},
        {"<Object type=\"a&amp;b\">", "type", true, "a&b"},
        // The name is searched anywhere in the token, also in the tag name.
        {"<typed x=\"v\">", "type", true, "v"},
    };
    for (const auto& c : cases) {
        XmlDoc xml;
        xml.LoadString(std::string(c.start) + "\n</Object>\n");
        std::string value = "untouched";
        EXPECT_EQ(xml.AttributeValue(XmlRange{0, 1}, c.name, value), c.found) << c.start;
        EXPECT_EQ(value, c.found ? c.value : "untouched") << c.start;
    }
}

TEST(XmlDocReader, ValueWithRawGreaterThanIsCutThere) {
    // Old files hold texts unescaped: a '>' cuts the token.
    XmlDoc xml;
    xml.LoadString("<r>\n<t>a>b</t>\n<n>5</n>\n</r>\n");
    std::string text;
    ASSERT_TRUE(xml.ChildText(xml.RootRange(), "t", text));
    EXPECT_EQ(text, "a>");
}

TEST(XmlDocReader, LineEnds) {
    const std::string crlf = "<?xml version=\"1.0\"?>\r\n<r>\r\n<v>2</v>\r\n</r>\r\n";
    XmlDoc str;
    str.LoadString(crlf);
    std::string text;
    // The string reader keeps a line feed before each tag, so exact tags fail.
    EXPECT_EQ(str.Tokens()[1].text, "\n<v>");
    EXPECT_FALSE(str.ChildText(str.RootRange(), "v", text));

    const std::string path = testenv::NewTempDir("crlf") + "/crlf.xml";
    ASSERT_TRUE(platform::WriteFileAtomic(path, crlf));
    XmlDoc file;
    ASSERT_TRUE(file.LoadFile(path));
    ASSERT_TRUE(file.ChildText(file.RootRange(), "v", text));
    EXPECT_EQ(text, "2");
}

TEST(XmlDocReader, MalformedInputNeverCrashes) {
    auto rootError = [](const std::string& text) {
        XmlDoc xml;
        xml.LoadString(text);
        try {
            xml.RootRange();
        } catch (const Err& e) {
            return e.Message();
        }
        return std::string();
    };
    EXPECT_EQ(rootError(""), "Empty loadList");
    EXPECT_EQ(rootError("just text"), "Empty loadList");
    EXPECT_EQ(rootError(kDecl + "<r>"), "Empty loadList");
    EXPECT_EQ(rootError(kDecl), "Empty loadList");

    // A fresh object whose file cannot be read.
    XmlDoc missing;
    EXPECT_FALSE(missing.LoadFile(testenv::TempHome() + "/missing.xml"));
    EXPECT_THROW(missing.RootRange(), Err);

    // Truncated and unbalanced texts: every query answers, none crashes.
    const std::string full =
        "<r>\n<Object type=\"Sline\">\n<x>1.5</x>\n<DimPoint>\n<y>2</y>\n</DimPoint>\n</Object>\n"
        "</r>\n";
    for (std::size_t cut = 0; cut <= full.size(); ++cut) {
        XmlDoc xml;
        xml.LoadString(full.substr(0, cut));
        if (xml.Tokens().size() < 2) continue;
        const XmlRange root = xml.RootRange();
        std::string s;
        double d;
        for (const auto& obj : xml.FindChildren(root, "Object")) {
            xml.ChildText(obj, "x", s);
            xml.ChildNumber(obj, "x", d);
            xml.AttributeValue(obj, "type", s);
            for (const auto& p : xml.FindChildren(obj, "DimPoint")) xml.ChildNumber(p, "y", d);
        }
        xml.ChildText(root, "Object", s);
    }
    // Ranges beyond the tokens are answered as empty.
    XmlDoc xml;
    xml.LoadString("<r>\n<x>1</x>\n</r>\n");
    std::string s;
    EXPECT_TRUE(xml.FindChildren(XmlRange{50, 60}, "x").empty());
    EXPECT_FALSE(xml.ChildText(XmlRange{50, 60}, "x", s));
    EXPECT_FALSE(xml.AttributeValue(XmlRange{50, 60}, "x", s));
    EXPECT_TRUE(xml.FindChildren(XmlRange{2, 0}, "x").empty());
}

TEST(XmlDocReader, GarbageNumbersReadAsZero) {
    XmlDoc xml;
    xml.LoadString("<r>\n<a>abc</a>\n<b></b>\n<c>1,5</c>\n<d>-2.5e3xyz</d>\n</r>\n");
    const XmlRange root = xml.RootRange();
    struct Case {
        const char* name;
        double value;
    } cases[] = {{"a", 0}, {"b", 0}, {"c", 1}, {"d", -2500}};
    for (const auto& c : cases) {
        double v = 77;
        EXPECT_TRUE(xml.ChildNumber(root, c.name, v)) << c.name;
        EXPECT_EQ(v, c.value) << c.name;
    }
    double v = 77;
    EXPECT_FALSE(xml.ChildNumber(root, "none", v));
    EXPECT_EQ(v, 77);
    EXPECT_EQ(TextToDouble("1.5/>"), 1.5);
    EXPECT_EQ(TextToDouble("12 and more"), 12);
    EXPECT_EQ(CStringToDouble(QString::fromUtf8(" 3.25 м")), 3.25);
}

TEST(XmlDocReader, IntsAreTruncatedAndRefusedOutsideTheIntRange) {
    XmlDoc xml;
    xml.LoadString(
        "<r>\n<a>7.9</a>\n<b>-7.9</b>\n<c>-2147483648.5</c>\n<d>2147483647.9</d>\n"
        "<e>2147483648</e>\n<f>-2147483649</f>\n<g>1e300</g>\n</r>\n");
    const XmlRange root = xml.RootRange();
    struct Case {
        const char* name;
        bool read;
        int value;
    } cases[] = {{"a", true, 7},          {"b", true, -7},    {"c", true, -2147483647 - 1},
                 {"d", true, 2147483647}, {"e", false, 77},   {"f", false, 77},
                 {"g", false, 77},        {"none", false, 77}};
    for (const auto& c : cases) {
        int v = 77;
        EXPECT_EQ(xml.ChildInt(root, c.name, v), c.read) << c.name;
        EXPECT_EQ(v, c.value) << c.name;
    }
}

TEST(XmlDocReader, StreamBytesAreConvertedFromCp1251) {
    XmlDoc xml;
    xml.LoadCp1251(platform::Utf8ToCp1251("<r>\n<t>Воронка</t>\n</r>\n"));
    std::string t;
    ASSERT_TRUE(xml.ChildText(xml.RootRange(), "t", t));
    EXPECT_EQ(t, "Воронка");
}

TEST(XmlEscaping, RoundTripsAndLeavesUnknownEntities) {
    EXPECT_EQ(XmlUnescape(XmlEscape("<&>\"'")), "<&>\"'");
    EXPECT_EQ(XmlUnescape("&amp;lt;"), "&lt;");
    EXPECT_EQ(XmlUnescape("a & b &nbsp; &"), "a & b &nbsp; &");
}

// Characters Windows-1251 lacks are written as references and read back as
// the characters, in values and attributes, through the stored bytes.
TEST(XmlEscaping, CharactersOutsideTheCodePageSurviveAsReferences) {
    const std::string texts[] = {
        "café.jpg*1797229247", "ü.jpg",         "ß.jpg",   "Проба ≤ ≠ 中 ₽ ü",
        "😀 &#233; &amp; <ß>",  "Воронка № 5 €", "照片.jpg"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        XmlDoc out;
        const auto root = out.CreateRoot("r");
        out.AddValueString(root, "v", text);
        out.SetAttribute(out.AddElement(root, "e"), "a", text);
        const std::string bytes = out.SerializeCp1251();
        EXPECT_EQ(bytes.find('?', bytes.find("<r>")), std::string::npos) << bytes;
        XmlDoc in;
        in.LoadCp1251(bytes);
        std::string value, attribute;
        ASSERT_TRUE(in.ChildText(in.RootRange(), "v", value));
        EXPECT_EQ(value, text);
        const auto e = in.FindChildren(in.RootRange(), "e");
        ASSERT_EQ(e.size(), 1u);
        ASSERT_TRUE(in.AttributeValue(e.front(), "a", attribute));
        EXPECT_EQ(attribute, text);
    }
    // Two names that differ only outside the code page stay apart.
    EXPECT_NE(XmlEscape("ü.jpg"), XmlEscape("ß.jpg"));
    EXPECT_EQ(XmlEscape("caf\xC3\xA9 ₽"), "caf&#233; &#8381;");
    EXPECT_EQ(XmlEscape("Ёж € №"), "Ёж € №");  // the code page holds these
}

TEST(XmlEscaping, ReferencesResolveAndMalformedOnesStayAsWritten) {
    struct Case {
        const char* text;
        const char* read;
    } cases[] = {
        {"caf&#233;", "café"},
        {"caf&#xE9;", "café"},
        {"caf&#Xe9;", "café"},
        {"&#8381;&#x4E2D;", "₽中"},
        {"&#1040;&#x44F;", "Ая"},
        {"&#128512;", "😀"},
        {"&#60;&#x26;amp;", "<&amp;"},
        {"&#233", "&#233"},
        {"&#;", "&#;"},
        {"&#x;", "&#x;"},
        {"&#12a;", "&#12a;"},
        {"&#xG1;", "&#xG1;"},
        {"&#0;", "&#0;"},
        {"&#xD800;", "&#xD800;"},
        {"&#1114112;", "&#1114112;"},
        {"&#99999999999;", "&#99999999999;"},
        {"& #233;", "& #233;"},
        {"&#-5;", "&#-5;"},
        {"&amp;#233;", "&#233;"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(XmlUnescape(c.text), c.read) << c.text;
}

// Names are looked for in the tags only: a value that happens to hold an
// element's name is neither its start nor its end, and a long value reads
// back whole without changing the lookups of its neighbours.
TEST(XmlDocReader, ValuesAreNeverTakenForTags) {
    XmlDoc xml;
    xml.LoadString(kDecl + "<r>\n<b>a</b>\n<a>\n<x>1</x>\n</a>\n</r>\n");
    const auto found = xml.FindChildren(xml.RootRange(), "a");
    ASSERT_EQ(found.size(), 1u);
    double x = 0;
    EXPECT_TRUE(xml.ChildNumber(found.front(), "x", x));
    EXPECT_EQ(x, 1);

    const std::string big(3u << 20, 'x');
    XmlDoc large;
    large.LoadString(kDecl + "<r>\n<v>" + big + "&amp;</v>\n<n>5</n>\n</r>\n");
    std::string text;
    ASSERT_TRUE(large.ChildText(large.RootRange(), "v", text));
    EXPECT_EQ(text, big + "&");
    ASSERT_TRUE(large.ChildText(large.RootRange(), "n", text));
    EXPECT_EQ(text, "5");
    EXPECT_TRUE(large.FindChildren(large.RootRange(), "x").empty());
}

// The check the document reader runs on every stream before it reads one:
// whatever the writer makes passes, in either line end; a text cut short or
// damaged is told what is wrong.
TEST(XmlDocReader, DamagedTextsAreToldWhatIsWrong) {
    XmlDoc out;
    auto root = out.CreateRoot("name");
    auto obj = out.AddElement(root, "Object");
    out.SetAttribute(obj, "type", "MyText");
    out.AddValueString(obj, "str", "x < y > z & \"q\", Текст");
    out.AddValueString(obj, "empty", "");
    out.AddValueFixed(obj, "x", 1.5, 6);
    const std::string written = out.Serialize();
    std::string crlf;
    for (char c : written)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    for (const std::string& sound :
         {written, crlf, written + "\n\n", written.substr(kDecl.size())}) {
        XmlDoc xml;
        xml.LoadString(sound);
        EXPECT_EQ(xml.Malformation(), "") << sound;
    }

    // Cut anywhere before its last tag ends, the text is short of a part.
    const std::size_t end = written.rfind('>');
    for (std::size_t cut = 0; cut < end; ++cut) {
        XmlDoc xml;
        xml.LoadString(written.substr(0, cut));
        const std::string wrong = xml.Malformation();
        EXPECT_TRUE(wrong.rfind("текст XML оборван", 0) == 0 ||
                    wrong == "в тексте нет ни одного элемента XML")
            << cut << ": " << wrong;
    }

    const std::pair<std::string, std::string> damaged[] = {
        {"", "в тексте нет ни одного элемента XML"},
        {"\x01\xff garbage", "в тексте нет ни одного элемента XML"},
        {kDecl, "в тексте нет ни одного элемента XML"},
        {"<r>\n<a>\n<x>1</x>\n</b>\n</r>\n",
         "закрывающий тег </b> не соответствует открывающему <a>"},
        {"<r>\n</r>\n</q>\n", "данные после конца текста XML"},
        {"</r>\n", "закрывающий тег </r> без открывающего"},
        {"<r>\n<a>\n<x>1</x>\n</r>\n", "закрывающий тег </r> не соответствует открывающему <a>"},
        {"<r>\n<a/>\n</r>\n", "недопустимый тег <a/>"},
        {"<r>\n<!-- note -->\n</r>\n", "недопустимый тег <!-- note -->"},
        {"<r>\njunk<a>1</a>\n</r>\n", "текст вне элементов XML"},
        // An older file's text with a raw '>': the reader would take the
        // rest for deeper elements.
        {"<r>\n<t>a > b</t>\n<n>5</n>\n</r>\n", "текст вне элементов XML"},
        {"<r>\n<Object type=\"Sline\">\n<x>1.5</x>\n",
         "текст XML оборван: не закрыт элемент <Object>"},
    };
    for (const auto& [text, wrong] : damaged) {
        XmlDoc xml;
        xml.LoadString(text);
        EXPECT_EQ(xml.Malformation(), wrong) << text;
    }
}
