#include <gtest/gtest.h>

#include <string>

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

const Drawing kDrawings[] = {
    {"CarFrag",
     "<smx>0.5000000000</smx>\n<smy>-0.2500000000</smy>\n<dlina>4.5</dlina>\n<vecBeg>\n<DimPoint>\n"
     "<x>1</x>\n<y>2</y>\n<z>0</z>\n</DimPoint>\n</vecBeg>\n<vecEnd>\n<DimPoint>\n<x>3</x>\n<y>2</"
     "y>\n"
     "<z>0</z>\n</DimPoint>\n</vecEnd>\n",
     "автомобиль", "smy", "смещение y"},
    {"BmpRect",
     "<name>Люк.png*1797290899</name>\n<smx>0</smx>\n<smy>0</smy>\n<vecBeg>\n<DimPoint>\n<x>1</"
     "x>\n<y>2</y>\n<z>0</z>\n"
     "</DimPoint>\n</vecBeg>\n<vecEnd>\n<DimPoint>\n<x>3</x>\n<y>2</y>\n<z>0</z>\n</DimPoint>\n"
     "</vecEnd>\n",
     "фрагмент «Люк.png»", "y", "начало: координата y"},
    {"Voronka",
     "<n1>\n<DimPoint>\n<x>1</x>\n<y>1</y>\n<z>0</z>\n</DimPoint>\n</n1>\n<n2>\n<DimPoint>\n<x>2</"
     "x>\n"
     "<y>1</y>\n<z>0</z>\n</DimPoint>\n</n2>\n<bSetParam>1</bSetParam>\n<vsloi>\n<icomb>1</icomb>\n"
     "<z>0.5</z>\n</vsloi>\n",
     "воронка", "x", "узел 1: координата x"},
    {"RectShape",
     "<p1>\n<DimPoint>\n<x>1</x>\n<y>1</y>\n<z>0</z>\n</DimPoint>\n</p1>\n<p2>\n<DimPoint>\n<x>2</"
     "x>\n"
     "<y>1</y>\n<z>0</z>\n</DimPoint>\n</p2>\n",
     "прямоугольник", "z", "вершина 1: координата z"},
    {"Arc1", "<bStrel>0</bStrel>\n<cenx>1</cenx>\n<ceny>2</ceny>\n<rad>3</rad>\n", "дуга", "rad",
     "радиус"},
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
        EXPECT_EQ(ImpossibleStoredValue(sound, objects.front(), 100000, "100 км"), "");
        EXPECT_EQ(DrawingKindInWords(sound, objects.front(), d.type), d.kind);
        for (const char* value : {"nan", "inf", "-inf", "", "abc", "1e", "1e300", "-1e300"}) {
            SCOPED_TRACE(value);
            std::string body = d.body;
            const std::string open = std::string("<") + d.value + ">";
            const std::size_t at = body.find(open) + open.size();
            body.replace(at, body.find('<', at) - at, value);
            XmlDoc damaged;
            damaged.LoadString(Stream(d, body));
            const auto el = damaged.FindChildren(damaged.RootRange(), "Object").front();
            const std::string said = ImpossibleStoredValue(damaged, el, 100000, "100 км");
            const std::string expected =
                std::string(d.said) + " «" + value + "» " +
                (value[0] && std::string(value).find("e300") != std::string::npos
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
    EXPECT_EQ(ImpossibleStoredValue(xml, xml.FindChildren(xml.RootRange(), "Object").front(),
                                    100000, "100 км"),
              "слой: глубина «nan» не число");
}
