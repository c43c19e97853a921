// What the Windows tests of the mirror window share: a folder per test, its settings file, the window's fields
// and answering message boxes from a second thread. Wine paths, reading windows and pictures are
// tests/support's.
#pragma once

#include "WindowsNoCopyFileMacro.h"

#include "Files.h"
#include "Picture.h"
#include "WinePath.h"
#include "WindowReading.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace twinnel::testing {

using testsupport::ClassName;
using testsupport::ListLines;
using testsupport::Picture;
using testsupport::ReadBytes;
using testsupport::SaveBitmap;
using testsupport::TakePicture;
using testsupport::WindowText;
using testsupport::WinePath;
using testsupport::WriteBytes;

// An empty folder below the artifacts folder, named after the running test.
std::wstring FreshTestFolder(const std::wstring& suffix = L"");
// The value of key in section [Settings] of an INI file's text, or "<missing>".
std::string IniValue(const std::string& text, const std::string& key);
std::vector<std::string> IniKeys(const std::string& text);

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

}  // namespace twinnel::testing
