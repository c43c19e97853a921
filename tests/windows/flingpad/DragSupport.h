// Test helpers for the drop window under Wine: the registered drop target of a window, dropping onto it and
// answering Flingpad's message box. Data objects come from the drag driver (tests/drivers/DragDriver.h);
// finding dialogs, running actions inside a modal loop and taking pictures, from tests/support.
#pragma once

#include <windows.h>
#include <ole2.h>

#include <string>

#include "DragDriver.h"

namespace flingpad::testing {

// The drop target that RegisterDragDrop stored for a window of this process, or nullptr.
IDropTarget* RegisteredDropTarget(HWND window);

// Drags data onto the centre of window through its registered target: enter, over, drop.
HRESULT DropOnto(HWND window, IDataObject* data);

// Answers the next message box titled "Flingpad" that this thread shows with OK, keeping its text in shown.
void AnswerNextFlingpadBox(std::wstring& shown);

}  // namespace flingpad::testing
