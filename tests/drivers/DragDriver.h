// Drags text onto another program's window as a person would: the left button goes down on a window of
// ours, OLE's drag loop (DoDragDrop) runs, the mouse is moved over the target and released there. Works
// under Wine with Xvfb, across processes. Used by Flingpad's end-to-end tests and dragsource.exe.
//
// How to use (OLE initialised on the calling thread):
//   IDataObject* data = driver::NewTextDataObject("ftp://...");
//   HRESULT hr = driver::DragOnto(target, data, [] { /* runs on a helper thread until the drop returns,
//                                                      e.g. to answer a message box the target shows */ });
//   data->Release();                                   // hr is DRAGDROP_S_DROP when the target took it
#pragma once

#include <windows.h>
#include <ole2.h>

#include <functional>
#include <string>

namespace driver {

// A minimal IDataObject offering CF_TEXT (8-bit) and, if asked, an empty CF_HDROP file list.
IDataObject* NewTextDataObject(const std::string& text, bool withText = true, bool withFileList = false);

// Performs the drag. whileDropping, if given, is called repeatedly (every 100 ms) from a helper thread
// after the button was released, until the drop has returned; it must not block for long.
HRESULT DragOnto(HWND target, IDataObject* data, const std::function<void()>& whileDropping = nullptr);
// For the benchmark: milliseconds from the release of the mouse button to the end of the last DragOnto's
// drag loop, which waits for the target's Drop (Flingpad queues the link within it); -1 when unknown.
double LastDropMilliseconds();

}  // namespace driver
