// Reading windows as a person at the screen reads them: captions, the lines of a list, message boxes. Every
// message waits a few seconds at most, so a window of another program that is busy (a mirror run holds its
// thread) never blocks the reader.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace testsupport {

// SendMessage that gives up after a few seconds: -1 when the window did not answer.
LRESULT SendWaiting(HWND window, UINT message, WPARAM w, LPARAM l);

std::wstring WindowText(HWND window);
std::wstring ClassName(HWND window);

std::wstring ListLine(HWND listBox, int index);
std::vector<std::wstring> ListLines(HWND listBox);
// The list boxes among the window's children, in creation order.
std::vector<HWND> ChildListBoxes(HWND window);

// A shown message box (a dialog-class window, #32770) with this title, of any thread of the process.
HWND FindMessageBox(DWORD processId, const std::wstring& title);
// A dialog-class window with this caption of the thread, shown or about to be: a modal dialog is shown by
// its own message loop, a little after it is created.
HWND FindThreadDialog(DWORD threadId, const std::wstring& caption);
// The text of a message box: its static control 0xFFFF.
std::wstring MessageBoxText(HWND box);

}  // namespace testsupport
