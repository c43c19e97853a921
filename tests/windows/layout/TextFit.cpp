// Measuring captions against their controls; see TextFit.h.
#include "TextFit.h"

#include <commctrl.h>

#include <cstdlib>
#include <vector>

#include "Picture.h"
#include "Text.h"
#include "WindowHelpers.h"
#include "WindowReading.h"

namespace layout {
namespace {

// What a caption needs and what its control offers, in pixels.
struct Fit {
    std::wstring text;
    SIZE needed{};
    SIZE room{};
    bool Fits() const { return needed.cx <= room.cx && needed.cy <= room.cy; }
};

// Measures the caption of a label, check box, option button or push button the way the control lays it out.
// Other controls (text boxes, lists, the lines) have nothing to measure.
bool Measure(HWND control, Fit& fit) {
    fit.text = testsupport::WindowText(control);
    if (fit.text.empty()) {
        return false;
    }
    const std::wstring kind = testsupport::ClassName(control);
    const LONG style = GetWindowLongW(control, GWL_STYLE);
    RECT client{};
    GetClientRect(control, &client);
    fit.room = SIZE{client.right, client.bottom};

    UINT format = DT_CALCRECT;
    LONG boxWidth = 0;  // a check box's or option button's whole width, box and caption
    if (_wcsicmp(kind.c_str(), L"Static") == 0) {
        // A left-aligned static wraps its words; SS_NOPREFIX shows "&" as it is.
        format |= DT_WORDBREAK | DT_EXPANDTABS | ((style & SS_NOPREFIX) ? DT_NOPREFIX : 0);
    } else if (_wcsicmp(kind.c_str(), L"Button") == 0) {
        format |= DT_SINGLELINE;
        const LONG type = style & BS_TYPEMASK;
        if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE ||
            type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) {
            // The control's own answer: box, gap and caption side by side.
            SIZE ideal{};
            if (!SendMessageW(control, BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&ideal)) || ideal.cx <= 0) {
                ADD_FAILURE() << "no ideal size for \"" << common::ToUtf8(fit.text) << "\"";
                return false;
            }
            boxWidth = ideal.cx;
        } else {
            // A push button's frame and the focus rectangle inside it.
            fit.room.cx -= 2 * GetSystemMetrics(SM_CXEDGE) + 2;
            fit.room.cy -= 2 * GetSystemMetrics(SM_CYEDGE);
        }
    } else {
        return false;
    }
    RECT rect{0, 0, fit.room.cx, 0};
    {
        const common::win::WindowDc dc(control);
        const common::win::SelectedObject font(dc.get(),
                                               reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
        DrawTextW(dc.get(), fit.text.c_str(), static_cast<int>(fit.text.size()), &rect, format);
    }
    fit.needed = SIZE{rect.right - rect.left, rect.bottom - rect.top};
    if (boxWidth > 0) {
        fit.needed.cx = boxWidth;
    }
    return true;
}

// Keeps a picture of the window beside the test's other output, named after it and the DPI, so that what a
// failure reports can be seen.
void SavePicture(HWND window, const std::wstring& name) {
    CreateDirectoryW(LAYOUT_ARTIFACTS, nullptr);
    testsupport::SaveWindowPicture(window, std::wstring(LAYOUT_ARTIFACTS) + L"\\" + name + L"-" +
                                               std::to_wstring(common::win::ScreenDpi()) + L"dpi.bmp");
}

}  // namespace

std::vector<std::string> Clipped(HWND window, const std::wstring& name) {
    SavePicture(window, name);
    std::vector<std::string> clipped;
    RECT client{};
    GetClientRect(window, &client);
    int measured = 0;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        Fit fit;
        if (!Measure(child, fit)) {
            continue;
        }
        ++measured;
        if (!fit.Fits()) {
            clipped.push_back("\"" + common::ToUtf8(fit.text.substr(0, 40)) + "\" needs " +
                              std::to_string(fit.needed.cx) + " x " + std::to_string(fit.needed.cy) + " px, has " +
                              std::to_string(fit.room.cx) + " x " + std::to_string(fit.room.cy));
        }
        // A control that reaches past the window's client area is cut off there.
        RECT rect{};
        GetWindowRect(child, &rect);
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&rect), 2);
        if (rect.left < 0 || rect.top < 0 || rect.right > client.right || rect.bottom > client.bottom) {
            clipped.push_back("\"" + common::ToUtf8(fit.text.substr(0, 40)) + "\" reaches " +
                              std::to_string(rect.right) + ", " + std::to_string(rect.bottom) +
                              " px, past the window's " + std::to_string(client.right) + " x " +
                              std::to_string(client.bottom));
        }
    }
    EXPECT_GT(measured, 0) << "no caption was measured";
    return clipped;
}

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        text += "\n  " + line;
    }
    return text;
}

void TextFit::SetUp() {
    const char* wanted = std::getenv("LAYOUT_DPI");
    ASSERT_NE(wanted, nullptr) << "LAYOUT_DPI names the DPI this run is for";
    ASSERT_EQ(common::win::ScreenDpi(), std::atoi(wanted)) << "the prefix is not at the DPI this run is for";
    char folder[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, folder);
    folder_ = common::FromUtf8(folder);
}

}  // namespace layout
