/*
 * Checks the number helpers against the C library and against the locale. General and fixed
 * formats must give printf's text in the C locale, and the prefix parser must stop where a stream
 * would. Under a Russian locale with its decimal comma, nothing may change in the helpers or in
 * numbers written to and read back from an XML document. The whole-text parser must refuse
 * anything but a finite number.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <locale>

#include "model/XmlDoc.h"
#include "platform/Numbers.h"

using namespace platform;

namespace {

// printf as it writes in the C locale, whatever locale the process runs in:
// the helpers must match the C library's own digits, not a decimal comma.
std::string PrintfInC(const char* format, double value) {
    // uselocale switches only this thread's locale, so the reference text is made in C without
    // touching the process locale a test may have set. The previous locale is put back before the
    // C one is freed.
    locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    locale_t previous = uselocale(c);
    char buf[64];
    std::snprintf(buf, sizeof buf, format, value);
    uselocale(previous);
    freelocale(c);
    return buf;
}

}  // namespace

TEST(Numbers, FormatGeneralMatchesPrintfG6) {
    const double values[] = {1.5,   100,     0.1,      1234567,  0.00001, -0.0,   0,
                             1e-4,  999999,  999999.5, 123456.7, -2.5e-7, 1e300,  1.0 / 3,
                             2e-308, 42.125, -1234.5678};
    // The values include -0.0, and 999999.5, which %.6g rounds up to seven digits and so writes
    // with an exponent.
    for (double v : values) {
        EXPECT_EQ(FormatGeneral(v, 6), PrintfInC("%.6g", v)) << v;
    }
    EXPECT_EQ(FormatGeneral(1234567, 6), "1.23457e+06");
    EXPECT_EQ(FormatGeneral(0.00001, 6), "1e-05");
}

TEST(Numbers, FormatFixedPointMatchesPrintf) {
    struct Case {
        double v;
        int n;
        bool alt;
        const char* text;
    } cases[] = {
        {2.5, 6, true, "2.500000"},   {2.0, 0, true, "2."},      {2.0, 0, false, "2"},
        {-0.0004, 3, false, "-0.000"}, {1.23456, 3, false, "1.235"}, {0.125, 2, false, "0.12"},
        {1e20, 1, false, "100000000000000000000.0"}, {-7.25, 10, true, "-7.2500000000"},
    };
    // With alt set the point stays even when no digits follow, so 2.0 with 0 digits gives "2."
    // against "2". Rounding works on the exact binary value, so 0.125 to 2 digits gives 0.12.
    for (const auto& c : cases) EXPECT_EQ(FormatFixedPoint(c.v, c.n, c.alt), c.text) << c.v;
}

TEST(Numbers, ParsePrefixLikeAStream) {
    struct Case {
        const char* text;
        bool ok;
        double value;
        std::size_t used;
    } cases[] = {
        {"1.5", true, 1.5, 3},
        {"1.5/>", true, 1.5, 3},
        {"12 more", true, 12, 2},
        {"  \t-3e2x", true, -300, 7},
        {"+.5", true, 0.5, 3},
        {"5.", true, 5, 2},
        {"1e", true, 1, 1},
        {"1e+", true, 1, 1},
        {"2E-3", true, 0.002, 4},
        {"1,5", true, 1, 1},
        {"", false, 0, 0},
        {"abc", false, 0, 0},
        {"-", false, 0, 0},
        {".", false, 0, 0},
        {"nan", false, 0, 0},
        {"0x10", true, 0, 1},
    };
    // used counts whitespace too, so "  \t-3e2x" uses 7. An exponent without digits is left out:
    // "1e" and "1e+" stop after the 1. "0x10" stops at the 0 and "nan" is refused. On refusal v
    // keeps its -99.
    for (const auto& c : cases) {
        double v = -99;
        std::size_t used = 0;
        EXPECT_EQ(ParseDoublePrefix(c.text, v, &used), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
            EXPECT_EQ(used, c.used) << c.text;
        } else {
            EXPECT_EQ(v, -99) << c.text;
        }
    }
    // A number out of range is still taken. 1e999 becomes infinity and -1e-999 underflows to zero,
    // where ParseFiniteNumber below refuses 1e400.
    double v = 0;
    ASSERT_TRUE(ParseDoublePrefix("1e999", v));
    EXPECT_TRUE(std::isinf(v));
    ASSERT_TRUE(ParseDoublePrefix("-1e-999", v));
    EXPECT_EQ(v, 0);
}

// Switches the C and C++ locales to Russian (decimal comma) for one test.
class RussianLocale : public ::testing::Test {
protected:
    // The C locale's name is saved from setlocale's answer to nullptr before switching. A missing
    // ru_RU.UTF-8 locale fails the test instead of letting it pass under C.
    void SetUp() override {
        savedC_ = std::setlocale(LC_NUMERIC, nullptr);
        if (!std::setlocale(LC_NUMERIC, "ru_RU.UTF-8"))
            GTEST_FAIL() << "ru_RU.UTF-8 locale is missing; the install script generates it";
        savedCpp_ = std::locale::global(std::locale("ru_RU.UTF-8"));
    }
    // Both locales are put back so later tests run under the process's own.
    void TearDown() override {
        std::setlocale(LC_NUMERIC, savedC_.c_str());
        std::locale::global(savedCpp_);
    }
    std::string savedC_;
    std::locale savedCpp_;
};

TEST_F(RussianLocale, NumbersIgnoreTheLocale) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", 1.5);
    // If snprintf still writes a point, the locale did not take, and every check below would pass
    // for the wrong reason.
    ASSERT_STREQ(buf, "1,5") << "the locale is not in effect, so the test proves nothing";

    EXPECT_EQ(FormatGeneral(1234.5678, 6), "1234.57");
    EXPECT_EQ(FormatFixedPoint(2.5, 6, true), "2.500000");
    EXPECT_EQ(TextToDouble("1.25"), 1.25);

    XmlDoc out;
    auto root = out.CreateRoot("r");
    out.AddValueDouble(root, "d", -0.123456789);
    out.AddValueFixed(root, "f", 3.14159265358979, 10);
    out.AddValueFloat(root, "g", 0.75f);
    const std::string text = out.Serialize();
    // No comma may appear anywhere in the serialized text; the names and values written hold none
    // but a decimal one.
    EXPECT_EQ(text.find(','), std::string::npos) << text;

    XmlDoc in;
    in.LoadString(text);
    double d = 0, f = 0, g = 0;
    ASSERT_TRUE(in.ChildNumber(in.RootRange(), "d", d));
    ASSERT_TRUE(in.ChildNumber(in.RootRange(), "f", f));
    ASSERT_TRUE(in.ChildNumber(in.RootRange(), "g", g));
    // AddValueDouble keeps six significant digits, so -0.123456789 reads back as -0.123457.
    // AddValueFixed with 10 keeps ten decimals, giving 3.1415926536.
    EXPECT_EQ(d, -0.123457);
    EXPECT_EQ(f, 3.1415926536);
    EXPECT_EQ(g, 0.75);
}

// A stored value is taken only when its whole text is a finite number: what
// a prefix reader would take for 0 or 1 is refused, and the value left alone.
TEST(ParseFiniteNumber, TakesOnlyAWholeFiniteNumber) {
    const struct {
        const char* text;
        bool taken;
        double value;
    } cases[] = {
        {"339.836630", true, 339.83663},
        {" -2.5e3\n", true, -2500},
        {"1e300", true, 1e300},
        {"+0", true, 0},
        {"nan", false, 0},
        {"inf", false, 0},
        {"-inf", false, 0},
        {"", false, 0},
        {"abc", false, 0},
        {"1e", false, 0},
        {"1e+", false, 0},
        {"1e400", false, 0},
        {"12abc", false, 0},
        {"1,5", false, 0},
        {"- 1", false, 0},
        {".", false, 0},
    };
    // v starts at -7, so a refused text is seen to leave it alone. Whitespace around the number is
    // taken, but 1e400 overflows and is refused.
    for (const auto& c : cases) {
        double v = -7;
        EXPECT_EQ(platform::ParseFiniteNumber(c.text, v), c.taken) << '"' << c.text << '"';
        EXPECT_EQ(v, c.taken ? c.value : -7) << '"' << c.text << '"';
    }
}
