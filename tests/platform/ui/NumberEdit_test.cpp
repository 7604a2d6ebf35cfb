#include <gtest/gtest.h>

#include <QLineEdit>

#include <string>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/ui/NumberEdit.h"

using numberedit::Length;
using numberedit::Rules;

// What a typed text earns under each rule.
TEST(NumberEdit, TextsAndTheirRefusals) {
    const std::string no = numberedit::kNotANumber;
    const std::string metres = "Введите число от -100000 до 100000 м (не больше 100 км).";
    const std::string mm = "Введите число от -100000000 до 100000000 мм (не больше 100 км).";
    const Rules point{.comma = false};
    const Rules inMetres{.comma = true, .length = Length::Metres};
    const Rules inMm{.comma = true, .length = Length::Millimetres};
    const struct {
        const char* text;
        Rules rules;
        std::string problem;
    } cases[] = {
        {" 2.5 ", {}, ""},
        {"2,5", {}, ""},
        {"2,5", point, no},
        {"-1e3", {}, ""},
        {"", {}, no},
        {"   ", {}, no},
        {"abc", {}, no},
        {"1.5x", {}, no},
        {"1,5,5", {}, no},
        {"1e", {}, no},
        {"nan", {}, no},
        {"1e999", {}, no},
        {"1e999", inMetres, metres},
        {"100000", inMetres, ""},
        {"-100000", inMetres, ""},
        {"100000.01", inMetres, metres},
        {"-1e12", inMetres, metres},
        {"4100", inMm, ""},
        {"1e8", inMm, ""},
        {"100000001", inMm, mm},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("<") + c.text + ">");
        EXPECT_EQ(numberedit::Problem(QString::fromUtf8(c.text), c.rules), c.problem);
        EXPECT_EQ(numberedit::Value(QString::fromUtf8(c.text), c.rules).has_value(),
                  c.problem.empty());
    }
    EXPECT_EQ(numberedit::Value("2,5"), 2.5);
}

// Several fields are taken all or none; the first refused one is reported
// once, keeps its text and gets the keyboard.
TEST(NumberEdit, TakeIsAllOrNone) {
    platform::MessageRecorder messages;
    QLineEdit a, b;
    double x = 1, y = 2;
    a.setText("3");
    b.setText("four");
    EXPECT_FALSE(numberedit::Take({{&a, &x}, {&b, &y}}));
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Введите число."});
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 2);
    EXPECT_EQ(b.text(), "four");
    EXPECT_EQ(b.selectedText(), "four");
    b.setText("4,5");
    messages.Clear();
    EXPECT_TRUE(numberedit::Take({{&a, &x}, {&b, &y}}));
    EXPECT_TRUE(messages.Texts().empty());
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 4.5);
}
