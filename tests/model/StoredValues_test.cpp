#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/StoredValues.h"
#include "model/XmlDoc.h"

namespace {

// One drawing of the Plan stream, in the writer's layout.
struct Drawing {
    const char* type;
    const char* body;   // its elements
    const char* kind;   // as the message names it
    const char* value;  // the element damaged (its first)
    const char* said;   // where the message says it stands
};

// What a point record not on a node holds after its place, as every record
// is written.
#define NO_NODE "<nodeNumber>-1000</nodeNumber>\n<page1>-1000</page1>\n<page2>-1000</page2>\n"

const Drawing kDrawings[] = {
    {"CarFrag",
     "<smx>0.5000000000</smx>\n<smy>-0.2500000000</smy>\n<dlina>4.5</dlina>\n<vecBeg>\n<DimPoint>\n"
     "<x>1</x>\n<y>2</y>\n<z>0</z>\n" NO_NODE
     "</DimPoint>\n</vecBeg>\n<vecEnd>\n<DimPoint>\n<x>3</x>\n<y>2</"
     "y>\n"
     "<z>0</z>\n" NO_NODE "</DimPoint>\n</vecEnd>\n",
     "автомобиль", "smy", "смещение y"},
    {"BmpRect",
     "<name>Люк.png*1797290899</name>\n<smx>0</smx>\n<smy>0</smy>\n<vecBeg>\n<DimPoint>\n<x>1</"
     "x>\n<y>2</y>\n<z>0</z>\n" NO_NODE
     "</DimPoint>\n</vecBeg>\n<vecEnd>\n<DimPoint>\n<x>3</x>\n<y>2</y>\n<z>0</z>\n" NO_NODE
     "</DimPoint>\n"
     "</vecEnd>\n",
     "фрагмент «Люк.png»", "y", "начало: координата y"},
    {"Voronka",
     "<n1>\n<DimPoint>\n<x>1</x>\n<y>1</y>\n<z>0</z>\n" NO_NODE
     "</DimPoint>\n</n1>\n<n2>\n<DimPoint>\n<x>2</"
     "x>\n"
     "<y>1</y>\n<z>0</z>\n" NO_NODE
     "</DimPoint>\n</n2>\n<bSetParam>1</bSetParam>\n<vsloi>\n<icomb>1</icomb>\n"
     "<z>0.5</z>\n</vsloi>\n",
     "воронка", "x", "узел 1: координата x"},
    {"RectShape",
     "<p1>\n<DimPoint>\n<x>1</x>\n<y>1</y>\n<z>0</z>\n" NO_NODE
     "</DimPoint>\n</p1>\n<p2>\n<DimPoint>\n<x>2</"
     "x>\n"
     "<y>1</y>\n<z>0</z>\n" NO_NODE "</DimPoint>\n</p2>\n",
     "прямоугольник", "z", "вершина 1: координата z"},
    {"Arc1", "<bStrel>0</bStrel>\n<cenx>1</cenx>\n<ceny>2</ceny>\n<rad>3</rad>\n",
     "дуга скругления", "rad", "радиус"},
    {"Arc1", "<bStrel>1</bStrel>\n<cenx>1</cenx>\n<ceny>2</ceny>\n<rad>3</rad>\n",
     "угол между линиями", "rad", "радиус"},
};

std::string Stream(const Drawing& d, const std::string& body) {
    return std::string(
               "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<name>\n<Object type=\"") +
           d.type + "\">\n<orientNumber>1</orientNumber>\n" + body + "</Object>\n</name>\n";
}

}  // namespace

// Every kind's stored places are checked as the reader takes them: a sound
// drawing passes, and one damaged value is named with the kind, where it
// stands and the text stored, however it is damaged.
TEST(StoredValues, EachKindNamesItsDamagedValueAndWhereItStands) {
    for (const Drawing& d : kDrawings) {
        SCOPED_TRACE(d.type);
        XmlDoc sound;
        sound.LoadString(Stream(d, d.body));
        const auto objects = sound.FindChildren(sound.RootRange(), "Object");
        ASSERT_EQ(objects.size(), 1u);
        EXPECT_EQ(CheckStoredValues(sound, objects.front(), "*", 100000, "100 км").leftOut, "");
        EXPECT_EQ(DrawingKindInWords(sound, objects.front(), d.type), d.kind);
        // 1e400 and -1e400 are numbers no double holds: out of range too.
        for (const char* value :
             {"nan", "inf", "-inf", "", "abc", "1e", "1e300", "-1e300", "1e400", "-1e400"}) {
            SCOPED_TRACE(value);
            std::string body = d.body;
            const std::string open = std::string("<") + d.value + ">";
            const std::size_t at = body.find(open) + open.size();
            body.replace(at, body.find('<', at) - at, value);
            XmlDoc damaged;
            damaged.LoadString(Stream(d, body));
            const auto el = damaged.FindChildren(damaged.RootRange(), "Object").front();
            const std::string said = CheckStoredValues(damaged, el, "*", 100000, "100 км").leftOut;
            const std::string expected =
                std::string(d.said) + " «" + value + "» " +
                (value[0] && (std::string(value).find("e300") != std::string::npos ||
                              std::string(value).find("e400") != std::string::npos)
                     ? "вне пределов ±100 км"
                     : "не число");
            EXPECT_EQ(said, expected);
        }
    }
}

// A crater's layer depth is named as one.
TEST(StoredValues, ALayerDepthIsNamedAsSuch) {
    const Drawing& crater = kDrawings[2];
    std::string body = crater.body;
    body.replace(body.find("<z>0.5</z>"), 10, "<z>nan</z>");
    XmlDoc xml;
    xml.LoadString(Stream(crater, body));
    EXPECT_EQ(CheckStoredValues(xml, xml.FindChildren(xml.RootRange(), "Object").front(), "*",
                                100000, "100 км")
                  .leftOut,
              "слой: глубина «nan» не число");
}

namespace {

// An "Object" element of `type` with these elements, in the writer's layout.
std::string ObjectText(const std::string& type, const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<name>\n<Object type=\"" + type +
           "\">\n<orientNumber>1</orientNumber>\n" + body + "</Object>\n</name>\n";
}

const char* const kEnd =
    "<vecEnd>\n<DimPoint>\n<x>3</x>\n<y>2</y>\n<z>0</z>\n<nodeNumber>4</nodeNumber>\n"
    "<page1>1</page1>\n<page2>2</page2>\n</DimPoint>\n</vecEnd>\n";

// The other end, not on a node.
const char* const kBeg =
    "<vecBeg>\n<DimPoint>\n<x>1</x>\n<y>2</y>\n<z>0</z>\n" NO_NODE "</DimPoint>\n</vecBeg>\n";

// A photo point's place on its photo.
const char* const kPlace = "<PointD>\n<x>10.000000</x>\n<y>20.000000</y>\n</PointD>\n";

// The point record an end's element holds.
std::string Record(const std::string& point) {
    const std::size_t at = point.find("<DimPoint>");
    return point.substr(at, point.rfind("</DimPoint>\n") + 12 - at);
}

}  // namespace

// Each kind of stored number as the table takes it: a sound one passes; a
// damaged look gives way to the stated value, which the text handed to the
// reader holds; a count that disagrees with the values stored gives way to
// them; a damaged reference or place leaves the object out; each is said
// with its meaning and the text stored, cut short.
TEST(StoredValues, EachDamagedNumberIsSaidWithWhatItCosts) {
    const std::string digits(5000, '7');
    const std::string points =
        "<Points0>\n<DimPoint>\n<x>1</x>\n<y>1</y>\n<z>0</z>\n" NO_NODE
        "</DimPoint>\n</Points0>\n"
        "<Points1>\n<DimPoint>\n<x>2</x>\n<y>1</y>\n<z>0</z>\n" NO_NODE
        "</DimPoint>\n</Points1>\n"
        "<Points2>\n<DimPoint>\n<x>2</x>\n<y>2</y>\n<z>0</z>\n" NO_NODE "</DimPoint>\n</Points2>\n";
    struct Case {
        const char* name;
        std::string type, body;
        std::string leftOut;   // expected, empty when kept
        std::string replaced;  // expected, empty when none
        std::string taken;     // an element the reader is handed, empty when as stored
    };
    const Case cases[] = {
        {"sound", "Sline", "<r>10</r>\n<picsPlan>0.05</picsPlan>\n" + std::string(kBeg) + kEnd, "",
         "", ""},
        {"count smaller", "Spline", "<vecSize>2</vecSize>\n" + points, "",
         "число точек «2», а записано 3 — взяты все записанные (3)", "<vecSize>3</vecSize>"},
        {"count larger", "Spline", "<vecSize>6</vecSize>\n" + points, "",
         "число точек «6», а записано 3 — взяты все записанные (3)", "<vecSize>3</vecSize>"},
        {"count no number", "Spline", "<vecSize>abc</vecSize>\n" + points, "",
         "число точек «abc» не число — взяты все записанные (3)", "<vecSize>3</vecSize>"},
        {"height", "MyText",
         "<str>Дом</str>\n<shHeight>nan</shHeight>\n<DimPoint1>\n" + Record(kEnd) +
             "</DimPoint1>\n",
         "", "высота текста «nan» не число — взято значение 1 (размер 16)",
         "<shHeight>1</shHeight>"},
        {"width", "Sline", "<picsPlan>-1</picsPlan>\n" + std::string(kBeg) + kEnd, "",
         "толщина линии «-1» вне пределов 0..1 м — взято значение 0,02 м",
         "<picsPlan>0.02</picsPlan>"},
        {"colour", "Sline", "<r>1.5</r>\n" + std::string(kBeg) + kEnd, "",
         "цвет: красная составляющая «1.5» не целое число — взято значение 0", "<r>0</r>"},
        {"a dimension's colour", "DimLine", "<rc>1e300</rc>\n", "",
         "цвет: красная составляющая «1e300» вне пределов 0..255 — взят цвет размеров документа",
         ""},
        {"series of a photo's point", "MapNode",
         "<number>3</number>\n<orientNumber>9</orientNumber>\n" + std::string(kPlace), "",
         "номер мерного объекта «9» вне пределов 1..6 — взят номер мерного объекта снимка", ""},
        {"point number", "Sline",
         std::string(kEnd).replace(std::string(kEnd).find("4</nodeNumber>"), 1, "abc"),
         "конец: номер точки «abc» не число", "", ""},
        {"long value", "Arc1", "<rad>" + digits + "</rad>\n",
         "радиус «" + digits.substr(0, 30) + "...» вне пределов ±100 км", "", ""},
        {"long negative value", "Arc1", "<rad>-" + digits + "</rad>\n",
         "радиус «-" + digits.substr(0, 29) + "...» вне пределов ±100 км", "", ""},
        {"a value in a point", "Spline",
         "<vecSize>3</vecSize>\n" + std::string(points).replace(points.find("<y>2<"), 5, "<y>inf<"),
         "точка 3: координата y «inf» не число", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XmlDoc xml;
        xml.LoadString(ObjectText(c.type, c.body));
        const XmlRange el = xml.FindChildren(xml.RootRange(), "Object").front();
        const CheckedValues checked = CheckStoredValues(xml, el, c.type, 100000, "100 км");
        EXPECT_EQ(checked.leftOut, c.leftOut);
        if (c.replaced.empty()) {
            EXPECT_TRUE(checked.replaced.empty());
        } else {
            ASSERT_EQ(checked.replaced.size(), 1u);
            EXPECT_EQ(checked.replaced.front(), c.replaced);
        }
        if (c.replaced.empty()) {
            EXPECT_EQ(checked.text, "");
            continue;
        }
        // The reader is handed the object with the value replaced, and
        // nothing else changed.
        XmlDoc doc;
        const ObjectToRead taken = TakenAsChecked(xml, el, checked, doc);
        ASSERT_EQ(taken.xml, &doc);
        std::string expected = ObjectText(c.type, c.body);
        expected = expected.substr(expected.find("<Object"));
        expected = expected.substr(0, expected.find("</name>") - 1);
        // The element replaced: the one the case damaged, the last of its name.
        const std::string name = c.replaced.rfind("номер мерного", 0) == 0 ? "orientNumber"
                                 : c.type == "Spline"                      ? "vecSize"
                                 : c.type == "MyText"                      ? "shHeight"
                                 : c.type == "DimLine"                     ? "rc"
                                 : c.name == std::string("colour")         ? "r"
                                                                           : "picsPlan";
        const std::size_t last = expected.rfind("<" + name + ">");
        const std::size_t end = expected.find('\n', last);
        expected.replace(last, end - last + (c.taken.empty() ? 1 : 0), c.taken);
        EXPECT_EQ(checked.text, expected);
        double v = 0;
        if (!c.taken.empty()) {
            EXPECT_EQ(taken.xml->ChildFinite(taken.el, name, v), XmlDoc::Stored::Read);
        }
    }
}

namespace {

// A point record as a drawing stores it, held by the element `holder`.
std::string PointIn(const std::string& holder, int x) {
    return "<" + holder + ">\n<DimPoint>\n<x>" + std::to_string(x) +
           "</x>\n<y>1</y>\n<z>0</z>\n" NO_NODE "</DimPoint>\n</" + holder + ">\n";
}

// The members `names` of a list, each a point record.
std::string Members(std::initializer_list<const char*> names) {
    std::string out;
    int x = 0;
    for (const char* name : names)
        out += PointIn(name, ++x);
    return out;
}

}  // namespace

// A value or a point record the writer always writes, missing: named as a
// damaged one is, and the object left out, as a damaged one is; what the
// writer writes only when set, a dimension stored without both its leader
// values, and a photo's picture placed by plain points, pass.
TEST(StoredValues, AMissingValueOrPointRecordTheWriterAlwaysWritesIsNamed) {
    const std::string end = kEnd;
    auto without = [&](const std::string& element) {
        std::string text = end;
        const std::size_t at = text.find("<" + element + ">");
        return text.erase(at, text.find('\n', at) + 1 - at);
    };
    const std::string record =
        end.substr(end.find("<DimPoint>"), end.find("</vecEnd>") - end.find("<DimPoint>"));
    const std::string emptyStart = "<vecBeg>\n</vecBeg>\n";
    const std::string nodes = Members({"n1", "n2", "n3", "n4", "n5"});
    const std::string piece = "<pered>\n<BmpRect type=\"BmpRect\">\n<name>перед.png*1</name>\n" +
                              emptyStart + end + "</BmpRect>\n</pered>\n";
    struct Case {
        const char* name;
        std::string type, body, leftOut;
    };
    const Case cases[] = {
        {"a point's x", "Sline", without("x"), "конец: нет координаты x"},
        {"a point's y", "DimSpline", without("y"), "конец: нет координаты y"},
        {"a point's z", "Sline", without("z"), "конец: нет координаты z"},
        {"a point's number", "DimPlan", without("nodeNumber"), "конец: нет номера точки"},
        {"a point's first photo", "Sline", without("page1"),
         "конец: нет номера первого снимка точки"},
        {"a point's second photo", "Sline", without("page2"),
         "конец: нет номера второго снимка точки"},
        {"a point's record", "DimSpline", emptyStart + end, "нет начала"},
        {"a text leader end's record", "MyText", "<str>Дом</str>\n<DimPoint1>\n</DimPoint1>\n",
         "нет места текста"},
        {"a curve point's record", "Spline",
         "<vecSize>2</vecSize>\n<Points0>\n</Points0>\n<Points1>\n" + record + "</Points1>\n",
         "нет точки 1"},
        {"a car picture's record", "CarFrag", "<dlina>4.5</dlina>\n" + piece,
         "передняя часть: нет начала"},
        {"written only when set", "Sline", kBeg + end, ""},
        {"a photo's picture", "PhotoPicture",
         "<name>знак.png</name>\n<vecBeg>\n" + std::string(kPlace) + "</vecBeg>\n<vecEnd>\n" +
             kPlace + "</vecEnd>\n",
         ""},
        {"a photo point's place", "MapNodeMono", "<number>2</number>\n", "нет положения на снимке"},
        {"a picture on the plan's anchor", "BmpRect",
         std::string("<name>знак.png*1</name>\n<smy>0</smy>\n") + kBeg + end, "нет смещения x"},
        {"an arc's centre", "Arc1", "<ceny>2</ceny>\n<rad>3</rad>\n", "нет координаты центра x"},
        {"an arc's radius", "Arc1", "<cenx>1</cenx>\n<ceny>2</ceny>\n<startAng>0</startAng>\n",
         "нет радиуса"},
        {"one of a dimension's leader values", "DimLine", "<legZn>1</legZn>\n",
         "нет длины выносных линий"},
        {"a dimension stored without leaders", "DimLine", "<iLine>0</iLine>\n", ""},
        {"a text's leader end with a leader", "MyText",
         "<str>Дом</str>\n<bVinLine>1</bVinLine>\n<DimPoint1>\n" + record + "</DimPoint1>\n",
         "нет конца выноски"},
        {"a text without a leader", "MyText",
         "<str>Дом</str>\n<bVinLine>0</bVinLine>\n<DimPoint1>\n" + record + "</DimPoint1>\n", ""},
        {"a crater's radius once computed", "Voronka",
         nodes + "<bSetParam>1</bSetParam>\n<hPrin>1</hPrin>\n<glubina>0.5</glubina>\n",
         "нет радиуса воронки"},
        {"a crater's sizes before they are computed", "Voronka",
         nodes + "<bSetParam>0</bSetParam>\n", ""},
        {"a layer's depth", "Voronka", nodes + "<vsloi>\n<icomb>1</icomb>\n<k>1</k>\n</vsloi>\n",
         "слой: нет глубины"},
        {"a car's length", "CarFrag",
         "<smx>0</smx>\n<smy>0</smy>\n<shirina>1800</shirina>\n<baza>2600</baza>\n"
         "<kapot>900</kapot>\n" +
             std::string(kBeg) + end,
         "нет длины автомобиля"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XmlDoc xml;
        xml.LoadString(ObjectText(c.type, c.body));
        const XmlRange el = xml.FindChildren(xml.RootRange(), "Object").front();
        const CheckedValues checked = CheckStoredValues(xml, el, c.type, 100000, "100 км");
        EXPECT_EQ(checked.leftOut, c.leftOut);
        EXPECT_TRUE(checked.replaced.empty());
    }
}

// A numbered list a drawing stores (a curve's points, a crater's nodes, a
// rectangle's corners) with a member missing or written twice: named. A
// curve keeps the points it has, which the message says; a crater or a
// rectangle without one of its members, and any list with one written
// twice, is left out, as nothing tells which of the two is meant.
TEST(StoredValues, AMissingOrDoubledMemberOfANumberedListIsNamed) {
    struct Case {
        const char* name;
        std::string type, body;
        std::string leftOut;
        std::vector<std::string> replaced;
    };
    const Case cases[] = {
        {"a whole curve",
         "Spline",
         "<vecSize>3</vecSize>\n" + Members({"Points0", "Points1", "Points2"}),
         "",
         {}},
        {"a curve's middle point missing",
         "Spline",
         "<vecSize>4</vecSize>\n" + Members({"Points0", "Points2", "Points3"}),
         "",
         {"нет точки 2 из 4 — взяты записанные (3)"}},
        {"two points missing",
         "Spline",
         "<vecSize>5</vecSize>\n" + Members({"Points0", "Points3", "Points4"}),
         "",
         {"нет точки 2, 3 из 5 — взяты записанные (3)"}},
        {"a curve's last point missing",
         "Spline",
         "<vecSize>4</vecSize>\n" + Members({"Points0", "Points1", "Points2"}),
         "",
         {"число точек «4», а записано 3 — взяты все записанные (3)"}},
        {"a curve's point twice",
         "Spline",
         "<vecSize>3</vecSize>\n" + Members({"Points0", "Points1", "Points1", "Points2"}),
         "точка 2 записана 2 раза",
         {}},
        {"a whole crater", "Voronka", Members({"n1", "n2", "n3", "n4", "n5"}), "", {}},
        {"a crater's node missing", "Voronka", Members({"n1", "n2", "n4", "n5"}), "нет узла 3", {}},
        {"a crater's node three times",
         "Voronka",
         Members({"n1", "n2", "n2", "n2", "n3", "n4", "n5"}),
         "узел 2 записан 3 раза",
         {}},
        {"a rectangle's corner missing",
         "RectShape",
         Members({"p1", "p2", "p3"}),
         "нет вершины 4",
         {}},
        {"a rectangle's corner twice",
         "RectShape",
         Members({"p1", "p1", "p2", "p3", "p4"}),
         "вершина 1 записана 2 раза",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XmlDoc xml;
        xml.LoadString(ObjectText(c.type, c.body));
        const XmlRange el = xml.FindChildren(xml.RootRange(), "Object").front();
        const CheckedValues checked = CheckStoredValues(xml, el, c.type, 100000, "100 км");
        EXPECT_EQ(checked.leftOut, c.leftOut);
        if (c.leftOut.empty())
            EXPECT_EQ(checked.replaced, c.replaced);
    }
}

// A value is checked wherever an object of its kind stands: a mono point's
// display flags as a stereo point's, a picture within a car as a picture of
// its own, named with the car's part.
TEST(StoredValues, AValueIsCheckedWhereverItsKindStands) {
    const std::string piece =
        "<pered>\n<BmpRect type=\"BmpRect\">\n<name>перед.png*1</name>\n<orientNumber>1</"
        "orientNumber>\n<smx>0</smx>\n<smy>0</smy>\n<fsc>-1</fsc>\n" +
        PointIn("vecBeg", 1) + PointIn("vecEnd", 2) + "</BmpRect>\n</pered>\n";
    const std::string car =
        "<smx>0</smx>\n<smy>0</smy>\n<dlina>4500</dlina>\n<shirina>1800</shirina>\n"
        "<baza>2600</baza>\n<kapot>900</kapot>\n" +
        PointIn("vecBeg", 1) + PointIn("vecEnd", 2);
    struct Case {
        const char* name;
        std::string type, body, replaced, taken;
    };
    const Case cases[] = {
        {"a mono point's number shown", "MapNodeMono",
         "<number>2</number>\n<bShowNomer>nan</bShowNomer>\n" + std::string(kPlace),
         "номер показан «nan» не число — взято значение 1 (да)", "<bShowNomer>1</bShowNomer>"},
        {"a mono point's description shown", "MapNodeMono",
         "<number>2</number>\n<bShowInfo>7</bShowInfo>\n" + std::string(kPlace),
         "описание показано «7» вне пределов 0..1 — взято значение 0 (нет)",
         "<bShowInfo>0</bShowInfo>"},
        {"a car's picture", "CarFrag", car + piece,
         "передняя часть: масштаб рисунка «-1» вне пределов 1e-09..1000000000 — взято значение 1",
         "<fsc>1</fsc>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XmlDoc xml;
        xml.LoadString(ObjectText(c.type, c.body));
        const XmlRange el = xml.FindChildren(xml.RootRange(), "Object").front();
        const CheckedValues checked = CheckStoredValues(xml, el, c.type, 100000, "100 км");
        EXPECT_EQ(checked.leftOut, "");
        EXPECT_EQ(checked.replaced, std::vector<std::string>{c.replaced});
        EXPECT_NE(checked.text.find(c.taken), std::string::npos) << checked.text;
    }
}
