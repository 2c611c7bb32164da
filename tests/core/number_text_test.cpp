/*
 * Checks conversions between numbers and text in both directions, the test for numeric text, and
 * small text and colour helpers. Conversions to text return pointers to buffers that later calls
 * may reuse, so a result is compared at once or copied.
 */
#include "core/number_text.h"

#include <cmath>
#include <limits>
#include <string>

#include "support/test_env.h"

TEST(NumberText, RealToTextTable) {
    // The second field counts significant digits, and rounding comes before the choice of form:
    // 99999999.9 at 8 digits rounds to a nine-digit number and so becomes "1e8". Small values stay
    // plain down to 0.001, while 0.0001234 takes an exponent. Trailing zeros are dropped.
    struct Case { double x; int digits; const char* text; } cases[] = {
        {-0.0, 8, "0"},          {0.0, 8, "0"},           {2.5e-5, 8, "2.5e-5"},
        {1e8, 7, "1e8"},         {1234567, 7, "1234567"}, {0.1, 8, "0.1"},
        {-3, 8, "-3"},           {0.0001234, 8, "1.234e-4"}, {0.5, 8, "0.5"},
        {-0.5, 8, "-0.5"},       {0.05, 8, "0.05"},       {0.001, 8, "0.001"},
        {-0.001, 8, "-0.001"},   {12.5, 8, "12.5"},       {100, 8, "100"},
        {123456789, 7, "1.234568e8"}, {12345678, 8, "12345678"}, {123456789, 8, "1.2345679e8"},
        {0.999999999, 8, "1"},   {9.99999999, 8, "10"},   {99999999.9, 8, "1e8"},
        {0.00999999999, 8, "0.01"}, {1.0 / 3, 8, "0.33333333"}, {2.0 / 3, 7, "0.6666667"},
        {-1234.5678, 6, "-1234.57"}, {1e300, 8, "1e300"}, {-2.5e-300, 8, "-2.5e-300"},
        {3.14159, 1, "3"},       {0.75, 1, "0.8"},        {1.5, 40, "1.5"},
        {std::numeric_limits<double>::infinity(), 8, "Infinity"},
        {-std::numeric_limits<double>::infinity(), 8, "-Infinity"},
        {std::nan(""), 8, "NaN"},
    };
    for (auto c : cases) {
        EXPECT_STREQ(RealToText(c.x, c.digits), c.text) << c.x << " at " << c.digits << " digits";
    }
    EXPECT_STREQ(RealToShortText(123456789), "1.234568e8");
}

TEST(NumberText, IntegersAndHex) {
    // Written as a difference because 2147483648 does not fit an int, so negating it would not
    // give an int constant.
    EXPECT_STREQ(IntToText(-2147483647 - 1), "-2147483648");
    // Copied, since the next IntToText call may overwrite the buffer; b stays a raw pointer
    // because its survival is what is tested.
    std::string a = IntToText(12);
    const char* b = IntToTextB(-7);
    EXPECT_EQ(a, "12");
    EXPECT_STREQ(IntToText(12), "12");
    EXPECT_STREQ(b, "-7");  // the second buffer survives a call of the first
    EXPECT_STREQ(IntToHex(255), "FF");
    EXPECT_STREQ(IntToHex(-1), "FFFFFFFF");
    EXPECT_STREQ(IntToHex(0), "0");
    EXPECT_STREQ(IntToHex(0x0ABC), "ABC");

    EXPECT_EQ(HexDigitValue('7'), 7);
    EXPECT_EQ(HexDigitValue('a'), 10);
    EXPECT_EQ(HexDigitValue('F'), 15);
    EXPECT_EQ(ParseHexByte("7fz"), 127);
    // At most two digits are read: 10 * 16 + 11 = 171, and the c is ignored.
    EXPECT_EQ(ParseHexByte("abc"), 171);
    EXPECT_EQ(ParseHexByte("z1"), 0);
    EXPECT_EQ(ParseHexByte("f"), 15);
    EXPECT_EQ(ParseHex("FF00ff"), 0xFF00FF);
    EXPECT_EQ(ParseHex("ffffffff"), -1);
    EXPECT_EQ(ParseHex("123456789"), 0x23456789);  // 32-bit arithmetic drops the top digit
    EXPECT_EQ(ParseHex("xyz"), 0);
}

TEST(NumberText, IsNumberTextAcceptsAndRejects) {
    for (const char* t : {"12", "-3.5", ".5", "-.5", "1e5", "1.5e-3", "12abc", "0", "7E2", "3.25x"}) {
        EXPECT_TRUE(IsNumberText(t)) << t;
    }
    // Text after a complete number is accepted, as in "12abc", but a dot or an e must be followed
    // by digits. Plus signs and leading blanks are refused.
    for (const char* t : {"12.", "1e+5", "-x", "", "-", ".", "e5", "1e", "1e-", "+5", "--1", " 1"}) {
        EXPECT_FALSE(IsNumberText(t)) << t;
    }
    // A number may reach position 1022 of the text but not beyond it.
    std::string longest(1023, '1');
    // 1023 digits fill positions 0 to 1022; the one appended next lands on 1023.
    EXPECT_TRUE(IsNumberText(longest.c_str()));
    longest += '1';
    EXPECT_FALSE(IsNumberText(longest.c_str()));
}

TEST(NumberText, TextAndColourHelpers) {
    const char* text = "Hello World";
    EXPECT_EQ(StrFindNoCase(text, "WORLD"), text + 6);
    EXPECT_EQ(StrFindNoCase(text, "hello"), text);
    EXPECT_EQ(StrFindNoCase(text, "worlds"), nullptr);
    EXPECT_EQ(StrFindNoCase(text, ""), text);
    char lower[] = "MiXeD 123";
    StrLowerInPlace(lower);
    EXPECT_STREQ(lower, "mixed 123");
    // Only the bytes 0x22 and 0x44 change places; the top byte and the middle one stay.
    EXPECT_EQ(SwapRedBlue(0x11223344u), 0x11443322u);
    // The top byte does not count: 1, 2 and 3 give 2 despite the 0xFF above them.
    EXPECT_EQ(GreyLevel(0xFF010203u), 2);
    EXPECT_EQ(GreyLevel(0x00FFFFFFu), 255);
}

TEST(NumberText, TextToReal) {
    const char* end = nullptr;
    EXPECT_EQ(TextToReal("  -1.5e3xyz", &end), -1500.0);
    EXPECT_STREQ(end, "xyz");
    const char* bad = "abc";
    EXPECT_EQ(TextToReal(bad, &end), 0.0);
    // When nothing converts, end returns to the start of the text, which tells a failure from a
    // real zero.
    EXPECT_EQ(end, bad);
}
