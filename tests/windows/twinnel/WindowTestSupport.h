// What the Windows tests of the mirror window share: Unix build paths as Windows paths, a folder per test,
// answering message boxes from a second thread, reading windows and lists, and saving a picture of a window.
#pragma once

#include "WindowsNoCopyFileMacro.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace twinnel::testing {

// "/work/x/y" as Wine sees it: "Z:\work\x\y".
std::wstring WinPath(const std::string& unixPath);
// An empty folder below the artifacts folder, named after the running test.
std::wstring FreshTestFolder(const std::wstring& suffix = L"");
std::string ReadFileBytes(const std::wstring& path);
void WriteFileBytes(const std::wstring& path, const std::string& bytes);
// The value of key in section [Settings] of an INI file's text, or "<missing>".
std::string IniValue(const std::string& text, const std::string& key);
std::vector<std::string> IniKeys(const std::string& text);

std::wstring WindowText(HWND hwnd);
std::wstring ClassName(HWND hwnd);
std::vector<std::wstring> ListLines(HWND list);
// The six text boxes of the mirror window, in the order of its settings: local directory, host, port, user
// name, password, remote directory.
std::vector<std::wstring> FieldTexts(HWND window);
// Where the control sits in its parent's client area.
RECT ClientRectInParent(HWND control);

// Answers every message box with `title` that this process shows, with OK, from a thread of its own, and
// keeps what each one said and how it looked.
class MessageBoxAnswerer {
public:
    struct Box {
        std::wstring text;
        std::vector<std::wstring> buttons;  // captions of the visible buttons
        bool icon = false;                  // an icon is shown
        bool runButtonEnabled = false;      // the state of control `watch` while the box was up
    };
    explicit MessageBoxAnswerer(const wchar_t* title, HWND watchParent = nullptr, int watchId = 0);
    ~MessageBoxAnswerer();
    std::vector<Box> Boxes();

private:
    void Run();
    std::wstring title_;
    HWND watchParent_;
    int watchId_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<Box> boxes_;
    std::thread thread_;
};

// Copies what the screen shows of the window into a 24-bit .bmp file; returns the pixels (bottom-up rows,
// BGR) so that tests can look at them.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> bgr;   // rows padded to 4 bytes, bottom-up
    COLORREF At(int x, int y) const;  // y from the top
};
Picture SaveWindowPicture(HWND window, const std::wstring& path);

}  // namespace twinnel::testing
