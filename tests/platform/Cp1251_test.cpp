/*
 * Checks the conversions between UTF-8 and the single-byte code page in both directions. Every
 * byte survives a round trip, listed characters map to their bytes both ways, and Russian text
 * shrinks to one byte a letter. A character the code page cannot hold, or bytes that are not valid
 * UTF-8, become a question mark. The helpers that report characters outside the code page are
 * checked on the same kinds of text.
 */
#include <gtest/gtest.h>

#include "platform/Cp1251.h"

using platform::Cp1251ToUtf8;
using platform::Utf8ToCp1251;

// All 256 byte values, 0 included, go to UTF-8 and back. A byte that fails to come back shows in
// the failure by its number.
TEST(Cp1251, EveryByteRoundTrips) {
    for (int b = 0; b < 256; ++b) {
        std::string byte(1, static_cast<char>(b));
        EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(byte)), byte) << "byte " << b;
    }
}

TEST(Cp1251, KnownCharacters) {
    struct Case {
        unsigned char byte;
        const char* utf8;
    } cases[] = {
        {0xC0, "А"}, {0xDF, "Я"}, {0xE0, "а"}, {0xFF, "я"}, {0xA8, "Ё"}, {0xB8, "ё"},
        {0xB9, "№"}, {0x88, "€"}, {0x96, "–"}, {0x97, "—"}, {0xAB, "«"}, {0xBB, "»"},
        {0xA0, "\u00A0"}, {0xB0, "°"}, {0x41, "A"},
    };
    // Each case is checked in both directions, so an entry that converts only one way fails.
    for (const auto& c : cases) {
        EXPECT_EQ(Cp1251ToUtf8(std::string(1, static_cast<char>(c.byte))), c.utf8);
        EXPECT_EQ(Utf8ToCp1251(c.utf8), std::string(1, static_cast<char>(c.byte))) << c.utf8;
    }
}

TEST(Cp1251, RussianTextRoundTrips) {
    const std::string texts[] = {
        "Без Имени.mrv",
        "Сохранить изменения в документе?",
        "Съешь же ещё этих мягких французских булок, да выпей чаю. ЁЖИК № 5",
    };
    for (const auto& t : texts) {
        std::string bytes = Utf8ToCp1251(t);
        EXPECT_LT(bytes.size(), t.size());  // one byte a letter
        EXPECT_EQ(Cp1251ToUtf8(bytes), t);
    }
}

// A malformed sequence counts as one character. The truncated lead byte gives one question mark,
// and so does the two-byte overlong form, not one per byte.
TEST(Cp1251, UnmappableAndMalformedBecomeQuestionMarks) {
    EXPECT_EQ(Utf8ToCp1251("x€y"), "x\x88y");
    EXPECT_EQ(Utf8ToCp1251("日本"), "??");
    EXPECT_EQ(Utf8ToCp1251("a😀b"), "a?b");
    EXPECT_EQ(Utf8ToCp1251("a\xC3"), "a?");            // truncated sequence
    EXPECT_EQ(Utf8ToCp1251("a\xC0\xAF" "b"), "a?b");   // overlong
    EXPECT_EQ(Utf8ToCp1251("\xFF" "ok"), "?ok");
}

TEST(Cp1251, CharactersOutsideTheCodePage) {
    struct Case {
        const char* text;
        const char* refs;  // CharRefsOutsideCp1251
        const char* lost;  // CharsOutsideCp1251
    } cases[] = {
        {"plain", "plain", ""},
        {"Ёж № € «»", "Ёж № € «»", ""},
        {"café", "caf&#233;", "é"},
        {"Проба ≤ ≠ 中 ₽ ü ₽",
         "Проба &#8804; &#8800; &#20013; &#8381; &#252; &#8381;", "≤ ≠ 中 ₽ ü"},
        {"a😀b", "a&#128512;b", "😀"},
        {"a\xC3!", "a\xC3!", ""},  // malformed bytes are not characters
    };
    // The last case shows malformed bytes passing through the reference form unchanged and never
    // listed as lost.
    for (const Case& c : cases) {
        EXPECT_EQ(platform::CharRefsOutsideCp1251(c.text), c.refs) << c.text;
        EXPECT_EQ(platform::CharsOutsideCp1251(c.text), c.lost) << c.text;
    }
    EXPECT_TRUE(platform::Cp1251Holds(U'Ё'));
    EXPECT_TRUE(platform::Cp1251Holds(U'\u0098'));
    EXPECT_FALSE(platform::Cp1251Holds(U'ü'));
}
