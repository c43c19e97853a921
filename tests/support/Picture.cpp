/*
 * Captures a window's screen pixels into a 24-bit bottom-up buffer, reads single pixels from it
 * and writes it as a .bmp file. TakePicture copies the window's screen rectangle into a memory
 * bitmap, then converts that bitmap to the layout that Header describes. At and SaveBitmap depend
 * on the same row padding (Stride) and orientation. A failed capture gives an empty Picture, and
 * SaveBitmap refuses to write one.
 */
#include "Picture.h"

#include "Unique.h"

#include <cstdio>

namespace testsupport {

namespace {

int Stride(int width) {
    // Each row takes 3 bytes per pixel, rounded up to a multiple of 4: a width of 5 gives 15
    // bytes, stored as 16.
    return (width * 3 + 3) & ~3;
}

// A window just shown is mapped and framed by the display a little later; the picture waits for that.
void DrawForPicture(HWND window) {
    // Raises the window without moving, resizing or activating it, then redraws and dispatches its
    // paint messages ten times, about 300 ms in all.
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    for (int i = 0; i < 10; ++i) {
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) {
            DispatchMessageW(&msg);
        }
        Sleep(30);
    }
}

BITMAPINFOHEADER Header(const Picture& picture) {
    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = picture.width;
    info.biHeight = picture.height;  // bottom-up
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    info.biSizeImage = static_cast<DWORD>(picture.bgr.size());
    return info;
}

}  // namespace

COLORREF Picture::At(int x, int y) const {
    // Rows are stored bottom-up, so row y from the top is stored row height - 1 - y: with height
    // 10, y = 0 reads stored row 9.
    const size_t offset = static_cast<size_t>(height - 1 - y) * Stride(width) + static_cast<size_t>(x) * 3;
    // Pixels are kept as blue, green, red, so the bytes are read in reverse for RGB.
    return RGB(bgr[offset + 2], bgr[offset + 1], bgr[offset]);
}

Picture TakePicture(HWND window) {
    // Paint messages can only be dispatched here for this thread's windows, so only those are
    // drawn first.
    if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId()) {
        DrawForPicture(window);
    }
    RECT rect{};
    if (!GetWindowRect(window, &rect)) {
        return {};
    }
    Picture picture;
    picture.width = rect.right - rect.left;
    picture.height = rect.bottom - rect.top;
    // Copied from the screen, where nothing covers the window under Xvfb: Wine's PrintWindow leaves the child
    // controls out, and cannot draw another program's window at all.
    const common::win::WindowDc screen(nullptr);
    const common::win::UniqueMemoryDc memory(CreateCompatibleDC(screen.get()));
    const common::win::UniqueBitmap bitmap(CreateCompatibleBitmap(screen.get(), picture.width, picture.height));
    BOOL copied = FALSE;
    {
        // The bitmap is selected into the memory DC only for the copy. The selection ends before
        // GetDIBits, which should not be given a bitmap still selected into a device context.
        const common::win::SelectedObject selected(memory.get(), bitmap.get());
        copied = BitBlt(memory.get(), 0, 0, picture.width, picture.height, screen.get(), rect.left, rect.top,
                        SRCCOPY | CAPTUREBLT);
    }
    picture.bgr.resize(static_cast<size_t>(Stride(picture.width)) * static_cast<size_t>(picture.height));
    BITMAPINFOHEADER info = Header(picture);
    // Converts the bitmap into the buffer in the 24-bit bottom-up layout that the header
    // describes, and returns the number of rows copied.
    const int rows = GetDIBits(memory.get(), bitmap.get(), 0, static_cast<UINT>(picture.height), picture.bgr.data(),
                               reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    // A failed copy, or a partial conversion, gives an empty picture rather than a part-drawn one.
    if (!copied || rows != picture.height) {
        return {};
    }
    return picture;
}

bool SaveBitmap(const Picture& picture, const std::wstring& path) {
    // An empty picture, such as a failed capture, is not written.
    if (picture.bgr.empty()) {
        return false;
    }
    const BITMAPINFOHEADER info = Header(picture);
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;  // "BM"
    // 24-bit pixels need no palette, so the pixel data starts right after the two headers.
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + static_cast<DWORD>(picture.bgr.size());
    FILE* out = _wfopen(path.c_str(), L"wb");
    if (!out) {
        return false;
    }
    const bool written = fwrite(&file, sizeof file, 1, out) == 1 && fwrite(&info, sizeof info, 1, out) == 1 &&
                         fwrite(picture.bgr.data(), picture.bgr.size(), 1, out) == 1;
    // fclose is checked too, because buffered bytes may only fail when they are flushed.
    return fclose(out) == 0 && written;
}

bool SaveWindowPicture(HWND window, const std::wstring& path) {
    return SaveBitmap(TakePicture(window), path);
}

}  // namespace testsupport
