// Measuring captions against their controls; see TextFit.h.
#include "TextFit.h"

#include <commctrl.h>

#include <cstdlib>
#include <vector>

#include "Text.h"
#include "WindowHelpers.h"

namespace layout {
namespace {

std::wstring ClassOf(HWND hwnd) {
    wchar_t name[64] = {};
    GetClassNameW(hwnd, name, 64);
    return name;
}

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
    fit.text = TextOf(control);
    if (fit.text.empty()) {
        return false;
    }
    const std::wstring kind = ClassOf(control);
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
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    RECT rect{0, 0, fit.room.cx, 0};
    DrawTextW(dc, fit.text.c_str(), static_cast<int>(fit.text.size()), &rect, format);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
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
    const std::wstring path =
        std::wstring(LAYOUT_ARTIFACTS) + L"\\" + name + L"-" + std::to_wstring(common::win::ScreenDpi()) + L"dpi.bmp";
    RECT rect{};
    GetWindowRect(window, &rect);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    // Wine's PrintWindow leaves out the child controls, so the picture is what the screen shows of the
    // window, brought to the front first.
    // A window just shown is mapped and framed by the display a little later; the picture waits for that.
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    for (int i = 0; i < 10; ++i) {
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
        common::win::PumpPaintMessages();
        Sleep(30);
    }
    const BOOL printed = BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY | CAPTUREBLT);
    SelectObject(memory, old);

    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    const DWORD stride = ((static_cast<DWORD>(width) * 3 + 3) & ~3u);
    std::vector<BYTE> pixels(stride * static_cast<DWORD>(height));
    GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(), reinterpret_cast<BITMAPINFO*>(&info),
              DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    if (!printed) {
        return;
    }

    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
    HANDLE out = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        return;
    }
    DWORD written = 0;
    WriteFile(out, &file, sizeof file, &written, nullptr);
    WriteFile(out, &info, sizeof info, &written, nullptr);
    WriteFile(out, pixels.data(), static_cast<DWORD>(pixels.size()), &written, nullptr);
    CloseHandle(out);
}

}  // namespace

std::wstring TextOf(HWND hwnd) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
    return text;
}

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

namespace {
std::function<void()> pendingAction;
void CALLBACK RunPending(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    auto action = std::move(pendingAction);
    action();
}
}  // namespace

void RunFromMessageLoop(std::function<void()> action) {
    pendingAction = std::move(action);
    SetTimer(nullptr, 0, 50, RunPending);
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
