// Test helpers for the drop window under Wine: the registered drop target of a window and running an action
// inside a modal loop. Data objects come from the drag driver (tests/drivers/DragDriver.h); finding dialogs
// and taking pictures, from tests/support.
#pragma once

#include <windows.h>
#include <ole2.h>

#include <functional>
#include <string>

#include "DragDriver.h"

namespace flingpad::testing {

// The drop target that RegisterDragDrop stored for a window of this process, or nullptr.
IDropTarget* RegisteredDropTarget(HWND window);

// Drags data onto the centre of window through its registered target: enter, over, drop.
HRESULT DropOnto(HWND window, IDataObject* data);

// Runs action from the thread's message loop, e.g. inside a modal dialog or message box the code under
// test is about to open. Call before the code that blocks.
void RunFromMessageLoop(std::function<void()> action);

// Answers the next message box titled "Flingpad" that this thread shows with OK, keeping its text in shown.
void AnswerNextFlingpadBox(std::wstring& shown);

}  // namespace flingpad::testing
