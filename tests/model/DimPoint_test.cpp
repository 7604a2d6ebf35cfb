/*
 * Tests that DimPoint writes its fields as child elements under a root and reads them back,
 * including the reader's defaults for missing, fractional, out-of-range and oversized values. Also
 * tests the number formatting and rounding helpers. RoundTrip saves a point under an "Object" root
 * and parses the serialized text. Read wraps a hand-written body in the same root, so the loader
 * can be fed XML that SaveXml would never write.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "model/DimPoint.h"
#include "model/NumberFormat.h"

namespace {

// Saves the point under a root and reads it back from the text.
DimPoint RoundTrip(const DimPoint& p, std::string* text = nullptr) {
    XmlDoc out;
    p.SaveXml(out, out.CreateRoot("Object"));
    if (text) *text = out.Serialize();
    XmlDoc in;
    // Reloading from the text rather than the in-memory document checks the written form: x of
    // 1234.5678 is stored as "1234.57" and comes back as 1234.57.
    in.LoadString(out.Serialize());
    return DimPoint::LoadXml(in, in.RootRange());
}

DimPoint Read(const std::string& body) {
    XmlDoc in;
    in.LoadString("<Object>\n" + body + "</Object>\n");
    return DimPoint::LoadXml(in, in.RootRange());
}

}  // namespace

TEST(DimPoint, ElementLayout) {
    std::string text;
    RoundTrip(DimPoint{1234.5678, -2, 0.25, 7, 1, 2, 5}, &text);
    EXPECT_EQ(text,
              "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<Object>\n<DimPoint>\n"
              "<x>1234.57</x>\n<y>-2</y>\n<z>0.25</z>\n<nodeNumber>7</nodeNumber>\n"
              "<page1>1</page1>\n<page2>2</page2>\n<page3>5</page3>\n</DimPoint>\n</Object>\n");
    // A default point writes -1000 for nodeNumber, page1 and page2 but no page3 element, since
    // page2 is followed directly by the closing tag.
    RoundTrip(DimPoint{}, &text);
    EXPECT_NE(text.find("<nodeNumber>-1000</nodeNumber>\n<page1>-1000</page1>\n"
                        "<page2>-1000</page2>\n</DimPoint>"),
              std::string::npos);
}

TEST(DimPoint, RoundTripKeepsSixDigitsAndValidPage3) {
    DimPoint p{1234.5678, 0.5, -3, 12, 3, 4, DimPoint::kNone};
    DimPoint back = RoundTrip(p);
    EXPECT_EQ(back.x, 1234.57);
    EXPECT_EQ(back.y, 0.5);
    EXPECT_EQ(back.z, -3);
    EXPECT_EQ(back.nodeNumber, 12);
    EXPECT_EQ(back.page1, 3);
    EXPECT_EQ(back.page2, 4);

    // page3 survives only in 1 to 149. Zero, 150 and negatives, including -1000, come back as
    // kNone.
    struct Case {
        int page3;
        int back;
    } cases[] = {{1, 1}, {149, 149}, {150, DimPoint::kNone}, {0, DimPoint::kNone},
                 {-1000, DimPoint::kNone}, {-5, DimPoint::kNone}};
    for (const auto& c : cases) {
        DimPoint q;
        q.page3 = c.page3;
        EXPECT_EQ(RoundTrip(q).page3, c.back) << c.page3;
    }
}

TEST(DimPoint, ReaderDefaults) {
    // No DimPoint child: all defaults.
    EXPECT_EQ(Read("<other>1</other>\n"), DimPoint{});
    // Missing x and nodeNumber; fractions go toward zero; page3 out of range.
    DimPoint p = Read("<DimPoint>\n<y>4</y>\n<page1>2.9</page1>\n<page2>-2.9</page2>\n"
                      "<page3>150</page3>\n</DimPoint>\n");
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 4);
    EXPECT_EQ(p.nodeNumber, DimPoint::kNone);
    // Fractions are cut toward zero, not rounded: 2.9 gives 2 and -2.9 gives -2.
    EXPECT_EQ(p.page1, 2);
    EXPECT_EQ(p.page2, -2);
    EXPECT_EQ(p.page3, DimPoint::kNone);
    // 149.5 is cut to 149, so it stays in range, whereas 150 fell out.
    EXPECT_EQ(Read("<DimPoint>\n<page3>149.5</page3>\n</DimPoint>\n").page3, 149);
    // Only the first DimPoint counts.
    EXPECT_EQ(Read("<DimPoint>\n<x>1</x>\n</DimPoint>\n<DimPoint>\n<x>2</x>\n</DimPoint>\n").x, 1);
    // A number too large for an int does not overflow.
    EXPECT_EQ(Read("<DimPoint>\n<nodeNumber>1e30</nodeNumber>\n</DimPoint>\n").nodeNumber,
              DimPoint::kNone);
}

TEST(NumberFormat, Texts) {
    struct Case {
        double v;
        int n;
        const char* text;
    } cases[] = {
        {2.0, 0, "2"},        {1.23456, 3, "1.235"}, {-0.0004, 3, "-0.000"},
        {0.5, 0, "0"},        {1.5, 0, "2"},         {-12.3456789, 6, "-12.345679"},
        {1e6, 2, "1000000.00"},
    };
    // Exact halves go to the even digit (0.5 gives "0", 1.5 gives "2"). FormatFixed keeps the sign
    // of a negative that rounds to zero, so -0.0004 gives "-0.000".
    for (const auto& c : cases) EXPECT_EQ(FormatFixed(c.v, c.n), c.text) << c.v << " " << c.n;
    // On screen a zero is unsigned; other negatives keep their sign.
    const std::pair<double, const char*> shown[] = {
        {-0.0004, "0.000"}, {-0.0, "0.000"}, {-0.0006, "-0.001"}, {-12.5, "-12.500"}, {0.0004, "0.000"}};
    // FormatShown drops the sign only when the rounded text is zero. -0.0006 at three places
    // rounds to -0.001 and keeps its minus.
    for (const auto& [v, text] : shown) EXPECT_EQ(FormatShown(v, 3), text) << v;
    EXPECT_EQ(FormatShown(-0.4, 0), "0");
    EXPECT_EQ(FormatInt(-42, 3), "-42");
    EXPECT_EQ(FormatInt(7, 0), "7");
    EXPECT_EQ(Int64ToText(-1700000000123LL), "-1700000000123");
    EXPECT_EQ(Int64ToText(1718000000), "1718000000");
}

TEST(NumberFormat, Rounding) {
    EXPECT_EQ(RoundTo3Decimals(1.23456), 1.235);
    EXPECT_EQ(RoundTo6Decimals(0.1234567), 0.123457);
    EXPECT_EQ(RoundTo3Decimals(-2.0004), -2.0);
    EXPECT_EQ(RoundTo6Decimals(12345.0), 12345.0);
    // NaN and infinity pass through the rounding unchanged in kind.
    EXPECT_TRUE(std::isnan(RoundTo3Decimals(NAN)));
    EXPECT_TRUE(std::isinf(RoundTo6Decimals(INFINITY)));
}
