/*
 * Reads other windows from a test. The functions get text, class names and list-box lines, and
 * find dialogs by caption within a process or a thread. Every message goes through SendWaiting, so
 * a hung window makes a read fail instead of blocking the test. A failed read comes back as empty
 * text or no lines.
 */
#include "WindowReading.h"

namespace testsupport {

namespace {

struct DialogSearch {
    DWORD processId;  // 0: any window the enumeration offers
    const std::wstring* caption;
    bool shownOnly;
    HWND found;
};

// Returning FALSE stops the enumeration, so the first matching window is the one found.
BOOL CALLBACK MatchDialog(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<DialogSearch*>(param);
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    // "#32770" is the standard dialog class, which message boxes also use. The caption must match
    // exactly.
    if ((search->processId == 0 || processId == search->processId) && ClassName(window) == L"#32770" &&
        (!search->shownOnly || IsWindowVisible(window)) && WindowText(window) == *search->caption) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

LRESULT SendWaiting(HWND window, UINT message, WPARAM w, LPARAM l) {
    // With SMTO_ABORTIFHUNG and a 5 s limit, a hung or slow window fails the send and gives -1
    // instead of blocking the test.
    constexpr UINT kTimeoutMs = 5000;
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(window, message, w, l, SMTO_ABORTIFHUNG, kTimeoutMs, &result)) {
        return -1;
    }
    return static_cast<LRESULT>(result);
}

std::wstring WindowText(HWND window) {
    const LRESULT n = SendWaiting(window, WM_GETTEXTLENGTH, 0, 0);
    // Covers both an empty caption and a failed send.
    if (n <= 0) {
        return {};
    }
    // One extra character for the terminator. The text is then cut to the length the window
    // reports it copied.
    std::wstring text(static_cast<size_t>(n) + 1, L'\0');
    const LRESULT got = SendWaiting(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return text;
}

std::wstring ClassName(HWND window) {
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

std::wstring ListLine(HWND listBox, int index) {
    const LRESULT n = SendWaiting(listBox, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    // Keeps a buffer of at least one character even when the length could not be read.
    std::wstring line(n > 0 ? static_cast<size_t>(n) + 1 : 1, L'\0');
    const LRESULT got =
        SendWaiting(listBox, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(line.data()));
    line.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return line;
}

std::vector<std::wstring> ListLines(HWND listBox) {
    std::vector<std::wstring> lines;
    const LRESULT count = SendWaiting(listBox, LB_GETCOUNT, 0, 0);
    // A failed count is -1, so the loop does not run.
    for (int i = 0; i < count; ++i) {
        lines.push_back(ListLine(listBox, i));
    }
    return lines;
}

std::vector<HWND> ChildListBoxes(HWND window) {
    std::vector<HWND> lists;
    // Only direct children are checked; list boxes nested deeper are not found.
    for (HWND child = window ? GetWindow(window, GW_CHILD) : nullptr; child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (_wcsicmp(ClassName(child).c_str(), L"ListBox") == 0) {
            lists.push_back(child);
        }
    }
    return lists;
}

HWND FindMessageBox(DWORD processId, const std::wstring& title) {
    // Only visible dialogs whose window belongs to this process count.
    DialogSearch search{processId, &title, true, nullptr};
    EnumWindows(MatchDialog, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND FindThreadDialog(DWORD threadId, const std::wstring& caption) {
    // Hidden dialogs also count here, so a dialog can be found before it is shown.
    DialogSearch search{0, &caption, false, nullptr};
    EnumThreadWindows(threadId, MatchDialog, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::wstring MessageBoxText(HWND box) {
    // A null box makes every send fail, so the result is empty.
    return WindowText(GetDlgItem(box, 0xFFFF));
}

}  // namespace testsupport
