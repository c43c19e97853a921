// How the drop window reads a drop's data object, against sources a careless program or a hostile page
// may offer: Unicode beside 8-bit text, a block without its zero, an empty block, the wrong kind of
// medium, a GetData that fails although QueryGetData said yes.
#include <windows.h>
#include <ole2.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "DropTarget.h"
#include "ComObject.h"
#include "HostApi.h"
#include "Text.h"

namespace {

// What GetData of one format hands out.
enum class Medium { Text, NoZero, EmptyBlock, NullBlock, Stream, Fail };

struct Offer {
    Medium medium = Medium::Text;
    std::string bytes;  // the block's bytes (Unicode text as UTF-16 bytes)
};

// Lives on the test's stack: nobody gives back the reference it starts with.
class JunkDataObject final : public common::win::ComObject<IDataObject> {
public:
    // Formats QueryGetData says yes to, and what GetData then does for each format it knows.
    std::map<CLIPFORMAT, bool> says;
    std::map<CLIPFORMAT, Offer> gives;

    IFACEMETHODIMP GetData(FORMATETC* format, STGMEDIUM* medium) override {
        std::memset(medium, 0, sizeof *medium);
        const auto it = gives.find(format->cfFormat);
        if (it == gives.end()) {
            return DV_E_FORMATETC;
        }
        const Offer& offer = it->second;
        switch (offer.medium) {
            case Medium::Fail:
                return E_UNEXPECTED;
            case Medium::Stream:
                medium->tymed = TYMED_ISTREAM;
                return CreateStreamOnHGlobal(nullptr, TRUE, &medium->pstm);
            case Medium::NullBlock:
                medium->tymed = TYMED_HGLOBAL;
                return S_OK;
            case Medium::EmptyBlock:
                medium->tymed = TYMED_HGLOBAL;
                medium->hGlobal = GlobalAlloc(GMEM_MOVEABLE, 0);
                return S_OK;
            case Medium::Text:
            case Medium::NoZero: {
                std::string bytes = offer.bytes;
                if (offer.medium == Medium::Text) {
                    bytes.append(format->cfFormat == CF_UNICODETEXT ? 2 : 1, '\0');
                }
                medium->tymed = TYMED_HGLOBAL;
                // GMEM_ZEROINIT is left out on purpose: a block may be larger than asked for.
                medium->hGlobal = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
                std::memcpy(GlobalLock(medium->hGlobal), bytes.data(), bytes.size());
                GlobalUnlock(medium->hGlobal);
                return S_OK;
            }
        }
        return E_FAIL;
    }
    IFACEMETHODIMP GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    IFACEMETHODIMP QueryGetData(FORMATETC* format) override {
        const auto it = says.find(format->cfFormat);
        return it != says.end() && it->second ? S_OK : DV_E_FORMATETC;
    }
    IFACEMETHODIMP GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    IFACEMETHODIMP SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    IFACEMETHODIMP EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    IFACEMETHODIMP DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
    IFACEMETHODIMP DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    IFACEMETHODIMP EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }
};

std::string Utf16Bytes(const std::wstring& text) {
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

TEST(DropData, ReadsTheTextEveryKindOfSourceGives) {
    const std::wstring link = L"ftp://u:p\u00e4ss\u4e2d@h/f\u00fc.bin";
    const std::string ansi = "ftp://u:p\xe4ss?@h/f\xfc.bin";  // what CF_TEXT can say of it in Windows-1252
    const std::wstring ansiText = L"ftp://u:p\u00e4ss?@h/f\u00fc.bin";
    const struct {
        const char* name;
        std::map<CLIPFORMAT, Offer> gives;
        std::wstring text;
    } cases[] = {
        {"Unicode beside 8-bit text: the Unicode text, every character kept",
         {{CF_UNICODETEXT, {Medium::Text, Utf16Bytes(link)}}, {CF_TEXT, {Medium::Text, ansi}}},
         link},
        {"8-bit text only", {{CF_TEXT, {Medium::Text, ansi}}}, ansiText},
        {"Unicode that fails: the 8-bit text",
         {{CF_UNICODETEXT, {Medium::Fail, ""}}, {CF_TEXT, {Medium::Text, ansi}}},
         ansiText},
        {"Unicode in a stream: the 8-bit text",
         {{CF_UNICODETEXT, {Medium::Stream, ""}}, {CF_TEXT, {Medium::Text, ansi}}},
         ansiText},
        {"Unicode in an empty block: the 8-bit text",
         {{CF_UNICODETEXT, {Medium::EmptyBlock, ""}}, {CF_TEXT, {Medium::Text, ansi}}},
         ansiText},
        {"Unicode without a handle: the 8-bit text",
         {{CF_UNICODETEXT, {Medium::NullBlock, ""}}, {CF_TEXT, {Medium::Text, ansi}}},
         ansiText},
        {"Unicode ends at its zero", {{CF_UNICODETEXT, {Medium::Text, Utf16Bytes(std::wstring(L"ab\0cd", 5))}}}, L"ab"},
        {"8-bit text ends at its zero", {{CF_TEXT, {Medium::Text, std::string("ab\0cd", 5)}}}, L"ab"},
        {"8-bit text without its zero", {{CF_TEXT, {Medium::NoZero, "abc"}}}, L"abc"},
        {"an odd byte of Unicode without its zero is left out",
         {{CF_UNICODETEXT, {Medium::NoZero, Utf16Bytes(L"ab") + "c"}}},
         L"ab"},
        {"8-bit text in an empty block", {{CF_TEXT, {Medium::EmptyBlock, ""}}}, L""},
        {"8-bit text without a handle", {{CF_TEXT, {Medium::NullBlock, ""}}}, L""},
        {"8-bit text in a stream", {{CF_TEXT, {Medium::Stream, ""}}}, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JunkDataObject data;
        data.gives = c.gives;
        flingpad::win::DataObjectDrop drop(&data);
        std::wstring text;
        ASSERT_NO_THROW(text = drop.Text());
        // A block may be larger than asked for; what follows a missing zero is not the source's text.
        if (c.gives.begin()->second.medium == Medium::NoZero) {
            EXPECT_EQ(text.substr(0, c.text.size()), c.text);
        } else {
            EXPECT_EQ(text, c.text);
        }
    }
}

TEST(DropData, AFailingTextIsAnErrorWithTheSystemsDescription) {
    JunkDataObject data;
    data.says = {{CF_TEXT, true}};  // says yes, then fails
    data.gives = {{CF_UNICODETEXT, {Medium::Fail, ""}}, {CF_TEXT, {Medium::Fail, ""}}};
    flingpad::win::DataObjectDrop drop(&data);
    EXPECT_TRUE(drop.Offers(CF_TEXT));
    EXPECT_FALSE(drop.Offers(CF_HDROP));
    try {
        drop.Text();
        ADD_FAILURE() << "no error";
    } catch (const common::HostError& e) {
        EXPECT_FALSE(e.Description().empty());
    }
}

TEST(DropData, AHugeBlockIsReadWhole) {
    JunkDataObject data;
    data.gives = {{CF_TEXT, {Medium::NoZero, std::string(16 << 20, 'x')}}};
    flingpad::win::DataObjectDrop drop(&data);
    EXPECT_GE(drop.Text().size(), std::size_t{16 << 20});
}

}  // namespace
