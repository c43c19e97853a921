/*
 * Lets a test run code on its thread's message loop. Each action is posted to a hidden
 * message-only window, and that window's procedure runs it. This works even inside a modal loop
 * that the code under test runs.
 */
#include "MessageLoop.h"

#include <windows.h>

namespace testsupport {

namespace {

constexpr wchar_t kRunnerClass[] = L"TestSupportRunner";
constexpr UINT kRunAction = WM_APP + 1;

LRESULT CALLBACK RunnerProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
    if (msg == kRunAction) {
        // The procedure takes ownership of the heap copy made by RunFromMessageLoop, runs it and
        // deletes it, so each posted action runs once.
        auto* action = reinterpret_cast<std::function<void()>*>(l);
        (*action)();
        delete action;
        return 0;
    }
    return DefWindowProcW(hwnd, msg, w, l);
}

HWND Runner() {
    // Created once, on the first call, so it belongs to the thread that first asks for it. Only
    // that thread's message loops run the actions.
    static HWND runner = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = RunnerProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = kRunnerClass;
        RegisterClassW(&wc);
        return CreateWindowW(kRunnerClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    }();
    return runner;
}

}  // namespace

void RunFromMessageLoop(std::function<void()> action) {
    // Returns at once. The action runs when a loop of the runner's thread dispatches the posted
    // message, and posted messages are taken in the order they were posted.
    PostMessageW(Runner(), kRunAction, 0, reinterpret_cast<LPARAM>(new std::function<void()>(std::move(action))));
}

}  // namespace testsupport
