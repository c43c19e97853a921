// The number and Boolean text rules both programs share.
#include "Convert.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace {

TEST(Convert, TextToBoolean) {
    struct Case {
        const wchar_t* text;
        std::optional<bool> expected;
    } cases[] = {
        {L"True", true},
        {L"tRUE", true},
        {L" false ", false},
        {L"FALSE", false},
        {L"0", false},
        {L"0.0", false},
        {L"-0", false},
        {L"1", true},
        {L"-1", true},
        {L"2", true},
        {L"0.5", true},
        {L"1E3", true},
        {L"\t1 ", true},
        {L"", std::nullopt},
        {L"   ", std::nullopt},
        {L"yes", std::nullopt},
        {L"Truth", std::nullopt},
        {L"True1", std::nullopt},
        {L"1 0", std::nullopt},
        {L"1e999", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(common::TextToBoolean(c.text), c.expected) << testing::PrintToString(std::wstring(c.text));
    }
}

TEST(Convert, TextToWholeNumber) {
    struct Case {
        const wchar_t* text;
        std::optional<std::int64_t> expected;
    } cases[] = {
        {L"21", 21},
        {L" 21 ", 21},
        {L"+21", 21},
        {L"-1", -1},
        {L"007", 7},
        {L"21.0", 21},
        {L"2.1E1", 21},
        {L"2.5", 2},  // half to even, as CLng rounds
        {L"3.5", 4},
        {L"-2.5", -2},
        {L"-0.5", 0},
        {L"2.51", 3},
        {L"9223372036854775807", 9223372036854775807LL},
        {L"-9223372036854775808", -9223372036854775807LL - 1},
        {L"9223372036854775808", std::nullopt},
        {L"1E19", std::nullopt},
        {L"", std::nullopt},
        {L"-", std::nullopt},
        {L".", std::nullopt},
        {L"2,5", std::nullopt},
        {L"21 port", std::nullopt},
        {L"&H15", std::nullopt},
        {L"1e", std::nullopt},
        {L"inf", std::nullopt},
        {L"nan", std::nullopt},
        {L"\uff12\uff11", std::nullopt},  // full-width digits are no digits here
    };
    for (const Case& c : cases) {
        EXPECT_EQ(common::TextToWholeNumber(c.text), c.expected) << testing::PrintToString(std::wstring(c.text));
    }
}

TEST(Convert, TextToSingle) {
    struct Case {
        const wchar_t* text;
        std::optional<float> expected;
    } cases[] = {
        {L"3090", 3090.0f},
        {L" 1275.5 ", 1275.5f},
        {L"-0.1", -0.1f},
        {L".5", 0.5f},
        {L"5.", 5.0f},
        {L"1E-3", 0.001f},
        {L"2.5e+2", 250.0f},
        {L"3.4028235E+38", FLT_MAX},
        {L"1E-50", std::nullopt},
        {L"1E39", std::nullopt},
        {L"3.5E+38", std::nullopt},
        {L"", std::nullopt},
        {L"1.2.3", std::nullopt},
        {L"12px", std::nullopt},
        {L"infinity", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(common::TextToSingle(c.text), c.expected) << testing::PrintToString(std::wstring(c.text));
    }
}

TEST(Convert, SingleToText) {
    struct Case {
        float value;
        const wchar_t* expected;
    } cases[] = {
        {3090.0f, L"3090"},   {1275.5f, L"1275.5"},        {-1275.5f, L"-1275.5"},
        {0.1f, L"0.1"},       {1.0f / 3.0f, L"0.3333333"}, {0.0001f, L"0.0001"},
        {0.00001f, L"1E-05"}, {1234567.0f, L"1234567"},    {12345678.0f, L"1.234568E+07"},
        {-0.0f, L"0"},        {FLT_MAX, L"3.402823E+38"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(common::SingleToText(c.value), c.expected) << c.value;
    }
}

TEST(Convert, SingleTextRoundTripsToTheSameSeventhDigit) {
    for (const float value : {3090.0f, 1275.5f, 0.1f, 14400.25f, -7.5e-3f, 1.5e20f}) {
        const auto back = common::TextToSingle(common::SingleToText(value));
        ASSERT_TRUE(back.has_value());
        EXPECT_NEAR(*back, value, std::fabs(value) * 1e-6f);
    }
}

}  // namespace
