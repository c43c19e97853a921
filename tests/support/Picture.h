// Pictures of windows, kept as test artefacts so that what a failure reports can be seen, and looked at
// pixel by pixel where a test checks how something is drawn.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace testsupport {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> bgr;   // 24-bit rows padded to 4 bytes, bottom-up, as .bmp files keep them
    COLORREF At(int x, int y) const;  // y from the top
};

// What the screen shows of the window; empty when it could not be copied. A window of this thread is brought
// to the front and drawn first; another program's window is taken as it is, since it may be busy.
Picture TakePicture(HWND window);
// Writes the picture as a 24-bit .bmp file.
bool SaveBitmap(const Picture& picture, const std::wstring& path);
bool SaveWindowPicture(HWND window, const std::wstring& path);

}  // namespace testsupport
