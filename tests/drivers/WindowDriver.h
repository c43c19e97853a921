// Drives another program's window from outside, as a person at the screen would: find the window, type
// into its fields, press its buttons, wait for a line in its list, answer its message boxes. Reading
// windows and taking pictures of them is tests/support's (WindowReading.h, Picture.h).
// Used by the end-to-end tests, the demo and the benchmark (through drive.exe).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace driver {

// The top-level window with this exact caption, waiting up to timeoutMs for it to appear; nullptr if not.
HWND WaitForWindow(const std::wstring& caption, DWORD timeoutMs);
HWND Control(HWND top, int id);

bool SetText(HWND control, const std::wstring& text);
// Presses a button (or option button, check box) the way a click does; returns at once, since the
// pressed button's handler may run for a long time.
void Click(HWND button);
int GetCheck(HWND button);
bool IsEnabled(HWND control);

// Waits until some line of the list equals `line`; false on timeout. Reads each line once: the lines before
// *seen were looked at by an earlier call (a long log must not keep the busy program answering for all of it).
bool WaitForListLine(HWND listBox, const std::wstring& line, DWORD timeoutMs, size_t* seen = nullptr);

// Presses a message box's OK button.
void PressOk(HWND box);

// Waits for the process to end; false on timeout.
bool WaitForExit(HANDLE process, DWORD timeoutMs);

}  // namespace driver
