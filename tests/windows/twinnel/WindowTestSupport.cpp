// Helpers of the mirror window's Windows tests; see WindowTestSupport.h.
#include "WindowTestSupport.h"

#include <gtest/gtest.h>

#include "ControlIds.h"

#include <cstdio>
#include <sstream>

namespace twinnel::testing {

std::wstring WinPath(const std::string& unixPath) {
    std::wstring out = L"Z:";
    for (const char c : unixPath) {
        out += c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c));
    }
    return out;
}

std::wstring FreshTestFolder(const std::wstring& suffix) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::wstring name;
    for (const char* p : {info->test_suite_name(), ".", info->name()}) {
        for (; *p; ++p) {
            name += static_cast<wchar_t>(*p);
        }
    }
    const std::wstring artifacts = WinPath(TWINNEL_ARTIFACTS);
    CreateDirectoryW(artifacts.c_str(), nullptr);
    const std::wstring folder = artifacts + L"\\" + name + suffix;
    CreateDirectoryW(folder.c_str(), nullptr);
    for (const wchar_t* file : {L"Mirror.Ini", L"Twinnel.exe"}) {
        DeleteFileW((folder + L"\\" + file).c_str());
    }
    return folder;
}

std::string ReadFileBytes(const std::wstring& path) {
    std::string bytes;
    FILE* f = _wfopen(path.c_str(), L"rb");
    if (!f) {
        return bytes;
    }
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof(buffer), f)) > 0;) {
        bytes.append(buffer, n);
    }
    fclose(f);
    return bytes;
}

void WriteFileBytes(const std::wstring& path, const std::string& bytes) {
    FILE* f = _wfopen(path.c_str(), L"wb");
    ASSERT_NE(f, nullptr) << "cannot write a test file";
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

namespace {

std::vector<std::pair<std::string, std::string>> SettingsLines(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> out;
    std::istringstream in(text);
    std::string line;
    bool inSettings = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty() && line[0] == '[') {
            inSettings = line == "[Settings]";
        } else if (inSettings) {
            const auto eq = line.find('=');
            if (eq != std::string::npos) {
                out.emplace_back(line.substr(0, eq), line.substr(eq + 1));
            }
        }
    }
    return out;
}

}  // namespace

std::string IniValue(const std::string& text, const std::string& key) {
    for (const auto& [k, v] : SettingsLines(text)) {
        if (k == key) {
            return v;
        }
    }
    return "<missing>";
}

std::vector<std::string> IniKeys(const std::string& text) {
    std::vector<std::string> keys;
    for (const auto& kv : SettingsLines(text)) {
        keys.push_back(kv.first);
    }
    return keys;
}

std::wstring WindowText(HWND hwnd) {
    wchar_t buffer[2048] = {};
    SendMessageTimeoutW(hwnd, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 5000, nullptr);
    return buffer;
}

std::wstring ClassName(HWND hwnd) {
    wchar_t buffer[128] = {};
    GetClassNameW(hwnd, buffer, 128);
    return buffer;
}

std::vector<std::wstring> ListLines(HWND list) {
    std::vector<std::wstring> lines;
    const auto count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        std::wstring line(static_cast<std::size_t>(SendMessageW(list, LB_GETTEXTLEN, i, 0)) + 1, L'\0');
        const auto n = SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line.data()));
        line.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::wstring> FieldTexts(HWND window) {
    std::vector<std::wstring> texts;
    for (const int id : {ids::kTxtLocalDir, ids::kTxtHostName, ids::kTxtPort, ids::kTxtUserName, ids::kTxtPassword,
                         ids::kTxtRemoteDir}) {
        texts.push_back(WindowText(GetDlgItem(window, id)));
    }
    return texts;
}

RECT ClientRectInParent(HWND control) {
    RECT rc{};
    GetWindowRect(control, &rc);
    MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT*>(&rc), 2);
    return rc;
}

MessageBoxAnswerer::MessageBoxAnswerer(const wchar_t* title, HWND watchParent, int watchId)
    : title_(title), watchParent_(watchParent), watchId_(watchId), thread_([this] { Run(); }) {}

MessageBoxAnswerer::~MessageBoxAnswerer() {
    stop_ = true;
    thread_.join();
}

std::vector<MessageBoxAnswerer::Box> MessageBoxAnswerer::Boxes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return boxes_;
}

void MessageBoxAnswerer::Run() {
    struct Search {
        const std::wstring* title;
        HWND found;
    };
    while (!stop_) {
        Search search{&title_, nullptr};
        EnumWindows(
            [](HWND hwnd, LPARAM param) -> BOOL {
                auto* s = reinterpret_cast<Search*>(param);
                DWORD pid = 0;
                GetWindowThreadProcessId(hwnd, &pid);
                if (pid == GetCurrentProcessId() && ClassName(hwnd) == L"#32770" && IsWindowVisible(hwnd) &&
                    WindowText(hwnd) == *s->title) {
                    s->found = hwnd;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        if (!search.found) {
            Sleep(20);
            continue;
        }
        Box box;
        box.text = WindowText(GetDlgItem(search.found, 0xFFFF));
        for (HWND child = GetWindow(search.found, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            if (!IsWindowVisible(child)) {
                continue;
            }
            if (ClassName(child) == L"Button") {
                box.buttons.push_back(WindowText(child));
            } else if (ClassName(child) == L"Static" && (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON &&
                       SendMessageW(child, STM_GETICON, 0, 0) != 0) {
                box.icon = true;
            }
        }
        if (watchParent_) {
            box.runButtonEnabled = IsWindowEnabled(GetDlgItem(watchParent_, watchId_));
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            boxes_.push_back(box);
        }
        PostMessageW(search.found, WM_COMMAND, IDOK, 0);
        while (IsWindow(search.found) && IsWindowVisible(search.found) && !stop_) {
            Sleep(10);
        }
    }
}

COLORREF Picture::At(int x, int y) const {
    const int stride = (width * 3 + 3) & ~3;
    const std::size_t offset = static_cast<std::size_t>(height - 1 - y) * stride + static_cast<std::size_t>(x) * 3;
    return RGB(bgr[offset + 2], bgr[offset + 1], bgr[offset]);
}

Picture SaveWindowPicture(HWND window, const std::wstring& path) {
    Picture picture;
    RECT rc{};
    GetWindowRect(window, &rc);
    picture.width = rc.right - rc.left;
    picture.height = rc.bottom - rc.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, picture.width, picture.height);
    HGDIOBJ old = SelectObject(memory, bitmap);

    BITMAPINFOHEADER info{};
    info.biSize = sizeof(info);
    info.biWidth = picture.width;
    info.biHeight = picture.height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    const int stride = (picture.width * 3 + 3) & ~3;
    picture.bgr.resize(static_cast<std::size_t>(stride) * picture.height);
    // Copied from the screen, where nothing covers the window under Xvfb: Wine's PrintWindow leaves the child
    // controls out, and cannot draw another process's window at all.
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    BitBlt(memory, 0, 0, picture.width, picture.height, screen, rc.left, rc.top, SRCCOPY);
    SelectObject(memory, old);
    GetDIBits(memory, bitmap, 0, picture.height, picture.bgr.data(), reinterpret_cast<BITMAPINFO*>(&info),
              DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);

    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof(file) + sizeof(info);
    file.bfSize = file.bfOffBits + static_cast<DWORD>(picture.bgr.size());
    info.biSizeImage = static_cast<DWORD>(picture.bgr.size());
    std::string bytes(reinterpret_cast<const char*>(&file), sizeof(file));
    bytes.append(reinterpret_cast<const char*>(&info), sizeof(info));
    bytes.append(reinterpret_cast<const char*>(picture.bgr.data()), picture.bgr.size());
    WriteFileBytes(path, bytes);
    return picture;
}

}  // namespace twinnel::testing
