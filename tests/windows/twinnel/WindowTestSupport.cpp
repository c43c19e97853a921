// Helpers of the mirror window's Windows tests; see WindowTestSupport.h.
#include "WindowTestSupport.h"

#include <gtest/gtest.h>

#include "ControlIds.h"

#include <sstream>

namespace twinnel::testing {

// Gives each test its own folder under the artefacts directory, reads the [Settings] section of a
// settings file as key/value pairs, collects the six edit fields' texts, and maps a control's
// rectangle into its parent's client coordinates. MessageBoxAnswerer runs a thread from
// construction to destruction that polls for message boxes of one title in this process. It
// records each box's text, visible buttons and icon, and optionally whether a watched control was
// enabled, then answers OK. Boxes hands back a copy under the mutex, so it can be read while the
// thread runs.
std::wstring FreshTestFolder(const std::wstring& suffix) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::wstring name;
    // The folder name is suite, dot, test name, e.g. "TwinnelWindowTest.EscapeGoesThroughExit",
    // plus the suffix.
    for (const char* p : {info->test_suite_name(), ".", info->name()}) {
        for (; *p; ++p) {
            name += static_cast<wchar_t>(*p);
        }
    }
    const std::wstring artifacts = WinePath(TWINNEL_ARTIFACTS);
    // A failure here, as when the directory already exists, is ignored.
    CreateDirectoryW(artifacts.c_str(), nullptr);
    const std::wstring folder = artifacts + L"\\" + name + suffix;
    CreateDirectoryW(folder.c_str(), nullptr);
    // Each test starts with no settings file and no program copy, even in a folder left by an
    // earlier run.
    for (const wchar_t* file : {L"Mirror.Ini", L"Twinnel.exe"}) {
        DeleteFileW((folder + L"\\" + file).c_str());
    }
    return folder;
}

namespace {

std::vector<std::pair<std::string, std::string>> SettingsLines(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> out;
    std::istringstream in(text);
    std::string line;
    bool inSettings = false;
    while (std::getline(in, line)) {
        // getline keeps the '\r' of CRLF lines.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty() && line[0] == '[') {
            // Only an exact "[Settings]" header turns collecting on; any other header turns it
            // off.
            inSettings = line == "[Settings]";
        } else if (inSettings) {
            const auto eq = line.find('=');
            if (eq != std::string::npos) {
                // Splits at the first '=', so a value may contain '='; lines without one are
                // skipped.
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
    // Marks an absent key apart from an empty value; among duplicate keys the first wins.
    return "<missing>";
}

std::vector<std::string> IniKeys(const std::string& text) {
    std::vector<std::string> keys;
    for (const auto& kv : SettingsLines(text)) {
        keys.push_back(kv.first);
    }
    return keys;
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
    // Run sees the flag at its next check, so join waits at most one polling pause.
    stop_ = true;
    thread_.join();
}

std::vector<MessageBoxAnswerer::Box> MessageBoxAnswerer::Boxes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return boxes_;
}

void MessageBoxAnswerer::Run() {
    while (!stop_) {
        const HWND found = testsupport::FindMessageBox(GetCurrentProcessId(), title_);
        if (!found) {
            Sleep(20);
            continue;
        }
        Box box;
        box.text = testsupport::MessageBoxText(found);
        for (HWND child = GetWindow(found, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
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
        PostMessageW(found, WM_COMMAND, IDOK, 0);
        // Waiting until the box is gone keeps one box from being recorded twice.
        while (IsWindow(found) && IsWindowVisible(found) && !stop_) {
            Sleep(10);
        }
    }
}

}  // namespace twinnel::testing
