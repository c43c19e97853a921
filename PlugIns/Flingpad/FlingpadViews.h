// What the drop program's logic needs from the outside world, as small interfaces: the drop window and its
// dialog (implemented over Win32 in win/, by fakes in the tests), and a drop's data object.
// Keeps the logic free of <windows.h> so it builds and is tested natively.
#pragma once

#include <cstdint>
#include <string>

namespace flingpad {

// Clipboard formats a drop is asked for; the numbers are the platform's (CF_TEXT, CF_HDROP).
inline constexpr int kFormatText = 1;
inline constexpr int kFormatFileList = 15;

// Positions and sizes in twips (1/1440 inch), single precision as the window handles them.
struct TwipsPoint {
    float left = 0;
    float top = 0;
};
struct TwipsSize {
    float width = 0;
    float height = 0;
};

// A drop's data object. Failures are thrown as common::HostError carrying the platform's description.
class DropData {
public:
    virtual ~DropData() = default;
    virtual bool Offers(int format) = 0;
    // The data of format 1 (8-bit text) as text.
    virtual std::wstring Text() = 0;
};

// The drop window as its logic sees it.
class MainView {
public:
    virtual ~MainView() = default;
    virtual void SetLabelText(const std::wstring& text) = 0;
    virtual void SetGoEnabled(bool enabled) = 0;
    // In or out of the topmost band of windows (SetWindowPos with HWND_TOPMOST / HWND_NOTOPMOST, flags 3).
    virtual void SetTopmost(bool onTop) = 0;
    virtual TwipsPoint WindowPosition() = 0;
    virtual void MoveWindowTo(TwipsPoint position) = 0;
    virtual TwipsSize WindowSize() = 0;  // outer size
    virtual TwipsSize ScreenSize() = 0;
    // Whether any part of the rectangle lies on some monitor.
    virtual bool IsOnAnyMonitor(TwipsPoint position, TwipsSize size) = 0;
    // A modal box titled "Flingpad" with an OK button only and no icon.
    virtual void ShowMessage(const std::wstring& text) = 0;
    virtual void Beep() = 0;
    // Shows the settings dialog modally and returns when it has closed.
    virtual void ShowSettingsDialog() = 0;
};

// The settings dialog's controls as its logic sees them. Check box values: 1 ticked, 0 not.
class SettingsDialogView {
public:
    virtual ~SettingsDialogView() = default;
    virtual void SetAutoStartValue(std::int16_t value) = 0;
    virtual std::int16_t AutoStartValue() = 0;
    virtual void SetAlwaysOnTopValue(std::int16_t value) = 0;
    virtual std::int16_t AlwaysOnTopValue() = 0;
    virtual void SetDownloadDirText(const std::wstring& text) = 0;
    virtual std::wstring DownloadDirText() = 0;
    virtual TwipsSize DialogSize() = 0;  // outer size
    virtual TwipsSize ScreenSize() = 0;
    virtual void MoveDialogTo(TwipsPoint position) = 0;
    // A modal box titled "Flingpad" over the dialog, with an OK button only and no icon.
    virtual void ShowMessage(const std::wstring& text) = 0;
    virtual void Close() = 0;
};

}  // namespace flingpad
