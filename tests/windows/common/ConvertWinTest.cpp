// The portable number and Boolean rules give what the system's own variant conversions (oleaut32, US
// English) give for every text both accept, and refuse what the system refuses.
#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <cfloat>

#include "ComHelpers.h"
#include "Convert.h"

namespace {

const LCID kUsEnglish = MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), SORT_DEFAULT);

// Texts on which the portable rules and the system agree: plain numbers, words, blanks, rejects. Not here:
// blanks around "True"/"False", which the portable rule allows and the system does not.
const wchar_t* const kTexts[] = {L"0",    L"1",    L"-1",    L" 21 ",  L"21.0",         L"2.1E1",   L"2.5",
                                 L"3.5",  L"-2.5", L"-0.5",  L"0.5",   L"1e-3",         L".5",      L"3090",
                                 L"True", L"tRUE", L"false", L"",      L"yes",          L"21 port", L"1.2.3",
                                 L"12px", L"1e",   L"-",     L"1E-50", L"3.4028235E+38"};

template <typename T>
std::optional<T> System(HRESULT hr, T value) {
    return SUCCEEDED(hr) ? std::optional<T>(value) : std::nullopt;
}

TEST(ConvertAgainstSystem, TextToBoolean) {
    for (const wchar_t* text : kTexts) {
        VARIANT_BOOL b = VARIANT_FALSE;
        const HRESULT hr = VarBoolFromStr(const_cast<wchar_t*>(text), kUsEnglish, 0, &b);
        EXPECT_EQ(common::TextToBoolean(text), System<bool>(hr, b != VARIANT_FALSE)) << testing::PrintToString(text);
    }
}

TEST(ConvertAgainstSystem, TextToWholeNumber) {
    for (const wchar_t* text : kTexts) {
        LONG64 n = 0;
        const HRESULT hr = VarI8FromStr(const_cast<wchar_t*>(text), kUsEnglish, 0, &n);
        EXPECT_EQ(common::TextToWholeNumber(text), System<std::int64_t>(hr, n)) << testing::PrintToString(text);
    }
}

TEST(ConvertAgainstSystem, TextToSingle) {
    for (const wchar_t* text : kTexts) {
        FLOAT f = 0;
        const HRESULT hr = VarR4FromStr(const_cast<wchar_t*>(text), kUsEnglish, 0, &f);
        EXPECT_EQ(common::TextToSingle(text), System<float>(hr, f)) << testing::PrintToString(text);
    }
}

TEST(ConvertAgainstSystem, SingleToText) {
    for (const float value : {3090.0f, 1275.5f, -1275.5f, 0.1f, 1.0f / 3.0f, 0.0001f, 0.00001f, 1234567.0f, 12345678.0f,
                              -0.0f, FLT_MAX, 14400.25f}) {
        common::win::UniqueBstr text;
        ASSERT_EQ(VarBstrFromR4(value, kUsEnglish, 0, text.put()), S_OK);
        EXPECT_EQ(common::SingleToText(value), text.str()) << value;
    }
}

}  // namespace
